#include "cli/CommandLine.h"

#include "join/Platform.h"

namespace tandrel::cli {

namespace {

bool takeValue(const std::vector<fs::path>& args, size_t& i, fs::path& value) {
    if (i + 1 >= args.size())
        return false;
    value = args[++i];
    return true;
}

} // namespace

CommandLine CommandLine::parse(const std::vector<fs::path>& args) {
    CommandLine line;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size() && line.error.empty(); ++i) {
        const std::string arg = platform::displayText(args[i]);
        fs::path value;
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            line.items.push_back({false, args[i]});
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--files-only") {
            line.filesOnly = true;
        } else if (arg == "--dry-run") {
            line.dryRun = true;
        } else if (arg == "--quiet") {
            line.quiet = true;
        } else if (arg == "--dest") {
            if (!takeValue(args, i, line.destination))
                line.error = "--dest needs a folder";
            line.haveDestination = true;
        } else if (arg == "--list") {
            if (!takeValue(args, i, value))
                line.error = "--list needs a file";
            line.items.push_back({true, value});
        } else {
            line.error = "unknown option: " + arg;
        }
    }
    if (line.error.empty() && !line.help && !line.haveDestination)
        line.error = "no destination folder: give one with --dest DIR";
    return line;
}

std::string usageText() {
    return "Usage: tandrel-join [--files-only] [--dry-run] [--quiet] --dest DIR [--list FILE]...\n"
           "                    [SOURCE]...\n"
           "\n"
           "Joins the SOURCE folders into the destination folder DIR, in the order given.\n"
           "\n"
           "  --dest DIR      the destination folder; it must exist already\n"
           "  --files-only    copy only the files found in or below each source, flat into DIR\n"
           "                  (names beginning with \"~\" are skipped); without it each source\n"
           "                  is copied whole into DIR as a folder of its own name\n"
           "  --dry-run       walk as a real run would and copy nothing; print for each file\n"
           "                  \"copy SRC -> TARGET\", \"replace SRC -> TARGET\", \"skip SRC\" or\n"
           "                  \"collide SRC -> TARGET (replaces SRC2 from this run)\", then the\n"
           "                  counts\n"
           "  --quiet         print neither the progress line nor the closing count\n"
           "  --list FILE     add the folders named in FILE, one per line, at this place\n"
           "  --help          show this text\n"
           "  --              take every later argument as a SOURCE\n"
           "\n"
           "Messages the window would show in a box are printed: ordinary ones on standard\n"
           "output, warnings and error reports on standard error. A real run ends with one line\n"
           "on standard error that counts the files copied, replaced, skipped and failed, and\n"
           "the bytes copied.\n"
           "Exit status: 0 when every entry was joined without a failure (for a dry run: the\n"
           "walk met none), 1 when anything failed or the run ended early, 2 for a usage error.\n";
}

} // namespace tandrel::cli
