/*
 * Files each folder and file as a key made of its parent's id and its own name, in a NameSet that
 * hands out one id per key. lastEntry_ keeps, for each id, the last entry holding a file there.
 * Files share the folders' id space, since addFile goes through addFolder.
 */
#include "join/copy/LaterPaths.h"

#include <string>

namespace tandrel {

// "12/name": no name holds a separator, and digits and separators fold to themselves.
NameSet::Text LaterPaths::keyOf(Id parent, const platform::fs::path& name) {
    NameSet::Text key;
    // The destination (kNone) contributes no digits, so its keys begin with the separator.
    if (parent != kNone)
        for (const char digit : std::to_string(parent))
            key += static_cast<NameSet::Text::value_type>(digit);
    key += static_cast<NameSet::Text::value_type>('/');
    key += name.native();
    return key;
}

LaterPaths::Id LaterPaths::addFolder(Id parent, const platform::fs::path& name) {
    bool isNew = false;
    const Id id = names_.add(keyOf(parent, name), isNew);
    // Grows the table so that every id has a slot, with new ones set to kNone.
    if (id >= lastEntry_.size())
        lastEntry_.resize(id + 1, kNone);
    return id;
}

LaterPaths::Id LaterPaths::folder(Id parent, const platform::fs::path& name) const {
    Id id = kNone;
    return names_.find(keyOf(parent, name), id) ? id : kNone;
}

void LaterPaths::addFile(Id folder, const platform::fs::path& name, size_t entry) {
    if (folder == kNone)
        return;
    const Id id = addFolder(folder, name);
    // Entries are walked in order, so each later entry overwrites this slot and the last one
    // stays.
    lastEntry_[id] = static_cast<std::uint32_t>(entry);
}

bool LaterPaths::takenAfter(Id folder, const platform::fs::path& name, size_t entry) const {
    if (folder == kNone)
        return false;
    const Id id = this->folder(folder, name);
    // If entry 3 is asking and the last holder was 5, the answer is true; if the last holder was
    // 3, it is false.
    return id != kNone && lastEntry_[id] != kNone && lastEntry_[id] > entry;
}

} // namespace tandrel
