// Open folders on Windows. Without *at calls the handle holds the folder's full path; each step
// below it looks at the attributes first, so a reparse point (a junction or a symbolic link) in
// the destination is refused rather than followed.

#include "join/platform/FolderHandle.h"

#include "join/platform/PendingCopy.h"
#include "join/platform/win32/Win32Error.h"
#include "join/platform/win32/Win32Path.h"

#include <cerrno>

namespace tandrel::platform {

namespace {

bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The longest path Windows can name at all, in UTF-16 units, even in the \\?\ form.
constexpr size_t kLongestPath = 32767;

// The attributes of path, or INVALID_FILE_ATTRIBUTES with ec set. A path past the longest one is
// said to be too long here: the system (and Wine) would only say it cannot find it.
DWORD attributesOf(const fs::path& path, std::error_code& ec) {
    const std::wstring full = win32Path(path);
    if (full.size() > kLongestPath) {
        ec = std::make_error_code(std::errc::filename_too_long);
        return INVALID_FILE_ATTRIBUTES;
    }
    const DWORD a = ::GetFileAttributesW(full.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        ec = lastError();
    return a;
}

unsigned modeOf(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_READONLY) ? 0555u : 0777u;
}

FolderHandle openFolder(const fs::path& path, bool followLinks, std::error_code& ec);

// Gives the folder open as h, when it is the folder id, the hidden attribute or takes it away.
std::error_code setHidden(HANDLE h, const FileId& id, FolderHandle::Sight sight) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info))
        return lastError();
    const FileId found{info.dwVolumeSerialNumber,
                       (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                           info.nFileIndexLow};
    const DWORD was = info.dwFileAttributes;
    if (found != id || !(was & FILE_ATTRIBUTE_DIRECTORY) || (was & FILE_ATTRIBUTE_REPARSE_POINT))
        return CopyError::FolderSwapped;
    DWORD now = sight == FolderHandle::Sight::Hidden ? was | FILE_ATTRIBUTE_HIDDEN
                                                     : was & ~FILE_ATTRIBUTE_HIDDEN;
    if (now == was)
        return {};
    now &= ~FILE_ATTRIBUTE_DIRECTORY;
    FILE_BASIC_INFO basic{}; // times of zero are left as they are
    basic.FileAttributes = now ? now : FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic))
        return lastError();
    return {};
}

} // namespace

FolderHandle::FolderHandle() = default;
FolderHandle::~FolderHandle() = default;
FolderHandle::FolderHandle(FolderHandle&& other) noexcept = default;
FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept = default;

bool FolderHandle::valid() const {
    return !path_.empty();
}

namespace {

FolderHandle openFolder(const fs::path& path, bool followLinks, std::error_code& ec) {
    ec.clear();
    const DWORD a = attributesOf(path, ec);
    if (ec)
        return {};
    if (!followLinks && (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        return {};
    }
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
        ec = std::make_error_code(std::errc::not_a_directory);
        return {};
    }
    FileId id;
    if (!fileId(path, id, ec))
        return {};
    return FolderHandle::adopt(path, id, modeOf(a));
}

} // namespace

FolderHandle FolderHandle::adopt(const fs::path& path, const FileId& id, unsigned mode) {
    FolderHandle folder;
    folder.path_ = path;
    folder.id_ = id;
    folder.mode_ = mode;
    return folder;
}

FolderHandle FolderHandle::open(const fs::path& path, std::error_code& ec) {
    if (path.empty()) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return {};
    }
    std::error_code absoluteEc;
    fs::path full = fs::absolute(path, absoluteEc).lexically_normal();
    if (absoluteEc)
        full = path;
    if (!full.has_filename() && full.has_relative_path())
        full = full.parent_path(); // "C:\A\" names C:\A
    return openFolder(full, true, ec);
}

FolderHandle FolderHandle::openChild(const fs::path& name, Follow follow,
                                     std::error_code& ec) const {
    if (name == "..")
        return openParent(ec);
    return openFolder(path_ / name, follow == Follow::Links, ec);
}

FolderHandle FolderHandle::openParent(std::error_code& ec) const {
    if (!path_.has_relative_path()) { // a drive's root has no parent
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return {};
    }
    return openFolder(path_.parent_path(), true, ec);
}

FolderHandle FolderHandle::makeChild(const fs::path& name, unsigned, std::error_code& ec,
                                     std::error_code& modeEc) const {
    ec.clear();
    modeEc.clear();
    if (::CreateDirectoryW(win32Path(path_ / name).c_str(), nullptr))
        return openChild(name, Follow::NoLinks, ec);
    ec = lastError();
    if (ec.value() == ERROR_ALREADY_EXISTS || ec.value() == ERROR_FILE_EXISTS)
        ec = std::make_error_code(std::errc::file_exists);
    return {};
}

