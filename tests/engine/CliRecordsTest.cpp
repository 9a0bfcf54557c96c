// Records that machines read: whatever a name holds, one name is one record, and the escaped
// lines, the NUL-ended fields and the real run all name the same files.

#include "cli/JoinSummary.h"
#include "cli/ProgressLine.h"
#include "join/platform/Platform.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace tandrel;
using tandrel::test::readFile;
using tandrel::test::Result;
using tandrel::test::runJoin;
using tandrel::test::TempTree;

namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// What a script does with an escaped field: "\xHH" is the byte HH; "\\" is "\" on POSIX, and
// any other "\" is itself on Windows, where it separates names.
std::string unescaped(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
        } else if (field[i + 1] == 'x' && i + 3 < field.size() &&
                   std::isxdigit(static_cast<unsigned char>(field[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(field[i + 3]))) {
            out += static_cast<char>(std::stoi(field.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += '\\';
            if (!kWindows) {
                EXPECT_EQ(field[i + 1], '\\') << field;
                ++i;
            }
        }
    }
    return out;
}

// The POSIX tests split what the program printed.
[[maybe_unused]] std::vector<std::string> split(const std::string& text,
                                                const std::string& separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos;
         from = at + separator.size())
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

} // namespace

TEST(CliRecords, EscapingIsExactAndReadsBack) {
    // Windows paths are shown as they are pasted, "\" single but where it would read as an escape.
    const std::pair<std::string, std::string> cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"back\\slash", kWindows ? "back\\slash" : "back\\\\slash"},
        {"\\\\server\\x64\\a", kWindows ? "\\\\server\\x5cx64\\a" : "\\\\\\\\server\\\\x64\\\\a"},
        {"a\rb\nc\td\x1b[31m\x7f", "a\\x0db\\x0ac\\x09d\\x1b[31m\\x7f"},
        {"literal \\x1b", kWindows ? "literal \\x5cx1b" : "literal \\\\x1b"},
        {"C:\\x\\y1\\", kWindows ? "C:\\x\\y1\\" : "C:\\\\x\\\\y1\\\\"},
        {"x -> y", "x -\\x3e y"},
        {"t (replaces u", "t \\x28replaces u"},
        {"caf\xC3\xA9 \xE6\x97\xA5", "caf\xC3\xA9 \xE6\x97\xA5"},
        {"bad\xff\xC3", "bad\\xff\\xc3"},
        {"c1\xC2\x9B"
         "2J",
         "c1\\xc2\\x9b2J"},
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(cli::escapedName(name), shown);
        EXPECT_EQ(unescaped(cli::escapedName(name)), name);
    }
#ifdef _WIN32
    // A name that is not valid UTF-16: its lone surrogate as the bytes UTF-8 would give it.
    const std::wstring lone{L'C', L':', L'\\', L'a', wchar_t(0xD800), L'b'};
    EXPECT_EQ(cli::escapedName(platform::displayText(lone)), "C:\\a\\xed\\xa0\\x80b");
#endif
}

TEST(CliRecords, HumanSizes) {
    EXPECT_EQ(cli::humanSize(0), "0 bytes");
    EXPECT_EQ(cli::humanSize(1), "1 byte");
    EXPECT_EQ(cli::humanSize(1023), "1023 bytes");
    EXPECT_EQ(cli::humanSize(1536), "1.5 KiB");
    EXPECT_EQ(cli::humanSize(1572864008), "1.5 GiB");
    EXPECT_EQ(cli::humanSize(5ull << 40), "5.0 TiB");
}

