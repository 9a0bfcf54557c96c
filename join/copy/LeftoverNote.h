#pragma once
// What a sweep of leftovers left where it was, and why, as data: the fronts say it in words.

#include <cstdint>
#include <filesystem>

namespace tandrel {

namespace fs = std::filesystem;

struct LeftoverNote {
    enum class Why {
        OthersMayWrite,  // other users may write in the folder that holds it
        NotOwn,          // it belongs to owner, not to the running user
        NotRemovedWhole, // foreign, below it, belongs to owner: it stays, and what holds it
        MoreFolders,     // count: the folders past those named where leftovers stayed
    };
    Why why = Why::OthersMayWrite;
    fs::path folder;         // the folder swept, as shown (empty when the sweep was not told)
    fs::path path;           // the first of the program's names that stayed there, as shown
    fs::path foreign;        // NotRemovedWhole: what in it is another user's, as shown
    std::uint32_t owner = 0; // NotOwn, NotRemovedWhole: platform::kUnknownOwner when unknown
    std::uint64_t count = 0; // the program's names that stayed in the folder; MoreFolders: folders
};

} // namespace tandrel
