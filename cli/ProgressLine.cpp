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
                               Clock::time_point now) const {
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double rate = elapsed > 0 ? static_cast<double>(bytesDone) / elapsed : 0;
    const std::uint64_t left = bytesKnown_ - std::min(bytesKnown_, bytesDone);
    std::string line = std::to_string(filesDone) + "/" + std::to_string(filesKnown_) + " files, " +
                       humanSize(bytesDone) + "/" + humanSize(bytesKnown_) + ", " +
                       humanSize(static_cast<std::uint64_t>(rate)) + "/s, ";
    // Bytes count once a file's copy has ended: the first moments say little about the rate.
    if (rate > 0 && now - start_ >= kRateSettles)
        line += duration(static_cast<double>(left) / rate) + " left";
    else
        line += "-:--:-- left";
    return line;
}

} // namespace tandrel::cli
