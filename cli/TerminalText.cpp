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

} // namespace

std::string terminalText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r') { // CR LF and a lone CR are the program's line breaks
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

} // namespace tandrel::cli
