#pragma once
// One file copied by paths, as the join copies it: both folders opened by the paths' parents
// (links followed there), the target folder swept of leftovers first.

#include "join/copy/CopyJob.h"

#include <string>

namespace tandrel::test {

// True when the copy succeeded; otherwise reason, when given, says why.
bool CopyOneFile(const fs::path& source, const fs::path& target, Replace replace,
                 std::string* reason = nullptr);

} // namespace tandrel::test
