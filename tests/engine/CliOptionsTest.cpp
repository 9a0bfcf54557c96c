// tandrel-join's option table against what reads it and what describes it: the parser, the
// manual page and the bash completion; and the combinations of options it refuses.

#include "cli/CommandLine.h"
#include "cli/OptionTable.h"
#include "cli/Validate.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace tandrel;
using tandrel::test::Result;
using tandrel::test::runJoin;
using tandrel::test::TempTree;

namespace {

using Words = std::vector<std::string>;

Words sorted(Words words) {
    std::sort(words.begin(), words.end());
    return words;
}

Words split(const std::string& text) {
    std::istringstream in(text);
    Words words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const size_t at = text.find(open);
    if (at == std::string::npos)
        return {};
    const size_t from = at + open.size();
    return text.substr(from, text.find(close, from) - from);
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
        text.replace(at, what.size(), with);
    return text;
}

// A roff request as it prints: ".B" puts spaces between its arguments, ".BR" and its kind
// alternate fonts with none; font changes and "\-" print as plain text.
std::string printed(const std::string& request) {
    Words args;
    for (size_t at = request.find(' '); at < request.size();) {
        at = request.find_first_not_of(' ', at);
        if (at == std::string::npos)
            break;
        const bool quoted = request[at] == '"';
        const size_t end = request.find(quoted ? '"' : ' ', at + 1);
        args.push_back(request.substr(at + quoted, end - at - quoted));
        at = end == std::string::npos ? end : end + 1;
    }
    std::string text;
    for (const std::string& arg : args)
        text += (request.rfind(".B ", 0) == 0 && !text.empty() ? " " : "") + arg;
    for (const char* font : {"\\fR", "\\fP", "\\fB", "\\fI"})
        text = replaced(text, font, "");
    return replaced(text, "\\-", "-");
}

// The heading of each option in the manual page's OPTIONS section ("-d DIR, --dest=DIR").
Words manHeadings(const std::string& text) {
    std::istringstream page(text);
    Words headings;
    bool inOptions = false, heading = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH", 0) == 0)
            inOptions = line == ".SH OPTIONS";
        else if (inOptions && heading)
            headings.push_back(printed(line));
        heading = inOptions && line == ".TP";
    }
    return headings;
}

// What the completion offers after each option it completes the value of: "folder", "file",
// "file or -" or its words.
std::map<std::string, std::string> completedValues(const std::string& script) {
    std::map<std::string, std::string> offers;
    std::istringstream arms(between(script, "case $prev in\n", "esac"));
    Words spellings;
    std::string body;
    for (std::string line; std::getline(arms, line);) {
        const std::string trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
        if (!trimmed.empty() && trimmed.back() == ')' && trimmed.find('(') == std::string::npos) {
            spellings = split(replaced(trimmed.substr(0, trimmed.size() - 1), "|", " "));
            body.clear();
        } else if (trimmed != ";;") {
            body += trimmed + "\n";
        } else {
            const std::string offer =
                body.find("compgen -W '") != std::string::npos  ? between(body, "compgen -W '", "'")
                : body.find("_filedir -d") != std::string::npos ? "folder"
                : body.find("COMPREPLY+=(-)") != std::string::npos ? "file or -"
                                                                   : "file";
            for (const std::string& spelling : spellings)
                offers.emplace(spelling, offer); // the first arm that matches, as bash takes it
        }
    }
    return offers;
}

std::string offerOf(const cli::OptionRow& option) {
    switch (option.completion) {
    case cli::Completion::None:
        return {};
    case cli::Completion::Folder:
        return "folder";
    case cli::Completion::File:
        return "file";
    case cli::Completion::FileOrStdin:
        return "file or -";
    case cli::Completion::Words:
        return option.words;
    }
    return {};
}

} // namespace

// Each option, in each of its spellings, fills the field the table names and nothing else; a
// value option takes its value from the next argument or joined to it, never a source.
TEST(CliOptions, EveryOptionRoundTripsThroughTheParser) {
    for (const cli::OptionRow& option : cli::optionTable()) {
        const std::string name = std::string("--") + option.name;
        const std::string letter = option.letter ? std::string("-") + option.letter : "";
        std::vector<Words> forms;
        if (!option.value) {
            forms.push_back({name});
            if (option.letter)
                forms.push_back({letter});
        } else {
            forms = {{name, "v"}, {name + "=v"}};
            if (option.letter)
                forms.insert(forms.end(), {{letter, "v"}, {letter + "v"}});
        }
        for (const Words& form : forms) {
            cli::Options o;
            ASSERT_EQ(cli::readOptions(form, o), "") << form.front();
            for (const cli::OptionRow& other : cli::optionTable())
                EXPECT_EQ(other.given(o), &other == &option) << form.front() << ": " << other.name;
            if (option.value) {
                EXPECT_EQ(o.*std::get<cli::OptionRow::Values>(option.sets), Words{"v"})
                    << form.front();
            }
            EXPECT_TRUE(o.sources.empty()) << form.front();
        }
        // Every word offered for its value is one it takes.
        for (const std::string& word : split(option.words ? option.words : "")) {
            cli::Options o;
            ASSERT_EQ(cli::readOptions({name + "=" + word, "-d", "dest"}, o), "");
            EXPECT_EQ(cli::validate(o), "") << name << "=" << word;
        }
    }
}

