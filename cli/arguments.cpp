#include "cli/arguments.h"

namespace kestrin::cli {

std::optional<std::string> ParseArguments(const std::vector<std::string_view>& args,
                                          Arguments& parsed) {
    constexpr std::string_view tableOption = "--table";
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (optionsEnded || arg == StandardInputArgument || !arg.starts_with('-')) {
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
        } else if (arg == tableOption || arg.starts_with("--table=")) {
            std::string_view file;
            if (arg == tableOption) {
                if (i + 1 == args.size()) return "--table needs a file name";
                file = args[++i];
            } else {
                file = arg.substr(tableOption.size() + 1);
            }
            if (file.empty()) return "--table needs a file name";
            parsed.table = std::string(file);
        } else {
            return "unknown option '" + std::string(arg) + "'";
        }
    }
    if (parsed.lines && !parsed.audio) return "--lines goes with --audio";
    if (parsed.lines && parsed.check) return "--lines and --check exclude each other";
    if (parsed.audio) {
        if (parsed.inputs.empty()) return "--audio needs at least one recording";
        for (const std::string& input : parsed.inputs)
            if (input == StandardInputArgument) return "--audio reads files, not standard input";
    }
    if (parsed.inputs.empty()) parsed.inputs.emplace_back(StandardInputArgument);
    return std::nullopt;
}

}  // namespace kestrin::cli
