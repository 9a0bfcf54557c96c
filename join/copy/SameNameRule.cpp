#include "join/copy/SameNameRule.h"

namespace tandrel {

namespace {

using platform::ChildInfo;
using String = fs::path::string_type;

// Where the extension begins: at the last dot that is neither the first nor the last character
// (".bashrc" and "notes." have none).
size_t extensionAt(const String& name) {
    const size_t dot = name.rfind('.');
    return dot == String::npos || dot == 0 || dot + 1 == name.size() ? name.size() : dot;
}

String widened(const std::string& text) {
    return String(text.begin(), text.end());
}

} // namespace

int SameNameRule::compareTimes(std::int64_t source, std::int64_t target, std::int64_t step) {
    if (source == target)
        return 0;
    // A time the destination has stored lies on its step; the source's, stored there, would
    // lie on the step below it or the one above it, whichever way its driver rounds (fusefat
    // moves even an even second up to the next step).
    const auto apart = source > target ? std::uint64_t(source) - std::uint64_t(target)
                                       : std::uint64_t(target) - std::uint64_t(source);
    if (step > 1 && target % step == 0 && apart <= std::uint64_t(step))
        return 0;
    return source < target ? -1 : 1;
}

fs::path SameNameRule::numbered(const fs::path& name, unsigned n) {
    const String& text = name.native();
    const size_t at = extensionAt(text);
    return text.substr(0, at) + widened(" (" + std::to_string(n) + ")") + text.substr(at);
}

fs::path SameNameRule::unnumbered(const fs::path& name) {
    const String& text = name.native();
    const size_t at = extensionAt(text);
    if (at < 4 || text[at - 1] != ')')
        return name;
    size_t open = at - 2;
    while (open > 0 && text[open] >= '0' && text[open] <= '9')
        --open;
    if (open + 2 == at || text[open] != '(' || open < 2 || text[open - 1] != ' ')
        return name;
    return text.substr(0, open - 1) + text.substr(at);
}

NameDecision SameNameRule::decide(const ChildInfo& source, const fs::path& name, Target& target,
                                  std::error_code& ec) const {
    ChildInfo there = target.at(name, ec);
    if (ec || there.kind == ChildInfo::Kind::None)
        return {Verdict::Write, name};
    // -u: whatever else the file there is, a newer one is never replaced (rsync -u: not even
    // when its content is the source's); keep-both replaces nothing, so it needs no look.
    if (policy_.newerTarget == NewerTarget::Keep && policy_.rule != SameName::KeepBoth &&
        there.kind == ChildInfo::Kind::File && compare(source, there) < 0)
        return {Verdict::Newer, name, there};
    if (const Verdict equal = equality(source, there, name, target, ec);
        ec || equal != Verdict::Write)
        return {equal, name, there};
    if (policy_.rule != SameName::KeepBoth)
        return {keepsThere(source, there) ? Verdict::Keep : Verdict::Replace, name};
    for (unsigned n = 2; n <= kMostNumbers; ++n) {
        const fs::path next = numbered(name, n);
        there = target.at(next, ec);
        if (ec || there.kind == ChildInfo::Kind::None)
            return {Verdict::Write, next};
        if (const Verdict equal = equality(source, there, next, target, ec);
            ec || equal != Verdict::Write)
            return {equal, next, there};
    }
    ec = std::make_error_code(std::errc::file_exists); // every numbered name is taken
    return {Verdict::Keep, name};
}

NameDecision::Verdict SameNameRule::equality(const ChildInfo& source, const ChildInfo& there,
                                             const fs::path& name, Target& target,
                                             std::error_code& ec) const {
    // Only a regular file can equal the source; its size says most differences at no cost.
    if (there.kind != ChildInfo::Kind::File || there.size != source.size)
        return Verdict::Write;
    if (policy_.unchanged == Unchanged::SameSizeAndTime && compare(source, there) == 0)
        return Verdict::Unchanged;
    const bool byContent =
        policy_.unchanged == Unchanged::SameContent || policy_.identical == Identical::Skip;
    if (!byContent || !target.sameContent(name, ec))
        return Verdict::Write;
    return policy_.unchanged == Unchanged::SameContent ? Verdict::Unchanged : Verdict::Identical;
}

int SameNameRule::compare(const ChildInfo& source, const ChildInfo& there) const {
    return compareTimes(source.modified, there.modified, timeStep_);
}

bool SameNameRule::keepsThere(const ChildInfo& source, const ChildInfo& there) const {
    switch (policy_.rule) {
    case SameName::KeepFirst:
        return true;
    case SameName::Newer:
        return there.kind == ChildInfo::Kind::Folder || compare(source, there) <= 0;
    case SameName::Larger:
        return there.kind == ChildInfo::Kind::Folder || source.size <= there.size;
    default:
        return false;
    }
}

} // namespace tandrel
