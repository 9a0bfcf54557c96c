#pragma once
// Small operations on folder paths: the final separator, the last folder name, making a path.

#include "join/platform/Platform.h"

#include <filesystem>
#include <system_error>

namespace tandrel {

namespace fs = std::filesystem;

// How a path longer than the system takes is reported, in both modes.
inline constexpr char kNameTooLong[] = "File name too long";
using platform::isNameTooLong;

// Creates, level by level, every folder of path that does not exist yet. The root (a drive or
// "/") is never created. A level that cannot be created raises; later levels are not tried.
void MakeFolderPath(const fs::path& path);

// Whether the path's last character is a separator.
bool endsInSeparator(const fs::path& path);

// The folder path with one separator at its end (a path that has one is returned unchanged).
fs::path withFinalSeparator(const fs::path& folder);

// The path without its one final separator, if it has one ("D:\" becomes "D:", "/" becomes "").
fs::path dropFinalSeparator(const fs::path& path);

// The last name in path, "." and ".." resolved lexically; empty for a root.
fs::path lastFolderName(const fs::path& path);

} // namespace tandrel