// The progress line: files and bytes of those found so far, the rate, and no guess at the time
// left before the rate has had time to settle.
TEST(CliRecords, ProgressLineCountsDoneOfFoundAndWaitsBeforeGuessingTheTimeLeft) {
    using Clock = cli::ProgressLine::Clock;
    const Clock::time_point start{};
    cli::ProgressLine line(start);
    line.addKnown(3u << 20);
    line.addKnown(1u << 20);
    EXPECT_EQ(line.text(1, 1u << 20, start + std::chrono::seconds(1)),
              "1/2 files, 1.0 MiB/4.0 MiB, 1.0 MiB/s, -:--:-- left");
    EXPECT_EQ(line.text(1, 1u << 20, start + std::chrono::seconds(4)),
              "1/2 files, 1.0 MiB/4.0 MiB, 256.0 KiB/s, 0:00:12 left");
    // A narrow terminal: whole fields are left out, the rate first; no number is ever cut.
    const std::pair<size_t, std::string> widths[] = {
        {53, "1/2 files, 1.0 MiB/4.0 MiB, 256.0 KiB/s, 0:00:12 left"},
        {52, "1/2 files, 1.0 MiB/4.0 MiB, 0:00:12 left"},
        {39, "1.0 MiB/4.0 MiB, 0:00:12 left"},
        {28, "1.0 MiB/4.0 MiB"},
        {14, ""},
    };
    for (const auto& [width, shown] : widths)
        EXPECT_EQ(line.text(1, 1u << 20, start + std::chrono::seconds(4), width), shown) << width;
}

#ifndef _WIN32 // Windows names hold no control characters

// Hostile names through a dry run's records (NUL-ended and escaped) and a verbose real run's:
// each names the same pairs, and the real run made exactly those targets from those sources.
TEST(CliRecords, HostileNamesRoundTripThroughEveryRecordForm) {
    TempTree t;
    const std::string names[] = {"cr\rname",       "lf\nname",      "tab\tname",
                                 "esc\x1b[2Jname", "back\\name",    "fake -> arrow",
                                 "bad\xff",        "literal \\x1b", "t (replaces u from this run)"};
    for (const std::string& name : names) {
        t.file("src/A/" + name, "A " + name);
        t.file("src/B/" + name, "B " + name);
    }
    const std::string a = (t / "src/A").string(), b = (t / "src/B").string();
    const std::string dest = t.folder("dest").string();
    using Pairs = std::set<std::pair<std::string, std::string>>;
    const auto fromNul = [](const std::string& out, size_t fields) {
        const std::vector<std::string> parts = split(out, std::string(1, '\0'));
        Pairs pairs;
        for (size_t i = 0; i + fields <= parts.size(); i += fields)
            pairs.emplace(parts[i + fields - 2], parts[i + fields - 1]);
        return pairs;
    };
    const auto fromLines = [](const std::string& out, const std::string& action) {
        Pairs pairs;
        for (const std::string& line : split(out, "\n")) {
            if (line.empty())
                continue;
            EXPECT_EQ(line.rfind(action, 0), 0u) << line;
            const std::vector<std::string> sides = split(line.substr(action.size()), " -> ");
            EXPECT_EQ(sides.size(), 2u) << line;
            pairs.emplace(unescaped(sides.front()), unescaped(sides.back()));
        }
        return pairs;
    };
    const Pairs nul = fromNul(runJoin(t, {"-n", "-z", "-d", dest, a}).out, 3);
    const Pairs lines = fromLines(runJoin(t, {"-n", "-d", dest, a}).out, "copy ");
    ASSERT_EQ(nul.size(), std::size(names));
    EXPECT_EQ(lines, nul);

    Result real = runJoin(t, {"-v", "-z", "-d", dest, a});
    EXPECT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(fromNul(real.out, 2), nul);
    for (const auto& [source, target] : nul)
        EXPECT_EQ(readFile(target), readFile(source)) << "the record names what was made";
    Result again = runJoin(t, {"-v", "-d", dest, a});
    EXPECT_EQ(fromLines(again.out, ""), nul);

    // Files-only mode: B's files collide with A's; the record says which one they replace.
    Result collide = runJoin(t, {"-n", "-f", "-d", dest, a, b});
    size_t collisions = 0;
    for (const std::string& line : split(collide.out, "\n")) {
        if (line.rfind("collide ", 0) != 0)
            continue;
        ++collisions;
        const std::vector<std::string> sides = split(line.substr(8), " -> ");
        ASSERT_EQ(sides.size(), 2u) << line;
        const std::vector<std::string> rest = split(sides[1], " (replaces ");
        ASSERT_EQ(rest.size(), 2u) << line;
        const std::string earlier = unescaped(rest[1].substr(0, rest[1].size() - 15));
        EXPECT_EQ(readFile(earlier), "A " + fs::path(earlier).filename().string()) << line;
        EXPECT_EQ(fs::path(unescaped(sides[0])).filename(), fs::path(earlier).filename());
    }
    EXPECT_EQ(collisions, std::size(names));
}

