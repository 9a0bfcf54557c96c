/*
 * Escapes text as each Escaping's settings ask: byte by byte or by UTF-8 sequence, with carriage
 * returns folded into line ends, backslashes doubled or kept, C0 and C1 controls and separators
 * written as lowercase "\xHH", and everything else copied unchanged.
 */
#include "join/platform/Escaping.h"

#include "join/platform/Utf8.h"

#include <cctype>
#include <cstdio>

namespace tandrel {

namespace {

void escape(std::string& out, unsigned char byte) {
    char hex[5];
    // Always four characters plus the NUL: 0x09 becomes "\x09".
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    out += hex;
}

bool startsEscape(const std::string& text, size_t at) {
    // Needs three characters after at: an 'x' and two hex digits of either case.
    return at + 3 < text.size() && text[at + 1] == 'x' &&
           std::isxdigit(static_cast<unsigned char>(text[at + 2])) &&
           std::isxdigit(static_cast<unsigned char>(text[at + 3]));
}

bool isC0(unsigned char c) {
    // C0 here includes DEL as well.
    return c < 0x20 || c == 0x7f;
}

bool isC1(const std::string& text, size_t at, size_t n) {
    // C1 controls U+0080 to U+009F are encoded in UTF-8 as 0xC2 followed by 0x80 to 0x9F.
    // Requiring n == 2 keeps a lone 0xC2 from being taken as one.
    return n == 2 && static_cast<unsigned char>(text[at]) == 0xc2 &&
           static_cast<unsigned char>(text[at + 1]) < 0xa0;
}

} // namespace

std::string Escaping::escaped(const std::string& text) const {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t n = bytes == Bytes::Each ? 1 : utf8SequenceLength(text, i);
        if (c == '\r' && returns == Returns::Newlines) {
            out += '\n';
            // A lone CR and a CRLF both become a single line end.
            i += i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
            continue;
        }
        if (c == '\\' && backslash == Backslash::Doubled) {
            out += "\\\\";
        } else if (c == '\\' && backslash == Backslash::UnlessEscape && !startsEscape(text, i)) {
            out += '\\';
        } else if ((c == '\\' && backslash == Backslash::UnlessEscape) || n == 0 ||
                   (controls != Controls::Raw && isC0(c)) || (separator && separator(text, i))) {
            escape(out, c);
        } else if (controls == Controls::C0AndC1 && isC1(text, i, n)) { // both of its bytes
            escape(out, c);
            escape(out, static_cast<unsigned char>(text[i + 1]));
            i += 2;
            continue;
        } else {
            out.append(text, i, n);
            i += n;
            continue;
        }
        ++i;
    }
    return out;
}

} // namespace tandrel
