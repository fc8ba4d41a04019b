/*
 * Checks how a semicolon-separated calibration file becomes a 256-row table. The first line is a
 * header and is skipped. Each later line's field 2 picks the row, and fields 3 to 6 fill ColA to
 * ColD, with field 6 scaled by 1000. Besides the table, a parse gives listing lines, or with
 * RowsOnly the rows as read so ListingLine can build the lines later. A refused file yields an
 * error with a message, a remedy and no rows. Loading from disk adds errors for a missing file or
 * a folder, and flags the shipped sample table by its header.
 */
#include "core/conversion_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "temp_folder.h"
#include "test_paths.h"

namespace kestrin {
namespace {

// The header's content is never read as data. Later tests use a bare "h" as the header.
constexpr const char* Header = "hex;raw;a;b;c;d\r\n";

TEST(ConversionTable, StoresRowsAndListsThemInFileOrder) {
    // Field 1 is free text and is not read. In the line for raw value 17, field 6 reads 0.125,
    // which is stored and listed as 125.
    const ConvLoadResult result = ParseConversionText(
        std::string(Header) + "x;17;3.30;0.5;21.5;0.125\r\n0C;12;3.1;0.25;-4.5;0.18\r\n", "t.csv");
    ASSERT_TRUE(result.ok()) << result.error->Message();
    const ConvRow& row = result.table[17];
    EXPECT_DOUBLE_EQ(row.ColA, 3.3);
    EXPECT_DOUBLE_EQ(row.ColB, 0.5);
    EXPECT_DOUBLE_EQ(row.ColC, 21.5);
    EXPECT_DOUBLE_EQ(row.ColD, 125);
    EXPECT_EQ(result.listing, (std::vector<std::string>{"17 | 3.3 | 0.5 | 21.5 | 125",
                                                        "12 | 3.1 | 0.25 | -4.5 | 180"}));
    // Rows that no line names stay zero, as row 10 shows.
    EXPECT_DOUBLE_EQ(result.table[10].ColA, 0) << "rows no line names stay zero";
}

// The window leaves the listing's text to when it is asked for: the rows as read give the same
// lines, a repeated raw value listed on each of its lines.
TEST(ConversionTable, ListsRowsAsReadForTheListingLater) {
    // Raw value 17 appears on two lines, so the listing has three lines while the table keeps only
    // the later row for 17.
    const std::string text =
        std::string(Header) +
        "x;17;3.30;0.5;21.5;0.125\r\n0C;12;3.1;0.25;-4.5;0.18\r\ny;17;1;2;3;4\r\n";
    // RowsOnly leaves the listing empty but still fills listed with each line's index and row, in
    // file order.
    const ConvLoadResult rowsOnly = ParseConversionText(text, "t.csv", ",", TableListing::RowsOnly);
    ASSERT_TRUE(rowsOnly.ok()) << rowsOnly.error->Message();
    EXPECT_TRUE(rowsOnly.listing.empty());
    // The listing is built with ',' as decimal mark, so the lines rebuilt with the same mark must
    // match it exactly.
    const ConvLoadResult listed = ParseConversionText(text, "t.csv", ",");
    std::vector<std::string> later;
    for (const ListedRow& row : rowsOnly.listed)
        later.push_back(ListingLine(row.index, row.row, ","));
    EXPECT_EQ(later, listed.listing);
    EXPECT_EQ(later.front(), "17 | 3,3 | 0,5 | 21,5 | 125");
}

TEST(ConversionTable, ReadsFieldsLeniently) {
    // In the first data line, "2.5V" reads as 2.5 and the empty field as 0. "1 000" reads as 1000
    // with its blank skipped. "3x25" reads as 3, which becomes 3000. Field 7 onward is ignored.
    const ConvLoadResult result = ParseConversionText(
        std::string(Header) +
            "a;16.5;2.5V;;1 "
            "000;3x25;extra,1;fields\r\nb;17.5;1;2;3;4\r\nc;1;1;1;1;1\r\nd;1;9;9;9;9",
        "t.csv");
    ASSERT_TRUE(result.ok()) << result.error->Message();
    // The index 16.5 rounds to the even 16.
    EXPECT_DOUBLE_EQ(result.table[16].ColA, 2.5);
    EXPECT_DOUBLE_EQ(result.table[16].ColB, 0);
    EXPECT_DOUBLE_EQ(result.table[16].ColC, 1000);
    EXPECT_DOUBLE_EQ(result.table[16].ColD, 3000) << "reading stops where the number does";
    EXPECT_DOUBLE_EQ(result.table[18].ColA, 1) << "17.5 rounds to the even 18";
    EXPECT_DOUBLE_EQ(result.table[1].ColA, 9) << "the later line for a raw value stands";
    // Four data lines give four listing lines, even though two of them name raw value 1.
    EXPECT_EQ(result.listing.size(), 4u);
}

TEST(ConversionTable, EveryLineEndReadsTheSame) {
    // CRLF, CR alone and LF alone each split the text into a header and two data lines.
    for (const char* end : {"\r\n", "\r", "\n"}) {
        const std::string text = std::string("h") + end + "a;1;1;1;1;1" + end + "a;2;2;2;2;2" + end;
        const ConvLoadResult result = ParseConversionText(text, "t.csv");
        ASSERT_TRUE(result.ok()) << result.error->Message();
        EXPECT_EQ(result.listing.size(), 2u);
    }
}

TEST(ConversionTable, ListsWithTheGivenDecimalMark) {
    // The fourth column is given as 180, which is already the scaled value, so ListingLine prints
    // it as it stands.
    EXPECT_EQ(ListingLine(12, ConvRow{3.1, 0.25, -4.5, 180}, ","), "12 | 3,1 | 0,25 | -4,5 | 180");
}

// Each case holds the file text, the expected error message, and the remedy shown with it.
struct BadFile {
    std::string text;
    std::string message;
    std::string remedy;
};

// gtest prints a failing case by its message instead of dumping the struct's bytes.
void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.message;
}

class ConversionTableFailure : public ::testing::TestWithParam<BadFile> {};

// Every case is parsed under the name kestrin_conv.csv, which then leads the message, followed by
// the line number where there is one.
TEST_P(ConversionTableFailure, NamesFileLineAndReason) {
    const ConvLoadResult result = ParseConversionText(GetParam().text, "kestrin_conv.csv");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->Message(), GetParam().message);
    EXPECT_EQ(result.error->remedy, GetParam().remedy);
    EXPECT_TRUE(result.listing.empty());
    // Several bad files have a valid line for raw value 1 before the faulty line, so a zero here
    // shows that an earlier good line is dropped too.
    EXPECT_DOUBLE_EQ(result.table[1].ColA, 0) << "nothing of a refused file is kept";
}

