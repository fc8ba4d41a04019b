/*
 * Reads the calibration file into a 256-row table. The first line is only compared with the sample
 * header; each later line is split at ';', checked, and stored at the row named by its second
 * field. The first line that fails stops the parse: its reason and remedy become a ConvError, and
 * the table, listing and rows read so far are emptied. LoadConversionTable reads the bytes and
 * hands them to ParseConversionText, which also works on text already in memory.
 */
#include "core/conversion_table.h"

#include <cmath>

#include "core/file_bytes.h"
#include "core/numbers.h"
#include "core/text_lines.h"

namespace kestrin {
namespace {

// Fields past the sixth are allowed and ignored, since only fields 2 to 6 are read.
constexpr int FieldsNeeded = 6;

// n semicolons give n+1 fields and empty fields are kept: 'a;;b' gives 'a', '' and 'b', and a line
// without ';' is a single field.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t pos = line.find(';'); pos != std::string_view::npos;
         pos = line.find(';', start)) {
        fields.push_back(line.substr(start, pos - start));
        start = pos + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

std::string Quoted(std::string_view text) {
    // The text is cut after 40 bytes so that a long field does not swamp the reason: a 50-byte
    // field shows its first 40 bytes followed by '...'.
    constexpr std::size_t shown = 40;
    std::string quoted = "'";
    quoted += text.substr(0, shown);
    if (text.size() > shown) quoted += "...";
    quoted += "'";
    return quoted;
}

const char* const FieldsRemedy = "Each line needs at least 6 fields separated by ';'.";

// A spreadsheet saved with a comma as its decimal mark writes '4,102', which the reading would
// silently take for 4. Only a comma followed by a digit counts: it cannot be anything else.
bool HasDecimalComma(std::string_view field) {
    // Each comma is tried, not just the first: in '1,x,5' the second comma is the one followed by
    // a digit.
    for (std::size_t pos = field.find(','); pos != std::string_view::npos;
         pos = field.find(',', pos + 1)) {
        if (pos + 1 < field.size() && field[pos + 1] >= '0' && field[pos + 1] <= '9') return true;
    }
    return false;
}

struct LineFailure {
    std::string reason;
    std::string remedy;
};

// The fields of one data line that become a row; the failure when the line cannot be stored.
std::optional<LineFailure> ReadDataLine(std::string_view line, int& index, ConvRow& row) {
    const std::vector<std::string_view> fields = SplitFields(line);
    // The empty line is checked before the field count so that it gets a reason of its own; the
    // caller then picks its remedy.
    if (line.empty()) {
        return LineFailure{"the line is empty, a data line needs at least 6 fields", FieldsRemedy};
    }
    if (fields.size() < FieldsNeeded) {
        // Gives '1 field' for a line with no ';' and '4 fields' for a line with three.
        return LineFailure{std::to_string(fields.size()) +
                               (fields.size() == 1 ? " field" : " fields") +
                               ", at least 6 are needed",
                           FieldsRemedy};
    }
    // Field 1 is free text and is never read.
    for (std::size_t field = 1; field < FieldsNeeded; ++field) {
        if (HasDecimalComma(fields[field])) {
            return LineFailure{"field " + std::to_string(field + 1) + " " + Quoted(fields[field]) +
                                   " has a decimal comma",
                               "The file needs '.' as decimal mark: save it with '.' as the "
                               "decimal separator, or replace the commas in its numbers by '.'."};
        }
    }
    // The range is checked on the rounded value, so the raw byte need not be written as a whole
    // number. A reading that fails is quoted as written rather than shown as a number.
    const NumberReading indexReading = ReadNumber(fields[1]);
    const double rounded = RoundHalfEven(indexReading.value);
    if (!indexReading.ok() || rounded < 0 || rounded >= ConvRowCount) {
        return LineFailure{
            "row index " + (indexReading.ok() ? GeneralNumberText(rounded) : Quoted(fields[1])) +
                " is outside 0 to 255",
            "Field 2 of each line is the raw byte, a number from 0 to 255."};
    }
    index = static_cast<int>(rounded);

    // Fields 3 to 6 go, in order, to ColA to ColD. The message numbers fields from 1, hence column
    // + 3.
    double* const columns[] = {&row.ColA, &row.ColB, &row.ColC, &row.ColD};
    for (std::size_t column = 0; column < 4; ++column) {
        const std::string_view field = fields[column + 2];
        const NumberReading reading = ReadNumber(field);
        // Column D holds amperes; the channel shows milliamperes.
        const double value = column == 3 ? reading.value * 1000.0 : reading.value;
        // This is tested after scaling: a current of 1e306 A is finite as read, but 1e309 mA is
        // not and would otherwise be stored as infinity.
        if (!reading.ok() || !std::isfinite(value)) {
            return LineFailure{"field " + std::to_string(column + 3) + " " + Quoted(field) +
                                   " is too large a number",
                               "Write the value as an ordinary decimal number."};
        }
        *columns[column] = value;
    }
    return std::nullopt;
}

const char* const WholeFileRemedy =
    "The file needs a header line followed by one line per raw byte, such as "
    "'name;140;4.1;0.56;45;0.14'.";

// Nothing but line ends after the line: the empty line is the one a final line end too many
// leaves.
bool AtEndOfText(std::string_view text, std::string_view line) {
    // line must be a view into text, because its end is found as an offset from the start of text.
    const auto end = static_cast<std::size_t>(line.data() + line.size() - text.data());
    return text.find_first_not_of("\r\n", end) == std::string_view::npos;
}

}  // namespace

std::string ConvError::Message() const {
    std::string message = file;
    if (line > 0) message += ", line " + std::to_string(line);
    message += ": " + reason;
    return message;
}

std::string ListingLine(int index, const ConvRow& row, std::string_view decimalMark) {
    std::string line = std::to_string(index);
    for (const double value : {row.ColA, row.ColB, row.ColC, row.ColD}) {
        line += " | ";
        line += GeneralNumberText(value, decimalMark);
    }
    return line;
}

ConvLoadResult ParseConversionText(std::string_view text, std::string_view fileName,
                                   std::string_view decimalMark, TableListing listing) {
    ConvLoadResult result;
    int lineNumber = 0;
    // Lines after the first failure are still counted but neither read nor stored.
    ForEachLine(text, [&](std::string_view line) {
        ++lineNumber;
        // The header is not read, only recognised.
        if (lineNumber == 1) result.sample = line == SampleTableHeader;
        if (lineNumber == 1 || result.error) return;
        int index = 0;
        ConvRow row;
        if (std::optional<LineFailure> failure = ReadDataLine(line, index, row)) {
            // An empty line's remedy depends on where it stands: one followed only by line ends is
            // named as the empty line at the end of the file.
            if (line.empty())
                failure->remedy = AtEndOfText(text, line)
                                      ? "Remove the empty line at the end of the file."
                                      : "Remove the empty line.";
            result.error = ConvError{std::string(fileName), lineNumber, std::move(failure->reason),
                                     std::move(failure->remedy)};
            return;
        }
        // A later line for the same raw value overrides an earlier one.
        result.table[static_cast<std::size_t>(index)] = row;
        result.listed.push_back({index, row});
        if (listing == TableListing::Text)
            result.listing.push_back(ListingLine(index, row, decimalMark));
    });
    if (!result.error && lineNumber == 0) {
        result.error = ConvError{std::string(fileName), 0, "the file is empty", WholeFileRemedy};
    } else if (!result.error && lineNumber == 1) {
        result.error = ConvError{std::string(fileName), 0, "the file ends after its header line",
                                 WholeFileRemedy};
    }
    // These are emptied so that a caller reading the table without checking ok() finds all-zero
    // rows rather than part of a file.
    if (result.error) {
        result.table = {};
        result.listing.clear();
        result.listed.clear();
    }
    return result;
}

ConvLoadResult LoadConversionTable(const std::filesystem::path& file, std::string_view decimalMark,
                                   TableListing listing) {
    const std::string name = file.string();
    const std::string folder =
        file.parent_path().empty() ? "the current folder" : file.parent_path().string();
    const std::string remedy = "The calibration table must be a readable file named " +
                               file.filename().string() + " in " + folder + ".";
    FileBytes read = ReadFileBytes(file);
    // This remedy serves only a file that cannot be read; a parse failure carries the remedy of
    // its own line.
    if (read.failure) {
        ConvLoadResult result;
        result.error = ConvError{name, 0, "cannot open the file: " + *read.failure, remedy};
        return result;
    }
    return ParseConversionText(read.bytes, name, decimalMark, listing);
}

}  // namespace kestrin
