#pragma once
// Copies one file the safe way: the copy gets the target's name only once it is complete, so
// that a target is always either its old or its complete new self. Source and target are reached
// through open folders; the target's name is never followed if it is a link.

#include "join/copy/CopyJob.h"

#include <functional>
#include <string>

namespace tandrel {

class FileCopier {
public:
    // processEvents runs between chunks of a large file. It may throw; a copy cut short that
    // way leaves nothing behind, and the exception passes through copy().
    explicit FileCopier(std::function<void()> processEvents = {});

    // Makes the copy that job describes. Raises only what processEvents raises. Safe to call
    // from several threads at once; sweep the target folder of leftovers first, on one thread.
    CopyOutcome copy(const CopyJob& job) const;

    // Temporary files are named "<prefix><process id>-<number><suffix>".
    static constexpr char kTempPrefix[] = ".tandrel-";
    static constexpr char kTempSuffix[] = ".part";

    // Whether name is one of this program's temporary files, and of which process.
    static bool isTempName(const std::string& name, long* pid = nullptr);

private:
    static fs::path tempName();

    std::function<void()> processEvents_;
};

} // namespace tandrel
