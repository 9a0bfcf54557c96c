#pragma once
// Checks on a file's name before it is used: the list-file commands, start-up and tandrel-join
// ask them the same way.

#include <filesystem>

namespace tandrel {

// True when the attributes of the file that path names cannot be read, whatever the reason.
bool IsBadFileName(const std::filesystem::path& path);

// True when the path's last-modified time can be read.
bool FileExists(const std::filesystem::path& path);

} // namespace tandrel