// --json: every line one object, whatever the names hold; a name that is not UTF-8 is marked
// and reads back to its bytes; the dry run's plans are the real run's copies, failures come
// with their kind and the system's code, and the closing counts count the events.
TEST(CliRecords, JsonRecordsAreOneObjectALineAndReadBackExactly) {
    using nlohmann::json;
    TempTree t;
    const std::string names[] = {"lf\nname", "quote\"name", "back\\name", "bad\xff", "plain"};
    for (const std::string& name : names)
        t.file("src/A/" + name, "A " + name);
    ASSERT_EQ(::mkfifo((t / "src/A/fifo").c_str(), 0644), 0);
    const std::string a = (t / "src/A").string(), dest = t.folder("dest").string();
    const auto records = [](const std::string& out) {
        std::vector<json> parsed;
        for (const std::string& line : split(out, "\n"))
            if (!line.empty())
                parsed.push_back(json::parse(line)); // throws, and fails the test, if not JSON
        return parsed;
    };
    const auto name = [](const json& record, const std::string& key) {
        const std::string text = record.at(key).get<std::string>();
        return record.contains(key + "_escaped") ? unescaped(text) : text;
    };
    using Pairs = std::set<std::pair<std::string, std::string>>;

    const Result dry = runJoin(t, {"-n", "--json", "-d", dest, a});
    EXPECT_EQ(dry.status, 1) << "the FIFO is not copied, as a look that opens nothing tells";
    Pairs planned;
    size_t dryFailed = 0;
    for (const json& r : records(dry.out)) {
        if (r["type"] == "plan")
            planned.emplace(name(r, "source"), name(r, "target"));
        dryFailed += r["type"] == "failed" && name(r, "path") == (t / "src/A/fifo").string();
    }
    EXPECT_EQ(planned.size(), std::size(names));
    EXPECT_EQ(dryFailed, 1u);

    const Result real = runJoin(t, {"--json", "-d", dest, a});
    EXPECT_EQ(real.status, 1) << "the FIFO is not copied";
    const std::vector<json> done = records(real.out);
    ASSERT_FALSE(done.empty());
    Pairs copied;
    size_t failed = 0;
    for (const json& r : done) {
        if (r["type"] == "copied") {
            copied.emplace(name(r, "source"), name(r, "target"));
            EXPECT_EQ(readFile(name(r, "target")), readFile(name(r, "source")));
            EXPECT_EQ(r["bytes"], readFile(name(r, "source")).size());
        }
        if (r["type"] == "failed") {
            ++failed;
            EXPECT_EQ(r["kind"], "file");
            EXPECT_EQ(name(r, "path"), (t / "src/A/fifo").string());
            EXPECT_FALSE(r["reason"].get<std::string>().empty());
        }
    }
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(copied.size(), std::size(names));
    for (const auto& pair : copied)
        EXPECT_EQ(planned.count(pair), 1u) << pair.first;
    const json& counts = done.back();
    EXPECT_EQ(counts["type"], "done");
    EXPECT_EQ(counts["copied"], copied.size());
    EXPECT_EQ(counts["failed"], 1);

    EXPECT_EQ(runJoin(t, {"--json", "-z", "-d", dest, a}).status, 2);
}

