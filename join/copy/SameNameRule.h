#pragma once
// What a copy does when its target name is taken: by a file already in the destination, or by
// one the run copied there before. One rule decides for the copies and for the dry run alike, so
// that a dry run says exactly what the run will do.

#include "join/platform/FolderHandle.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace tandrel {

namespace fs = std::filesystem;

// Which of two files of one name stays.
enum class SameName {
    Replace,   // the later one (the window's rule)
    KeepBoth,  // both: the later one takes the next free name, "NAME (2).EXT"
    KeepFirst, // the one there: an existing target is never replaced
    Newer,     // the one modified last; the one there on a tie
    Larger,    // the larger one; the one there on a tie
};

// Whether a target that already equals its source is written again.
enum class Unchanged {
    Copy,            // always written
    SameSizeAndTime, // left alone when size and modification time are equal
    SameContent,     // left alone when the content is equal
};

// Whether a file whose content the target it collides with holds already is written again.
enum class Identical { Write, Skip };

// Whether a target modified after its source is replaced by it: never under -u, as cp -u and
// rsync -u have it.
enum class NewerTarget { Replace, Keep };

struct NamePolicy {
    NamePolicy(SameName r = SameName::Replace, Unchanged u = Unchanged::Copy,
               Identical i = Identical::Write, NewerTarget n = NewerTarget::Replace)
        : rule(r), unchanged(u), identical(i), newerTarget(n) {}
    SameName rule;
    Unchanged unchanged;
    Identical identical;
    NewerTarget newerTarget;
    // Every file written, the later over the earlier: the window's rule, which needs no look.
    bool writesEveryFile() const {
        return rule == SameName::Replace && unchanged == Unchanged::Copy &&
               identical == Identical::Write && newerTarget == NewerTarget::Replace;
    }
};

struct NameDecision {
    enum class Verdict {
        Write,     // to name, which holds nothing
        Replace,   // the file at name
        Unchanged, // the file at name equals the source already
        Identical, // the file at name holds the source's content
        Keep,      // the file at name stays, by the rule; the source is not copied
        Newer,     // the file at name is newer than the source and stays (-u)
    };
    NameDecision(Verdict v, fs::path at, platform::ChildInfo found = {})
        : verdict(v), name(std::move(at)), there(found) {}
    Verdict verdict;
    fs::path name;             // where the source goes, or the name that made it stay out
    platform::ChildInfo there; // what the decision found at name, if anything
};

class SameNameRule {
public:
    // The target folder as a decision sees it: the real one for a copy, the one a run would have
    // left for a dry run.
    class Target {
    public:
        virtual ~Target() = default;
        // What stands under name, links not followed; kind None when nothing does.
        virtual platform::ChildInfo at(const fs::path& name, std::error_code& ec) = 0;
        // Whether the regular file at name holds the source's content.
        virtual bool sameContent(const fs::path& name, std::error_code& ec) = 0;
    };

    // timeStep: the step of the modification times the target keeps (FolderHandle::timeStep),
    // in nanoseconds: times are compared as finely as it keeps them, never more.
    explicit SameNameRule(const NamePolicy& policy, std::int64_t timeStep = 1)
        : policy_(policy), timeStep_(timeStep) {}

    // What becomes of the source (source: its look, links followed) given the name name in
    // target. Keep-both looks at NAME (2), NAME (3), … in turn, and an equal file at any of them
    // keeps the source out as well: a second run adds nothing.
    NameDecision decide(const platform::ChildInfo& source, const fs::path& name, Target& target,
                        std::error_code& ec) const;

    // "NAME (n).EXT", as desktop file managers name a second file of one name.
    static fs::path numbered(const fs::path& name, unsigned n);
    // The name that numbered() made name from ("a (2).txt" → "a.txt"); name itself otherwise.
    static fs::path unnumbered(const fs::path& name);
    // How a source's modification time compares with a target's where times are kept to step
    // nanoseconds: 0 when a copy of the source could be stored with the target's time (rounded
    // to the step below or above, as drivers differ), else below 0 when the source is older,
    // above 0 when it is newer. Every time comparison of the run and its undo is this one.
    static int compareTimes(std::int64_t source, std::int64_t target, std::int64_t step);

    static constexpr unsigned kMostNumbers = 9999;

private:
    using Verdict = NameDecision::Verdict;
    // Unchanged or Identical when the file there counts as the source's; Write otherwise.
    Verdict equality(const platform::ChildInfo& source, const platform::ChildInfo& there,
                     const fs::path& name, Target& target, std::error_code& ec) const;
    bool keepsThere(const platform::ChildInfo& source, const platform::ChildInfo& there) const;
    int compare(const platform::ChildInfo& source, const platform::ChildInfo& there) const;

    NamePolicy policy_;
    const std::int64_t timeStep_;
};

} // namespace tandrel
