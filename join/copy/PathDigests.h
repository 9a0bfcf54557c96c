#pragma once
// The paths a long list of failures has met, kept as 64-bit digests in one flat table: eight
// bytes a path where a set of paths costs a hundred or more. Two different paths share a
// digest about once in 2^64 pairs; such a pair would be taken for one path met twice.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tandrel {

class PathDigests {
public:
    static std::uint64_t digest(const std::filesystem::path& path);
    // Whether the digest is new; it is kept either way.
    bool insert(std::uint64_t digest);
    size_t size() const { return size_; }

private:
    void grow();
    std::vector<std::uint64_t> slots_; // 0: an empty slot; a digest of 0 is kept as 1
    size_t size_ = 0;
};

} // namespace tandrel
