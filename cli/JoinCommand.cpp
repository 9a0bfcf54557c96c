#include "cli/JoinCommand.h"

#include "cli/Console.h"
#include "cli/ConsoleWindow.h"
#include "cli/TerminalText.h"
#include "join/command/FolderListFile.h"
#include "join/command/JoinRun.h"
#include "join/platform/Platform.h"

#include <cstdio>
#include <functional>

namespace tandrel::cli {

namespace {

std::string quoted(const fs::path& path) {
    return "'" + terminalText(platform::displayText(path)) + "'";
}

void error(const std::string& text) {
    Console::write(Stream::Err, "tandrel-join: " + text + "\n");
}

bool destinationReady(const fs::path& destination) {
    std::error_code ec;
    const fs::file_status status = fs::status(destination, ec);
    if (fs::is_directory(status))
        return true;
    if (!fs::exists(status))
        error("Destination folder does not exist: " + quoted(destination));
    else
        error("Destination folder is not a folder: " + quoted(destination));
    const std::string hint = trailingQuoteWarning(destination);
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

// Every list is read before anything is joined: a list that cannot be read stops the run.
bool readLists(const CommandLine& line, ConsoleWindow& window) {
    const auto append = [&](const fs::path& entry) { window.append(entry); };
    for (const CommandLine::Item& item : line.items) {
        if (item.kind == CommandLine::ItemKind::Source) {
            window.append(item.path);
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
            LoadFolderListFile(window, item.path, append, rulesOf(item.kind));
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

void watch(JoinRun& run, ConsoleWindow& window, const CommandLine& line) {
    const bool verbose = line.verbosity == Verbosity::Verbose;
    // A terminal that takes the line's escape sequences (a Windows console since Windows 10).
    const bool shown = line.verbosity != Verbosity::Quiet && platform::errorStreamIsTerminal();
    if (line.run == RunKind::Dry || (!verbose && !shown))
        return;
    if (shown)
        window.showProgress([&run] { return run.tally(); });
    run.setHandedHook([&window, verbose, records = line.records](const PlannedCopy& copy) {
        if (verbose)
            window.printRecord(handedRecord(copy, records));
        if (ProgressLine* progress = window.progress()) {
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(copy.source, ec);
            progress->addKnown(ec ? 0 : size);
        }
    });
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
    for (const CommandLine::Item& item : line.items)
        if (const std::string warning = trailingQuoteWarning(item.path); !warning.empty())
            error(warning);
    if (!destinationReady(line.destination))
        return kNotStarted;
    ConsoleWindow window(line.destination, line.mode, line.verbosity);
    if (!readLists(line, window))
        return kNotStarted;
    if (window.entryCount() == 0) {
        error("no source folders: name them as arguments or in a list file (--list)");
        return kNotStarted;
    }
    JoinRun run(window);
    PlanCounts planned;
    if (line.run == RunKind::Dry)
        run.setDryRun([&](const PlannedCopy& copy) {
            planned.add(copy.action);
            if (line.verbosity != Verbosity::Quiet)
                window.printRecord(planRecord(copy, line.records));
        });
    watch(run, window, line);
    const JoinRun::Outcome outcome = run.run();
    const bool done = outcome == JoinRun::Outcome::Done;
    if (done && line.verbosity != Verbosity::Quiet)
        window.printLine("tandrel-join: " + (line.run == RunKind::Dry
                                                 ? planned.line(window.failuresListed())
                                                 : closingLine(run.tally(), window.failuresListed(),
                                                               line.mode == JoinMode::FilesOnly)));
    const bool clean = done && run.reportCount() == 0 && run.failures().empty() &&
                       !window.warned() && !Console::lost();
    return clean ? kClean : kFailed;
}

} // namespace tandrel::cli
