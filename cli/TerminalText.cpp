#include "cli/TerminalText.h"

#include "join/platform/Escaping.h"

namespace tandrel::cli {

std::string terminalText(const std::string& text) {
    // CR LF and a lone CR: the program's own line breaks.
    static constexpr Escaping kLines{Escaping::Bytes::Utf8, Escaping::Controls::C0,
                                     Escaping::Backslash::AsItIs, Escaping::Returns::Newlines};
    return kLines.escaped(text);
}

std::string fieldText(const std::string& text) {
    static constexpr Escaping kField{Escaping::Bytes::Utf8, Escaping::Controls::C0,
                                     Escaping::Backslash::AsItIs, Escaping::Returns::Escaped};
    return kField.escaped(text);
}

} // namespace tandrel::cli