// The same-name rules, twice into one destination, through each record form: the records
// name exactly the files the run wrote (a file written anew has a new inode), each to the name
// it took, holding its source; --json's counts are those of its records, and the dry run
// foretells them, in a record of the same shape.
TEST(CliRecords, EveryRecordFormNamesWhatEachRuleWrote) {
    using nlohmann::json;
    TempTree t;
    // Every name in both sources: "same" alike, "x" older and smaller in A, "y" newer and larger.
    const std::pair<const char*, const char*> files[] = {
        {"src/A/same.txt", "same"}, {"src/B/same.txt", "same"}, {"src/A/x.txt", "a"},
        {"src/B/x.txt", "bbbb"},    {"src/A/y.txt", "aaaa"},    {"src/B/y.txt", "b"}};
    std::int64_t second = 1000000000;
    for (const auto& [path, content] : files)
        fs::last_write_time(t.file(path, content), fs::file_time_type::clock::now() -
                                                       std::chrono::hours(24 * 365) +
                                                       std::chrono::seconds(second += 10));
    fs::last_write_time(t / "src/A/y.txt",
                        fs::last_write_time(t / "src/B/x.txt") + std::chrono::seconds(100));
    t.file("src/A/~lock", "left out");
    const std::string a = (t / "src/A").string(), b = (t / "src/B").string();
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const auto pairs = [](const std::string& out, const std::string& form) {
        Pairs found;
        if (form == "-vz") {
            const std::vector<std::string> parts = split(out, std::string(1, '\0'));
            for (size_t i = 0; i + 2 <= parts.size(); i += 2)
                found.emplace_back(parts[i], parts[i + 1]);
        } else if (form == "-v") {
            for (const std::string& line : split(out, "\n"))
                if (const std::vector<std::string> sides = split(line, " -> "); sides.size() == 2)
                    found.emplace_back(unescaped(sides[0]), unescaped(sides[1]));
        } else {
            for (const std::string& line : split(out, "\n"))
                if (const json r = json::parse(line.empty() ? "{}" : line);
                    r.value("written", false))
                    found.emplace_back(r["source"], r["target"]);
        }
        return found;
    };
    // Each name's inode; each file held open, so that no file written meanwhile gets its number.
    const auto inodes = [](const fs::path& dest, std::vector<int>& held) {
        std::map<std::string, std::uintmax_t> found;
        for (const auto& entry : fs::directory_iterator(dest)) {
            struct stat st {};
            const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW);
            if (fd >= 0 && ::fstat(fd, &st) == 0)
                found[entry.path().filename().string()] = st.st_ino;
            held.push_back(fd);
        }
        return found;
    };
    const auto done = [](const std::string& out) {
        const std::vector<std::string> lines = split(out, "\n");
        return lines.size() < 2 ? json() : json::parse(lines[lines.size() - 2]);
    };
    const auto keys = [](const json& record) {
        std::set<std::string> found;
        for (const auto& item : record.items())
            found.insert(item.key());
        return found;
    };
    struct Case {
        std::vector<std::string> rule;
        std::uint64_t collided[2]; // by round
    };
    const Case cases[] = {{{}, {3, 3}},
                          {{"--same-name=replace"}, {0, 0}},
                          {{"--same-name=keep-both"}, {0, 0}},
                          {{"--same-name=keep-first"}, {0, 0}},
                          {{"--same-name=newer"}, {1, 0}},
                          {{"--same-name=larger"}, {1, 0}}};
    int n = 0;
    for (const Case& c : cases) {
        for (const std::string form : {"-v", "-vz", "--json"}) {
            const fs::path dest = t.folder("dest" + std::to_string(++n));
            std::vector<std::string> args = c.rule;
            args.insert(args.end(), {"-f", "-d", dest.string(), a, b});
            const std::string what = (c.rule.empty() ? "" : c.rule[0]) + " " + form;
            for (int round = 0; round < 2; ++round) {
                std::vector<std::string> dryArgs = args, realArgs = args;
                dryArgs.insert(dryArgs.begin(), {"-n", "--json"});
                realArgs.insert(realArgs.begin(), form);
                const Result dry = runJoin(t, dryArgs);
                std::vector<int> held;
                const auto before = inodes(dest, held);
                const Result real = runJoin(t, realArgs);
                ASSERT_EQ(real.status, 0) << what << real.err;
                std::set<std::string> written, recorded;
                for (const auto& [name, inode] : inodes(dest, held))
                    if (!before.count(name) || before.at(name) != inode)
                        written.insert(name);
                for (int fd : held)
                    ::close(fd);
                std::map<std::string, std::string> last; // each target's last source
                for (const auto& [source, target] : pairs(real.out, form)) {
                    recorded.insert(fs::path(target).filename().string());
                    last[target] = source;
                }
                EXPECT_EQ(recorded, written) << what << ", round " << round << "\n" << real.out;
                for (const auto& [target, source] : last)
                    EXPECT_EQ(readFile(target), readFile(source)) << what << " " << target;
                if (form != "--json")
                    continue;
                const json told = done(real.out), foretold = done(dry.out);
                EXPECT_EQ(keys(told), keys(foretold)) << what;
                EXPECT_EQ(told["copied"].get<size_t>() + told["replaced"].get<size_t>() +
                              told["kept_both"].get<size_t>(),
                          pairs(real.out, form).size())
                    << what << real.out;
                EXPECT_EQ(told["collided"], c.collided[round]) << what << ", round " << round;
                std::map<std::string, std::uint64_t> leftOut;
                for (const std::string& line : split(real.out, "\n"))
                    if (const json r = json::parse(line.empty() ? "{}" : line);
                        r.value("type", "") == "skipped")
                        ++leftOut[r["action"].get<std::string>()];
                std::uint64_t sum = 0;
                for (const auto& [action, count] : told["left_out_by"].items()) {
                    EXPECT_EQ(count, leftOut[action]) << what << " " << action;
                    sum += count.get<std::uint64_t>();
                }
                EXPECT_EQ(told["left_out"], sum) << what;
                if (c.rule.empty())
                    continue; // without a rule a collision is a record of its own: counted apart
                for (const char* count : {"copied", "replaced", "kept_both", "identical", "kept",
                                          "superseded", "collided", "left_out"})
                    EXPECT_EQ(told[count], foretold[count]) << what << " " << count << dry.out;
            }
        }
    }
}

