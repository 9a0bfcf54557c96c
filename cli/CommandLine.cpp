#include "cli/CommandLine.h"

#include "cli/OptionTable.h"
#include "cli/Validate.h"
#include "join/command/About.h"
#include "join/platform/Platform.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>
#include <variant>

namespace tandrel::cli {

namespace {

template <typename... Ways> struct Overloaded : Ways... { using Ways::operator()...; };
template <typename... Ways> Overloaded(Ways...) -> Overloaded<Ways...>;

void define(CLI::App& app, Options& o) {
    app.set_help_flag();                            // the help text is the program's own
    app.option_defaults()->disable_flag_override(); // "--dry-run=3" is a usage error
    for (const OptionRow& option : optionTable()) {
        std::string names = std::string("--") + option.name;
        if (option.letter)
            names = std::string("-") + option.letter + "," + names;
        // One value each time, so that "--list FILE SOURCE" leaves SOURCE a source.
        std::visit(Overloaded{[&](OptionRow::Flag flag) { app.add_flag(names, o.*flag); },
                              [&](OptionRow::Values values) {
                                  app.add_option(names, o.*values)->allow_extra_args(false);
                              }},
                   option.sets);
    }
    app.add_option("SOURCE", o.sources);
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
    if (!o.sameName.empty()) { // a rule validate() knows by its name
        policy.rule = *sameNameRule(o.sameName.back());
        policy.identical = Identical::Skip;
    }
    return policy;
}

// "--dest=" or "-d ''" is what a script's unset variable makes ("--dest=$DEST"): the parser
// would take the next argument, a source, for the value, and join the rest into it.
std::string emptyValue(const std::string& spelling, const OptionRow& option) {
    return "option '" + spelling + "' needs " + option.needs + ", not an empty value";
}

// The arguments' usage errors in the program's own words, the way GNU tools say them; empty
// when there are none. (The parser's own words name its internals: "1 required TEXT missing".)
// What the options mean together is validate()'s.
std::string usageError(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--")
            break;
        const bool hasNext = i + 1 < args.size();
        if (arg.rfind("--", 0) == 0) {
            const size_t equals = arg.find('=');
            const std::string name =
                arg.substr(2, equals == std::string::npos ? equals : equals - 2);
            const OptionRow* option = findLong(name);
            if (!option)
                return "unrecognized option '--" + name + "'";
            if (!option->value && equals != std::string::npos)
                return "option '--" + name + "' takes no value";
            if (option->value && equals == std::string::npos && !hasNext)
                return "option '--" + name + "' needs " + option->needs;
            if (option->value &&
                (equals == std::string::npos ? args[i + 1].empty() : equals + 1 == arg.size()))
                return emptyValue("--" + name, *option);
            i += option->value && equals == std::string::npos ? 1 : 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            for (size_t j = 1; j < arg.size(); ++j) {
                const OptionRow* option = findShort(arg[j]);
                if (!option)
                    return std::string("invalid option -- '") + arg[j] + "'";
                if (!option->value)
                    continue;
                if (j + 1 == arg.size() && !hasNext)
                    return std::string("option '-") + arg[j] + "' needs " + option->needs;
                if (j + 1 == arg.size() && args[i + 1].empty())
                    return emptyValue(std::string("-") + arg[j], *option);
                i += j + 1 == arg.size() ? 1 : 0; // else the rest of the argument is the value
                break;
            }
        }
    }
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

// The options the arguments (in command-line order) give, into o; a usage error if they are
// not written as options are.
std::string read(CLI::App& app, Options& o, const std::vector<std::string>& args) {
    define(app, o);
    if (std::string error = usageError(args); !error.empty())
        return error;
    try {
        app.parse(std::vector<std::string>(args.rbegin(), args.rend())); // it takes them last first
    } catch (const CLI::ParseError& e) { // what the words above do not foresee
        return std::string("cannot read the arguments: ") + e.what();
    }
    return {};
}

const std::string& last(const std::vector<std::string>& values) {
    static const std::string none;
    return values.empty() ? none : values.back();
}

} // namespace

std::string readOptions(const std::vector<std::string>& arguments, Options& o) {
    CLI::App app;
    return read(app, o, arguments);
}

CommandLine CommandLine::parse(const std::vector<fs::path>& arguments) {
    CLI::App app{"tandrel-join"};
    Options o;
    std::vector<std::string> args;
    for (const fs::path& argument : arguments)
        args.push_back(platform::displayText(argument));
    CommandLine line;
    line.error = read(app, o, args);
    if (line.error.empty())
        line.error = validate(o);
    if (!line.error.empty())
        return line;
    // The requests that act on the runs a destination keeps, each with the folder it takes.
    const std::pair<Request, const std::vector<std::string>*> undoRequests[] = {
        {Request::Undo, &o.undo},
        {Request::UndoList, &o.undoList},
        {Request::UndoForget, &o.undoForget},
        {Request::UndoForgetAll, &o.undoForgetAll},
    };
    const std::vector<std::string>* folder = &o.destination;
    line.request = o.help ? Request::Help : o.version ? Request::Version : Request::Join;
    for (const auto& [request, given] : undoRequests)
        if (!given->empty() && line.request == Request::Join) {
            line.request = request;
            folder = given;
        }
    line.join.layout = o.filesOnly ? JoinRequest::Layout::Flat : JoinRequest::Layout::Mirror;
    line.join.run = o.dryRun ? RunKind::Dry : RunKind::Real;
    line.join.hidden = o.hidden ? HiddenFolders::Enter : HiddenFolders::Skip;
    line.join.names = namePolicy(o);
    line.join.undo = o.undoable ? Undo::Journal : Undo::None;
    line.verbosity = o.quiet     ? Verbosity::Quiet
                     : o.verbose ? Verbosity::Verbose
                                 : Verbosity::Normal;
    line.records = o.null ? RecordEnd::Nul : RecordEnd::Newline;
    line.format = o.json ? RecordFormat::Json : RecordFormat::Text;
    const std::string& destination = last(*folder);
    line.join.destination = pathOf(destination);
    line.destinationGiven = platform::pathFromNarrow(destination, true);
    line.items = itemsInOrder(app, o);
    line.filters = filtersInOrder(app, o);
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
