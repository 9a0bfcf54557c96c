#pragma once
// tandrel-join's run from its parsed arguments to its exit status.

#include "cli/CommandLine.h"

namespace tandrel::cli {

enum ExitStatus : int {
    kClean = 0,
    kFailed = 1,       // some files or entries failed, or output was lost
    kUsage = 2,        // the arguments are wrong
    kNotStarted = 3,   // no destination, no sources, a list that cannot be read
    kInterrupted = 130 // Ctrl-C
};

// A warning for an argument that ends in a quote, or "" when it does not.
std::string trailingQuoteWarning(const fs::path& argument);

int runJoinCommand(const CommandLine& line);

} // namespace tandrel::cli