// Notes and an entry's failure name paths too: their bytes read back as a name's do.
TEST(CliRecords, JsonNotesAndEntryFailuresKeepTheBytesOfTheNamesTheyHold) {
    using nlohmann::json;
    TempTree t;
    const std::string source = t.folder("src\xfe").string();
    t.file("src\xfe/sub/f", "f");
    // A link to a folder inside the source is not followed: a note.
    ASSERT_EQ(::symlink("sub", (t / "src\xfe/ln").c_str()), 0);
    // A file where the undo journal's folder would go: the entry fails as a whole.
    const std::string blocked = t.folder("blocked\xff").string();
    t.file("blocked\xff/.tandrel-undo");
    const std::string dest = t.folder("dest").string();
    struct Case {
        std::vector<std::string> args;
        const char* type;
        std::string path;
    };
    const Case cases[] = {
        {{"--json", "-d", dest, source}, "note", source},
        {{"--json", "--undoable", "-d", blocked, source}, "entry-failed", blocked}};
    for (const Case& c : cases) {
        const Result r = runJoin(t, c.args);
        size_t found = 0;
        for (const std::string& line : split(r.out, "\n")) {
            const json record = json::parse(line.empty() ? "{}" : line);
            if (record.value("type", "") != c.type)
                continue;
            ++found;
            EXPECT_EQ(record.value("text_escaped", false), true) << line;
            EXPECT_NE(unescaped(record["text"]).find(c.path), std::string::npos) << line;
        }
        EXPECT_EQ(found, 1u) << c.type << r.out << r.err;
    }
}

// A file left out says why, in a dry run's plan as in a real run's skipped record, for each of
// the reasons the walk and the same-name rules have.
TEST(CliRecords, JsonSaysWhyEachFileWasLeftOut) {
    using nlohmann::json;
    TempTree t;
    // name in source, and where given, a target there already: its content and how much newer.
    const auto file = [&](const std::string& path, const char* there = nullptr, int newer = 0) {
        const fs::path source = t.file(path, "content");
        if (!there)
            return;
        const fs::path target = t.file("dest" / source.filename(), there);
        fs::last_write_time(target, fs::last_write_time(source) + std::chrono::seconds(newer));
    };
    file("A/~lock"), file("A/.hidden/inside"), file("A/a.tmp"), file("A/same", "content");
    file("A/first"), file("B/first");
    file("K/kept", "other content"), file("K/ident", "content"), file("U/newer", "older", 100);
    const auto in = [&](const char* folder) { return (t / folder).string(); };
    const std::string dest = in("dest");
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> why; // by the source's name
    };
    const Case cases[] = {{{"--skip-unchanged", "--exclude", "*.tmp", "-d", dest, in("A"), in("B")},
                           {{"~lock", "tilde-name"},
                            {".hidden", "hidden"},
                            {"a.tmp", "filter"},
                            {"same", "unchanged"},
                            {"first", "superseded"}}},
                          {{"--same-name=keep-first", "-d", dest, in("K")},
                           {{"kept", "kept-by-rule"}, {"ident", "identical"}}},
                          {{"-u", "-d", dest, in("U")}, {{"newer", "newer-target"}}}};
    for (const Case& c : cases) {
        for (const char* run : {"plan", "skipped"}) {
            std::vector<std::string> args = {"-f", "--json"};
            if (run == std::string("plan"))
                args.push_back("-n");
            args.insert(args.end(), c.args.begin(), c.args.end());
            const Result r = runJoin(t, args);
            ASSERT_EQ(r.status, 0) << r.err;
            std::map<std::string, std::string> why;
            for (const std::string& line : split(r.out, "\n")) {
                const json record = json::parse(line.empty() ? "{}" : line);
                if (record.value("type", "") == run && record.contains("reason"))
                    why[fs::path(record["source"].get<std::string>()).filename().string()] =
                        record["reason"];
            }
            EXPECT_EQ(why, c.why) << run << "\n" << r.out;
        }
    }
}

