#pragma once
// The arguments of tandrel-join.

#include <filesystem>
#include <string>
#include <vector>

namespace tandrel::cli {

namespace fs = std::filesystem;

struct CommandLine {
    struct Item {
        bool isListFile = false; // --list FILE rather than a SOURCE
        fs::path path;
    };

    bool help = false;
    bool filesOnly = false;
    bool dryRun = false; // walk as a real run would, copy nothing, say what would happen
    bool quiet = false;  // no progress line, no closing count
    bool haveDestination = false;
    fs::path destination;
    std::vector<Item> items; // in command-line order
    std::string error;       // a usage error, empty when the arguments are fine

    static CommandLine parse(const std::vector<fs::path>& arguments);
};

std::string usageText();

} // namespace tandrel::cli
