#pragma once
// The target names of a files-only run, each filed once by the destination's rule and given a
// dense number. Kept compact, since a run may meet millions of files: the names lie end to end
// in large chunks, and an open-addressed table of numbers finds them, so a name costs its own
// characters and about 20 bytes more. Names the rule folds together are compared by key.

#include "join/platform/Platform.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tandrel {

class NameSet {
public:
    using Text = platform::fs::path::string_type;
    using View = std::basic_string_view<Text::value_type>;
    using Id = std::uint32_t;

    explicit NameSet(platform::NameCase rule = platform::NameCase::Exact) : rule_(rule) {}

    // Files names by rule from now on; only while the set is empty (one run, one destination).
    void follow(platform::NameCase rule) {
        if (starts_.empty())
            rule_ = rule;
    }
    // The number of name, filed under its key: a new one when the set held no name of that key
    // (isNew says which). The name kept is the first one of that key.
    Id add(View name, bool& isNew);
    // Whether the set holds a name of name's key, and its number (id) if so.
    bool find(View name, Id& id) const;
    // The name kept for id.
    View name(Id id) const;
    size_t size() const { return starts_.size(); }

private:
    Text keyOf(View name) const;
    size_t slotOf(View key) const;
    size_t slotFor(View name) const;
    void grow();
    std::uint64_t store(View name);

    static constexpr size_t kChunk = size_t(1) << 20; // characters in one chunk of names
    platform::NameCase rule_;
    std::vector<Text> chunks_;          // the names, each after its length
    std::vector<std::uint64_t> starts_; // by id: chunk and place of its name
    std::vector<Id> slots_;             // id + 1, or 0 for a free slot
};

} // namespace tandrel