// Each note carries its kind and counts as fields beside its words, and the entry it is of,
// though the notes are told after the last entry.
TEST(CliRecords, JsonNotesCarryTheirKindAndCounts) {
    using nlohmann::json;
    TempTree t;
    t.file("S/sub/f", "f");
    ASSERT_EQ(::symlink("sub", (t / "S/ln1").c_str()), 0); // inside: not followed
    ASSERT_EQ(::symlink("sub", (t / "S/ln2").c_str()), 0);
    t.file("X/g", "g"); // outside, reached two ways: walked once in files-only mode
    ASSERT_EQ(::symlink("../X", (t / "S/out1").c_str()), 0);
    ASSERT_EQ(::symlink("../X", (t / "S/out2").c_str()), 0);
    // A dead writer's folder where other users may write: left alone.
    char space[17];
    std::snprintf(space, sizeof space, "%016llx",
                  static_cast<unsigned long long>(platform::processSpace()));
    const std::string leftover = ".tandrel-999999999-77-1~" + std::string(space) + ".folder";
    t.file("D/" + leftover + "/f", "x");
    fs::permissions(t / "D", fs::perms(0777));
    const Result r = runJoin(
        t, {"-f", "--json", "-d", (t / "D").string(), (t / "S").string(), t.folder("T").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    struct Case {
        const char* type;
        const char* kind;
        size_t entry;
        std::uint64_t count; // none for storage: its workers are the machine's
        const char* words;   // in the text
    };
    const Case cases[] = {
        {"note", "links-not-followed", 0, 2, ": 2 links to folders inside it were not followed"},
        {"note", "folder-reached-again", 0, 1, ": 1 folder was reached a second way"},
        {"note", "leftover-kept", 0, 1, "left alone: other users may write"},
        {"storage", "storage", 0, 0, " copies in flight: the source is a local disk"},
        {"storage", "storage", 1, 0, " copies in flight: the source is a local disk"},
    };
    std::vector<json> notes;
    for (const std::string& line : split(r.out, "\n")) {
        const json record = json::parse(line.empty() ? "{}" : line);
        if (record.value("type", "") == "note" || record.value("type", "") == "storage")
            notes.push_back(record);
    }
    ASSERT_EQ(notes.size(), std::size(cases)) << r.out;
    for (const Case& c : cases) {
        const auto found = std::find_if(notes.begin(), notes.end(), [&](const json& n) {
            return n["type"] == c.type && n["kind"] == c.kind && n["entry"] == c.entry;
        });
        ASSERT_NE(found, notes.end()) << c.kind << " " << c.entry << "\n" << r.out;
        const json& n = *found;
        const std::string text = n.value("text", "");
        EXPECT_NE(text.find(c.words), std::string::npos) << n;
        if (c.count > 0) {
            EXPECT_EQ(n.value("count", std::uint64_t{0}), c.count) << n;
        } else { // the workers it chose, as its words say
            EXPECT_NE(text.find(": " + std::to_string(n.value("workers", 0)) + " copies"),
                      std::string::npos)
                << n;
        }
        if (n["kind"] == "leftover-kept") {
            EXPECT_EQ(n.value("why", ""), "others-may-write") << n;
            EXPECT_EQ(n.value("path", ""), (t / "D" / leftover).string()) << n;
        } else {
            EXPECT_EQ(n.value("path", ""), (t / (c.entry == 0 ? "S" : "T")).string()) << n;
        }
        if (n["kind"] == "storage") {
            EXPECT_EQ(n["destination"].value("storage", ""), "local") << n;
        }
    }
}

#endif
