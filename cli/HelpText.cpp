/*
 * Builds the --help text. It gives the usage lines, then one block for each row of the option
 * table in table order, then the "--" line, the record format and the exit statuses. Each option's
 * text is laid out at a fixed column so that the blocks line up.
 */
#include "cli/CommandLine.h"
#include "cli/OptionTable.h"

#include <algorithm>

namespace tandrel::cli {

namespace {

constexpr size_t kHelpColumn = 21; // where the text of each option begins

// An option's lines in --help: its spellings, then its text at the column, or two spaces after a
// longer spelling.
std::string helpLines(const OptionRow& option) {
    // Both prefixes are six characters long, so long names start at the same column whether or not
    // the option has a letter.
    std::string lines = option.letter ? std::string("  -") + option.letter + ", " : "      ";
    lines +=
        std::string("--") + option.name + (option.value ? std::string("=") + option.value : "");
    // Pads to column 21, or adds two spaces when the spelling is already 19 or more characters.
    // For example, "  -d, --dest=DIR" is 16 characters: max(21, 18) - 16 gives 5 spaces.
    lines += std::string(std::max(kHelpColumn, lines.size() + 2) - lines.size(), ' ');
    // Each newline in the help text starts a continuation line indented to the same column.
    for (const char* c = option.help; *c; ++c)
        lines += *c == '\n' ? "\n" + std::string(kHelpColumn, ' ') : std::string(1, *c);
    return lines + "\n";
}

} // namespace

std::string usageText() {
    std::string options;
    for (const OptionRow& option : optionTable())
        options += helpLines(option);
    // The hand-written "--" line is padded to the same column 21 as the generated rows.
    return "Usage: tandrel-join [OPTION]... -d DIR [SOURCE]...\n"
           "  or:  tandrel-join --undo DIR\n"
           "  or:  tandrel-join --undo-list DIR\n"
           "  or:  tandrel-join --undo-forget DIR | --undo-forget-all DIR\n"
           "Joins the SOURCE folders, and the folders named in list files, into the\n"
           "destination folder DIR, in the order given.\n"
           "\n" +
           options +
           "  --                 take every later argument as a SOURCE\n"
           "\n"
           "Records go to standard output, one a line. In them every control character,\n"
           "every byte that is not UTF-8, the \">\" of \"->\" and the \"(\" of \"(replaces \" in\n"
           "a name are written \\xHH, and \"\\\" is written \"\\\\\" (on Windows it stays single\n"
           "but before \"x\" and two hex digits: \\x5c). With -z the names are raw and\n"
           "each field (the action of a dry run, then the paths) ends in NUL. Everything\n"
           "else goes to standard error: errors and warnings prefixed \"tandrel-join:\", the\n"
           "source folders as they start, the closing count, and on a terminal a progress\n"
           "line.\n"
           "\n"
           "Exit status:\n"
           "  0    every entry was joined without a failure (a dry run: the walk met none)\n"
           "  1    some files or entries failed, or output was lost\n"
           "  2    usage error\n"
           "  3    nothing could start: no destination folder, no sources, or a list file\n"
           "       that cannot be read\n"
           "  130  interrupted (Ctrl-C)\n";
}

} // namespace tandrel::cli
