/*
 * Builds the words of each join note. noteText picks a sentence by the note's kind and counts with
 * counted. Leftover notes go through leftoverText and whyKept. Storage notes go through
 * storageNote and storageText, which name the kind of storage and the measure it rests on.
 */
#include "join/command/NoteText.h"

#include "join/platform/Platform.h"

#include <cstdio>

namespace tandrel {

namespace {

// The word strings carry their own leading space: count 1 gives "1 copy" and count 3 gives "3
// copies".
std::string counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + (count == 1 ? one : many);
}

// "a share (fuse: 1.1 ms a request)", "a local disk (ext4)": what a folder's storage was found
// to be, and from what.
std::string storageText(const JoinNote::StorageFound& found) {
    std::string why = found.type;
    // answer is in nanoseconds a request and is shown in ms. 1,100,000 prints "1.1" by %.2g; from
    // 10,000,000 (10 ms) on, %.0f drops the decimals, so 12,400,000 prints "12".
    if (found.answer > 0) {
        char ms[32];
        std::snprintf(ms, sizeof ms, found.answer >= 10'000'000 ? "%.0f" : "%.2g",
                      static_cast<double>(found.answer) / 1e6);
        why += (why.empty() ? "" : ": ") + std::string(ms) + " ms a request";
    }
    const char* kind =
        found.storage == platform::FolderHandle::Storage::Remote ? "a share" : "a local disk";
    // With neither a type nor an answer, only the kind is said, as in "a local disk".
    return why.empty() ? kind : kind + (" (" + why + ")");
}

std::string storageNote(const JoinNote& note) {
    std::string text = platform::displayText(note.path) + ": " + std::to_string(note.workers) +
                       " copies in flight: ";
    // With both found the text reads "the source is X, the destination Y"; with the destination
    // alone it gets its own "is".
    if (note.source)
        text += "the source is " + storageText(*note.source) + (note.destination ? ", " : "");
    if (note.destination)
        text += (note.source ? "the destination " : "the destination is ") +
                storageText(*note.destination);
    return text;
}

std::string ownerText(std::uint32_t owner) {
    return owner == platform::kUnknownOwner ? std::string("an unknown user")
                                            : "user " + std::to_string(owner);
}

std::string whyKept(const LeftoverNote& note) {
    using Why = LeftoverNote::Why;
    switch (note.why) {
    case Why::OthersMayWrite:
        return "left alone: other users may write in the folder that holds it, and could have put "
               "it there";
    case Why::NotOwn:
        return "left alone: it belongs to " + ownerText(note.owner) + ", not to the running user";
    case Why::NotRemovedWhole:
        return "not removed whole: " + platform::displayText(note.foreign) + " belongs to " +
               ownerText(note.owner) +
               ", not to the running user; it stays, and so does what holds it";
    case Why::MoreFolders:
        break;
    }
    // MoreFolders has no sentence of its own here; leftoverText words it before calling whyKept.
    return {};
}

} // namespace

std::string leftoverText(const LeftoverNote& note) {
    if (note.why == LeftoverNote::Why::MoreFolders)
        return "and in " + std::to_string(note.count) +
               " more folders, leftovers of earlier runs were left alone";
    std::string text = platform::displayText(note.path) + ": " + whyKept(note);
    // count includes this path: a count of 3 adds "(and 2 more ...)", and a count of 1 or 0 adds
    // nothing.
    if (note.count > 1)
        text += " (and " + std::to_string(note.count - 1) + " more of the program's names there)";
    return text;
}

std::string noteText(const JoinNote& note) {
    const std::string entry = platform::displayText(note.path) + ": ";
    const std::uint64_t n = note.count;
    switch (note.kind) {
    case JoinNote::Kind::MetadataLost:
        return entry + "the permissions or times of " + counted(n, " copy", " copies") +
               " could not be set (the destination does not store them); the data is complete";
    case JoinNote::Kind::LinksNotFollowed:
        return entry + counted(n, " link", " links") + " to folders inside it " +
               (n == 1 ? "was" : "were") +
               " not followed; those folders are copied once, at their own places";
    case JoinNote::Kind::FolderReachedAgain:
        return entry + counted(n, " folder was", " folders were") +
               " reached a second way (through a link or a bind mount); " +
               (n == 1 ? "its files are" : "their files are") + " copied once";
    case JoinNote::Kind::LeftoverKept:
        return leftoverText(note.leftover);
    case JoinNote::Kind::Storage:
        return storageNote(note);
    }
    // A kind the switch does not name yields empty text.
    return {};
}

} // namespace tandrel
