#include "cli/JsonRecords.h"

#include "join/platform/Platform.h"
#include "join/platform/Utf8.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace tandrel::cli {

namespace {

using json = nlohmann::ordered_json;
using Type = JoinEvent::Type;

// The bytes that break UTF-8 as \xHH, and "\" doubled so that the text reads back exactly.
std::string escapedBytes(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t n = utf8SequenceLength(text, i);
        if (n == 0) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(text[i]));
            out += hex;
            ++i;
        } else if (text[i] == '\\') {
            out += "\\\\";
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

void putPath(json& record, const std::string& key, const fs::path& path) {
    const std::string text = platform::displayText(path);
    if (isValidUtf8(text))
        return void(record[key] = text);
    record[key] = escapedBytes(text);
    record[key + "_escaped"] = true;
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
    case Type::EntryFailed:
        return "entry-failed";
    case Type::Note:
        return "note";
    case Type::Done:
        return "done";
    }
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

void putFile(json& record, const PlannedCopy& file, Type type) {
    record["action"] = actionWord(file.action);
    putPath(record, "source", file.source);
    if (!file.target.empty())
        putPath(record, "target", file.target);
    if (!file.earlier.empty())
        putPath(record, "earlier", file.earlier);
    if (type == Type::Copied || type == Type::Replaced)
        record["bytes"] = file.bytes;
}

void putFailure(json& record, const CopyFailures::Line& line) {
    record["kind"] = kindWord(line.kind);
    putPath(record, "path", line.path);
    if (!line.target.empty())
        putPath(record, "target", line.target);
    record["reason"] = line.reason;
    if (line.kind == CopyFailures::Kind::DestinationLocked)
        record["files"] = line.files;
    if (line.code)
        record["error"] = {{"category", line.code.category().name()}, {"value", line.code.value()}};
}

std::string dumped(const json& record) {
    // Text that is not UTF-8 (a reason in the system's own encoding) is replaced, never fatal.
    return record.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

std::string jsonRecord(const JoinEvent& event) {
    if (event.type == Type::Done)
        return {};
    json record;
    record["type"] = typeWord(event.type);
    record["entry"] = event.entry;
    switch (event.type) {
    case Type::EntryStarted:
        putPath(record, "path", event.path);
        break;
    case Type::Failed:
        putFailure(record, event.failure);
        break;
    case Type::EntryFailed:
    case Type::Note:
        record["text"] = event.text;
        break;
    default:
        putFile(record, event.file, event.type);
    }
    return dumped(record);
}

std::string jsonCounts(const JoinTally& tally, std::uint64_t failed) {
    const json record = {{"type", "done"},
                         {"dry_run", false},
                         {"copied", tally.copied},
                         {"replaced", tally.replaced},
                         {"skipped", tally.skipped},
                         {"excluded", tally.excluded},
                         {"kept_both", tally.keptBoth},
                         {"unchanged", tally.unchanged},
                         {"identical", tally.identical},
                         {"kept", tally.kept},
                         {"kept_newer", tally.newer},
                         {"superseded", tally.superseded},
                         {"collided", tally.collided},
                         {"failed", failed},
                         {"bytes", tally.bytes}};
    return dumped(record);
}

std::string jsonPlanCounts(const PlanCounts& planned, std::uint64_t failed) {
    using Action = PlannedCopy::Action;
    json counts;
    for (Action action : {Action::Copy, Action::Replace, Action::Skip, Action::Collide,
                          Action::Exclude, Action::KeepBoth, Action::Unchanged, Action::Identical,
                          Action::Keep, Action::Newer, Action::Supersede})
        counts[actionWord(action)] = planned.count(action);
    return dumped({{"type", "done"}, {"dry_run", true}, {"planned", counts}, {"failed", failed}});
}

} // namespace tandrel::cli
