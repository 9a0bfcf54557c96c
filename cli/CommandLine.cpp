#include "cli/CommandLine.h"

#include "join/command/About.h"
#include "join/platform/Platform.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>

namespace tandrel::cli {

namespace {

struct Options {
    bool help = false, version = false, filesOnly = false, dryRun = false;
    bool quiet = false, verbose = false, null = false, hidden = false;
    bool skipUnchanged = false, update = false, checksum = false, json = false, undoable = false;
    std::string destination, sameName, undo;
    std::vector<std::string> lists, lists0, sources, excludes, includes, excludeFrom;
};

void define(CLI::App& app, Options& o) {
    app.set_help_flag();                            // the help text is the program's own
    app.option_defaults()->disable_flag_override(); // "--dry-run=3" is a usage error
    app.add_flag("-h,--help", o.help);
    app.add_flag("--version", o.version);
    app.add_flag("-f,--files-only", o.filesOnly);
    app.add_flag("-n,--dry-run", o.dryRun);
    app.add_flag("--hidden", o.hidden);
    app.add_flag("-u,--update", o.update);
    app.add_flag("--skip-unchanged", o.skipUnchanged);
    app.add_flag("--checksum", o.checksum);
    app.add_option("--same-name", o.sameName);
    CLI::Option* quiet = app.add_flag("-q,--quiet", o.quiet);
    app.add_flag("-v,--verbose", o.verbose)->excludes(quiet);
    app.add_flag("-z,--null", o.null);
    app.add_flag("--json", o.json);
    app.add_flag("--undoable", o.undoable);
    app.add_option("--undo", o.undo);
    app.add_option("-d,--dest", o.destination);
    // One value each time, so that "--list FILE SOURCE" leaves SOURCE a source.
    app.add_option("--list", o.lists)->allow_extra_args(false);
    app.add_option("--list0", o.lists0)->allow_extra_args(false);
    app.add_option("--exclude", o.excludes)->allow_extra_args(false);
    app.add_option("--include", o.includes)->allow_extra_args(false);
    app.add_option("--exclude-from", o.excludeFrom)->allow_extra_args(false);
    app.add_option("SOURCE", o.sources);
}

// Every option, as the usage errors name it.
struct OptionName {
    const char* name;  // long form, without "--"
    char letter;       // short form, or 0
    const char* value; // what its value is, or nullptr for a flag
};
constexpr OptionName kOptions[] = {
    {"help", 'h', nullptr},      {"version", 0, nullptr},       {"files-only", 'f', nullptr},
    {"dry-run", 'n', nullptr},   {"quiet", 'q', nullptr},       {"verbose", 'v', nullptr},
    {"null", 'z', nullptr},      {"dest", 'd', "a folder"},     {"list", 0, "a file"},
    {"list0", 0, "a file"},      {"hidden", 0, nullptr},        {"exclude", 0, "a pattern"},
    {"include", 0, "a pattern"}, {"exclude-from", 0, "a file"}, {"skip-unchanged", 0, nullptr},
    {"checksum", 0, nullptr},    {"same-name", 0, "a rule"},    {"json", 0, nullptr},
    {"undoable", 0, nullptr},    {"undo", 0, "a folder"},       {"update", 'u', nullptr},
};

// The same-name rules by the names --same-name takes.
constexpr std::pair<const char*, SameName> kRules[] = {
    {"replace", SameName::Replace},      {"keep-both", SameName::KeepBoth},
    {"keep-first", SameName::KeepFirst}, {"newer", SameName::Newer},
    {"larger", SameName::Larger},
};

const SameName* findRule(const std::string& name) {
    for (const auto& [word, rule] : kRules)
        if (name == word)
            return &rule;
    return nullptr;
}

// What --update, --skip-unchanged, --checksum and --same-name ask for. A rule given by name also
// keeps a file whose content the target holds already from being written again; without one, every
// file is written, the later over the earlier, as the window writes them.
NamePolicy namePolicy(const Options& o) {
    NamePolicy policy;
    if (o.checksum)
        policy.unchanged = Unchanged::SameContent;
    else if (o.skipUnchanged || o.update)
        policy.unchanged = Unchanged::SameSizeAndTime;
    if (o.update)
        policy.newerTarget = NewerTarget::Keep;
    if (const SameName* rule = findRule(o.sameName)) {
        policy.rule = *rule;
        policy.identical = Identical::Skip;
    }
    return policy;
}

const OptionName* findLong(const std::string& name) {
    for (const OptionName& option : kOptions)
        if (name == option.name)
            return &option;
    return nullptr;
}

const OptionName* findShort(char letter) {
    for (const OptionName& option : kOptions)
        if (option.letter != 0 && letter == option.letter)
            return &option;
    return nullptr;
}

// "--dest=" or "-d ''" is what a script's unset variable makes ("--dest=$DEST"): the parser
// would take the next argument, a source, for the value, and join the rest into it.
std::string emptyValue(const std::string& spelling, const OptionName& option) {
    return "option '" + spelling + "' needs " + option.value + ", not an empty value";
}

// The arguments' usage errors in the program's own words, the way GNU tools say them; empty
// when there are none. (The parser's own words name its internals: "1 required TEXT missing".)
std::string usageError(const std::vector<std::string>& args) {
    std::map<std::string, int> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--")
            break;
        const bool hasNext = i + 1 < args.size();
        if (arg.rfind("--", 0) == 0) {
            const size_t equals = arg.find('=');
            const std::string name =
                arg.substr(2, equals == std::string::npos ? equals : equals - 2);
            const OptionName* option = findLong(name);
            if (!option)
                return "unrecognized option '--" + name + "'";
            if (!option->value && equals != std::string::npos)
                return "option '--" + name + "' takes no value";
            if (option->value && equals == std::string::npos && !hasNext)
                return "option '--" + name + "' needs " + option->value;
            if (option->value &&
                (equals == std::string::npos ? args[i + 1].empty() : equals + 1 == arg.size()))
                return emptyValue("--" + name, *option);
            i += option->value && equals == std::string::npos ? 1 : 0;
            ++given[option->name];
        } else if (arg.size() > 1 && arg[0] == '-') {
            for (size_t j = 1; j < arg.size(); ++j) {
                const OptionName* option = findShort(arg[j]);
                if (!option)
                    return std::string("invalid option -- '") + arg[j] + "'";
                ++given[option->name];
                if (!option->value)
                    continue;
                if (j + 1 == arg.size() && !hasNext)
                    return std::string("option '-") + arg[j] + "' needs " + option->value;
                if (j + 1 == arg.size() && args[i + 1].empty())
                    return emptyValue(std::string("-") + arg[j], *option);
                i += j + 1 == arg.size() ? 1 : 0; // else the rest of the argument is the value
                break;
            }
        }
    }
    if (given["dest"] > 1)
        return "one destination folder only: --dest was given " + std::to_string(given["dest"]) +
               " times";
    if (given["quiet"] > 0 && given["verbose"] > 0)
        return "--quiet and --verbose cannot be given together";
    if (given["undo"] > 1 || (given["undo"] > 0 && given["dest"] > 0))
        return "--undo takes one destination folder, and no --dest";
    if (given["json"] > 0 && given["null"] > 0)
        return "--json and --null cannot be given together";
    if (given["same-name"] > 1)
        return "one same-name rule only: --same-name was given " +
               std::to_string(given["same-name"]) + " times";
    return {};
}

// A drive's current folder ("R:") is made whole as the arguments are read, as cmd.exe reads it.
fs::path pathOf(const std::string& text) {
    return platform::withDriveFolder(platform::pathFromNarrow(text, true));
}

// The values of several options in the order they were given (the parser keeps each option's
// apart), each made a Value by make(kind, text); taken counts the values used of each kind.
template <typename Kind, typename Value, typename Make>
std::vector<Value>
inOrder(const CLI::App& app,
        const std::map<std::string, std::pair<Kind, const std::vector<std::string>*>>& kinds,
        std::map<Kind, size_t>& taken, const Make& make) {
    std::vector<Value> out;
    for (const CLI::Option* option : app.parse_order()) {
        const auto kind = kinds.find(option->get_name());
        if (kind == kinds.end())
            continue;
        const auto& [which, values] = kind->second;
        if (taken[which] < values->size())
            out.push_back(make(which, (*values)[taken[which]++]));
    }
    return out;
}

// Lists and sources in the order they were given.
std::vector<CommandLine::Item> itemsInOrder(const CLI::App& app, const Options& o) {
    using Kind = CommandLine::ItemKind;
    std::map<Kind, size_t> taken;
    std::vector<CommandLine::Item> items =
        inOrder<Kind, CommandLine::Item>(app,
                                         {{"--list", {Kind::List, &o.lists}},
                                          {"--list0", {Kind::List0, &o.lists0}},
                                          {"SOURCE", {Kind::Source, &o.sources}}},
                                         taken, [](Kind kind, const std::string& text) {
                                             return CommandLine::Item{kind, pathOf(text)};
                                         });
    // Every argument after "--" counts as one occurrence: the rest of the sources.
    for (size_t i = taken[Kind::Source]; i < o.sources.size(); ++i)
        items.push_back({Kind::Source, pathOf(o.sources[i])});
    return items;
}

// The filter options in the order they were given: the first that matches decides.
std::vector<CommandLine::Filter> filtersInOrder(const CLI::App& app, const Options& o) {
    using Kind = CommandLine::FilterKind;
    std::map<Kind, size_t> taken;
    return inOrder<Kind, CommandLine::Filter>(
        app,
        {{"--exclude", {Kind::Exclude, &o.excludes}},
         {"--include", {Kind::Include, &o.includes}},
         {"--exclude-from", {Kind::ExcludeFrom, &o.excludeFrom}}},
        taken, [](Kind kind, const std::string& text) {
            return CommandLine::Filter{kind, text};
        });
}

} // namespace

