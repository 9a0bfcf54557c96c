#include "cli/JoinCommand.h"

#include "cli/Console.h"
#include "cli/JoinReport.h"
#include "cli/JsonRecords.h"
#include "cli/TerminalText.h"
#include "join/command/FolderListFile.h"
#include "join/command/JoinEngine.h"
#include "join/command/JoinUndo.h"
#include "join/copy/JoinError.h"
#include "join/platform/Platform.h"

#include <cstdio>
#include <ctime>
#include <functional>

namespace tandrel::cli {

namespace {

std::string quoted(const fs::path& path) {
    return "'" + terminalText(platform::displayText(path)) + "'";
}

void error(const std::string& text) {
    Console::write(Stream::Err, "tandrel-join: " + text + "\n");
}

// Named as it was received: "R:" for a drive that is not there, not the folder it would name.
bool destinationReady(const CommandLine& line) {
    std::error_code ec;
    const fs::file_status status = fs::status(line.join.destination, ec);
    if (fs::is_directory(status))
        return true;
    if (!fs::exists(status))
        error("Destination folder does not exist: " + quoted(line.destinationGiven));
    else
        error("Destination folder is not a folder: " + quoted(line.destinationGiven));
    const std::string hint = trailingQuoteWarning(line.destinationGiven);
    if (!hint.empty())
        error(hint);
    return false;
}

void readPipe(const fs::path& path, FolderListRules rules,
              const std::function<void(const fs::path&)>& append) {
    std::FILE* pipe = std::fopen(path.string().c_str(), "rb");
    if (!pipe)
        throw fs::filesystem_error("", path, platform::lastError());
    struct Closer {
        std::FILE* file;
        ~Closer() { std::fclose(file); }
    } closer{pipe};
    ReadFolderList(pipe, path, rules, append);
}

FolderListRules rulesOf(CommandLine::ItemKind kind) {
    return kind == CommandLine::ItemKind::List0 ? FolderListRules::NulSeparated
                                                : FolderListRules::Lines;
}

// A list file's own box ("File not found", when it went away after the look) stops the run as
// a list that cannot be read does.
class ListBoxes : public MessageBoxes {
public:
    void showMessage(const Message& message) override { throw JoinError(message.text); }
};

// Every list is read before anything is joined: a list that cannot be read stops the run.
bool readLists(const CommandLine& line, std::vector<fs::path>& entries) {
    const auto append = [&](const fs::path& entry) { entries.push_back(entry); };
    ListBoxes boxes;
    for (const CommandLine::Item& item : line.items) {
        if (item.kind == CommandLine::ItemKind::Source) {
            entries.push_back(item.path);
            continue;
        }
        try {
            if (item.path == "-") {
                ReadFolderList(stdin, "standard input", rulesOf(item.kind), append);
                continue;
            }
            std::error_code ec;
            // A pipe (find ... > fifo, or <(find ...)) is read as standard input is, with the
            // same bounds; the window's list files stay regular files only.
            if (fs::is_fifo(item.path, ec)) {
                readPipe(item.path, rulesOf(item.kind), append);
                continue;
            }
            if (!fs::exists(item.path, ec))
                throw fs::filesystem_error(
                    "", item.path, ec ? ec : make_error_code(std::errc::no_such_file_or_directory));
            LoadFolderListFile(boxes, item.path, append, rulesOf(item.kind));
        } catch (const fs::filesystem_error& e) {
            error("cannot read list file " + quoted(item.path) + ": " + e.code().message());
            return false;
        } catch (const std::exception& e) {
            error(terminalText(e.what()));
            return false;
        }
    }
    return true;
}

// The filters in the order given, each read as rsync reads it; a pattern file holds one a line
// ("+ " before one that includes, "- " before one that excludes, as the options may too), empty
// lines and lines that begin with "#" or ";" left out. A rule this filter does not read is a
// usage error (kUsage); a pattern file that cannot be read stops the run (kNotStarted).
int readFilters(const CommandLine& line, NameFilter& filter) {
    using Kind = CommandLine::FilterKind;
    std::string refused;
    const auto add = [&](NameFilter::Rule rule, const std::string& text, const std::string& where) {
        const std::string why = refused.empty() ? filter.add(rule, text) : std::string();
        if (!why.empty())
            refused = where + terminalText(why);
    };
    for (const CommandLine::Filter& f : line.filters) {
        if (f.kind != Kind::ExcludeFrom) {
            const bool include = f.kind == Kind::Include;
            add(include ? NameFilter::Rule::Include : NameFilter::Rule::Exclude, f.text,
                include ? "--include " : "--exclude ");
            continue;
        }
        const fs::path path = platform::pathFromNarrow(f.text, true);
        size_t number = 0;
        try {
            ReadPatternFile(path, [&](const std::string& text) {
                ++number;
                if (!text.empty() && text[0] != '#' && text[0] != ';')
                    add(NameFilter::Rule::Exclude, text,
                        "pattern file " + quoted(path) + " line " + std::to_string(number) + ": ");
            });
        } catch (const fs::filesystem_error& e) {
            error("cannot read pattern file " + quoted(path) + ": " + e.code().message());
            return kNotStarted;
        } catch (const std::exception& e) {
            error(terminalText(e.what()));
            return kNotStarted;
        }
    }
    if (refused.empty())
        return kClean;
    error(refused);
    return kUsage;
}

// A count and what it counts, or nothing when there are none.
std::string counted(std::uint64_t count, const std::string& what) {
    return count == 0 ? std::string() : ", " + std::to_string(count) + " " + what;
}

// ", started <UTC time>", or nothing when the journal does not say.
std::string startedAt(std::int64_t started) {
    if (started == 0)
        return {};
    const std::time_t seconds = started / 1'000'000'000;
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return std::string(", started ") + stamp;
}

// ", from 'A', 'B'", the first shown of them, and how many more.
std::string fromSources(const std::vector<std::string>& sources, size_t shown) {
    std::string text;
    for (size_t i = 0; i < sources.size() && i < shown; ++i)
        text += (i == 0 ? ", from '" : ", '") + sources[i] + "'";
    if (sources.size() > shown)
        text += " and " + std::to_string(sources.size() - shown) + " more";
    return text;
}

// Which run the undo takes up: its folder, when it began, its sources (the first few).
std::string runUndone(const UndoReport& report, RunKind run) {
    return std::string(run == RunKind::Dry ? "would undo " : "undoing ") +
           (report.run.empty() ? "the last run" : report.run) + startedAt(report.started) +
           (report.ended ? "" : ", killed before it ended") + fromSources(report.sources, 3);
}

// --undo-list DEST: a line (or a JSON record) for each run kept, oldest first; a run folder that
// cannot be read is said on standard error, and fails the listing.
int runUndoList(const CommandLine& line) {
    const KeptRuns kept = UndoRuns(line.join.destination).list();
    if (!kept.error.empty()) {
        error(terminalText(kept.error));
        return kNotStarted;
    }
    const bool json = line.format == RecordFormat::Json;
    if (kept.runs.empty() && !json && line.verbosity != Verbosity::Quiet)
        Console::write(Stream::Out, "nothing kept in " + quoted(line.destinationGiven) + "\n");
    bool unread = false;
    for (const KeptRun& run : kept.runs) {
        unread |= !run.error.empty();
        if (!run.error.empty())
            error(terminalText(run.error));
        if (json)
            Console::write(Stream::Out, jsonKeptRun(run) + "\n");
        else if (run.error.empty() && line.verbosity != Verbosity::Quiet)
            Console::write(Stream::Out, terminalText(run.name + startedAt(run.started) +
                                                     (run.ended ? "" : ", killed before it ended") +
                                                     fromSources(run.sources, run.sources.size())) +
                                            ": " + std::to_string(run.created) + " created, " +
                                            std::to_string(run.replaced) + " replaced, " +
                                            std::to_string(run.bytes) + " bytes kept\n");
    }
    return unread || Console::lost() ? kFailed : kClean;
}

// --undo-forget DEST, --undo-forget-all DEST: each run dropped said on standard error (with
// --json, a record on standard output), and with -n what would be, nothing removed.
int runUndoForget(const CommandLine& line) {
    const bool dry = line.join.run == RunKind::Dry;
    const KeptRuns forgotten =
        UndoRuns(line.join.destination)
            .forget(line.request == Request::UndoForgetAll ? Forget::All : Forget::Oldest,
                    line.join.run);
    const bool json = line.format == RecordFormat::Json;
    for (const KeptRun& run : forgotten.runs) {
        if (json)
            Console::write(Stream::Out, jsonForgotten(run, line.join.run) + "\n");
        else if (line.verbosity != Verbosity::Quiet)
            error(terminalText((dry ? "would forget " : "forgot ") + run.name + ": " +
                               std::to_string(run.bytes) + " bytes " +
                               (dry ? "would be freed" : "freed")));
    }
    if (!forgotten.error.empty()) {
        error(terminalText(forgotten.error));
        return forgotten.runs.empty() ? kNotStarted : kFailed;
    }
    if (forgotten.runs.empty() && !json && line.verbosity != Verbosity::Quiet)
        Console::write(Stream::Out, "nothing kept in " + quoted(line.destinationGiven) + "\n");
    return Console::lost() ? kFailed : kClean;
}

// --undo DEST: what could not be undone is said path by path, then what was (with -n: what
// would be, nothing touched).
int runUndo(const CommandLine& line) {
    JoinReport steps(line); // each step as a record, with --json or --verbose
    const UndoReport report = JoinUndo(line.join.destination, line.join.run, &steps).run();
    if (report.error.empty() && line.format == RecordFormat::Json)
        Console::write(Stream::Out, jsonUndone(report, line.join.run) + "\n");
    if (!report.error.empty()) {
        error(report.error);
        return kNotStarted;
    }
    if (line.verbosity != Verbosity::Quiet)
        error(terminalText(runUndone(report, line.join.run)));
    for (const std::string& problem : report.problems)
        error(problem);
    const bool dry = line.join.run == RunKind::Dry;
    if (line.verbosity != Verbosity::Quiet)
        Console::write(
            Stream::Err,
            terminalText(std::string("tandrel-join: ") +
                         (dry ? "dry run, nothing changed: would be undone: " : "undone: ") +
                         std::to_string(report.removed) + " created removed, " +
                         std::to_string(report.restored) + " replaced put back, " +
                         std::to_string(report.folders) + " folders removed" +
                         counted(report.kept, "files kept (changed or replaced since)") +
                         counted(report.keptFolders, "folders kept (they hold others' files)") +
                         counted(report.refused, "of another user not put back") +
                         (report.problems.empty() || dry
                              ? std::string()
                              : "; the journal stays: the next --undo takes this run up again")) +
                "\n");
    // A run that was not undoable leaves no journal: what it wrote over this run's copies is
    // what the undo finds changed or replaced since, and keeps.
    if (report.kept > 0 && line.verbosity != Verbosity::Quiet)
        error("files changed or replaced since may be a later run's: a run that was not "
              "undoable is not undone");
    return report.problems.empty() && !Console::lost() ? kClean : kFailed;
}

} // namespace

std::string trailingQuoteWarning(const fs::path& argument) {
    const std::string text = platform::displayText(argument);
    const bool ends = !text.empty() && text.back() == '"';
    // With more arguments after it, cmd.exe's \" swallows them: the quote stands before a space.
    const bool swallowed = text.find("\" ") != std::string::npos;
    if (!ends && !swallowed)
        return {};
    return "warning: " + quoted(argument) +
           (ends ? " ends in a quote" : " holds a quote and what followed it") +
           ": on a Windows command line \\\" is a quote, not the end of a folder; leave out the "
           "final backslash (\"C:\\out dir\") or double it (\"C:\\out dir\\\\\")";
}

int runJoinCommand(const CommandLine& line) {
    if (line.request == Request::Undo)
        return runUndo(line);
    if (line.request == Request::UndoList)
        return runUndoList(line);
    if (line.request == Request::UndoForget || line.request == Request::UndoForgetAll)
        return runUndoForget(line);
    for (const CommandLine::Item& item : line.items)
        if (const std::string warning = trailingQuoteWarning(item.path); !warning.empty())
            error(warning);
    if (!destinationReady(line))
        return kNotStarted;
    JoinRequest request = line.join;
    if (const int filters = readFilters(line, request.filter); filters != kClean)
        return filters;
    if (!readLists(line, request.entries))
        return kNotStarted;
    if (request.entries.empty()) {
        error("no source folders: name them as arguments or in a list file (--list)");
        return kNotStarted;
    }
    JoinReport report(line);
    request.events = &report;
    JoinEngine(std::move(request)).run();
    if (line.verbosity != Verbosity::Quiet)
        report.printLine("tandrel-join: " + report.closingLine());
    return report.clean() && !Console::lost() ? kClean : kFailed;
}

} // namespace tandrel::cli
