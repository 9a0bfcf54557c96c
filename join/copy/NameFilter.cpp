#include "join/copy/NameFilter.h"

namespace tandrel {

void NameFilter::add(Rule rule, const std::string& pattern) {
    Pattern p{rule, pattern, false, false};
    if (!p.glob.empty() && p.glob.back() == '/') {
        p.foldersOnly = true;
        p.glob.pop_back();
    }
    if (!p.glob.empty() && p.glob.front() == '/') {
        p.anchored = true;
        p.glob.erase(0, 1);
    }
    p.anchored = p.anchored || p.glob.find('/') != std::string::npos;
    needsPaths_ = needsPaths_ || p.anchored;
    patterns_.push_back(std::move(p));
}

bool NameFilter::excludes(const std::string& below, Kind kind) const {
    const size_t slash = below.rfind('/');
    const std::string name = slash == std::string::npos ? below : below.substr(slash + 1);
    for (const Pattern& p : patterns_) {
        if (p.foldersOnly && kind != Kind::Folder)
            continue;
        if (globMatches(p.glob, p.anchored ? below : name))
            return p.rule == Rule::Exclude;
    }
    return false;
}

namespace {

// Whether the set at pattern[at] (just past "[") holds c; end is set past the closing "]". A
// "[" without its "]" is a plain character.
bool inSet(const std::string& pattern, size_t at, char c, size_t& end) {
    const bool negated = at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^');
    size_t i = at + (negated ? 1 : 0);
    bool found = false;
    for (bool first = true; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            found = found || (pattern[i] <= c && c <= pattern[i + 2]);
            i += 3;
        } else {
            found = found || pattern[i] == c;
            ++i;
        }
    }
    if (i >= pattern.size()) {
        end = 0; // no closing "]"
        return false;
    }
    end = i + 1;
    return found != negated;
}

} // namespace

// Matched from both ends by backtracking to the last "*" only: linear in practice, and never
// more than the product of the two lengths.
bool NameFilter::globMatches(const std::string& pattern, const std::string& text) {
    size_t p = 0, t = 0;
    size_t starP = std::string::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
            continue;
        }
        bool step = false;
        size_t next = p + 1;
        if (p < pattern.size() && text[t] != '/') {
            if (pattern[p] == '?') {
                step = true;
            } else if (pattern[p] == '[') {
                size_t end = 0;
                const bool hit = inSet(pattern, p + 1, text[t], end);
                step = end != 0 ? hit : text[t] == '[';
                next = end != 0 ? end : p + 1;
            } else {
                step = pattern[p] == text[t];
            }
        } else if (p < pattern.size()) {
            step = pattern[p] == '/'; // "/" only ever matches itself
        }
        if (step) {
            p = next;
            ++t;
        } else if (starP != std::string::npos && text[starT] != '/') {
            p = starP + 1; // the last "*" takes one more character, never a "/"
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace tandrel
