#pragma once
// What a join run kept, but not as asked, and what it found the storage of an entry to be: a
// note as data, its kind and its counts as fields. The words are the fronts' (NoteText.h).

#include "join/copy/LeftoverNote.h"
#include "join/platform/FolderHandle.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tandrel {

struct JoinNote {
    enum class Kind {
        MetadataLost,       // count: copies whose data is complete, but not their mode or times
        LinksNotFollowed,   // count: links to folders inside the entry, copied at their places
        FolderReachedAgain, // count: files-only mode's second ways to a folder walked once
        LeftoverKept,       // leftover: what looked like a leftover of a run, and stays
        Storage,            // workers, source, destination: the copies in flight, and why
    };
    using StorageFound = platform::FolderHandle::StorageFound;

    Kind kind = Kind::MetadataLost;
    std::size_t entry = 0;   // the entry's place in the request's list
    fs::path path;           // the entry as the list holds it
    std::uint64_t count = 0; // as the kind says; LeftoverKept: leftover.count
    LeftoverNote leftover;   // LeftoverKept
    std::size_t workers = 0; // Storage: the copies in flight chosen
    std::optional<StorageFound> source, destination; // Storage: each that could be opened
};

} // namespace tandrel