// The remedies shared by several cases are written out once here.
const std::string Fields = "Each line needs at least 6 fields separated by ';'.";
const std::string Index = "Field 2 of each line is the raw byte, a number from 0 to 255.";
const std::string WholeFile =
    "The file needs a header line followed by one line per raw byte, such as "
    "'name;140;4.1;0.56;45;0.14'.";
const std::string DecimalMark =
    "The file needs '.' as decimal mark: save it with '.' as the decimal separator, or replace "
    "the commas in its numbers by '.'.";
const std::string TooLarge = "Write the value as an ordinary decimal number.";

// An index is rounded before its range check, so 255.5 becomes 256. An index that is not read as a
// number appears quoted, as written. In field 6, 1e307 itself reads as a number, but scaled by
// 1000 it exceeds the range of a double, while 1e999 already fails in field 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionTableFailure,
    ::testing::Values(
        BadFile{"", "kestrin_conv.csv: the file is empty", WholeFile},
        BadFile{"header only\r\n", "kestrin_conv.csv: the file ends after its header line",
                WholeFile},
        // Lines ended by LF alone read as lines, not as one long header line.
        BadFile{"h\na;5;1;1;1;1\na;2;2;2\n",
                "kestrin_conv.csv, line 3: 4 fields, at least 6 are needed", Fields},
        BadFile{"h\r\na;1;1;1;1;1\r\n\r\n",
                "kestrin_conv.csv, line 3: the line is empty, a data line needs at least 6 fields",
                "Remove the empty line at the end of the file."},
        BadFile{"h\r\n\r\na;1;1;1;1;1\r\n",
                "kestrin_conv.csv, line 2: the line is empty, a data line needs at least 6 fields",
                "Remove the empty line."},
        BadFile{"h\r\nx;300;1;1;1;1", "kestrin_conv.csv, line 2: row index 300 is outside 0 to 255",
                Index},
        BadFile{"h\r\nx;-1;1;1;1;1", "kestrin_conv.csv, line 2: row index -1 is outside 0 to 255",
                Index},
        BadFile{"h\r\nx;70000;1;1;1;1",
                "kestrin_conv.csv, line 2: row index 70000 is outside 0 to 255", Index},
        BadFile{"h\r\nx;255.5;1;1;1;1",
                "kestrin_conv.csv, line 2: row index 256 is outside 0 to 255", Index},
        BadFile{"h\r\nx;&H123456789;1;1;1;1",
                "kestrin_conv.csv, line 2: row index '&H123456789' is outside 0 to 255", Index},
        BadFile{"h\r\nx;1;1e999;1;1;1",
                "kestrin_conv.csv, line 2: field 3 '1e999' is too large a number", TooLarge},
        BadFile{"h\r\nx;1;1;1;1;1e307",
                "kestrin_conv.csv, line 2: field 6 '1e307' is too large a number", TooLarge},
        // A spreadsheet saved in German settings. The free text and the fields past the sixth
        // are never read, so their commas do not count.
        BadFile{"h\r\n4,1 V;140;4,102;0;45;0\r\n",
                "kestrin_conv.csv, line 2: field 3 '4,102' has a decimal comma", DecimalMark},
        BadFile{"h\r\nx;1;1;1;1;0,125;7,5\r\n",
                "kestrin_conv.csv, line 2: field 6 '0,125' has a decimal comma", DecimalMark},
        BadFile{"h\r\nx;1,0;1;1;1;1\r\n",
                "kestrin_conv.csv, line 2: field 2 '1,0' has a decimal comma", DecimalMark}));

