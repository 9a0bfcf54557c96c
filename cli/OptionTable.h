#pragma once
// Every option of tandrel-join, each written once: its spellings, its value, its --help lines,
// what Tab offers after it and the field it fills. The parser's definitions, the usage errors'
// names and --help come from the table; a test holds the manual page and the bash completion to
// it.

#include "join/copy/SameNameRule.h"

#include <string>
#include <variant>
#include <vector>

namespace tandrel::cli {

// What the arguments say, before it is read as a join: one field for each option. An option
// that takes a value keeps every value given, so that one given twice can be refused by name.
struct Options {
    bool help = false, version = false, filesOnly = false, dryRun = false;
    bool quiet = false, verbose = false, null = false, hidden = false;
    bool skipUnchanged = false, update = false, checksum = false, json = false, undoable = false;
    std::vector<std::string> destination, sameName, undo, undoList, undoForget, undoForgetAll;
    std::vector<std::string> lists, lists0, sources, excludes, includes, excludeFrom;
};

// What Tab offers for an option's value.
enum class Completion {
    None,        // nothing: a pattern is typed
    Folder,      // folder names
    File,        // file names
    FileOrStdin, // file names, and "-" for standard input
    Words,       // the option's words
};

// Whether --undo (and --undo-list, --undo-forget, --undo-forget-all) may be given beside the
// option: it undoes a run (or lists or drops the runs kept), and joins nothing.
enum class WithUndo { Takes, Refuses };

struct OptionRow {
    using Flag = bool Options::*;
    using Values = std::vector<std::string> Options::*;

    const char* name;  // long form, without "--"
    char letter;       // short form, or 0
    const char* value; // its value as --help names it ("DIR"), or nullptr for a flag
    const char* needs; // what its value is, as usage errors say ("a folder")
    std::variant<Flag, Values> sets;
    WithUndo undo;
    Completion completion;
    const char* words; // Completion::Words: what Tab offers, " " between
    const char* help;  // the --help text after the option, "\n" between its lines

    bool given(const Options& o) const;
};

// In the order --help lists them.
const std::vector<OptionRow>& optionTable();
const OptionRow* findLong(const std::string& name);
const OptionRow* findShort(char letter);
// The same-name rule --same-name=name asks for, or nullptr for a name it does not take.
const SameName* sameNameRule(const std::string& name);

} // namespace tandrel::cli
