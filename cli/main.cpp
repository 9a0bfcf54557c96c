// tandrel-join: the join engine from the command line, without a window.

#include "CommandLine.h"
#include "ConsoleWindow.h"
#include "JoinRun.h"
#include "Platform.h"

#include <cstdio>

using namespace tandrel;

int main(int argc, char** argv) {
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
    std::vector<fs::path> entries;
    for (const auto& item : line.items) {
        if (item.isListFile) {
            std::fprintf(stderr, "tandrel-join: --list is not supported yet\n");
            return 2;
        }
        entries.push_back(item.path);
    }
    cli::ConsoleWindow window(std::move(entries), line.destination, !line.filesOnly,
                              platform::errorStreamIsTerminal());
    JoinRun run(window);
    const JoinRun::Outcome outcome = run.run();
    const bool clean = outcome == JoinRun::Outcome::Done && run.reportCount() == 0 &&
                       run.failures().empty() && !window.warned();
    return clean ? 0 : 1;
}
