/*
 * Files names under a destination's same-name rule and numbers them densely. add() stores each new
 * name length-first at the end of a large chunk and records its chunk and place in starts_ under
 * its id. It then puts id + 1 in an open-addressed table searched by linear probing. Under a
 * folding rule, each probe recomputes the stored name's key, so no keys are kept. The table grows
 * before an add would fill more than half of it.
 */
#include "join/copy/NameSet.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace tandrel {

namespace {

// A start packs its chunk index above these bits and its place in that chunk below them.
constexpr std::uint64_t kPlaceBits = 32;

} // namespace

NameSet::Text NameSet::keyOf(View name) const {
    return platform::sameNameKey(platform::fs::path(Text(name)), rule_);
}

// The slot that holds key, or the free slot where it would go.
size_t NameSet::slotOf(View key) const {
    // Sizes start at 1024 and double, so size minus one is a mask; with at most half the slots
    // used, a probe always reaches a free one.
    const size_t mask = slots_.size() - 1;
    for (size_t at = std::hash<View>()(key) & mask;; at = (at + 1) & mask) {
        const Id held = slots_[at];
        if (held == 0)
            return at;
        const View there = name(held - 1);
        if (rule_ == platform::NameCase::Exact ? there == key : keyOf(there) == key)
            return at;
    }
}

size_t NameSet::slotFor(View name) const {
    if (rule_ == platform::NameCase::Exact)
        return slotOf(name);
    return slotOf(keyOf(name));
}

void NameSet::grow() {
    // The old table is swapped out and dropped, and each id is filed anew from its stored name.
    std::vector<Id> old(std::max<size_t>(1024, slots_.size() * 2), 0);
    old.swap(slots_);
    for (Id id = 0; id < starts_.size(); ++id)
        slots_[slotFor(name(id))] = id + 1;
}

// A name lies in its chunk after its length, in two characters.
std::uint64_t NameSet::store(View name) {
    const size_t needed = name.size() + 2;
    // A new chunk begins when the name would not fit the space already reserved, so an append
    // never reallocates a chunk.
    if (chunks_.empty() || chunks_.back().size() + needed > chunks_.back().capacity()) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(kChunk, needed));
    }
    Text& chunk = chunks_.back();
    const std::uint64_t start =
        (static_cast<std::uint64_t>(chunks_.size() - 1) << kPlaceBits) | chunk.size();
    // The length goes in as a high byte and a low byte, so 300 is stored as 1 and 44.
    chunk += static_cast<Text::value_type>(name.size() >> 8);
    chunk += static_cast<Text::value_type>(name.size() & 0xFF);
    chunk += name;
    return start;
}

NameSet::Id NameSet::add(View name, bool& isNew) {
    if (name.size() > 0xFFFF)
        throw std::length_error("a name longer than any file system takes");
    // With 1024 slots, the 513th name triggers growth; the first add builds the table.
    if ((starts_.size() + 1) * 2 > slots_.size())
        grow();
    const size_t at = slotFor(name);
    isNew = slots_[at] == 0;
    if (!isNew)
        return slots_[at] - 1;
    if (starts_.size() >= std::numeric_limits<Id>::max() - 1)
        throw std::length_error("more names than a run can hold");
    starts_.push_back(store(name));
    slots_[at] = static_cast<Id>(starts_.size());
    return static_cast<Id>(starts_.size() - 1);
}

bool NameSet::find(View name, Id& id) const {
    // There is no table before the first add, and slotOf needs at least one slot.
    if (slots_.empty())
        return false;
    const Id held = slots_[slotFor(name)];
    if (held == 0)
        return false;
    id = held - 1;
    return true;
}

NameSet::View NameSet::name(Id id) const {
    const std::uint64_t start = starts_[id];
    const Text& chunk = chunks_[start >> kPlaceBits];
    const size_t place = static_cast<size_t>(start & ((std::uint64_t(1) << kPlaceBits) - 1));
    using Unit = std::make_unsigned_t<Text::value_type>;
    // Reads the two characters as unsigned, reversing what store() wrote.
    const size_t length = (static_cast<size_t>(static_cast<Unit>(chunk[place])) << 8) |
                          static_cast<Unit>(chunk[place + 1]);
    return View(chunk).substr(place + 2, length);
}

} // namespace tandrel
