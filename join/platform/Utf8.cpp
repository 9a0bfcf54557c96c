/*
 * Checks and writes UTF-8 in its shortest form: utf8SequenceLength decodes one sequence and
 * refuses overlong forms, surrogates and values past U+10FFFF, isValidUtf8 steps through a string
 * by it, and appendUtf8 encodes one value.
 */
#include "join/platform/Utf8.h"

namespace tandrel {

size_t utf8SequenceLength(const std::string& text, size_t at) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned min = 0;
    // Leads 0xc0 and 0xc1 only start overlong two-byte forms, and leads from 0xf5 up only values
    // past U+10FFFF, so neither is taken.
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2, min = 0x80;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3, min = 0x800;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4, min = 0x10000;
    if (length == 0 || at + length > text.size())
        return 0;
    // For length 3, 0x7f >> 3 is 0x0f, so lead 0xe2 leaves 2.
    unsigned code = lead & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + k) & 0x3f);
    }
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    // E0 80 80 decodes to 0, below min 0x800: refused as overlong.
    return code >= min && code <= 0x10ffff && !surrogate ? length : 0;
}

bool isValidUtf8(const std::string& text) {
    // An empty string is valid; a sequence cut off at the end is not.
    for (size_t at = 0; at < text.size();) {
        const size_t n = utf8SequenceLength(text, at);
        if (n == 0)
            return false;
        at += n;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t code) {
    const auto put = [&](unsigned bits) { out += static_cast<char>(bits); };
    if (code < 0x80) {
        put(code);
    } else if (code < 0x800) {
        put(0xc0 | code >> 6);
        put(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        put(0xe0 | code >> 12);
        put(0x80 | (code >> 6 & 0x3f));
        put(0x80 | (code & 0x3f));
    } else {
        put(0xf0 | code >> 18);
        put(0x80 | (code >> 12 & 0x3f));
        put(0x80 | (code >> 6 & 0x3f));
        put(0x80 | (code & 0x3f));
    }
}

} // namespace tandrel
