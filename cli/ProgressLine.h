#pragma once
// The progress line of a run on a terminal: files and bytes done of those handed to the copies
// so far, the rate, and the time left. The totals grow while the walk goes on: they are final
// once the last source has been walked, which is before the last copies end. A file's bytes
// count once its copy has ended.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tandrel::cli {

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressLine(Clock::time_point start) : start_(start) {}

    void addKnown(std::uint64_t bytes) {
        ++filesKnown_;
        bytesKnown_ += bytes;
    }
    // "12/340 files, 1.5 GiB/3.0 GiB, 45.2 MiB/s, 0:00:33 left", in width characters at most:
    // the rate, the files and the time left are left out in turn where it is too wide.
    std::string text(std::uint64_t filesDone, std::uint64_t bytesDone, Clock::time_point now,
                     size_t width = std::string::npos) const;

private:
    Clock::time_point start_;
    std::uint64_t filesKnown_ = 0;
    std::uint64_t bytesKnown_ = 0;
};

} // namespace tandrel::cli
