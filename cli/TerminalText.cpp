#include "cli/TerminalText.h"

#include "join/platform/Utf8.h"

#include <cstdio>

namespace tandrel::cli {

namespace {

void escape(std::string& out, unsigned char byte) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    out += hex;
}

enum class Breaks { Kept, Escaped };

std::string shown(const std::string& text, Breaks breaks) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && breaks == Breaks::Kept) { // CR LF and a lone CR: the program's breaks
            out += '\n';
            i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        } else if (c < 0x20 || c == 0x7f) {
            escape(out, c);
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (const size_t n = utf8SequenceLength(text, i)) {
            out.append(text, i, n);
            i += n;
        } else {
            escape(out, c);
            ++i;
        }
    }
    return out;
}

} // namespace

std::string terminalText(const std::string& text) {
    return shown(text, Breaks::Kept);
}

std::string fieldText(const std::string& text) {
    return shown(text, Breaks::Escaped);
}

} // namespace tandrel::cli
