#pragma once
// Text for a terminal or a pipe: the program's own line breaks become newlines, and whatever a
// file name could smuggle in (escape sequences, other control characters, bytes that are not
// UTF-8) is shown escaped as \xHH, never sent raw.

#include <string>

namespace tandrel::cli {

std::string terminalText(const std::string& text);
// The same for one field of a line (a name): its line breaks are escaped too, so that it stays
// on its line.
std::string fieldText(const std::string& text);

} // namespace tandrel::cli
