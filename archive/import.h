#pragma once
// Frames received before the archive existed, added to it from the files the program and
// kestrin-decode leave behind: a kept pass folder (copy.txt and the frames.csv beside it) and
// the CSV of `kestrin-decode --audio`. Only what is new is added, so importing a file again adds
// nothing; frames without a received time (typed lines) are refused, as they are no history.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "core/conversion_table.h"

namespace kestrin::archive {

struct ImportCounts {
    long long added = 0;
    long long alreadyThere = 0;
    long long refused = 0;
    std::vector<std::string> refusals;  // "frames.csv, line 7: no received time", one a line
};

// A kept pass folder: the frames of its copy.txt, each with the received time its frames.csv
// gives the line. The bytes come from the copy, not from the CSV's values, so the import does
// not depend on the calibration table the CSV was written with. The pass starts at the time in
// the folder's name ("2024-03-14T19-41-07Z"), else at its first frame.
std::optional<ImportCounts> ImportKeptPass(Archive& archive, const std::filesystem::path& folder,
                                           ArchiveError& error);

// The CSV `kestrin-decode --audio` writes. It holds values, not bytes: each value is read back
// to its byte through the table the CSV was written with, and a row whose values no byte, or
// more than one, gives is refused.
std::optional<ImportCounts> ImportAudioCsv(Archive& archive, const std::filesystem::path& csv,
                                           const ConversionRows& table, ArchiveError& error);

}  // namespace kestrin::archive
