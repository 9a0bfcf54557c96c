#pragma once
// A real temporary folder for a test, removed at the end, with helpers to fill and read it.

#include <filesystem>
#include <string>

namespace tandrel::test {

namespace fs = std::filesystem;

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const fs::path& root() const { return root_; }
    fs::path operator/(const fs::path& relative) const { return root_ / relative; }

    // Creates the file (and its folders) holding content; returns its path.
    fs::path file(const fs::path& relative, const std::string& content = "x");
    // Creates the folder (and its parents); returns its path.
    fs::path folder(const fs::path& relative);
    // Makes an existing file or folder hidden the platform's way: its name must begin with "."
    // (all POSIX needs), and on Windows it gets the hidden attribute as well.
    void hide(const fs::path& relative);

private:
    fs::path root_;
};

std::string readFile(const fs::path& path);
void writeFile(const fs::path& path, const std::string& content);
// The path with the platform's separator at its end.
fs::path slash(const fs::path& path);
// Every file and folder below root, as sorted relative paths (folders end in "/").
std::string listing(const fs::path& root);
// True when the tests run under Wine rather than on Windows itself.
bool runningUnderWine();

} // namespace tandrel::test
