/*
 * Reads rsync-style include and exclude rules and decides whether a path below the source is left
 * out. add() parses each rule, and compile() gives it a scope and a token list. Every match runs
 * the tokens as a bit-parallel automaton: bit j of the states means the first j tokens have
 * matched, and the bit just past the last token means the whole pattern has. Patterns holding "**"
 * keep their states per folder through rootSpans() and enter(); the others run only over the last
 * names and the name itself. Each step adds to one process-wide counter and reuses one per-thread
 * buffer.
 */
#include "join/copy/NameFilter.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace tandrel {

namespace {

// Summed over all threads and all filters; relaxed, as it is only a tally that steps() reads.
std::atomic<std::uint64_t> stepsTaken{0};

bool startsWith(const std::string& text, const char* head) {
    // Searching back from index 0 can only find head at the very start.
    return text.rfind(head, 0) == 0;
}

// Whether text would be one of rsync's filter rules other than "+ PATTERN" and "- PATTERN":
// a rule with modifiers ("-!", "+s", "-p", "-/", "-C", "-_x") or a merge rule (". FILE",
// ": FILE", ":- FILE"; "._*" and ".new" stay patterns).
bool isOtherRule(const std::string& text) {
    if (text.empty())
        return false;
    // The rule word runs from index 1 to the first space or "_". So "-p foo" gives word 2 and
    // modifiers "p", while "+ foo" gives word 1 and no modifiers.
    const size_t word = std::min(text.find_first_of(" _", 1), text.size());
    const std::string modifiers = text.substr(1, word - 1);
    // "-foo" holds letters outside the modifier set and stays a pattern; "-_x" has no modifiers
    // but has "_" right after its sign.
    if (text[0] == '+' || text[0] == '-')
        return (!modifiers.empty() &&
                modifiers.find_first_not_of(",/!Csrpx") == std::string::npos) ||
               (word == 1 && text[word] == '_');
    if (text[0] != '.' && text[0] != ':')
        return false;
    // A merge rule needs a space: ". FILE" yields an empty modifier string, which passes, while
    // "._*" has no space and stays a pattern.
    const size_t end = text.find(' ');
    return end != std::string::npos &&
           text.substr(1, end - 1).find_first_not_of("-+,Cenw") == std::string::npos;
}

// What a folder's tail holds of its last count names: where they begin.
size_t lastNames(const std::string& tail, size_t count) {
    // tail ends in "/", so each search starts two back to skip the slash that closes the current
    // name. For "a/b/c/" and count 2, at goes 6, 4, 2, giving "b/c/"; asked for more names than it
    // holds, at stops at 0.
    size_t at = tail.size();
    for (size_t i = 0; i < count && at > 0; ++i) {
        const size_t slash = at >= 2 ? tail.rfind('/', at - 2) : std::string::npos;
        at = slash == std::string::npos ? 0 : slash + 1;
    }
    return at;
}

bool inClass(const std::string& name, unsigned char c) {
    // Bytes above 127 are in no class, whatever the locale.
    if (c >= 128)
        return false; // the classes are ASCII's
    const int i = c;
    if (name == "alnum")
        return std::isalnum(i) != 0;
    if (name == "alpha")
        return std::isalpha(i) != 0;
    if (name == "blank")
        return c == ' ' || c == '\t';
    if (name == "cntrl")
        return std::iscntrl(i) != 0;
    if (name == "digit")
        return std::isdigit(i) != 0;
    if (name == "graph")
        return std::isgraph(i) != 0;
    if (name == "lower")
        return std::islower(i) != 0;
    if (name == "print")
        return std::isprint(i) != 0;
    if (name == "punct")
        return std::ispunct(i) != 0;
    if (name == "space")
        return std::isspace(i) != 0;
    if (name == "upper")
        return std::isupper(i) != 0;
    // An unknown name is in no class; compileSet checks knownClass first.
    return name == "xdigit" && std::isxdigit(i) != 0;
}

bool knownClass(const std::string& name) {
    static const char* const names[] = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                                        "lower", "print", "punct", "space", "upper", "xdigit"};
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* known) { return name == known; });
}

std::vector<std::uint64_t>& scratch() {
    // One buffer per thread, reused by step() so a character costs no allocation, and steps on
    // different threads never share it.
    thread_local std::vector<std::uint64_t> words;
    return words;
}

} // namespace

