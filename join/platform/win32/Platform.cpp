// Win32 side of the platform layer: wide-character calls only, no narrow code page.

#include "join/platform/Platform.h"

#include "join/platform/PendingCopy.h"
#include "join/platform/Utf8.h"
#include "join/platform/win32/Win32Error.h"
#include "join/platform/win32/Win32Path.h"

#include <cstdio>
#include <exception>
#include <shellapi.h>

namespace tandrel::platform {

namespace {

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ && h_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

struct FindCloser {
    HANDLE h;
    ~FindCloser() { ::FindClose(h); }
};

EntryKind kindOf(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
}

bool isDotName(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

} // namespace

bool fileId(const fs::path& path, FileId& id, std::error_code& ec) {
    Handle h(::CreateFileW(win32Path(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (h.get() == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(h.get(), &info))
        return ec = lastError(), false;
    id.device = info.dwVolumeSerialNumber;
    id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    ec.clear();
    return true;
}

void listFolder(const fs::path& folder, const std::function<void(const FolderEntry&)>& each,
                std::error_code& ec) {
    ec.clear();
    if (folder.empty()) {
        // "" / "*" would list the current folder; the empty path names no folder at all.
        ec = std::error_code(ERROR_PATH_NOT_FOUND, std::system_category());
        return;
    }
    WIN32_FIND_DATAW data{};
    HANDLE h = ::FindFirstFileW(win32Path(folder / L"*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        ec = lastError();
        return;
    }
    FindCloser closer{h};
    do {
        if (isDotName(data.cFileName))
            continue;
        const DWORD a = data.dwFileAttributes;
        FolderEntry out{fs::path(data.cFileName), kindOf(a),
                        (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0,
                        (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0};
        each(out);
    } while (::FindNextFileW(h, &data));
    if (::GetLastError() != ERROR_NO_MORE_FILES)
        ec = lastError();
}

bool isWritable(const fs::path& path) {
    const DWORD a = ::GetFileAttributesW(win32Path(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_READONLY);
}

unsigned fileCreationMask() {
    return 0; // Windows has no permission bits to mask
}

// Windows compares names by upcasing them, as its file systems do.
fs::path::string_type sameNameKey(const fs::path& name, NameCase rule) {
    fs::path::string_type key = name.native();
    if (rule == NameCase::Exact || key.empty())
        return key;
    ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, key.data(),
                    static_cast<int>(key.size()), key.data(), static_cast<int>(key.size()), nullptr,
                    nullptr, 0);
    return key;
}

size_t descriptorLimit() {
    return 16384; // handles are bounded by memory; this keeps the run's own bounds the same
}

void raiseDescriptorLimit() {}

bool outOfDescriptors(const std::error_code& ec) {
    return ec.category() == std::system_category() && ec.value() == ERROR_TOO_MANY_OPEN_FILES;
}

std::error_code lastError() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

bool isNameTooLong(const std::error_code& ec) {
    // ERROR_FILENAME_EXCED_RANGE, which the system category does not map to an errc value.
    constexpr int kNameTooLong = 206;
    return (ec.category() == std::system_category() && ec.value() == kNameTooLong) ||
           ec == std::errc::filename_too_long;
}

std::FILE* openRegularFileForReading(const fs::path& path, std::error_code& ec) {
    if (!fs::is_regular_file(path, ec) && !ec)
        return ec = CopyError::NotRegular, nullptr;
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        ec = std::error_code(errno ? errno : EIO, std::generic_category());
    return file;
}

long currentProcessId() {
    return static_cast<long>(::GetCurrentProcessId());
}

size_t errorStreamColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info))
        return 0;
    return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

bool errorStreamIsTerminal() {
    // A console only, and one that understands the escape sequences of the progress line (the
    // NUL device passes _isatty(), and consoles before Windows 10 print the sequences raw).
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (err == nullptr || err == INVALID_HANDLE_VALUE || !::GetConsoleMode(err, &mode))
        return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           ::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

std::vector<fs::path> commandLineArguments(int, char**) {
    // The narrow argv has passed through the ANSI code page; the wide command line has not.
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<fs::path> out;
    for (int i = 1; wide && i < count; ++i)
        out.emplace_back(wide[i]);
    ::LocalFree(wide);
    return out;
}

std::uint64_t processStartTime(long pid) {
    Handle h(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
    FILETIME created{}, exited{}, kernel{}, user{};
    if (h.get() == nullptr || !::GetProcessTimes(h.get(), &created, &exited, &kernel, &user))
        return 0;
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

bool processIsAlive(long pid, std::uint64_t start) {
    Handle h(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    if (h.get() == nullptr && ::GetLastError() != ERROR_ACCESS_DENIED)
        return false;
    if (h.get() != nullptr && ::WaitForSingleObject(h.get(), 0) != WAIT_TIMEOUT)
        return false;
    const std::uint64_t started = start ? processStartTime(pid) : 0;
    return started == 0 || started == start; // a start the system does not tell proves nothing
}

std::uint64_t processSpace() {
    static const std::uint64_t space = [] {
        wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        ::GetComputerNameW(name, &size);
        std::uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (DWORD i = 0; i < size; ++i)
            hash = (hash ^ static_cast<std::uint16_t>(name[i])) * 1099511628211ull;
        return hash ? hash : 1;
    }();
    return space;
}

// Access denied counts too: Windows denies the replacement of a file that another program holds
// open without delete sharing, and the caller asks only once it has found the folder writable.
bool meansInUse(const std::error_code& ec) {
    const int code = ec.value();
    return ec.category() == std::system_category() &&
           (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
            code == ERROR_ACCESS_DENIED);
}

fs::path withDriveFolder(const fs::path& path) {
    const std::wstring& text = path.native();
    const bool driveRelative =
        text.size() >= 2 && text[1] == L':' &&
        ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z')) &&
        (text.size() == 2 || (text[2] != L'\\' && text[2] != L'/'));
    if (!driveRelative)
        return path;
    const DWORD size = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length = size ? ::GetFullPathNameW(text.c_str(), size, full.data(), nullptr) : 0;
    if (length == 0 || length >= size)
        return path;
    full.resize(length);
    // "C:" comes back as the folder with a final "\" ("C:\work\"); a drive's root keeps it.
    if (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/'))
        full.pop_back();
    return fs::path(std::move(full));
}

fs::path pathFromNarrow(const std::string& bytes, bool utf8) {
    if (bytes.empty())
        return {};
    // Bytes that are not valid in the encoding become U+FFFD rather than failing the whole line.
    const UINT codePage = utf8 ? CP_UTF8 : CP_ACP;
    const int length = static_cast<int>(bytes.size());
    const int wide = ::MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    std::wstring out(static_cast<size_t>(wide > 0 ? wide : 0), L'\0');
    if (wide > 0)
        ::MultiByteToWideChar(codePage, 0, bytes.data(), length, out.data(), wide);
    return fs::path(std::move(out));
}

// A lone surrogate, which a name may hold here but UTF-8 may not, gets the three bytes UTF-8
// would give it: no reader takes them for text, and the records show them as \xHH.
std::string displayText(const fs::path& path) {
    const std::wstring& text = path.native();
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        const bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        appendUtf8(out, pair ? 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00) : unit);
    }
    return out;
}

} // namespace tandrel::platform

namespace tandrel::platform {

// The Win32 errors a copy, a walk or an undo can meet, by the names Windows' headers give them.
const char* systemErrorName(int value) {
    struct Named {
        DWORD value;
        const char* name;
    };
#define TANDREL_WIN32(e)                                                                           \
    { e, #e }
    static constexpr Named kNames[] = {
        TANDREL_WIN32(ERROR_FILE_NOT_FOUND),
        TANDREL_WIN32(ERROR_PATH_NOT_FOUND),
        TANDREL_WIN32(ERROR_TOO_MANY_OPEN_FILES),
        TANDREL_WIN32(ERROR_ACCESS_DENIED),
        TANDREL_WIN32(ERROR_NOT_ENOUGH_MEMORY),
        TANDREL_WIN32(ERROR_OUTOFMEMORY),
        TANDREL_WIN32(ERROR_NOT_SAME_DEVICE),
        TANDREL_WIN32(ERROR_WRITE_PROTECT),
        TANDREL_WIN32(ERROR_SHARING_VIOLATION),
        TANDREL_WIN32(ERROR_LOCK_VIOLATION),
        TANDREL_WIN32(ERROR_HANDLE_DISK_FULL),
        TANDREL_WIN32(ERROR_NOT_SUPPORTED),
        TANDREL_WIN32(ERROR_FILE_EXISTS),
        TANDREL_WIN32(ERROR_INVALID_PARAMETER),
        TANDREL_WIN32(ERROR_DISK_FULL),
        TANDREL_WIN32(ERROR_INVALID_NAME),
        TANDREL_WIN32(ERROR_DIR_NOT_EMPTY),
        TANDREL_WIN32(ERROR_ALREADY_EXISTS),
        TANDREL_WIN32(ERROR_FILENAME_EXCED_RANGE),
        TANDREL_WIN32(ERROR_DIRECTORY),
        TANDREL_WIN32(ERROR_CANT_ACCESS_FILE),
    };
#undef TANDREL_WIN32
    for (const Named& n : kNames)
        if (n.value == static_cast<DWORD>(value))
            return n.name;
    return nullptr;
}

} // namespace tandrel::platform
