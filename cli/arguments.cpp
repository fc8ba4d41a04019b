/*
 * Turns the arguments after the program name into an Arguments value, then refuses combinations
 * that do not go together. ParseArguments first walks the arguments once: options that take a
 * value are found through a table of pointers to where each value goes, flags are set, and
 * everything else becomes an input. It then checks the combinations in a fixed order and hands the
 * --sids rules to CheckSids, so the first rule broken is the one reported.
 */
#include "cli/arguments.h"

#include "core/sids.h"

namespace kestrin::cli {

namespace {

// The option of the submission keys as the command line names them.
std::string OptionOfKey(const std::string& key) {
    if (key == "SIDS_URL") return "--sids";
    if (key == "CALLSIGN") return "--callsign";
    if (key == "LATITUDE") return "--lat";
    if (key == "LONGITUDE") return "--lon";
    if (key == "LOCATOR") return "--locator";
    if (key == "SATELLITE") return "--satellite";
    // Any key not matched above is reported as --norad.
    return "--norad";
}

// An option that takes a value, "--name VALUE" or "--name=VALUE", and where the value goes.
struct ValueOption {
    std::string_view name;
    // Which option matched is later told by this pointer's identity, by comparing it with the
    // addresses of the local strings.
    std::string* value;
};

// Runs after the whole command line is read, so it sees every flag whatever order they were given
// in.
std::optional<std::string> CheckSids(Arguments& parsed) {
    if (parsed.start) {
        // The start gives the frames of a recording their received times.
        if (!parsed.audio) return "--start goes with --audio";
        if (parsed.inputs.size() > 1)
            return "--start goes with one recording; name each recording by its start time "
                   "instead";
        // The parsed time is only tested here; the start is kept as the text that was given.
        if (!ParseUtc(*parsed.start))
            return "--start \"" + *parsed.start + "\" is no UTC time such as 2024-03-14T19:41:05Z";
    }
    if (!parsed.sids) {
        // Without --sids, --dry-run is the only remaining rule.
        if (parsed.dryRun) return "--dry-run goes with --sids";
        return std::nullopt;
    }
    if (!parsed.audio) return "--sids sends the frames of recordings: add --audio";
    if (parsed.check || parsed.lines) return "--sids excludes --check and --lines";
    // On failure with a problem, the key becomes its option name and "is missing" reads as "is
    // needed": a LATITUDE key that is missing, with remedy R, gives "--lat is needed: R".
    std::optional<SidsKeyProblem> problem;
    if (CheckSidsKeys(parsed.sidsKeys, problem)) return std::nullopt;
    if (!problem) return "--sids needs --callsign";
    return OptionOfKey(problem->key) + " " +
           (problem->fault == "is missing" ? "is needed" : problem->fault) + ": " + problem->remedy;
}

}  // namespace

std::optional<std::string> ParseArguments(const std::vector<std::string_view>& args,
                                          Arguments& parsed) {
    constexpr std::string_view tableOption = "--table";
    // The values go to locals first, so each optional field of `parsed` stays empty unless its
    // option was actually given.
    std::string table, start, caFile, sids, archive, waterfall;
    const ValueOption valueOptions[] = {{tableOption, &table},
                                        {"--sids", &sids},
                                        {"--callsign", &parsed.sidsKeys.callsign},
                                        {"--norad", &parsed.sidsKeys.norad},
                                        {"--satellite", &parsed.sidsKeys.satellite},
                                        {"--locator", &parsed.sidsKeys.locator},
                                        {"--lat", &parsed.sidsKeys.latitude},
                                        {"--lon", &parsed.sidsKeys.longitude},
                                        {"--start", &start},
                                        {"--cacert", &caFile},
                                        {"--archive", &archive},
                                        {"--waterfall", &waterfall}};
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const ValueOption* option = nullptr;
        // The prefix form matches only when '=' follows the name: "--lat=52.1" matches --lat, but
        // "--latitude" matches nothing.
        for (const ValueOption& candidate : valueOptions) {
            if (arg == candidate.name ||
                (arg.starts_with(candidate.name) && arg.size() > candidate.name.size() &&
                 arg[candidate.name.size()] == '='))
                option = &candidate;
        }
        // After "--", even arguments that match an option fall through to the inputs.
        if (!optionsEnded && option != nullptr) {
            // Which message is used depends on where the value is stored: the table, archive and
            // waterfall options ask for a file name.
            const std::string missing =
                std::string(option->name) +
                (option->value == &table || option->value == &archive || option->value == &waterfall
                     ? " needs a file name"
                     : " needs a value");
            std::string_view value;
            if (arg == option->name) {
                if (i + 1 == args.size()) return missing;
                // The next argument is taken as the value even if it starts with '-': "--callsign
                // --lat" sets the callsign to "--lat".
                value = args[++i];
            } else {
                value = arg.substr(option->name.size() + 1);
            }
            // "--sids=" or an empty next argument counts as a missing value.
            if (value.empty()) return missing;
            // Only --sids accumulates: "--sids A --sids B" gives "A,B". Any other repeated option
            // keeps its last value.
            if (option->value == &sids && !sids.empty()) {
                sids += ",";  // several --sids: each server gets every frame
                sids += value;
            } else {
                *option->value = std::string(value);
            }
            if (option->name == tableOption) parsed.table = table;
            if (option->value == &start) parsed.start = start;
            if (option->value == &caFile) parsed.caFile = caFile;
            if (option->value == &archive) parsed.archive = archive;
            if (option->value == &waterfall) parsed.waterfall = waterfall;
            if (option->value == &sids) parsed.sids = true;
        } else if (optionsEnded || arg == StandardInputArgument || !arg.starts_with('-')) {
            parsed.inputs.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--check") {
            parsed.check = true;
        } else if (arg == "--audio") {
            parsed.audio = true;
        } else if (arg == "--lines") {
            parsed.lines = true;
        } else if (arg == "--help" || arg == "-h") {
            parsed.help = true;
        } else if (arg == "--version") {
            parsed.version = true;
        } else if (arg == "--dry-run") {
            parsed.dryRun = true;
        } else {
            return "unknown option '" + std::string(arg) + "'";
        }
    }
    // The order of these checks decides which error is reported when several rules are broken.
    if (parsed.lines && !parsed.audio) return "--lines goes with --audio";
    if (parsed.lines && parsed.check) return "--lines and --check exclude each other";
    if (parsed.audio) {
        if (parsed.inputs.empty()) return "--audio needs at least one recording";
        for (const std::string& input : parsed.inputs)
            if (input == StandardInputArgument) return "--audio reads files, not standard input";
    }
    if (parsed.archive) {
        // Only the audio decoder gives frames a received time; typed lines have none.
        if (!parsed.audio) return "--archive goes with --audio";
        if (parsed.sids) return "--archive excludes --sids";
    }
    const std::string& satellite = parsed.sidsKeys.satellite;
    // An empty satellite is allowed; the SIDS key check deals with it.
    if (!satellite.empty() && satellite != "2" && satellite != "3")
        return "--satellite \"" + satellite + "\" is neither 2 (Kestrin-2) nor 3 (Kestrin-3)";
    if (parsed.waterfall) {
        // A picture of one recording: several would each need a name of their own.
        if (!parsed.audio) return "--waterfall goes with --audio";
        if (parsed.inputs.size() > 1)
            return "--waterfall goes with one recording; run once for each recording";
    }
    // CheckSids passes sidsKeys, urls included, to CheckSidsKeys, so the urls must be set first.
    parsed.sidsKeys.urls = sids;
    if (std::optional<std::string> error = CheckSids(parsed)) return error;
    // Standard input is added only after the checks, so the --audio check above still sees an
    // empty list when no inputs were named.
    if (parsed.inputs.empty()) parsed.inputs.emplace_back(StandardInputArgument);
    return std::nullopt;
}

}  // namespace kestrin::cli
