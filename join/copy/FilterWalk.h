#pragma once
// What the --include and --exclude rules know of each folder of a walk: its depth below the
// source and the states of the "**" patterns after its path, kept beside the walk's own folders
// (by the same index) so that a name is matched at the same cost at any depth. States that
// many folders share are kept once.

#include "join/copy/NameFilter.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tandrel {

class FilterWalk {
public:
    using Index = std::uint32_t;

    explicit FilterWalk(const NameFilter& filter) : filter_(filter) {}

    // A source folder, and a folder named name in folder parent: the next index each.
    void addRoot();
    void add(Index parent, const std::string& name);
    size_t size() const { return places_.size(); }
    // Whether name in folder is left out; tail: the folder's last filter.tailNames() names.
    bool excludes(Index folder, const std::string& tail, const std::string& name,
                  NameFilter::Kind kind) const;

private:
    struct Place {
        std::uint32_t depth;
        std::uint32_t spans; // into spans_
    };
    std::uint32_t keep(NameFilter::Spans spans);

    const NameFilter& filter_;
    std::vector<Place> places_;
    std::vector<const NameFilter::Spans*> spans_;
    std::map<NameFilter::Spans, std::uint32_t> ids_;
};

} // namespace tandrel
