#pragma once
// A chain of nested folders "d", far deeper than any path can name: made and read one level at
// a time through descriptors.

#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace tandrel::test {

// Makes a chain of levels folders in folder (which must exist) with the file "bottom" holding
// content at its end; false if a level could not be made.
inline bool makeFolderChain(const std::filesystem::path& folder, int levels,
                            const std::string& content) {
    int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < levels && at >= 0; ++level) {
        const int next =
            ::mkdirat(at, "d", 0755) == 0 ? ::openat(at, "d", O_RDONLY | O_DIRECTORY) : -1;
        ::close(at);
        at = next;
    }
    const int file = at >= 0 ? ::openat(at, "bottom", O_WRONLY | O_CREAT, 0644) : -1;
    const bool written = file >= 0 && ::write(file, content.data(), content.size()) ==
                                          static_cast<ssize_t>(content.size());
    ::close(file);
    ::close(at);
    return written;
}

// What the file at the bottom of a chain of levels folders below folder holds.
inline std::string folderChainBottom(const std::filesystem::path& folder, int levels) {
    int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < levels && at >= 0; ++level) {
        const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY);
        ::close(at);
        at = next;
    }
    const int file = at >= 0 ? ::openat(at, "bottom", O_RDONLY) : -1;
    char text[64] = {};
    const ssize_t got = file >= 0 ? ::read(file, text, sizeof text) : -1;
    ::close(file);
    ::close(at);
    return got > 0 ? std::string(text, static_cast<size_t>(got)) : "<missing>";
}

} // namespace tandrel::test

#endif