// Each test gets its own temporary folder.
class ConversionFileTest : public ::testing::Test {
  protected:
    test::TempFolder folder_;
    // The reference is bound to the folder's path while the object is being built, which works
    // only because folder_ is declared first and so is built first.
    const std::filesystem::path& dir_ = folder_.path();
};

TEST_F(ConversionFileTest, ReportsAMissingFileOrAFolderInItsPlace) {
    const ConvLoadResult missing = LoadConversionTable(dir_ / "kestrin_conv.csv");
    ASSERT_FALSE(missing.ok());
    // The message has the full path and the system's error text. The remedy names the folder the
    // file was looked for in.
    EXPECT_EQ(missing.error->Message(), (dir_ / "kestrin_conv.csv").string() +
                                            ": cannot open the file: No such file or directory");
    EXPECT_EQ(missing.error->remedy,
              "The calibration table must be a readable file named kestrin_conv.csv in " +
                  dir_.string() + ".");
    // A bare file name, as given on a command line.
    const ConvLoadResult bare = LoadConversionTable("no_such_kestrin_table.csv");
    ASSERT_FALSE(bare.ok());
    // A path without a folder part is described as lying in the current folder.
    EXPECT_EQ(bare.error->remedy,
              "The calibration table must be a readable file named no_such_kestrin_table.csv in "
              "the current folder.");

    // A folder that carries the table's name is reported as a folder, not as a missing file.
    std::filesystem::create_directory(dir_ / "folder.csv");
    const ConvLoadResult folder = LoadConversionTable(dir_ / "folder.csv");
    ASSERT_FALSE(folder.ok());
    EXPECT_NE(folder.error->reason.find("it is a folder"), std::string::npos);
}

TEST_F(ConversionFileTest, LoadsTheSampleTableShippedWithTheProgram) {
    const ConvLoadResult result = LoadConversionTable(kestrin::test_paths::SampleTable());
    ASSERT_TRUE(result.ok()) << result.error->Message();
    // The shipped table has one line for each raw value 0 to 255, and its header marks it as the
    // sample.
    EXPECT_EQ(result.listing.size(), 256u);
    EXPECT_TRUE(result.sample);
}

TEST(ConversionTable, OnlyTheSamplesHeaderMakesASample) {
    const std::string rows = "row;0;1;2;3;4\r\nrow;1;1;2;3;4\r\n";
    // The sample flag depends on the header text alone, whatever the line ending.
    EXPECT_TRUE(ParseConversionText(std::string(SampleTableHeader) + "\r\n" + rows, "t").sample);
    EXPECT_TRUE(ParseConversionText(std::string(SampleTableHeader) + "\n" + rows, "t").sample);
    // A table of one's own, even one that keeps the sample's columns.
    EXPECT_FALSE(ParseConversionText("hex;raw;volts;spare;celsius;amperes\r\n" + rows, "t").sample);
    EXPECT_FALSE(ParseConversionText("text;raw;A;B;C;D\r\n" + rows, "t").sample);
    // With no header line, the first row is taken as the header, and the sample flag stays off.
    EXPECT_FALSE(ParseConversionText(rows, "t").sample);
}

}  // namespace
}  // namespace kestrin
