// POSIX side of the platform layer (Linux first; other POSIX systems without the fast paths).

#include "join/Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace tandrel::platform {

namespace {

// Reads errno, so it must be called right after the failing call, before anything else can change
// it.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

// The device and inode numbers together identify a file, so two paths or links to the same folder
// yield equal ids.
FileId idOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

EntryKind kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    return S_ISREG(mode) ? EntryKind::File : EntryKind::Other;
}

// The d_type field answers most entries without a system call. Links and file systems that report
// DT_UNKNOWN need fstatat: first without following, to learn whether the entry is a link, then
// following, to learn what the link points to.
EntryKind kindFromDirent(int dirFd, const dirent& entry, bool& link) {
    link = false;
    switch (entry.d_type) {
    case DT_DIR:
        return EntryKind::Folder;
    case DT_REG:
        return EntryKind::File;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::Other;
    }
    struct stat st {};
    if (fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Unknown;
    link = S_ISLNK(st.st_mode);
    if (link && fstatat(dirFd, entry.d_name, &st, 0) != 0)
        return EntryKind::Unknown; // a dangling link or one we may not follow
    return kindOf(st.st_mode);
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

} // namespace

// Uses stat, which follows links, so a link to a folder has the same id as the folder itself.
bool fileId(const fs::path& path, FileId& id, std::error_code& ec) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return ec = lastError(), false;
    id = idOf(st);
    ec.clear();
    return true;
}

void listFolder(const fs::path& folder, const std::function<void(const FolderEntry&)>& each,
                std::error_code& ec) {
    ec.clear();
    // DirCloser closes the stream on every return, including when the callback throws.
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        ec = lastError();
        return;
    }
    const int fd = ::dirfd(dir.get());
    for (;;) {
        // readdir returns null both at the end and on failure, so errno is cleared first to tell
        // the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                ec = lastError();
            return;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // Names that begin with a dot are marked hidden.
        FolderEntry out{fs::path(name), EntryKind::Unknown, name[0] == '.', false};
        out.kind = kindFromDirent(fd, *entry, out.link);
        each(out);
    }
}

bool isWritable(const fs::path& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

long currentProcessId() {
    return static_cast<long>(::getpid());
}

bool errorStreamIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

std::vector<fs::path> commandLineArguments(int argc, char** argv) {
    // Skips the program name when there is one; if argc is 0 the list is empty.
    return std::vector<fs::path>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool processIsAlive(long pid) {
    // Signal 0 only checks the process. EPERM means it exists but belongs to someone else, so it
    // still counts as alive.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

std::string displayText(const fs::path& path) {
    return path.native();
}

fs::path pathFromNarrow(const std::string& bytes, bool /*utf8: bytes either way*/) {
    return fs::path(bytes);
}

} // namespace tandrel::platform