std::string NameFilter::add(Rule rule, const std::string& text) {
    // "!" drops every rule and restarts the "**" state offsets and the tail count from zero.
    if (text == "!") {
        patterns_.clear();
        tailNames_ = spanWords_ = 0;
        return {};
    }
    std::string pattern = text;
    if (startsWith(text, "+ ") || startsWith(text, "- ")) {
        // The prefix overrides the rule passed in.
        rule = text[0] == '+' ? Rule::Include : Rule::Exclude;
        pattern = text.substr(2);
        if (pattern.empty())
            return "'" + text + "': a rule needs a pattern after its \"+ \" or \"- \"";
    } else if (isOtherRule(text)) {
        return "'" + text +
               "': rsync's merge rules and rule modifiers are not read here; for a pattern that "
               "starts so, write \"- \" or \"+ \" before it";
    }
    Pattern p = compile(rule, pattern);
    // A Tail pattern with k slashes reads k folder names before the name. An Anchored one counts
    // its leading "/" too, so "/a/b" (2 slashes) needs one. tailNames_ keeps the largest need over
    // all patterns.
    if (p.scope == Scope::Tail)
        tailNames_ = std::max(tailNames_, p.slashes);
    if (p.scope == Scope::Anchored)
        tailNames_ = std::max(tailNames_, p.slashes - 1);
    if (p.scope == Scope::Spans) {
        // Each "**" pattern gets its own run of words in the shared Spans, in the order the
        // patterns were added.
        p.offset = spanWords_;
        spanWords_ += words(p);
    }
    patterns_.push_back(std::move(p));
    return {};
}

// rsync's reading of a pattern: whether it is wild and holds "**" is said by the text as given.
NameFilter::Pattern NameFilter::compile(Rule rule, const std::string& text) {
    Pattern p;
    p.rule = rule;
    // Both are judged on the text as given, so an escaped "\*" still makes the pattern wild.
    const bool wild = text.find_first_of("*?[") != std::string::npos;
    const bool spans = wild && text.find("**") != std::string::npos;
    std::string pattern = text;
    // A lone "/" keeps its slash.
    if (pattern.size() > 1 && pattern.back() == '/') {
        p.foldersOnly = true;
        pattern.pop_back();
    }
    // Counted after the trailing "/" goes but before the leading one does, so "/a/b/" counts 2.
    p.slashes = static_cast<size_t>(std::count(pattern.begin(), pattern.end(), '/'));
    const bool anchored = !pattern.empty() && pattern[0] == '/';
    if (anchored)
        pattern.erase(0, 1);
    if (spans) {
        p.scope = Scope::Spans;
        p.leadingSlash = startsWith(text, "**");
        p.restart = !anchored && !p.leadingSlash;
        p.slashAfterDir = text.size() >= 3 && text.compare(text.size() - 3, 3, "***") == 0;
    } else if (p.slashes > 0) {
        // With neither "**" nor any "/" left, the scope stays Name.
        p.scope = anchored ? Scope::Anchored : Scope::Tail;
    }
    compileTokens(p, pattern, wild);
    return p;
}

// The pattern's characters, wildcards and sets, read as rsync reads them when wild.
void NameFilter::compileTokens(Pattern& p, const std::string& pattern, bool wild) {
    // Parsing stops at the first fault, since the pattern can then match nothing.
    for (size_t i = 0; i < pattern.size() && !p.never; ++i) {
        const auto c = static_cast<unsigned char>(pattern[i]);
        Token token{Token::Type::Char, c, 0};
        // Without a wildcard, "\" is a plain character like any other.
        if (wild && c == '\\') {
            p.never = i + 1 == pattern.size(); // rsync's "\" at the end matches nothing
            token.c = static_cast<unsigned char>(p.never ? 0 : pattern[++i]);
        } else if (wild && c == '?') {
            token.type = Token::Type::Any;
        } else if (wild && c == '*') {
            // A run of two or more "*" (three included) becomes one "**", and a lone "*" becomes
            // "*". Either way, no two star tokens stand side by side.
            const size_t run = pattern.find_first_not_of('*', i);
            const size_t end = run == std::string::npos ? pattern.size() : run;
            token.type = end - i > 1 ? Token::Type::StarStar : Token::Type::Star;
            i = end - 1;
        } else if (wild && c == '[') {
            std::bitset<256> set;
            ++i;
            // On success i stands on the set's "]", which the loop's ++i passes.
            p.never = !compileSet(pattern, i, set); // rsync's reading of it matches nothing
            token.type = Token::Type::Set;
            token.set = static_cast<std::uint32_t>(p.sets.size());
            p.sets.push_back(set);
        }
        p.tokens.push_back(token);
    }
    // One bit per token position, plus the accepting position just past the last token.
    p.stars.assign(words(p), 0);
    for (size_t j = 0; j < p.tokens.size(); ++j)
        if (p.tokens[j].type == Token::Type::Star || p.tokens[j].type == Token::Type::StarStar)
            p.stars[j / 64] |= std::uint64_t{1} << (j % 64);
}

