/*
 * Copies the text character by character, writing a newline for each CR and skipping the LF of a
 * CR LF pair.
 */
#include "join/command/MessageBoxes.h"

namespace tandrel {

std::string withNewlines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return out;
}

} // namespace tandrel
