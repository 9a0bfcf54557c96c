#pragma once
// The arguments of tandrel-join, read the way GNU tools read theirs: short and long forms,
// --opt=value, bundled short options and "--".

#include "cli/JoinSummary.h"
#include "cli/OptionTable.h"
#include "join/command/JoinRequest.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tandrel::cli {

namespace fs = std::filesystem;

enum class Request { Join, Undo, UndoList, UndoForget, UndoForgetAll, Help, Version };
enum class Verbosity { Quiet, Normal, Verbose };
// The records on standard output: the words of a dry run and --verbose, or JSON for programs.
enum class RecordFormat { Text, Json };

struct CommandLine {
    enum class ItemKind {
        Source, // a SOURCE folder
        List,   // --list FILE: one folder a line
        List0,  // --list0 FILE: NUL-ended entries
    };
    struct Item {
        ItemKind kind;
        fs::path path; // "-" for standard input
    };
    enum class FilterKind { Exclude, Include, ExcludeFrom };
    struct Filter {
        FilterKind kind;
        std::string text; // a pattern, or the file that holds them
    };

    Request request = Request::Join;
    // What the options ask of the join: its destination, layout and policies. The entries are
    // read from the items once the arguments are known to be right.
    JoinRequest join;
    fs::path destinationGiven; // as received, for messages ("R:" rather than the folder it names)
    Verbosity verbosity = Verbosity::Normal;
    RecordEnd records = RecordEnd::Newline;
    RecordFormat format = RecordFormat::Text; // --json: every event a JSON object on its line
    std::vector<Item> items;                  // in command-line order
    std::vector<Filter> filters; // in command-line order: the first that matches decides
    std::string error;           // a usage error, empty when the arguments are fine

    static CommandLine parse(const std::vector<fs::path>& arguments);
};

// The options the arguments give, in command-line order, into o; a usage error when they are not
// written as options are (what they mean together is validate()'s).
std::string readOptions(const std::vector<std::string>& arguments, Options& o);
std::string usageText();
std::string versionText();
// Every spelling of every option that takes a value, as the parser defines them ("--dest", "-d").
std::vector<std::string> optionsTakingValues();

} // namespace tandrel::cli
