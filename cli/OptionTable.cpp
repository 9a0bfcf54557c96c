/*
 * Holds every option of tandrel-join as one row of a static table, and the lookups the parser uses
 * to find a row and read what it filled. Each row ties its spellings to a member pointer into
 * Options, either a bool flag or a vector of values, so one table drives parsing, usage errors and
 * --help. findLong and findShort scan the table in --help order and return a pointer into it, or
 * nullptr when nothing matches. sameNameRule maps a --same-name word to its rule in the same way.
 */
#include "cli/OptionTable.h"

namespace tandrel::cli {

namespace {

using O = Options;
// Only seven rows take kTakes: undo itself, dry-run, verbose, json, quiet, help and version. Every
// other row, including undo-list, undo-forget and undo-forget-all, is refused beside an undo.
constexpr WithUndo kTakes = WithUndo::Takes, kRefuses = WithUndo::Refuses;

// clang-format off
const std::vector<OptionRow> kTable = {
    {"dest", 'd', "DIR", "a folder", &O::destination, kRefuses, Completion::Folder, nullptr,
     "the destination folder; it must exist already"},
    {"files-only", 'f', nullptr, nullptr, &O::filesOnly, kRefuses, Completion::None, nullptr,
     "copy only the files found in or below each source, flat\n"
     "into DIR (names beginning with \"~\" are skipped); without\n"
     "it each source is copied whole into DIR as a folder of\n"
     "its own name"},
    {"hidden", 0, nullptr, nullptr, &O::hidden, kRefuses, Completion::None, nullptr,
     "in files-only mode, enter hidden subfolders too (without\n"
     "it each one is counted as excluded)"},
    {"exclude", 0, "PATTERN", "a pattern", &O::excludes, kRefuses, Completion::None, nullptr,
     "leave out the files and folders PATTERN matches (an\n"
     "excluded folder is not walked)"},
    {"include", 0, "PATTERN", "a pattern", &O::includes, kRefuses, Completion::None, nullptr,
     "keep what PATTERN matches; of all --exclude and\n"
     "--include, the first that matches decides, as rsync\n"
     "reads them: a PATTERN without \"/\" or \"**\" matches a\n"
     "name, one with \"/\" the end of the path below the\n"
     "source (\"/\" first: its start), \"/\" at its end folders\n"
     "only; \"*\" stops at \"/\", \"**\" does not, \"dir/***\" is\n"
     "dir and all in it. Only *.c files: --include '*/'\n"
     "--include '*.c' --exclude '*' (see man tandrel-join)"},
    {"exclude-from", 0, "FILE", "a file", &O::excludeFrom, kRefuses, Completion::File, nullptr,
     "the patterns of FILE, one a line (\"+ \" before one\n"
     "that includes, \"#\" before a comment; \"-\": standard input)"},
    {"update", 'u', nullptr, nullptr, &O::update, kRefuses, Completion::None, nullptr,
     "never replace a target modified after its source\n"
     "(\"newer-target\"), and leave alone one of equal size and\n"
     "time (\"unchanged\"), as rsync -u and cp -u do (a target\n"
     "of equal time but other size is replaced, as rsync does)"},
    {"skip-unchanged", 0, nullptr, nullptr, &O::skipUnchanged, kRefuses, Completion::None, nullptr,
     "leave alone a target whose size and modification time\n"
     "equal its source's, counted \"unchanged\"; any other is\n"
     "replaced (rsync's quick check, as in rsync -t)"},
    {"checksum", 0, nullptr, nullptr, &O::checksum, kRefuses, Completion::None, nullptr,
     "the same by content (rsync -c): a target that holds its\n"
     "source's bytes is unchanged, and takes its time. Times\n"
     "are compared as finely as DIR's file system keeps them:\n"
     "2 s on FAT, 10 ms on exFAT, 100 ns on NTFS, exact else"},
    {"same-name", 0, "RULE", "a rule", &O::sameName, kRefuses, Completion::Words,
     "replace keep-both keep-first newer larger",
     "what stays when a target name is taken, by a file in\n"
     "DIR or one copied before in the run: replace (the later\n"
     "file), keep-both (the later one as \"NAME (2).EXT\", the\n"
     "next free name), keep-first (the one there), newer (the\n"
     "one modified last; the one there when their times are\n"
     "equal), larger (the larger one). With any RULE a file\n"
     "whose content the target holds is not written again\n"
     "(\"identical\"). Without one, every file is written, the\n"
     "later over the earlier. In files-only mode under -u,\n"
     "--skip-unchanged, --checksum or replace, only the last\n"
     "file of a name in the whole run is copied (and\n"
     "compared); the others, in any source, are \"superseded\""},
    {"undoable", 0, nullptr, nullptr, &O::undoable, kRefuses, Completion::None, nullptr,
     "keep what undoing the run needs in DIR/.tandrel-undo: a\n"
     "journal of what it makes, and each file it replaces"},
    {"undo", 0, "DIR", "a folder", &O::undo, kTakes, Completion::Folder, nullptr,
     "undo the last undoable run into DIR (a killed one too):\n"
     "files it created go, files it replaced come back,\n"
     "folders it made go if empty; a file changed since is\n"
     "kept and named"},
    {"undo-list", 0, "DIR", "a folder", &O::undoList, kRefuses, Completion::Folder, nullptr,
     "list the runs DIR keeps for --undo, oldest first: each\n"
     "one's number, start, sources, files created and replaced,\n"
     "and the bytes kept; changes nothing"},
    {"undo-forget", 0, "DIR", "a folder", &O::undoForget, kRefuses, Completion::Folder, nullptr,
     "drop the oldest run DIR keeps for --undo, with the files\n"
     "it keeps: that run can no longer be undone"},
    {"undo-forget-all", 0, "DIR", "a folder", &O::undoForgetAll, kRefuses, Completion::Folder,
     nullptr, "drop every run DIR keeps for --undo"},
    {"list", 0, "FILE", "a file", &O::lists, kRefuses, Completion::FileOrStdin, nullptr,
     "add the folders named in FILE, one a line, at this place;\n"
     "\"-\" reads standard input"},
    {"list0", 0, "FILE", "a file", &O::lists0, kRefuses, Completion::FileOrStdin, nullptr,
     "the same with NUL-ended names (find -print0); \"-\" as above"},
    {"dry-run", 'n', nullptr, nullptr, &O::dryRun, kTakes, Completion::None, nullptr,
     "walk as a real run would and copy nothing; print a record\n"
     "for each file: \"copy SRC -> TARGET\", \"replace SRC ->\n"
     "TARGET\", \"skip SRC\", \"excluded SRC\" (left out)\n"
     "or \"collide SRC -> TARGET (replaces SRC2 from this run)\";\n"
     "under the rules above also \"keep-both SRC -> TARGET\",\n"
     "\"unchanged\", \"identical\", \"keep-existing\" (the target\n"
     "stays by the rule), \"newer-target\" (-u) and\n"
     "\"superseded\", each \"SRC -> TARGET\""},
    {"verbose", 'v', nullptr, nullptr, &O::verbose, kTakes, Completion::None, nullptr,
     "print \"SRC -> TARGET\" for each file written, to the name it\n"
     "took, as its copy ends"},
    {"null", 'z', nullptr, nullptr, &O::null, kRefuses, Completion::None, nullptr,
     "end every field of a record with NUL and print names raw"},
    {"json", 0, nullptr, nullptr, &O::json, kTakes, Completion::None, nullptr,
     "print every event as a JSON object on a line of its own:\n"
     "plans, files handed, copied, replaced and skipped,\n"
     "failures, notes, and the closing counts last; a name\n"
     "that is not UTF-8 has its bad bytes as \\xHH and \"\\\"\n"
     "as \"\\\\\", and a NAME_escaped field set true"},
    {"quiet", 'q', nullptr, nullptr, &O::quiet, kTakes, Completion::None, nullptr,
     "print nothing but errors"},
    {"help", 'h', nullptr, nullptr, &O::help, kTakes, Completion::None, nullptr,
     "show this text and exit"},
    {"version", 0, nullptr, nullptr, &O::version, kTakes, Completion::None, nullptr,
     "show the version and the licence and exit"},
};
// clang-format on

// The same-name rules by the names --same-name takes.
constexpr std::pair<const char*, SameName> kRules[] = {
    {"replace", SameName::Replace},      {"keep-both", SameName::KeepBoth},
    {"keep-first", SameName::KeepFirst}, {"newer", SameName::Newer},
    {"larger", SameName::Larger},
};

} // namespace

// Reads the row's field through its member pointer. A flag is given when its bool is true; a value
// option is given when its vector holds any value, so --exclude given twice (size 2) reads the
// same as once here.
bool OptionRow::given(const Options& o) const {
    // get_if yields null when the row holds Values. The variant has only those two alternatives,
    // so the std::get below always finds Values and cannot throw.
    if (const Flag* flag = std::get_if<Flag>(&sets))
        return o.**flag;
    return !(o.*std::get<Values>(sets)).empty();
}

// The one static vector, in the order --help lists the options. Pointers returned by the lookups
// point into it, so they are not copies and stay valid as long as the table does.
const std::vector<OptionRow>& optionTable() {
    return kTable;
}

// An exact, whole-name comparison against the long form without "--". "de" does not find "dest",
// so abbreviations are never taken. The first matching row wins, and an unknown name gives
// nullptr.
const OptionRow* findLong(const std::string& name) {
    for (const OptionRow& option : kTable)
        if (name == option.name)
            return &option;
    return nullptr;
}

const OptionRow* findShort(char letter) {
    // Rows with letter 0 have no short form and are passed over. Without that check, findShort(0)
    // would return the first such row ("hidden") instead of nullptr.
    for (const OptionRow& option : kTable)
        if (option.letter != 0 && letter == option.letter)
            return &option;
    return nullptr;
}

// The five words here match the words string of the same-name row ("replace keep-both keep-first
// newer larger"), so Tab offers exactly the names taken here. Any other spelling, case included,
// gives nullptr. The pointer returned points into the static kRules array.
const SameName* sameNameRule(const std::string& name) {
    for (const auto& [word, rule] : kRules)
        if (name == word)
            return &rule;
    return nullptr;
}

} // namespace tandrel::cli
