// POSIX side of the platform layer (Linux first; other POSIX systems without the fast paths).

#include "join/platform/Platform.h"

#include "join/platform/FolderHandle.h"
#include "join/platform/PendingCopy.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace tandrel::platform {

std::error_code lastError() {
    return {errno ? errno : EIO, std::generic_category()};
}

// Linux shows the umask without touching it; elsewhere it is set and put back at once.
unsigned fileCreationMask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8)) & 0777u;
    const mode_t m = ::umask(022);
    ::umask(m);
    return static_cast<unsigned>(m) & 0777u;
}

// Case folded as FAT and exFAT fold it for the names that occur in practice: ASCII, and the
// Latin-1 letters in UTF-8. A name folded too little is filed apart; that is never worse than
// before, and the common cases (README and readme, Größe and GRÖßE) are caught.
fs::path::string_type sameNameKey(const fs::path& name, NameCase rule) {
    fs::path::string_type key = name.native();
    if (rule == NameCase::Exact)
        return key;
    for (size_t i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (c >= 'A' && c <= 'Z')
            key[i] = static_cast<char>(c + 32);
        const auto next = i + 1 < key.size() ? static_cast<unsigned char>(key[i + 1]) : 0u;
        if (c == 0xC3 && next >= 0x80 && next <= 0x9E && next != 0x97)
            key[++i] = static_cast<char>(next + 32);
    }
    return key;
}

size_t descriptorLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1u << 20;
    return static_cast<size_t>(limit.rlim_cur);
}

void raiseDescriptorLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit); // a refusal leaves the run within the old limit
    }
}

bool outOfDescriptors(const std::error_code& ec) {
    return ec.category() == std::generic_category() &&
           (ec.value() == EMFILE || ec.value() == ENFILE);
}

bool isNameTooLong(const std::error_code& ec) {
    return ec == std::errc::filename_too_long;
}

std::FILE* openRegularFileForReading(const fs::path& path, std::error_code& ec) {
    if (!fs::is_regular_file(path, ec) && !ec)
        return ec = CopyError::NotRegular, nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return ec = lastError(), nullptr;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::FILE* file = regular ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        ec = regular ? lastError() : std::error_code(CopyError::NotRegular);
        ::close(fd);
    }
    return file;
}

long currentProcessId() {
    return static_cast<long>(::getpid());
}

bool errorStreamIsTerminal() {
    const char* term = std::getenv("TERM");
    return ::isatty(STDERR_FILENO) == 1 && !(term && std::string(term) == "dumb");
}

size_t errorStreamColumns() {
    struct winsize size {};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

std::vector<fs::path> commandLineArguments(int argc, char** argv) {
    return std::vector<fs::path>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// Field 22 of /proc/<pid>/stat; the name in field 2 may hold spaces and parentheses, so the
// fields are counted from the last ')'.
std::uint64_t processStartTime(long pid) {
    if (pid <= 0)
        return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    const size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(nameEnd + 1));
    std::string field;
    for (int number = 3; number <= 22; ++number)
        if (!(fields >> field))
            return 0;
    return std::strtoull(field.c_str(), nullptr, 10);
}

bool processIsAlive(long pid, std::uint64_t start) {
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM))
        return false;
    const std::uint64_t started = start ? processStartTime(pid) : 0;
    return started == 0 || started == start; // a start the system does not tell proves nothing
}

std::uint64_t processSpace() {
    static const std::uint64_t space = [] {
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        std::string facts = host;
        std::ifstream boot("/proc/sys/kernel/random/boot_id");
        std::string line;
        std::getline(boot, line);
        facts += "\n" + line;
        struct stat ns {};
        if (::stat("/proc/self/ns/pid", &ns) == 0)
            facts += "\n" + std::to_string(ns.st_ino);
        std::uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (const unsigned char c : facts)
            hash = (hash ^ c) * 1099511628211ull;
        return hash ? hash : 1;
    }();
    return space;
}

bool meansInUse(const std::error_code& ec) {
    return ec == std::errc::text_file_busy;
}

std::string displayText(const fs::path& path) {
    return path.native();
}

fs::path withDriveFolder(const fs::path& path) {
    return path; // no drives here
}

fs::path pathFromNarrow(const std::string& bytes, bool /*utf8: bytes either way*/) {
    return fs::path(bytes);
}

} // namespace tandrel::platform

namespace tandrel::platform {

const char* systemErrorName(int value) {
    return errnoName(value); // the system's codes are errno's here
}

} // namespace tandrel::platform