// The set that begins at text[at] (just past "["), read as rsync reads it: "!" or "^" first
// negates, the first member may be "]", "\" takes the next character, "a-z" is a range and
// "[:name:]" a class. Leaves at on the closing "]"; false when there is none or the class is
// unknown. A set never holds "/".
bool NameFilter::compileSet(const std::string& text, size_t& at, std::bitset<256>& set) {
    const size_t n = text.size();
    const bool negated = at < n && (text[at] == '!' || text[at] == '^');
    if (negated)
        ++at;
    // prev is 0 again after a range or class, so in "a-c-e" the second "-" is a plain member.
    unsigned prev = 0; // the member before, which a "-" may make a range from
    // The first member is taken before any "]" is looked for, which is how "[]a]" holds "]".
    do {
        if (at >= n)
            return false;
        auto c = static_cast<unsigned char>(text[at]);
        if (c == '\\') {
            if (++at >= n)
                return false;
            c = static_cast<unsigned char>(text[at]);
            set.set(c);
            prev = c;
        } else if (c == '-' && prev && at + 1 < n && text[at + 1] != ']') {
            unsigned last = static_cast<unsigned char>(text[++at]);
            if (last == '\\') {
                if (++at >= n)
                    return false;
                last = static_cast<unsigned char>(text[at]);
            }
            for (unsigned k = prev; k <= last; ++k)
                set.set(k);
            prev = 0;
        } else if (c == '[' && at + 1 < n && text[at + 1] == ':') {
            const size_t close = text.find(']', at + 2);
            if (close == std::string::npos)
                return false;
            // With no ":]" before the first "]", the "[" is a plain member and reading goes on
            // after it.
            if (close < at + 3 || text[close - 1] != ':') { // no ":]": a plain "["
                set.set(c);
                prev = c;
            } else {
                // For "[:alpha:]", the name lies between at+2 and the ":" just before close.
                const std::string name = text.substr(at + 2, close - at - 3);
                if (!knownClass(name))
                    return false;
                for (unsigned k = 0; k < 256; ++k)
                    if (inClass(name, static_cast<unsigned char>(k)))
                        set.set(k);
                prev = 0;
                // Leaves at on the class's "]", and the ++at below moves past it.
                at = close;
            }
        } else {
            set.set(c);
            prev = c;
        }
        // Running out of text before a closing "]" makes the set unreadable.
        if (++at >= n)
            return false;
    } while (text[at] != ']');
    if (negated)
        set.flip();
    // This happens after negation too, so "[!a]" never takes "/".
    set.reset('/');
    return true;
}

// The state before any text: nothing matched yet, and every "*" first may match nothing.
void NameFilter::start(const Pattern& p, Bits states) {
    std::fill(states, states + words(p), 0);
    states[0] = 1;
    // If token 0 is a star, bit 1 is set too, since the star may match nothing.
    states[0] |= (states[0] & p.stars[0]) << 1;
}

// One character more: a "*" stays (not on "/"), a "**" stays, a character or set that takes it
// passes on; then every "*" reached may match nothing. A pattern tried after every "/" starts
// again there.
void NameFilter::step(const Pattern& p, Bits states, unsigned char c) {
    const size_t n = words(p);
    std::vector<std::uint64_t>& next = scratch();
    next.assign(n, 0);
    // Starts at 1, so every character counts as work even when no state is live.
    std::uint64_t work = 1;
    const size_t last = p.tokens.size();
    for (size_t w = 0; w < n; ++w)
        for (std::uint64_t bits = states[w]; bits; bits &= bits - 1) {
            ++work;
            const size_t j = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
            // The accepting state consumes nothing and drops out on any further character, so a
            // match must end with the text.
            if (j == last)
                continue;
            const Token& t = p.tokens[j];
            bool stays = false, passes = false;
            switch (t.type) {
            case Token::Type::Char:
                passes = t.c == c;
                break;
            case Token::Type::Any:
                passes = c != '/';
                break;
            case Token::Type::Set:
                passes = p.sets[t.set].test(c);
                break;
            // A "*" hands on to the next token through the closing shift below, not here.
            case Token::Type::Star:
                stays = c != '/';
                break;
            case Token::Type::StarStar:
                stays = true;
                break;
            }
            if (stays)
                next[w] |= std::uint64_t{1} << (j % 64);
            if (passes)
                next[(j + 1) / 64] |= std::uint64_t{1} << ((j + 1) % 64);
        }
    if (c == '/' && p.restart)
        next[0] |= 1;
    // A "*" reached matches nothing too: no two "*" tokens stand side by side, so one shift does.
    std::uint64_t carry = 0;
    for (size_t w = 0; w < n; ++w) {
        const std::uint64_t starred = next[w] & p.stars[w];
        states[w] = next[w] | (starred << 1) | carry;
        // The top bit of each word carries into bit 0 of the next, as positions run on across
        // words.
        carry = starred >> 63;
    }
    stepsTaken.fetch_add(work, std::memory_order_relaxed);
}

