#pragma once
// The --include and --exclude rules of a join, read as rsync reads them (rsync(1), "PATTERN
// MATCHING RULES"): the first rule whose pattern matches decides, and what no rule matches is
// joined. Paths are those below the source folder, "/" between the names.
//
// A pattern without "/" or "**" matches the last name; one with "/" inside matches the end of
// the path, as many names as it holds; one that starts with "/" is anchored at the source; one
// with "**" is matched against the whole path (after any "/", unless it starts with "**" or
// "/"); one that ends in "/" matches folders only. "*" matches any run of characters but "/",
// "**" any run at all, "?" one character but "/", "[...]" one of a set ("!" or "^" first: none
// of it; ranges; "[:alpha:]" and the other ASCII classes), "\" the character after it. Only a
// pattern that holds "*", "?" or "[" is read so; another is plain text, "\" included. A trailing
// "/***" matches the folder and all below it.
//
// Every match runs the pattern as a set of states over the text once, so it costs at most the
// text's length times the pattern's, whatever the text; and a path is never matched whole: a
// pattern looks at as many names as it holds, and a "**" pattern's state is kept for each folder.

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace tandrel {

class NameFilter {
public:
    enum class Rule { Include, Exclude };
    enum class Kind { File, Folder };
    // The states of every "**" pattern after a folder's path, one bit a state.
    using Spans = std::vector<std::uint64_t>;

    // Adds a rule as rsync reads an --include or --exclude argument or a line of --exclude-from:
    // "+ " or "- " first says which it is, and "!" alone drops every rule before it. Returns what
    // keeps the rule from being read ("" when nothing): a rule that stops at its "+ " or "- ",
    // or one of rsync's filter rules or modifiers ("-!", "+s", ". FILE", ": FILE"...), which this
    // filter does not read; those are refused rather than read as a plain pattern.
    std::string add(Rule rule, const std::string& text);
    bool empty() const { return patterns_.empty(); }

    // How many of a folder's last names excludes() needs to be told.
    size_t tailNames() const { return tailNames_; }
    // The "**" patterns' states at the source folder, and after a folder name below one.
    Spans rootSpans() const;
    void enter(Spans& spans, const std::string& name) const;
    // Whether the file or folder name in a folder is left out: depth is the folder's (0 for the
    // source), spans its states and tail its last tailNames() names (fewer if it has fewer),
    // each followed by "/".
    bool excludes(const Spans& spans, size_t depth, const std::string& tail,
                  const std::string& name, Kind kind) const;
    // The same for a path below the source ("a/b/c"), walked down from the source.
    bool excludes(const std::string& below, Kind kind) const;

    // Whether text matches pattern as a whole, as rsync's wildcards do.
    static bool globMatches(const std::string& pattern, const std::string& text);
    // The states all matching in this process has stepped through: the work it did.
    static std::uint64_t steps();

private:
    enum class Scope {
        Name,     // no "/" nor "**": the last name
        Tail,     // "/" inside: the last names, one more than its "/"
        Anchored, // "/" first: the whole path, which has as many names as it has "/"
        Spans,    // "**": the whole path, its states kept for each folder
    };
    struct Token {
        enum class Type : std::uint8_t { Char, Any, Star, StarStar, Set } type;
        unsigned char c;
        std::uint32_t set;
    };
    struct Pattern {
        Rule rule = Rule::Exclude;
        Scope scope = Scope::Name;
        bool never = false;         // a "[" without its "]", an unknown class, a final "\"
        bool foldersOnly = false;   // ended in "/"
        bool restart = false;       // Spans: tried again after every "/"
        bool leadingSlash = false;  // Spans, starting with "**": "/" before the path
        bool slashAfterDir = false; // Spans, ending in "***": "/" after a folder's path
        size_t slashes = 0;         // Tail and Anchored
        size_t offset = 0;          // Spans: where its states lie in Spans
        std::vector<Token> tokens;
        std::vector<std::bitset<256>> sets;
        std::vector<std::uint64_t> stars; // the states that are a "*" or "**"
    };
    using Bits = std::uint64_t*;

    static Pattern compile(Rule rule, const std::string& text);
    static void compileTokens(Pattern& p, const std::string& pattern, bool wild);
    static bool compileSet(const std::string& text, size_t& at, std::bitset<256>& set);
    static size_t words(const Pattern& p) { return p.tokens.size() / 64 + 1; }
    static void start(const Pattern& p, Bits states);
    static void step(const Pattern& p, Bits states, unsigned char c);
    static bool accepts(const Pattern& p, const std::uint64_t* states);
    bool matches(const Pattern& p, const Spans& spans, size_t depth, const std::string& tail,
                 const std::string& name, Kind kind) const;

    std::vector<Pattern> patterns_;
    size_t tailNames_ = 0;
    size_t spanWords_ = 0;
};

} // namespace tandrel