void FolderHandle::setMode(unsigned, std::error_code& ec) const {
    ec.clear(); // Windows keeps no permission bits
}

std::error_code FolderHandle::setSight(Sight sight) const {
    const HANDLE h = ::CreateFileW(
        win32Path(path_).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return lastError();
    const std::error_code ec = setHidden(h, id_, sight);
    ::CloseHandle(h);
    return ec;
}

NameCase FolderHandle::nameCase() const {
    return NameCase::Folded; // a folder may be case-sensitive on request, which nothing uses
}

namespace {

// The name of the file system that holds path ("NTFS", "FAT32", "exFAT"); empty when unknown.
std::wstring fileSystemOf(const fs::path& path) {
    wchar_t volume[MAX_PATH + 1] = {};
    wchar_t system[MAX_PATH + 1] = {};
    if (!::GetVolumePathNameW(win32Path(path).c_str(), volume, MAX_PATH) ||
        !::GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, nullptr, system, MAX_PATH))
        return {};
    return system;
}

} // namespace

// FAT and exFAT volumes number their files anew; NTFS and ReFS keep each file's number.
FolderHandle::Ids FolderHandle::ids() const {
    const std::wstring name = fileSystemOf(path_);
    return name.rfind(L"FAT", 0) == 0 || name == L"exFAT" ? Ids::Passing : Ids::Lasting;
}

std::uint64_t FolderHandle::largestFile() const {
    const std::wstring name = fileSystemOf(path_);
    return name == L"FAT" || name == L"FAT32" ? 0xFFFFFFFFu : 0;
}

