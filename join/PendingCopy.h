#pragma once
// A copy of a file (its content, permission bits and modification time) that nobody sees until
// it is given its name. Where the system can make nameless files it has no name at all until
// then; elsewhere it lies under a hidden temporary name. A copy that is never named is removed.

#include <filesystem>
#include <functional>
#include <system_error>

namespace tandrel::platform {

namespace fs = std::filesystem;

class PendingCopy {
public:
    PendingCopy() = default;
    ~PendingCopy();
    PendingCopy(const PendingCopy&) = delete;
    PendingCopy& operator=(const PendingCopy&) = delete;

    // Copies source, a regular file, into a new file in folder; tempName is the name the copy
    // has wherever it needs one. pump runs between chunks of a large file.
    void create(const fs::path& source, const fs::path& folder, const fs::path& tempName,
                const std::function<void()>& pump, std::error_code& ec);
    // Gives the copy the name target; fails with file_exists when something has that name.
    void publish(const fs::path& target, std::error_code& ec);
    // Gives the copy the name target in place of the file that has it, in one step.
    void replace(const fs::path& target, std::error_code& ec);

private:
    void discard();

    int fd_ = -1;        // the open, nameless file (POSIX)
    fs::path tempPath_;  // folder / tempName
    bool named_ = false; // the copy lies under tempPath_
};

} // namespace tandrel::platform
