#include "TempTree.h"

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

namespace tandrel::test {

TempTree::TempTree() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        root_ = fs::temp_directory_path() / ("tandrel-test-" + std::to_string(random()));
        if (fs::create_directory(root_))
            return;
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempTree::~TempTree() {
    std::error_code ec;
    // Tests make folders read-only; give the owner back its rights so that removal works.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != decltype(it)();
         it.increment(ec))
        if (!it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

fs::path TempTree::file(const fs::path& relative, const std::string& content) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    writeFile(path, content);
    return path;
}

fs::path TempTree::folder(const fs::path& relative) {
    const fs::path path = root_ / relative;
    fs::create_directories(path);
    return path;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

fs::path slash(const fs::path& path) {
    fs::path out = path;
    out += fs::path::preferred_separator;
    return out;
}

std::string listing(const fs::path& root) {
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(root); it != decltype(it)(); ++it) {
        std::string name = it->path().lexically_relative(root).generic_string();
        names.insert(it->is_directory() ? name + "/" : name);
    }
    std::string out;
    for (const auto& name : names)
        out += (out.empty() ? "" : " ") + name;
    return out;
}

} // namespace tandrel::test
