#include "core/conversion_table.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/numbers.h"
#include "core/text_lines.h"

namespace kestrin {
namespace {

constexpr int FieldsNeeded = 6;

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
    constexpr std::size_t shown = 40;
    std::string quoted = "'";
    quoted += text.substr(0, shown);
    if (text.size() > shown) quoted += "...";
    quoted += "'";
    return quoted;
}

// The fields of one data line that become a row. Fills reason and returns false when the line
// cannot be stored.
bool ReadDataLine(std::string_view line, int& index, ConvRow& row, std::string& reason) {
    const std::vector<std::string_view> fields = SplitFields(line);
    if (line.empty()) {
        reason = "the line is empty, a data line needs at least 6 fields";
        return false;
    }
    if (fields.size() < FieldsNeeded) {
        reason = std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                 ", at least 6 are needed";
        return false;
    }
    const NumberReading indexReading = ReadNumber(fields[1]);
    const double rounded = RoundHalfEven(indexReading.value);
    if (!indexReading.ok() || rounded < 0 || rounded >= ConvRowCount) {
        reason = "row index " +
                 (indexReading.ok() ? GeneralNumberText(rounded) : Quoted(fields[1])) +
                 " is outside 0 to 255";
        return false;
    }
    index = static_cast<int>(rounded);

    double* const columns[] = {&row.ColA, &row.ColB, &row.ColC, &row.ColD};
    for (std::size_t column = 0; column < 4; ++column) {
        const std::string_view field = fields[column + 2];
        const NumberReading reading = ReadNumber(field);
        // Column D holds amperes; the channel shows milliamperes.
        const double value = column == 3 ? reading.value * 1000.0 : reading.value;
        if (!reading.ok() || !std::isfinite(value)) {
            reason = "field " + std::to_string(column + 3) + " " + Quoted(field) +
                     " is too large a number";
            return false;
        }
        *columns[column] = value;
    }
    return true;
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
                                   std::string_view decimalMark) {
    ConvLoadResult result;
    int lineNumber = 0;
    ForEachLine(text, [&](std::string_view line) {
        ++lineNumber;
        if (lineNumber == 1 || result.error) return;  // the header is not examined
        int index = 0;
        ConvRow row;
        std::string reason;
        if (!ReadDataLine(line, index, row, reason)) {
            result.error = ConvError{std::string(fileName), lineNumber, std::move(reason)};
            return;
        }
        // A later line for the same raw value overrides an earlier one.
        result.table[static_cast<std::size_t>(index)] = row;
        result.listing.push_back(ListingLine(index, row, decimalMark));
    });
    if (!result.error && lineNumber == 0) {
        result.error = ConvError{std::string(fileName), 0, "the file is empty"};
    } else if (!result.error && lineNumber == 1) {
        result.error = ConvError{std::string(fileName), 0, "the file ends after its header line"};
    }
    if (result.error) {
        result.table = {};
        result.listing.clear();
    }
    return result;
}

ConvLoadResult LoadConversionTable(const std::filesystem::path& file,
                                   std::string_view decimalMark) {
    const std::string name = file.string();
    ConvLoadResult result;
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        result.error = ConvError{name, 0, "cannot open the file: it is a folder"};
        return result;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        const int err = errno;
        result.error =
            ConvError{name, 0, std::string("cannot open the file: ") + std::strerror(err)};
        return result;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        result.error = ConvError{name, 0, "cannot read the file"};
        return result;
    }
    return ParseConversionText(content.str(), name, decimalMark);
}

}  // namespace kestrin
