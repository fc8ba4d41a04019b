#pragma once
// Where kestrin-decode finds its calibration table when none is named: where the window program
// finds it. In the build folder both programs sit side by side with the table; installed,
// kestrin-decode is in bin/ and the table in the window program's own folder.

#include <filesystem>
#include <vector>

namespace kestrin::cli {

// The folder holding the running program; empty when it cannot be told.
std::filesystem::path ProgramFolder(const char* startedAs);

// The places looked at, in order: beside the program, then the installed program folder,
// reached from the program's own folder so that any installation prefix works.
std::vector<std::filesystem::path> TablePlaces(const std::filesystem::path& programFolder);

}  // namespace kestrin::cli
