// tandrel-join: the join engine from the command line, without a window.

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/CountsSoFar.h"
#include "cli/JoinCommand.h"
#include "join/platform/Platform.h"

#include <csignal>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <stdlib.h>
#else
#include <unistd.h>
#endif

using namespace tandrel;

namespace {

// Ctrl-C ends the run at once, after the counts so far. A copy cut short leaves its target as it
// was: the copy is written nameless or under a temporary name that a later run sweeps.
extern "C" void interrupted(int) {
    static const char text[] = "tandrel-join: interrupted\n";
#ifdef _WIN32
    (void)!_write(2, "\n", 1);
    cli::CountsSoFar::write(2); // what was done: some of it may be needed again
    (void)!_write(2, text, sizeof text - 1);
#else
    (void)!write(2, "\n", 1);
    cli::CountsSoFar::write(2);
    (void)!write(2, text, sizeof text - 1);
#endif
    _exit(cli::kInterrupted);
}

// Whatever escapes the run (memory that ran out where no step could catch it) ends it with a
// message and a failure status, never with a signal.
int runJoin(const cli::CommandLine& line) {
    try {
        return cli::runJoinCommand(line);
    } catch (const std::bad_alloc&) {
        cli::Console::write(cli::Stream::Err, "tandrel-join: out of memory while joining\n");
    } catch (const std::exception& e) {
        cli::Console::write(cli::Stream::Err, std::string("tandrel-join: ") + e.what() + "\n");
    }
    return cli::kFailed;
}

} // namespace

int main(int argc, char** argv) {
    platform::raiseDescriptorLimit(); // a join holds many folders open at once
#ifdef SIGPIPE
    // A reader that goes away (tandrel-join ... | head) must not end the run halfway.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::signal(SIGINT, interrupted);
    cli::Console::setUp();
    const std::vector<fs::path> arguments = platform::commandLineArguments(argc, argv);
    const cli::CommandLine line = cli::CommandLine::parse(arguments);
    if (!line.error.empty()) {
        // cmd.exe's \" trap swallows the arguments after it ("no destination folder"): the hint
        // comes first, so that the error reads as what it is.
        for (const fs::path& argument : arguments)
            if (const std::string hint = cli::trailingQuoteWarning(argument); !hint.empty())
                cli::Console::write(cli::Stream::Err, "tandrel-join: " + hint + "\n");
        cli::Console::write(cli::Stream::Err,
                            "tandrel-join: " + line.error + "\nTry 'tandrel-join --help'.\n");
        return cli::kUsage;
    }
    if (line.request == cli::Request::Help)
        cli::Console::write(cli::Stream::Out, cli::usageText());
    else if (line.request == cli::Request::Version)
        cli::Console::write(cli::Stream::Out, cli::versionText());
    else
        return runJoin(line);
    return cli::kClean;
}
