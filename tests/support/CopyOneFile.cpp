/*
 * Copies one file by paths the way the join does: it opens each path's parent folder, or the
 * current folder when a path has none, and sweeps leftovers from the target folder. It then hands
 * FileCopier a CopyJob whose policy carries only the replace rule. It fails with a reason when a
 * folder cannot be opened or a path has no file name.
 */
#include "tests/support/CopyOneFile.h"

#include "join/copy/FileCopier.h"
#include "join/copy/LeftoverSweep.h"

namespace tandrel::test {

namespace {

CopyJob::Handle openFolderOf(const fs::path& file, std::error_code& ec) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    auto handle = platform::FolderHandle::open(folder, ec);
    return ec ? nullptr : std::make_shared<const platform::FolderHandle>(std::move(handle));
}

} // namespace

bool CopyOneFile(const fs::path& source, const fs::path& target, Replace replace,
                 std::string* reason) {
    std::error_code ec;
    CopyJob job;
    job.from = openFolderOf(source, ec);
    if (!ec)
        job.to = openFolderOf(target, ec);
    // A path such as "a/" has no file name; ec is checked first, so an open failure's message wins
    // over "not a file".
    if (ec || !source.has_filename() || !target.has_filename()) {
        if (reason)
            *reason = ec ? ec.message() : "not a file";
        return false;
    }
    LeftoverSweep().sweep(*job.to);
    job.sourceName = source.filename();
    job.targetName = target.filename();
    JoinPolicy policy;
    policy.replace = replace;
    // The job points at this local policy, which lives until the copy below returns.
    job.policy = &policy;
    const CopyOutcome outcome = FileCopier().copy(job);
    if (outcome.failed() && reason)
        *reason = outcome.reason;
    return !outcome.failed();
}

} // namespace tandrel::test
