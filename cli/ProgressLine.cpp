#include "cli/ProgressLine.h"

#include "cli/JoinSummary.h"

#include <algorithm>
#include <cstdio>

namespace tandrel::cli {

namespace {

constexpr auto kRateSettles = std::chrono::seconds(2);

std::string duration(double seconds) {
    const auto s = static_cast<unsigned long long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
    return text;
}

} // namespace

std::string ProgressLine::text(std::uint64_t filesDone, std::uint64_t bytesDone,
                               Clock::time_point now, size_t width) const {
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double rate = elapsed > 0 ? static_cast<double>(bytesDone) / elapsed : 0;
    const std::uint64_t left = bytesKnown_ - std::min(bytesKnown_, bytesDone);
    // Bytes count once a file's copy has ended: the first moments say little about the rate.
    const bool settled = rate > 0 && now - start_ >= kRateSettles;
    // In the order shown, each with its rank: where the line is too wide, the field ranked last
    // goes first, until it fits; a field is never cut.
    const std::pair<int, std::string> fields[] = {
        {2, std::to_string(filesDone) + "/" + std::to_string(filesKnown_) + " files"},
        {0, humanSize(bytesDone) + "/" + humanSize(bytesKnown_)},
        {3, humanSize(static_cast<std::uint64_t>(rate)) + "/s"},
        {1, (settled ? duration(static_cast<double>(left) / rate) : "-:--:--") + " left"},
    };
    for (int kept = 4;; --kept) {
        std::string line;
        for (const auto& [rank, field] : fields)
            if (rank < kept)
                line += (line.empty() ? "" : ", ") + field;
        if (line.size() <= width)
            return line;
    }
}

} // namespace tandrel::cli
