// tandrel-bench-responsiveness: runs a join through the window interface, as the window would,
// and records the time of every round of event processing. Prints the longest gap between two
// rounds (from the start of the run to its "Done."), which is how long the window would have
// stood still.
//
//   tandrel-bench-responsiveness [--files-only] DEST SOURCE...

#include "join/command/JoinRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = tandrel::fs;

class TimingWindow : public tandrel::JoinWindow {
public:
    std::vector<fs::path> entries;
    fs::path destination;
    bool foldersMode = true;
    std::vector<Clock::time_point> rounds;

    int entryCount() const override { return static_cast<int>(entries.size()); }
    fs::path entryPath(int index) const override { return entries.at(index - 1); }
    fs::path destinationText() const override { return destination; }
    bool foldersModeSelected() const override { return foldersMode; }
    void setProgress(double) override {}
    void setPointer(tandrel::Pointer) override {}
    void processEvents() override { rounds.push_back(Clock::now()); }
    void showMessage(const tandrel::Message& message) override {
        rounds.push_back(Clock::now()); // a box runs its own event loop
        if (message.style == tandrel::BoxStyle::Exclamation)
            std::fprintf(stderr, "%s\n", tandrel::withNewlines(message.text).c_str());
    }
};

} // namespace

int main(int argc, char** argv) {
    TimingWindow window;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--files-only") == 0) {
        window.foldersMode = false;
        first = 2;
    }
    if (argc - first < 2) {
        std::fprintf(stderr, "usage: tandrel-bench-responsiveness [--files-only] DEST SOURCE...\n");
        return 2;
    }
    window.destination = argv[first];
    for (int i = first + 1; i < argc; ++i)
        window.entries.emplace_back(argv[i]);
    const Clock::time_point start = Clock::now();
    window.rounds.push_back(start);
    tandrel::JoinRun run(window);
    run.run();
    double longest = 0;
    for (size_t i = 1; i < window.rounds.size(); ++i)
        longest = std::max(
            longest,
            std::chrono::duration<double>(window.rounds[i] - window.rounds[i - 1]).count());
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("longest gap %.1f ms, %zu rounds, run %.2f s\n", longest * 1000,
                window.rounds.size(), total);
    return 0;
}
