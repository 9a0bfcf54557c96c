/*
 * Records each walked folder's depth and filter state in walk order, so a folder's index matches
 * the walk's; equal states are kept once in a map and referred to by their id.
 */
#include "join/copy/FilterWalk.h"

namespace tandrel {

std::uint32_t FilterWalk::keep(NameFilter::Spans spans) {
    // A state already kept returns its old id. spans_ may point at the map's keys because std::map
    // never moves its nodes.
    const auto [at, added] =
        ids_.emplace(std::move(spans), static_cast<std::uint32_t>(ids_.size()));
    if (added)
        spans_.push_back(&at->first);
    return at->second;
}

void FilterWalk::addRoot() {
    places_.push_back({0, keep(filter_.rootSpans())});
}

void FilterWalk::add(Index parent, const std::string& name) {
    const Place above = places_[parent];
    // A copy, since enter advances it and the parent's state may be shared with other folders.
    NameFilter::Spans spans = *spans_[above.spans];
    filter_.enter(spans, name);
    places_.push_back({above.depth + 1, keep(std::move(spans))});
}

bool FilterWalk::excludes(Index folder, const std::string& tail, const std::string& name,
                          NameFilter::Kind kind) const {
    const Place& place = places_[folder];
    return filter_.excludes(*spans_[place.spans], place.depth, tail, name, kind);
}

} // namespace tandrel
