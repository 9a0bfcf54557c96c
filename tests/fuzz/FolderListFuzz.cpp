// Fuzz target: the folder-list parser takes any bytes, split into reads at any places, and
// gives the same entries and the same fault however the bytes are split.

#include "join/command/FolderListFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> parse(const char* data, size_t size, size_t chunk,
                               tandrel::FolderListRules rules) {
    std::vector<std::string> entries;
    tandrel::FolderListParser parser(
        [&](const std::string& e, bool utf8) { entries.push_back(utf8 ? "u" + e : "n" + e); },
        rules);
    for (size_t i = 0; i < size; i += chunk)
        parser.feed(data + i, std::min(chunk, size - i));
    parser.finish();
    if (!parser.fault().empty())
        entries.push_back("f" + parser.fault());
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks how the rest is split into reads, and the rules it is read by.
    const size_t chunk = 1 + bytes[0] % 7;
    const auto rules = static_cast<tandrel::FolderListRules>(bytes[0] / 7 % 3);
    const char* data = reinterpret_cast<const char*>(bytes + 1);
    const auto whole = parse(data, size - 1, size, rules);
    const auto pieces = parse(data, size - 1, chunk, rules);
    if (whole != pieces)
        std::abort();
    size_t length = 0;
    for (const auto& e : whole)
        length += e[0] == 'f' ? 0 : e.size() - 1;
    // Entries never hold more bytes than the file, or than its UTF-16 made UTF-8 (two bytes of
    // it become three at most).
    if (length > size + size / 2)
        std::abort();
    return 0;
}