// Asked of the folder's own handle: FAT keeps two seconds, exFAT 10 ms, and every other volume
// the 100 ns of the system's own times.
std::int64_t FolderHandle::timeStep() const {
    constexpr std::int64_t kHundredNanoseconds = 100;
    const HANDLE folder = ::CreateFileW(
        win32Path(path_).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return kHundredNanoseconds;
    wchar_t system[MAX_PATH + 1] = {};
    const BOOL told = ::GetVolumeInformationByHandleW(folder, nullptr, 0, nullptr, nullptr, nullptr,
                                                      system, MAX_PATH);
    ::CloseHandle(folder);
    const std::wstring name = told ? system : L"";
    if (name.rfind(L"FAT", 0) == 0)
        return 2'000'000'000;
    return name == L"exFAT" ? 10'000'000 : kHundredNanoseconds;
}

// A UNC path, or a drive letter that stands for a share: the system says which, nothing is timed.
FolderHandle::StorageFound FolderHandle::findStorage() const {
    const std::wstring path = win32Path(path_);
    const bool unc =
        path.rfind(L"\\\\?\\UNC\\", 0) == 0 ||
        (path.rfind(L"\\\\", 0) == 0 && path.size() > 2 && path[2] != L'?' && path[2] != L'.');
    StorageFound found;
    wchar_t volume[MAX_PATH + 1] = {};
    if (unc || (::GetVolumePathNameW(path.c_str(), volume, MAX_PATH) &&
                ::GetDriveTypeW(volume) == DRIVE_REMOTE))
        found.storage = Storage::Remote;
    return found;
}

bool FolderHandle::isGone() const {
    return false; // an open folder cannot be removed here
}

bool FolderHandle::takesNewNamesOnly() const {
    return false; // Windows has no such folders
}

std::error_code FolderHandle::checkOwnFolder(const fs::path&) const {
    return {}; // a folder's rights come from its parent's here, not from its owner
}

// As checkOwnFolder: rights come from the folder above here, and the user's own folders in a
// destination of the user's are open to the user alone unless the destination is shared.
FolderHandle::Trust FolderHandle::trust(const FolderHandle&) const {
    return Trust::Own;
}

FolderHandle::Trust FolderHandle::trustFile(const fs::path& name, const FolderHandle&) const {
    std::error_code ec;
    return inspect(name, Follow::NoLinks, ec).kind == ChildInfo::Kind::File ? Trust::Own
                                                                            : Trust::Foreign;
}

// A folder's rights come from its parent's here, not from its owner: what the program finds by
// its own names in a folder it may write is as much the user's as the folder is.
std::uint32_t FolderHandle::owner() const {
    return 0;
}

bool FolderHandle::isOwn(std::uint32_t) const {
    return true;
}

bool FolderHandle::closedToOthers() const {
    return true;
}

FolderHandle::Writer FolderHandle::writerOf(const fs::path&) const {
    return Writer::Unknown; // a file being written cannot be deleted here: the removal says so
}

bool FolderHandle::writable() const {
    const HANDLE folder = ::CreateFileW(
        win32Path(path_).c_str(), FILE_ADD_FILE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(folder);
    return true;
}

bool FolderHandle::isImmutable(const fs::path&) const {
    return false; // Windows marks no file so; a read-only one is told apart by mayWrite
}

void FolderHandle::setModified(const fs::path& name, const FileId& id, std::int64_t modified,
                               std::error_code& ec) const {
    ec.clear();
    const HANDLE file = ::CreateFileW(
        win32Path(path_ / name).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return void(ec = lastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info))
        ec = lastError();
    else if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        ec = CopyError::NotRegular;
    else if (FileId{info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow} !=
             id)
        ec = CopyError::Swapped;
    if (!ec) {
        constexpr std::int64_t kTicksTo1970 = 116444736000000000;
        const std::int64_t ticks = modified / 100 + kTicksTo1970;
        FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        if (!::SetFileTime(file, nullptr, nullptr, &time))
            ec = lastError();
    }
    ::CloseHandle(file);
}

ChildInfo FolderHandle::inspect(const fs::path& name, Follow follow, std::error_code& ec) const {
    const bool followLinks = follow == Follow::Links;
    ec.clear();
    ChildInfo info;
    const fs::path path = path_ / name;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(win32Path(path).c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = ::GetLastError();
        if (!isMissing(error))
            ec = std::error_code(static_cast<int>(error), std::system_category());
        return info;
    }
    const DWORD a = data.dwFileAttributes;
    info.mode = modeOf(a);
    info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info.modified = unixNanoseconds(data.ftLastWriteTime);
    if (!followLinks && (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        info.kind = ChildInfo::Kind::Link;
        return info;
    }
    info.kind = (a & FILE_ATTRIBUTE_DIRECTORY) ? ChildInfo::Kind::Folder : ChildInfo::Kind::File;
    std::error_code idEc;
    fileId(path, info.id, idEc);
    return info;
}

std::FILE* FolderHandle::openFile(const fs::path& name, Open how, std::error_code& ec) const {
    ec.clear();
    const fs::path path = path_ / name;
    std::error_code lookEc;
    const DWORD a = attributesOf(path, lookEc);
    if (how == Open::ToRead && lookEc)
        return ec = lookEc, nullptr;
    if (!lookEc && (a & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
        return ec = CopyError::NotRegular, nullptr;
    if (how == Open::NewToAppend && !lookEc)
        return ec = std::make_error_code(std::errc::file_exists), nullptr;
    std::FILE* file = ::_wfopen(win32Path(path).c_str(), how == Open::NewToAppend ? L"ab" : L"rb");
    if (!file)
        ec = std::error_code(errno, std::generic_category());
    return file;
}

void FolderHandle::removeFolder(const fs::path& name, std::error_code& ec) const {
    ec.clear();
    const fs::path path = path_ / name;
    std::error_code lookEc;
    const DWORD a = attributesOf(path, lookEc);
    if (lookEc)
        return void(ec = lookEc);
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) // a junction is not removed as a folder
        return void(ec = std::make_error_code(std::errc::too_many_symbolic_link_levels));
    if (!::RemoveDirectoryW(win32Path(path).c_str()))
        ec = lastError();
}

void FolderHandle::move(const fs::path& name, const FolderHandle& to, const fs::path& toName,
                        Move how, std::error_code& ec) const {
    ec.clear();
    if (how == Move::Exchange)
        return void(ec = std::make_error_code(std::errc::operation_not_supported));
    const DWORD flags = how == Move::Replace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (::MoveFileExW(win32Path(path_ / name).c_str(), win32Path(to.path_ / toName).c_str(), flags))
        return;
    ec = lastError();
    if (ec.value() == ERROR_ALREADY_EXISTS || ec.value() == ERROR_FILE_EXISTS)
        ec = std::make_error_code(std::errc::file_exists);
}

void FolderHandle::removeFile(const fs::path& name, std::error_code& ec) const {
    ec.clear();
    if (!::DeleteFileW(win32Path(path_ / name).c_str()))
        ec = lastError();
}

bool FolderHandle::mayWrite(const fs::path& name) const {
    return isWritable(path_ / name);
}

bool FolderHandle::mayRead(const fs::path& name) const {
    const HANDLE file = ::CreateFileW(win32Path(path_ / name).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    return true;
}

void FolderHandle::list(const std::function<void(const FolderEntry&)>& each,
                        std::error_code& ec) const {
    listFolder(path_, each, ec);
}

} // namespace tandrel::platform
