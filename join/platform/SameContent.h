#pragma once
// Whether two regular files hold the same bytes: the test behind "identical" and a content check
// of unchanged files. A plain compare, chunk by chunk: two named files are each read once and
// the compare stops at the first difference, which no hash of both could beat.

#include "join/platform/FolderHandle.h"

namespace tandrel::platform {

// Compares the regular file sourceName of sourceFolder (a link followed, as a source's links
// are) with the regular file targetName of targetFolder (never followed). Only regular files
// are opened, for reading; anything else sets ec (NotRegular) and is never opened.
bool sameContent(const FolderHandle& sourceFolder, const fs::path& sourceName,
                 const FolderHandle& targetFolder, const fs::path& targetName, std::error_code& ec);

} // namespace tandrel::platform
