#pragma once
// Copies one file the safe way: the copy gets the target's name only once it is complete, so
// that a target is always either its old or its complete new self.

#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>

namespace tandrel {

namespace fs = std::filesystem;

class FileCopier {
public:
    // processEvents runs between chunks of a large file.
    explicit FileCopier(std::function<void()> processEvents = {});

    // Copies source to target, replacing a file there unless failIfExists. Never raises; on
    // failure returns false and, when reason is given, says why.
    bool copy(const fs::path& source, const fs::path& target, bool failIfExists,
              std::string* reason = nullptr);

    // A folder that this run has just made holds no leftovers to look for.
    void noteNewFolder(const fs::path& folder);

    // Temporary files are named "<prefix><process id>-<number><suffix>".
    static constexpr char kTempPrefix[] = ".tandrel-";
    static constexpr char kTempSuffix[] = ".part";

    // Whether name is one of this program's temporary files, and of which process.
    static bool isTempName(const std::string& name, long* pid = nullptr);

private:
    bool checkTarget(const fs::path& source, const fs::path& target, bool failIfExists,
                     std::string& reason) const;
    void removeStaleTemps(const fs::path& folder);
    fs::path tempName();

    std::function<void()> processEvents_;
    std::unordered_set<fs::path::string_type> visited_; // folders swept, by their text
    unsigned long counter_ = 0;
};

// Copies one file; true when it succeeded. It raises no error and shows nothing.
bool CopyOneFile(const fs::path& source, const fs::path& target, bool failIfExists);

} // namespace tandrel
