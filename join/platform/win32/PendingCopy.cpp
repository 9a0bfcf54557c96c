// The pending copy on Windows: CopyFileExW to a temporary name, then MoveFileExW.

#include "join/platform/PendingCopy.h"

#include "join/platform/win32/Win32Error.h"
#include "join/platform/win32/Win32Path.h"

#include <exception>

namespace tandrel::platform {

namespace {

struct ProgressPump {
    const std::function<void()>* pump;
    std::exception_ptr failure; // what the pump raised, kept until CopyFileExW has returned
};

// An exception must not unwind through CopyFileExW: its handles would stay open and the
// half-written file locked. It cancels the copy and is raised again once the copy has returned.
DWORD CALLBACK onProgress(LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD,
                          HANDLE, HANDLE, LPVOID data) {
    auto* progress = static_cast<ProgressPump*>(data);
    try {
        if (progress->pump && *progress->pump)
            (*progress->pump)();
    } catch (...) {
        progress->failure = std::current_exception();
        return PROGRESS_CANCEL;
    }
    return PROGRESS_CONTINUE;
}

bool isExistsError(DWORD error) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// Whether the file at path is no longer as look says (written to while it was copied); look
// then says how it is now.
bool changedSince(const fs::path& path, WIN32_FILE_ATTRIBUTE_DATA& look) {
    WIN32_FILE_ATTRIBUTE_DATA now{};
    if (!::GetFileAttributesExW(win32Path(path).c_str(), GetFileExInfoStandard, &now))
        return false; // gone or locked: the copy made stands, as one made a moment earlier would
    const bool changed = now.nFileSizeHigh != look.nFileSizeHigh ||
                         now.nFileSizeLow != look.nFileSizeLow ||
                         ::CompareFileTime(&now.ftLastWriteTime, &look.ftLastWriteTime) != 0;
    look = now;
    return changed;
}

std::uint64_t sizeOf(const WIN32_FILE_ATTRIBUTE_DATA& look) {
    return (static_cast<std::uint64_t>(look.nFileSizeHigh) << 32) | look.nFileSizeLow;
}

} // namespace

PendingCopy::~PendingCopy() {
    discard();
}

void PendingCopy::discard() {
    if (named_ && folder_)
        ::DeleteFileW(win32Path(folder_->path() / tempName_).c_str());
    named_ = false;
}

void PendingCopy::create(const FolderHandle& sourceFolder, const fs::path& sourceName,
                         const FolderHandle& folder, const fs::path& tempName,
                         const std::function<void()>& pump, std::error_code& ec, Listed listed,
                         CopyFacts facts, Naming) { // a copy is always made under a name here
    discard();
    ec.clear();
    folder_ = &folder;
    tempName_ = tempName;
    targetSide_ = false;
    (void)listed; // Windows looks at the attributes either way
    const fs::path source = sourceFolder.path() / sourceName;
    const fs::path temp = folder.path() / tempName;
    const DWORD a = ::GetFileAttributesW(win32Path(source).c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return void(ec = lastError());
    if (a & FILE_ATTRIBUTE_DIRECTORY)
        return void(ec = CopyError::NotRegular);
    if (!fileId(source, sourceId_, ec))
        return;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const bool looked =
        ::GetFileAttributesExW(win32Path(source).c_str(), GetFileExInfoStandard, &data);
    ProgressPump progress{&pump, nullptr};
    BOOL cancel = FALSE;
    // CopyFileExW keeps the modification time and attributes, as the copy must. A file written
    // to meanwhile is copied once more, and fails when written to again.
    for (int round = 0; round < 2; ++round) {
        ec.clear();
        sourceSize_ = looked ? sizeOf(data) : 0;
        if (!::CopyFileExW(win32Path(source).c_str(), win32Path(temp).c_str(), onProgress,
                           &progress, &cancel, COPY_FILE_FAIL_IF_EXISTS))
            break;
        named_ = true;
        if (looked && changedSince(source, data)) {
            discard();
            ec = CopyError::Changed;
            continue;
        }
        if (facts == CopyFacts::Unneeded)
            return;
        std::error_code idEc;
        fileId(temp, copyId_, idEc);
        WIN32_FILE_ATTRIBUTE_DATA made{};
        if (::GetFileAttributesExW(win32Path(temp).c_str(), GetFileExInfoStandard, &made))
            copyModified_ = unixNanoseconds(made.ftLastWriteTime);
        return;
    }
    if (ec == CopyError::Changed) // written to in both rounds
        return;
    ec = lastError();
    if (isExistsError(static_cast<DWORD>(ec.value()))) {
        ec = std::make_error_code(std::errc::file_exists); // a file there is not ours to remove
        targetSide_ = true;                                // only the new file's name can be taken
    } else
        ::DeleteFileW(win32Path(temp).c_str());
    if (progress.failure)
        std::rethrow_exception(progress.failure);
}

void PendingCopy::publish(const fs::path& target, std::error_code& ec) {
    ec.clear();
    const fs::path temp = folder_->path() / tempName_;
    if (::MoveFileExW(win32Path(temp).c_str(), win32Path(folder_->path() / target).c_str(), 0)) {
        named_ = false;
        return;
    }
    ec = lastError();
    if (isExistsError(static_cast<DWORD>(ec.value())))
        ec = std::make_error_code(std::errc::file_exists);
}

void PendingCopy::publishIn(const FolderHandle& folder, const fs::path& name, std::error_code& ec) {
    folder_->move(tempName_, folder, name, FolderHandle::Move::NoReplace, ec);
    if (!ec)
        named_ = false;
}

void PendingCopy::replace(const fs::path& target, std::error_code& ec) {
    replaceIn(*folder_, target, ec);
}

void PendingCopy::replaceIn(const FolderHandle& folder, const fs::path& name, std::error_code& ec) {
    ec.clear();
    const fs::path temp = folder_->path() / tempName_;
    if (::MoveFileExW(win32Path(temp).c_str(), win32Path(folder.path() / name).c_str(),
                      MOVEFILE_REPLACE_EXISTING))
        named_ = false;
    else
        ec = lastError();
}

} // namespace tandrel::platform