// The manual page heads a paragraph with every option of the table, its short form and value
// as the table has them, and with nothing else but "--"; the completion offers every long form,
// "=" after each that takes a value, and completes each value as the table says.
TEST(CliOptions, ManPageAndCompletionNameEveryOptionAndNoOther) {
#ifdef _WIN32
    GTEST_SKIP() << "the manual page and the completion are packed for Linux only";
#endif
    const fs::path source = TANDREL_SOURCE_DIR;
    Words headings{"--"}, offered{"--"};
    std::map<std::string, std::string> completed;
    for (const cli::OptionRow& option : cli::optionTable()) {
        const std::string name = std::string("--") + option.name;
        const std::string value = option.value ? option.value : "";
        const std::string letter = option.letter ? std::string("-") + option.letter : "";
        std::string heading = value.empty() ? name : name + "=" + value;
        if (!letter.empty())
            heading = letter + (value.empty() ? "" : " " + value) + ", " + heading;
        headings.push_back(heading);
        offered.push_back(value.empty() ? name : name + "=");
        if (option.completion != cli::Completion::None)
            for (const std::string& spelling : {name, letter})
                if (!spelling.empty())
                    completed[spelling] = offerOf(option);
    }
    EXPECT_EQ(sorted(manHeadings(test::readFile(source / "packaging/tandrel-join.1"))),
              sorted(headings));
    const std::string script = test::readFile(source / "cli/completion/tandrel-join");
    EXPECT_EQ(sorted(split(between(script.substr(script.find("$cur == -*")), "compgen -W '", "'"))),
              sorted(offered))
        << "the options Tab offers";
    EXPECT_EQ(completedValues(script), completed) << "what Tab offers for each option's value";
}

// One line and status 2 before anything is touched: what --undo cannot take, and policies
// that contradict each other. What means something together stays allowed.
TEST(CliOptions, OptionsThatContradictOrMeanNothingTogetherAreRefused) {
    TempTree t;
    t.file("src/A/a.txt");
    const std::string dest = t.folder("dest").string(), src = (t / "src/A").string();
    ASSERT_EQ(runJoin(t, {"-q", "--undoable", "-d", dest, src}).status, 0);
    const std::string joined = test::listing(dest);
    const std::vector<std::pair<Words, std::string>> refused = {
        {{"--undo", dest, "--exclude", "*.tmp"}, "--undo takes no --exclude"},
        {{"--undo", dest, "--include=*.c"}, "--undo takes no --include"},
        {{"--undo", dest, "--exclude-from", "-"}, "--undo takes no --exclude-from"},
        {{"-f", "--undo", dest}, "--undo takes no --files-only"},
        {{"--undo", dest, "--hidden"}, "--undo takes no --hidden"},
        {{"--undo", dest, "-u"}, "--undo takes no --update"},
        {{"--undo", dest, "--skip-unchanged"}, "--undo takes no --skip-unchanged"},
        {{"--undo", dest, "--checksum"}, "--undo takes no --checksum"},
        {{"--undo", dest, "--same-name=newer"}, "--undo takes no --same-name"},
        {{"--undo", dest, "--undoable"}, "--undo takes no --undoable"},
        {{"--undo", dest, "--list", "-"}, "--undo takes no --list"},
        {{"--undo", dest, "--list0=-"}, "--undo takes no --list0"},
        {{"--undo", dest, "-z"}, "--undo takes no --null"},
        {{"--undo", dest, src},
         "--undo undoes the last undoable run into a folder: give it no sources"},
        {{"-u", "--checksum", "-d", dest, src}, "--update and --checksum cannot be given together"},
        {{"--skip-unchanged", "-u", "-d", dest, src},
         "--update and --skip-unchanged cannot be given together"},
        {{"--checksum", "--skip-unchanged", "-d", dest, src},
         "--skip-unchanged and --checksum cannot be given together"},
        {{"--hidden", "-d", dest, src},
         "--hidden is for files-only mode: folders mode copies hidden folders always"},
    };
    for (const auto& [args, words] : refused) {
        const Result r = runJoin(t, args);
        EXPECT_EQ(r.status, 2) << words;
        EXPECT_EQ(r.err, "tandrel-join: " + words + "\nTry 'tandrel-join --help'.\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(test::listing(dest), joined) << "nothing joined, nothing undone";
    for (const Words& args :
         std::vector<Words>{{"-n", "-u", "--same-name=newer", "-d", dest, src},
                            {"-n", "--checksum", "--same-name=keep-both", "-d", dest, src},
                            {"-n", "-f", "--hidden", "-d", dest, src}}) {
        const Result r = runJoin(t, args);
        EXPECT_EQ(r.status, 0) << args[1] << ": " << r.err;
    }
    const Result undone = runJoin(t, {"--undo", dest, "-q"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(test::listing(dest).find("A/a.txt"), std::string::npos) << test::listing(dest);
}
