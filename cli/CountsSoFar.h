#pragma once
// The counts of the run so far, kept where the Ctrl-C handler can write them: set on the thread
// that runs the join, written from the handler with nothing but write(2).

#include <string>

namespace tandrel::cli {

class CountsSoFar {
public:
    // The line to write, its line end included; a longer one is cut at a line end of its own.
    static void set(const std::string& line);
    // Writes the line last set, if any, to the file descriptor; safe in a signal handler.
    static void write(int fd);
};

} // namespace tandrel::cli
