// tandrel-join: the join engine from the command line, without a window.

#include "cli/CommandLine.h"
#include "cli/ConsoleWindow.h"
#include "cli/JoinSummary.h"
#include "cli/TerminalText.h"
#include "join/FolderListFile.h"
#include "join/JoinRun.h"
#include "join/Platform.h"

#include <csignal>
#include <cstdio>

using namespace tandrel;

int main(int argc, char** argv) {
    platform::raiseDescriptorLimit(); // a join holds many folders open at once
#ifdef SIGPIPE
    // A reader that goes away (tandrel-join ... | head) must not end the run halfway.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const cli::CommandLine line =
        cli::CommandLine::parse(platform::commandLineArguments(argc, argv));
    if (line.help) {
        std::fputs(cli::usageText().c_str(), stdout);
        return 0;
    }
    if (!line.error.empty()) {
        std::fprintf(stderr, "tandrel-join: %s\n\n%s", line.error.c_str(),
                     cli::usageText().c_str());
        return 2;
    }
    cli::ConsoleWindow window(line.destination, !line.filesOnly,
                              !line.quiet && platform::errorStreamIsTerminal());
    bool listProblem = false;
    for (const auto& item : line.items) {
        if (!item.isListFile) {
            window.append(item.path);
            continue;
        }
        listProblem = listProblem || !FileExists(item.path);
        try {
            LoadFolderListFile(window, item.path,
                               [&](const fs::path& entry) { window.append(entry); });
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tandrel-join: %s\n", cli::terminalText(e.what()).c_str());
            listProblem = true;
        }
    }
    JoinRun run(window);
    cli::PlanCounts planned;
    if (line.dryRun)
        run.setDryRun([&](const PlannedCopy& copy) {
            planned.add(copy.action);
            window.printLine(cli::planLine(copy), false);
        });
    const JoinRun::Outcome outcome = run.run();
    const CopyFailures& failures = run.failures();
    if (line.dryRun && outcome == JoinRun::Outcome::Done)
        window.printLine(planned.line(), false);
    else if (!line.quiet && outcome == JoinRun::Outcome::Done)
        window.printLine(
            "tandrel-join: " +
                cli::closingLine(run.tally(),
                                 failures.count(CopyFailures::Kind::File) +
                                     failures.count(CopyFailures::Kind::DestinationLocked),
                                 line.filesOnly),
            true);
    const bool clean = outcome == JoinRun::Outcome::Done && run.reportCount() == 0 &&
                       failures.empty() && !window.warned() && !listProblem && !window.outputLost();
    return clean ? 0 : 1;
}
