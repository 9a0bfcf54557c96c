#pragma once
// The files a files-only join could not copy, gathered so that the run can go on and tell the
// user about all of them at the end in one box.

#include "join/MessageBoxes.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tandrel {

namespace fs = std::filesystem;

class CopyFailures {
public:
    struct Failure {
        fs::path path;
        std::string reason;
    };

    // Records a failure; a path already recorded is not recorded twice.
    void add(const fs::path& path, const std::string& reason);
    bool empty() const { return failures_.empty(); }
    size_t size() const { return failures_.size(); }
    const std::vector<Failure>& all() const { return failures_; }

    // The warning box: how many, the first few with their reasons, the whole list as details.
    Message summary() const;

    static constexpr size_t kShownInText = 10;

private:
    std::vector<Failure> failures_;
    std::set<fs::path> seen_;
};

} // namespace tandrel
