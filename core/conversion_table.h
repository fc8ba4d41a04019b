#pragma once
// The 256-row calibration table that turns a raw beacon byte into engineering values,
// and its loader for the semicolon-separated file kept beside the program.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

struct ConvRow {
    double ColA = 0.0;  // battery voltages
    double ColB = 0.0;  // loaded and listed, feeds no channel
    double ColC = 0.0;  // battery temperatures
    double ColD = 0.0;  // solar current, stored in mA (the file holds A)
};

inline constexpr int ConvRowCount = 256;
using ConversionRows = std::array<ConvRow, ConvRowCount>;

inline constexpr std::string_view ConversionFileName = "kestrin_conv.csv";

// The header line of the table shipped with the program, whose values are made up: a table with
// this header is that sample, left in place of the satellite's own.
inline constexpr std::string_view SampleTableHeader =
    "hex;raw;volts;spare;celsius;amperes;SAMPLE calibration, not measured: replace this file with "
    "your own table";

// Why a conversion file was refused: the file, the 1-based line (0 when the file as a whole
// failed), the reason and what to do about it, in plain words.
struct ConvError {
    std::string file;
    int line = 0;
    std::string reason;
    std::string remedy;  // a sentence: "Each line needs at least 6 fields separated by ';'."

    // "kestrin_conv.csv, line 3: 4 fields, at least 6 are needed"
    std::string Message() const;
};

// A data line as read: its raw value and its row.
struct ListedRow {
    int index = 0;
    ConvRow row;
};

// Whether the listing's text is made while parsing, or left to ListingLine when it is wanted.
enum class TableListing { Text, RowsOnly };

struct ConvLoadResult {
    ConversionRows table{};
    std::vector<std::string> listing;  // one line per data line, in file order (TableListing::Text)
    std::vector<ListedRow> listed;     // the same data lines as read
    std::optional<ConvError> error;    // when set, table and listing are not to be used
    bool sample = false;               // the header is SampleTableHeader

    bool ok() const { return !error.has_value(); }
};

// Parses the file's bytes; fileName only labels the error.
ConvLoadResult ParseConversionText(std::string_view text, std::string_view fileName,
                                   std::string_view decimalMark = ".",
                                   TableListing listing = TableListing::Text);

// Reads and parses the file.
ConvLoadResult LoadConversionTable(const std::filesystem::path& file,
                                   std::string_view decimalMark = ".",
                                   TableListing listing = TableListing::Text);

// '12 | 3.1 | 0.25 | -4.5 | 180': the index and the four stored values.
std::string ListingLine(int index, const ConvRow& row, std::string_view decimalMark = ".");

}  // namespace kestrin