CommandLine CommandLine::parse(const std::vector<fs::path>& arguments) {
    CLI::App app{"tandrel-join"};
    Options o;
    define(app, o);
    std::vector<std::string> args;
    for (auto at = arguments.rbegin(); at != arguments.rend(); ++at)
        args.push_back(platform::displayText(*at)); // the parser takes them last first
    CommandLine line;
    line.error = usageError(std::vector<std::string>(args.rbegin(), args.rend()));
    if (!line.error.empty())
        return line;
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) { // what the words above do not foresee
        line.error = std::string("cannot read the arguments: ") + e.what();
        return line;
    }
    line.request = o.help            ? Request::Help
                   : o.version       ? Request::Version
                   : !o.undo.empty() ? Request::Undo
                                     : Request::Join;
    line.join.layout = o.filesOnly ? JoinRequest::Layout::Flat : JoinRequest::Layout::Mirror;
    line.join.run = o.dryRun ? RunKind::Dry : RunKind::Real;
    line.join.hidden = o.hidden ? HiddenFolders::Enter : HiddenFolders::Skip;
    if (!o.sameName.empty() && !findRule(o.sameName)) {
        line.error = "unknown same-name rule '" + o.sameName +
                     "': give replace, keep-both, keep-first, newer or larger";
        return line;
    }
    line.join.names = namePolicy(o);
    line.join.undo = o.undoable ? Undo::Journal : Undo::None;
    line.verbosity = o.quiet     ? Verbosity::Quiet
                     : o.verbose ? Verbosity::Verbose
                                 : Verbosity::Normal;
    line.records = o.null ? RecordEnd::Nul : RecordEnd::Newline;
    line.format = o.json ? RecordFormat::Json : RecordFormat::Text;
    const std::string& destination = line.request == Request::Undo ? o.undo : o.destination;
    line.join.destination = pathOf(destination);
    line.destinationGiven = platform::pathFromNarrow(destination, true);
    line.items = itemsInOrder(app, o);
    line.filters = filtersInOrder(app, o);
    if (line.request == Request::Undo && (!line.items.empty() || o.undoable))
        line.error = "--undo undoes the last undoable run into a folder: give it no sources";
    else if (line.request == Request::Join && o.destination.empty())
        line.error = "no destination folder: give one with --dest DIR";
    return line;
}

std::vector<std::string> optionsTakingValues() {
    CLI::App app;
    Options o;
    define(app, o);
    std::vector<std::string> spellings;
    for (const CLI::Option* option : app.get_options()) {
        if (!option->nonpositional() || option->get_expected_min() == 0)
            continue;
        for (const std::string& name : option->get_lnames())
            spellings.push_back("--" + name);
        for (const std::string& letter : option->get_snames())
            spellings.push_back("-" + letter);
    }
    return spellings;
}

std::string versionText() {
    return std::string("tandrel-join (") + about::kProgramTitle + ") " TANDREL_VERSION "\n" +
           "Copyright " + about::kCopyright + "\n" + "Licence: " + about::kLicence + "\n";
}

} // namespace tandrel::cli
