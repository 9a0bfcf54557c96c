#pragma once
// The --include and --exclude rules of a join, read as rsync reads them: the first rule whose
// pattern matches decides, and what no rule matches is joined. A pattern without "/" matches a
// name at any depth; one with "/" matches the path below the source folder ("/" first anchors it
// there too); one that ends in "/" matches folders only. "*" matches any run of characters but
// "/", "?" one character, "[...]" one of a set ("[!...]" none of it).

#include <filesystem>
#include <string>
#include <vector>

namespace tandrel {

namespace fs = std::filesystem;

class NameFilter {
public:
    enum class Rule { Include, Exclude };
    enum class Kind { File, Folder };

    void add(Rule rule, const std::string& pattern);
    bool empty() const { return patterns_.empty(); }
    // Whether some pattern looks at the path below the source, not at the name alone.
    bool needsPaths() const { return needsPaths_; }
    // Whether the file or folder at below (its path below the source folder, "/" between the
    // names, UTF-8) is left out.
    bool excludes(const std::string& below, Kind kind) const;

    // Whether text matches the glob pattern as a whole.
    static bool globMatches(const std::string& pattern, const std::string& text);

private:
    struct Pattern {
        Rule rule;
        std::string glob;
        bool anchored;    // holds "/": matched against the whole path below the source
        bool foldersOnly; // ended in "/"
    };
    std::vector<Pattern> patterns_;
    bool needsPaths_ = false;
};

} // namespace tandrel