bool NameFilter::accepts(const Pattern& p, const std::uint64_t* states) {
    const size_t last = p.tokens.size();
    return (states[last / 64] >> (last % 64)) & 1;
}

NameFilter::Spans NameFilter::rootSpans() const {
    Spans spans(spanWords_, 0);
    for (const Pattern& p : patterns_)
        if (p.scope == Scope::Spans) {
            // Each "**" pattern starts fresh in its own words of spans.
            start(p, spans.data() + p.offset);
            if (p.leadingSlash)
                step(p, spans.data() + p.offset, '/');
        }
    return spans;
}

void NameFilter::enter(Spans& spans, const std::string& name) const {
    for (const Pattern& p : patterns_)
        if (p.scope == Scope::Spans) {
            for (const char c : name)
                step(p, spans.data() + p.offset, static_cast<unsigned char>(c));
            // The "/" after the folder name ends any "*" and, for a restarting pattern, begins it
            // again.
            step(p, spans.data() + p.offset, '/');
        }
}

bool NameFilter::matches(const Pattern& p, const Spans& spans, size_t depth,
                         const std::string& tail, const std::string& name, Kind kind) const {
    // A pattern that can never match, or a folders-only one tried on a file, matches nothing.
    if (p.never || (p.foldersOnly && kind != Kind::Folder))
        return false;
    // Fresh states on every call; the folder's Spans are copied, so they serve its next name
    // unchanged.
    std::vector<std::uint64_t> states(words(p));
    size_t from = tail.size(); // the part of the tail the pattern looks at
    if (p.scope == Scope::Spans) {
        std::copy_n(spans.begin() + static_cast<std::ptrdiff_t>(p.offset), words(p),
                    states.begin());
    } else {
        // "a/b" (slashes 1) needs at least one folder above the name.
        if (p.scope == Scope::Tail && depth < p.slashes)
            return false; // fewer names than the pattern holds
        // "/a/b" (slashes 2) fits only a name at depth 1, directly inside a.
        if (p.scope == Scope::Anchored && depth + 1 != p.slashes)
            return false;
        start(p, states.data());
        // Name patterns read no tail, and Tail ones read the last slashes names. Anchored ones
        // read one fewer, which at that depth is the whole path.
        from = p.scope == Scope::Name ? tail.size()
                                      : lastNames(tail, p.slashes - (p.scope == Scope::Anchored));
    }
    for (size_t i = from; i < tail.size(); ++i)
        step(p, states.data(), static_cast<unsigned char>(tail[i]));
    for (const char c : name)
        step(p, states.data(), static_cast<unsigned char>(c));
    if (kind == Kind::Folder && p.slashAfterDir)
        step(p, states.data(), '/'); // "dir/***" matches dir itself
    return accepts(p, states.data());
}

bool NameFilter::excludes(const Spans& spans, size_t depth, const std::string& tail,
                          const std::string& name, Kind kind) const {
    // The first matching rule decides, and an Include rule keeps the name.
    for (const Pattern& p : patterns_)
        if (matches(p, spans, depth, tail, name, kind))
            return p.rule == Rule::Exclude;
    // When no rule matches, the name is joined.
    return false;
}

bool NameFilter::excludes(const std::string& below, Kind kind) const {
    Spans spans = rootSpans();
    size_t depth = 0, begin = 0;
    // For "a/b/c", a and b are entered, depth ends at 2, tail is "a/b/" and name is "c".
    for (size_t slash; (slash = below.find('/', begin)) != std::string::npos; begin = slash + 1) {
        enter(spans, below.substr(begin, slash - begin));
        ++depth;
    }
    return excludes(spans, depth, below.substr(0, begin), below.substr(begin), kind);
}

bool NameFilter::globMatches(const std::string& pattern, const std::string& text) {
    Pattern p;
    // Only tokens are built: no scope, trailing "/" or restart, so the whole text must match from
    // its start.
    compileTokens(p, pattern, pattern.find_first_of("*?[") != std::string::npos);
    if (p.never)
        return false;
    std::vector<std::uint64_t> states(words(p));
    start(p, states.data());
    for (const char c : text)
        step(p, states.data(), static_cast<unsigned char>(c));
    return accepts(p, states.data());
}

std::uint64_t NameFilter::steps() {
    return stepsTaken.load(std::memory_order_relaxed);
}

} // namespace tandrel
