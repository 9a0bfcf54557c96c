#pragma once
// Where tandrel-join's text goes. Text is UTF-8 (or, on POSIX, a name's own bytes). A Windows
// console is written in UTF-16 with WriteConsoleW, so that it shows every character whatever its
// code page; a redirected stream gets the bytes as they are.

#include <string>

namespace tandrel::cli {

enum class Stream { Out, Err };

class Console {
public:
    // Puts both streams in binary mode on Windows: records end in LF, and NUL-ended records
    // keep a name's own line ends.
    static void setUp();
    static void write(Stream stream, const std::string& text);
    // Whether some of what was to be written could not be: a reader that went away.
    static bool lost() { return lost_; }

private:
    static bool lost_;
};

} // namespace tandrel::cli
