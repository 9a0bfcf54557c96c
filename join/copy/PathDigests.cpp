#include "join/copy/PathDigests.h"

namespace tandrel {

namespace {

// The slot for a digest: its bits mixed, as FNV's low bits alone cluster.
size_t slotOf(std::uint64_t d, size_t mask) {
    d ^= d >> 33;
    d *= 0xff51afd7ed558ccdull;
    d ^= d >> 33;
    return static_cast<size_t>(d) & mask;
}

} // namespace

// FNV-1a over the path's own bytes: the same digest on every run and every system.
std::uint64_t PathDigests::digest(const std::filesystem::path& path) {
    std::uint64_t h = 14695981039346656037ull;
    for (const auto c : path.native()) {
        for (size_t b = 0; b < sizeof(c); ++b) {
            h ^= static_cast<std::uint64_t>((static_cast<std::uint64_t>(c) >> (8 * b)) & 0xff);
            h *= 1099511628211ull;
        }
    }
    return h ? h : 1;
}

bool PathDigests::insert(std::uint64_t digest) {
    digest = digest ? digest : 1;
    if ((size_ + 1) * 2 > slots_.size())
        grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = slotOf(digest, mask);; i = (i + 1) & mask) {
        if (slots_[i] == digest)
            return false;
        if (slots_[i] == 0) {
            slots_[i] = digest;
            ++size_;
            return true;
        }
    }
}

// Kept at most half full, so that a search ends soon at an empty slot.
void PathDigests::grow() {
    std::vector<std::uint64_t> old(slots_.empty() ? 64 : slots_.size() * 2, 0);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const std::uint64_t d : old) {
        if (d == 0)
            continue;
        size_t i = slotOf(d, mask);
        while (slots_[i] != 0)
            i = (i + 1) & mask;
        slots_[i] = d;
    }
}

} // namespace tandrel
