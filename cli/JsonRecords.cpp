/*
 * Builds the one-line JSON records of --json output: one for each run event, and records for an
 * undo, a kept run, a forgotten run and a run's end. Each record is an nlohmann ordered_json
 * object, so its keys come out in the order they are set, "type" first. dumped() then writes the
 * object compact on one line. Any text that may hold a name's raw bytes goes through putText,
 * which keeps valid UTF-8 as it is and otherwise stores an escaped form with a "<key>_escaped":
 * true beside it. The count records walk the kOutcomes table through its JoinTally member
 * pointers.
 */
#include "cli/JsonRecords.h"

#include "cli/Outcome.h"
#include "join/command/NoteText.h"
#include "join/platform/Escaping.h"
#include "join/platform/Platform.h"
#include "join/platform/Utf8.h"

#include <nlohmann/json.hpp>

namespace tandrel::cli {

namespace {

using json = nlohmann::ordered_json;
using Type = JoinEvent::Type;

// The bytes that break UTF-8 as \xHH, and "\" doubled so that the text reads back exactly;
// JSON escapes the control characters itself.
constexpr Escaping kJsonText{Escaping::Bytes::Utf8, Escaping::Controls::Raw,
                             Escaping::Backslash::Doubled};

// Text that may hold a name's bytes (a path, a note, a reason) as a name is written: marked
// where it had to be escaped.
void putText(json& record, const std::string& key, const std::string& text) {
    // Valid UTF-8 is stored untouched, backslashes not doubled and no flag added, so a reader
    // undoes the escapes only where the flag is present.
    if (isValidUtf8(text))
        return void(record[key] = text);
    record[key] = kJsonText.escaped(text);
    // For example, a "path" with a byte that breaks UTF-8 is stored with that byte as \xHH, and
    // "path_escaped": true is added beside it.
    record[key + "_escaped"] = true;
}

void putPath(json& record, const std::string& key, const fs::path& path) {
    putText(record, key, platform::displayText(path));
}

const char* typeWord(Type type) {
    switch (type) {
    case Type::EntryStarted:
        return "entry";
    case Type::Planned:
        return "plan";
    case Type::Handed:
        return "handed";
    case Type::Copied:
        return "copied";
    case Type::Replaced:
        return "replaced";
    case Type::Skipped:
        return "skipped";
    case Type::Failed:
        return "failed";
    case Type::Unlisted:
        return "unlisted";
    case Type::EntryFailed:
        return "entry-failed";
    case Type::Note:
        return "note";
    case Type::Storage:
        return "storage";
    case Type::TakenBack:
        return "taken-back";
    case Type::Done:
        return "done";
    case Type::Undone:
        return "undo";
    }
    // An enum value the switch does not name gives "".
    return "";
}

const char* kindWord(CopyFailures::Kind kind) {
    using Kind = CopyFailures::Kind;
    switch (kind) {
    case Kind::File:
        return "file";
    case Kind::FolderUnreadable:
        return "folder-unreadable";
    case Kind::FolderNotCreated:
        return "folder-not-created";
    case Kind::FolderSkipped:
        return "folder-skipped";
    case Kind::SourceNotFound:
        return "source-not-found";
    case Kind::EmptyEntry:
        return "empty-entry";
    case Kind::DestinationLocked:
        return "destination-locked";
    }
    return "";
}

const char* noteWord(JoinNote::Kind kind) {
    using Kind = JoinNote::Kind;
    switch (kind) {
    case Kind::MetadataLost:
        return "metadata-lost";
    case Kind::LinksNotFollowed:
        return "links-not-followed";
    case Kind::FolderReachedAgain:
        return "folder-reached-again";
    case Kind::LeftoverKept:
        return "leftover-kept";
    case Kind::Storage:
        return "storage";
    }
    return "";
}

const char* whyWord(LeftoverNote::Why why) {
    using Why = LeftoverNote::Why;
    switch (why) {
    case Why::OthersMayWrite:
        return "others-may-write";
    case Why::NotOwn:
        return "not-own";
    case Why::NotRemovedWhole:
        return "not-removed-whole";
    case Why::MoreFolders:
        return "more-folders";
    }
    return "";
}

json storageFields(const JoinNote::StorageFound& found) {
    json fields;
    fields["storage"] =
        found.storage == platform::FolderHandle::Storage::Remote ? "share" : "local";
    putText(fields, "type", found.type);
    fields["answer_ns"] = found.answer;
    return fields;
}

void putLeftover(json& record, const LeftoverNote& left) {
    record["why"] = whyWord(left.why);
    // folder and path are set only when they are not empty, so a missing key means there was no
    // value.
    if (!left.folder.empty())
        putPath(record, "folder", left.folder);
    if (!left.path.empty())
        putPath(record, "path", left.path);
    if (left.why == LeftoverNote::Why::NotRemovedWhole)
        putPath(record, "foreign", left.foreign);
    // An owner goes only with these two reasons, and kUnknownOwner becomes null rather than a
    // number.
    if (left.why == LeftoverNote::Why::NotOwn || left.why == LeftoverNote::Why::NotRemovedWhole)
        record["owner"] = left.owner == platform::kUnknownOwner ? json(nullptr) : json(left.owner);
}

// The note's words as the other fronts say them, then its kind and counts as fields.
void putNote(json& record, const JoinNote& note) {
    putText(record, "text", noteText(note));
    record["kind"] = noteWord(note.kind);
    if (note.kind == JoinNote::Kind::LeftoverKept)
        putLeftover(record, note.leftover);
    else
        putPath(record, "path", note.path);
    // A note that is not about storage carries a count and ends here. A storage note carries
    // workers and two storage objects instead, each null when nothing was found.
    if (note.kind != JoinNote::Kind::Storage)
        return void(record["count"] = note.count);
    record["workers"] = note.workers;
    record["source"] = note.source ? storageFields(*note.source) : json(nullptr);
    record["destination"] = note.destination ? storageFields(*note.destination) : json(nullptr);
}

void putFile(json& record, const PlannedCopy& file, Type type) {
    record["action"] = outcomeOf(file.action).word;
    putPath(record, "source", file.source);
    if (!file.target.empty())
        putPath(record, "target", file.target);
    if (!file.earlier.empty())
        putPath(record, "earlier", file.earlier);
    // bytes and written go only on finished copies. written is true only when the file was
    // actually written.
    if (type == Type::Copied || type == Type::Replaced) {
        record["bytes"] = file.bytes;
        record["written"] = file.made == PlannedCopy::Made::Written;
    }
    // A reason goes only on skipped and planned records, and only when reasonOf gives one.
    if (type == Type::Skipped || type == Type::Planned)
        if (const char* reason = reasonOf(file))
            record["reason"] = reason;
}

void putFailure(json& record, const CopyFailures::Line& line) {
    record["kind"] = kindWord(line.kind);
    putPath(record, "path", line.path);
    if (!line.target.empty())
        putPath(record, "target", line.target);
    putText(record, "reason", line.reason);
    // files is set only for a locked destination, where one line stands for many files.
    if (line.kind == CopyFailures::Kind::DestinationLocked)
        record["files"] = line.files;
    // A std::error_code tests false when its value is zero, so a failure without a code gets no
    // "error" object.
    if (!line.code)
        return;
    record["error"] = {{"category", line.code.category().name()}, {"value", line.code.value()}};
    // The symbol too: the numbers differ between systems, and scripts test for the names.
    if (const std::string name = platform::errorName(line.code); !name.empty())
        record["error"]["name"] = name;
}

void putUndoStep(json& record, const UndoStep& step) {
    using Action = UndoStep::Action;
    static const char* const words[] = {"removed",     "restored", "folder-removed", "kept",
                                        "kept-folder", "refused",  "failed"};
    // The words are looked up by the action's number. The static_assert below ties Failed == 6 to
    // the seven words. Note that the text records say "put back" where this says "restored".
    record["action"] = words[static_cast<int>(step.action)];
    putPath(record, "path", step.path);
    if (!step.reason.empty())
        putText(record, "reason", step.reason);
    static_assert(static_cast<int>(Action::Failed) == 6, "a word for each action");
}

std::string dumped(const json& record) {
    // Every text that may not be UTF-8 is escaped before; replaced, never fatal, should one slip.
    return record.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Each file left out, with the count of its kind: the skipped records' actions.
json leftOutBy(const JoinTally& tally) {
    json by;
    for (const Outcome& outcome : kOutcomes)
        if (outcome.reason)
            by[outcome.word] = tally.*outcome.count;
    return by;
}

json plannedBy(const PlanCounts& planned) {
    json counts;
    for (const Outcome& outcome : kOutcomes)
        counts[outcome.word] = planned.count(outcome.action);
    return counts;
}

} // namespace

std::string jsonRecord(const JoinEvent& event) {
    // Done gets no record here; jsonDone writes the run's end from the report's own counts.
    if (event.type == Type::Done)
        return {};
    json record;
    record["type"] = typeWord(event.type);
    // Every event record carries its entry, whatever its type.
    record["entry"] = event.entry;
    switch (event.type) {
    case Type::EntryStarted:
        putPath(record, "path", event.path);
        break;
    case Type::Failed:
        putFailure(record, event.failure);
        break;
    case Type::Unlisted:
        // An unlisted record gives only the failure's kind and how many files it covers, with no
        // paths.
        record["kind"] = kindWord(event.failure.kind);
        record["count"] = event.failure.files;
        break;
    case Type::EntryFailed:
        putText(record, "text", event.text);
        break;
    case Type::Note:
    case Type::Storage:
        putNote(record, event.note);
        break;
    case Type::Undone:
        putUndoStep(record, event.undo);
        break;
    case Type::TakenBack:
        putPath(record, "path", event.path);
        // The copies taken back out of the totals, which were counted earlier and no longer count.
        record["copied"] = event.tally.copied;
        record["replaced"] = event.tally.replaced;
        record["kept_both"] = event.tally.keptBoth;
        record["bytes"] = event.tally.bytes;
        break;
    default:
        putFile(record, event.file, event.type);
    }
    return dumped(record);
}

std::string jsonUndone(const UndoReport& report, RunKind run) {
    json record = {{"type", "undone"},
                   {"dry_run", run == RunKind::Dry},
                   {"run", report.run},
                   {"started_ns", report.started},
                   {"ended", report.ended}};
    json sources = json::array();
    // Each source becomes an object with a "path" key, so an escaped source can carry its own
    // "path_escaped" flag.
    for (const std::string& source : report.sources) {
        json one;
        putText(one, "path", source);
        sources.push_back(one);
    }
    record["sources"] = sources;
    record["removed"] = report.removed;
    record["restored"] = report.restored;
    record["folders_removed"] = report.folders;
    record["kept"] = report.kept;
    record["kept_folders"] = report.keptFolders;
    record["refused"] = report.refused;
    // Only the number of problems is given, not the problems themselves.
    record["problems"] = report.problems.size();
    return dumped(record);
}

std::string jsonKeptRun(const KeptRun& run) {
    json record = {{"type", "kept-run"}, {"run", run.name},        {"started_ns", run.started},
                   {"ended", run.ended}, {"created", run.created}, {"replaced", run.replaced},
                   {"bytes", run.bytes}};
    json sources = json::array();
    for (const std::string& source : run.sources) {
        json one;
        putText(one, "path", source);
        sources.push_back(one);
    }
    record["sources"] = sources;
    // error is set only when the kept run has one.
    if (!run.error.empty())
        putText(record, "error", run.error);
    return dumped(record);
}

std::string jsonForgotten(const KeptRun& run, RunKind kind) {
    return dumped(json{{"type", "forgotten"},
                       {"dry_run", kind == RunKind::Dry},
                       {"run", run.name},
                       {"bytes", run.bytes}});
}

std::string jsonDone(const JoinTally& tally, std::uint64_t failed, const PlanCounts* planned) {
    // dry_run is true exactly when planned counts are passed in.
    json record = {{"type", "done"}, {"dry_run", planned != nullptr}};
    // The counts of the closing line in its order, then those it says apart.
    std::uint64_t leftOut = 0;
    // The first pass takes the counts the closing line shows, in kOutcomes order, and the second
    // pass those said apart. The insertion order of ordered_json keeps that sequence.
    for (const bool apart : {false, true})
        for (const Outcome& outcome : kOutcomes)
            if ((outcome.done.shown == Outcome::Shown::Apart) == apart)
                record[outcome.named] = tally.*outcome.count;
    // left_out sums the same outcomes that left_out_by lists: those with a reason.
    for (const Outcome& outcome : kOutcomes)
        leftOut += outcome.reason ? tally.*outcome.count : 0;
    record["left_out"] = leftOut;
    record["left_out_by"] = leftOutBy(tally);
    // A real run has no plan, so planned is null.
    record["planned"] = planned ? plannedBy(*planned) : json(nullptr);
    record["failed"] = failed;
    record["bytes"] = tally.bytes;
    return dumped(record);
}

} // namespace tandrel::cli
