#pragma once
// UTF-8 as the engine and tandrel-join check it: shortest forms only, no surrogates.

#include <cstddef>
#include <string>

namespace tandrel {

// Length of the valid UTF-8 sequence that starts at text[at], or 0 when there is none.
size_t utf8SequenceLength(const std::string& text, size_t at);

bool isValidUtf8(const std::string& text);

// Appends code, a Unicode scalar value (no surrogate), in UTF-8.
void appendUtf8(std::string& out, char32_t code);

} // namespace tandrel
