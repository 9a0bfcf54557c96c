/*
 * Makes a randomly named folder under the system's temporary folder; the file, folder and hide
 * helpers work on paths relative to its root, and the destructor gives the owner back full rights
 * on everything below before removing the tree, ignoring errors. Free helpers read and write whole
 * files in binary, list a tree and tell Wine apart from Windows.
 */
#include "tests/support/TempTree.h"

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tandrel::test {

// Up to 100 random names are tried: create_directory returns false when the name is taken, so a
// clash only costs another try, while other failures throw from it.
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

// Every call takes an error code so the destructor never throws; symlinks are skipped because
// permissions would change their targets, which may lie outside the tree.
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
    // Parents are made first; writeFile throws if the file cannot be written.
    writeFile(path, content);
    return path;
}

fs::path TempTree::folder(const fs::path& relative) {
    const fs::path path = root_ / relative;
    fs::create_directories(path);
    return path;
}

void TempTree::hide(const fs::path& relative) {
    const fs::path path = root_ / relative;
    const fs::path::string_type name = path.filename().native();
    // An empty file name, as for a path ending in a separator, is refused too.
    if (name.empty() || name[0] != '.')
        throw std::invalid_argument("a hidden name begins with \".\"");
#ifdef _WIN32
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // The hidden bit is added to the attributes the entry already has, not put in their place.
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        !::SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN))
        throw std::runtime_error("cannot hide " + path.generic_u8string());
#endif
}

// A file that cannot be opened reads as "<missing>", which differs from an empty file's text.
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
    // Checked after writing, so a failed open and a failed write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path.u8string());
}

fs::path slash(const fs::path& path) {
    fs::path out = path;
    // Appends to the last component rather than adding one: "dest" becomes "dest/" on POSIX.
    out += fs::path::preferred_separator;
    return out;
}

std::string listing(const fs::path& root) {
    // The set sorts the names, so a folder d holding f lists as "d/ d/f"; the iterator throws on a
    // folder it cannot read.
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(root); it != decltype(it)(); ++it) {
        std::string name = it->path().lexically_relative(root).generic_u8string();
        names.insert(it->is_directory() ? name + "/" : name);
    }
    std::string out;
    for (const auto& name : names)
        out += (out.empty() ? "" : " ") + name;
    return out;
}

bool runningUnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

} // namespace tandrel::test
