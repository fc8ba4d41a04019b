/*
 * Checks that beacon text becomes the expected CSV of frame rows. RowsOf reads each line with
 * ReadBeaconLine, numbers the frames of each kind separately and builds each row with MakeFrameRow
 * against a module's conversion table. AppendCsvLine and FramesCsv then write those rows.
 * FrameCsvWriter writes the same lines straight from a frame, and several tests require its output
 * to match the row path byte for byte. The remaining tests pin down field quoting, the
 * doubtful-bytes cell, number formatting and independence from the locale.
 */
#include "core/frame_table.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/text_lines.h"
#include "recognisable_module.h"
#include "test_paths.h"

namespace kestrin {
namespace {

// Every frame of the text, numbered by kind, as the command-line decoder makes its rows.
std::vector<FrameRow> RowsOf(std::string_view text, const ConversionRows& table) {
    std::vector<FrameRow> rows;
    // There is one counter per frame kind, indexed by the kind's numeric value, so S1 and S2
    // frames are each numbered from 1 on their own.
    long long counts[2] = {0, 0};
    std::size_t line = 0;
    ForEachLine(text, [&](std::string_view content) {
        ++line;
        const LineReading reading = ReadBeaconLine(content);
        if (!reading.IsFrame()) return;
        const long long number = ++counts[static_cast<std::size_t>(reading.frame.kind)];
        rows.push_back(MakeFrameRow(line, number, reading.frame, reading.doubtful, table));
    });
    return rows;
}

const std::string NoisyCopy =
    "pass 2 12:04\n"
    "S1 5A 8C 8B 8D\r\n"
    "S2 8A 4O 41 0C\n"  // doubtful: read as 8A 04 41 0C
    "19:43:02 S1 5A 8C 8B 8D\n"
    "s2ff00ff00\r"
    "s1 0O 01 02 0T\n";  // doubtful: bytes 1 and 4

// S1 rows fill RSSI and three battery cells; S2 rows fill the fourth battery, the two temperatures
// and the current. Each row leaves the other kind's cells empty. The last cell lists the 1-based
// doubtful byte positions, separated by blanks, and every line ends in CR LF.
const std::string NoisyCopyCsv =
    "line,kind,frame,RSSI,Batt Ch #1 [V],Batt Ch #2 [V],Batt Ch #3 [V],"
    "Batt Ch #4 [V],Temp Batt A [C],Temp Batt B [C],Solar Curr [mA],doubtful\r\n"
    "2,S1,1,90,1.4,1.39,1.41,,,,,\r\n"
    "3,S2,1,,,,,1.38,-46,15,120,2\r\n"
    "5,S2,2,,,,,2.55,-50,205,0,\r\n"
    "6,S1,2,0,0.01,0.02,0,,,,,1 4\r\n";

TEST(FrameTableTest, RowsOfANoisyCopyWriteTheExpectedCsv) {
    const auto module = test::RecognisableModule();
    EXPECT_EQ(FramesCsv(RowsOf(NoisyCopy, module->ConvTable)), NoisyCopyCsv);
    // With no rows, the CSV is only the header line.
    EXPECT_EQ(FramesCsv({}), CsvHeaderLine());
}

// Columns that only some writers have follow the doubtful bytes, quoted where they need it.
TEST(FrameTableTest, ExtraColumnsFollowTheChannels) {
    const std::string header = CsvHeaderLine();
    // The extra column title goes after the final standard title, before the CR LF.
    const std::string withTime = header.substr(0, header.size() - 2) + ",received_utc\r\n";
    EXPECT_EQ(CsvHeaderLine({"received_utc"}), withTime);

    const auto module = test::RecognisableModule();
    const FrameCsvWriter writer(module->ConvTable);
    const FrameLine frame{FrameKind::S1, {0x5A, 0x8C, 0x8B, 0x8D}};
    std::string plain;
    writer.AppendFrame(plain, 2, 1, frame, 0);
    // This is the same row without extras, less its CR LF, so each check below only has to compare
    // what the extras append.
    const std::string fields = plain.substr(0, plain.size() - 2);
    std::string line;
    writer.AppendFrame(line, 2, 1, frame, 0, {"2024-03-14T19:41:07.123Z"});
    EXPECT_EQ(line, fields + ",2024-03-14T19:41:07.123Z\r\n");
    line.clear();
    // An empty extra still gives an empty cell after its comma. A field that holds a quote and a
    // comma is wrapped in quotes, with each inner quote doubled.
    writer.AppendFrame(line, 2, 1, frame, 0, {"", "a \"b\", c"});
    EXPECT_EQ(line, fields + ",,\"a \"\"b\"\", c\"\r\n");
}

TEST(FrameTableTest, NumbersFramesPastTheStoreLimit) {
    const auto module = test::RecognisableModule();
    std::string text;
    for (int i = 0; i < 150; ++i) text += "S1 01 02 03 04\nS2 05 06 07 08\n";
    const std::vector<FrameRow> rows = RowsOf(text, module->ConvTable);
    ASSERT_EQ(rows.size(), 300U);
    EXPECT_EQ(rows.back().line, 300U);
    EXPECT_EQ(rows.back().kind, FrameKind::S2);
    EXPECT_EQ(rows.back().number, 150);
    std::string last;
    AppendCsvLine(last, rows.back());
    EXPECT_EQ(last, "300,S2,150,,,,,0.05,-44,-43,80,\r\n");
}

TEST(FrameTableTest, TitlesAreTheColumnsAndTheChannelTitles) {
    const std::vector<std::string> expected = {"line",
                                               "kind",
                                               "frame",
                                               "RSSI",
                                               "Batt Ch #1 [V]",
                                               "Batt Ch #2 [V]",
                                               "Batt Ch #3 [V]",
                                               "Batt Ch #4 [V]",
                                               "Temp Batt A [C]",
                                               "Temp Batt B [C]",
                                               "Solar Curr [mA]",
                                               "doubtful"};
    EXPECT_EQ(FrameColumnTitles(), expected);
    // A table with columns of its own has them after the frame's.
    EXPECT_TRUE(CsvHeaderLine({"start_s", "received at"})
                    .ends_with("Solar Curr [mA],doubtful,start_s,received at\r\n"));
}

TEST(FrameTableTest, DoubtfulColumnNamesTheDoubtfulBytes) {
    const std::vector<std::pair<std::uint8_t, std::string>> cases = {
        {0, ""}, {0b0001, "1"}, {0b0010, "2"}, {0b1010, "2 4"}, {0b1111, "1 2 3 4"}};
    for (const auto& [doubtful, cell] : cases) {
        std::string out = "x,";
        AppendDoubtfulBytes(out, doubtful);
        EXPECT_EQ(out, "x," + cell);
    }
    // The writer and the row write the same cell, and nothing after it but the line end.
    const auto module = test::RecognisableModule();
    const FrameLine frame{FrameKind::S1, {1, 2, 3, 4}};
    std::string fromWriter;
    // Here 0b0101 marks bytes 1 and 3, so the cell reads "1 3".
    FrameCsvWriter(module->ConvTable).AppendFrame(fromWriter, 9, 1, frame, 0b0101);
    EXPECT_EQ(fromWriter, "9,S1,1,1,0.02,0.03,0.04,,,,,1 3\r\n");
    std::string fromRow;
    AppendCsvLine(fromRow, MakeFrameRow(9, 1, frame, 0b0101, module->ConvTable));
    EXPECT_EQ(fromRow, fromWriter);
}

// Values as a calibration table yields them; each cell must read back as the value written
// in the table, not as a binary remainder.
TEST(FrameTableTest, ChannelCellsHoldFifteenSignificantDigits) {
    struct Case {
        double value;
        std::string cell;
    };
    const std::vector<Case> cases = {
        {1.005 * 1000.0, "1005"},  // 1004.9999999999999 in binary
        {0.1 + 0.2, "0.3"},
        {4.0727, "4.0727"},
        {-23.0, "-23"},
        {-0.0, "0"},
        {1.0e-5, "1E-05"},
        {123456789012345678.0, "1.23456789012346E+17"},
        {0.000123456789012345678, "0.000123456789012346"},
    };
    for (const Case& c : cases) {
        // values[1] is the RSSI cell and each index after it is the next channel, so index 5 is
        // the fourth battery cell of an S2 row. An S2 row leaves RSSI and the first three
        // batteries empty, and writes its unset channels as 0.
        FrameRow row{7, FrameKind::S2, 3, {}};
        row.values[5] = c.value;
        std::string line;
        AppendCsvLine(line, row);
        EXPECT_EQ(line, "7,S2,3,,,,," + c.cell + ",0,0,0,\r\n") << c.cell;
    }
    // RSSI is the raw byte: a whole number.
    FrameRow row{1, FrameKind::S1, 1, {}};
    // An S1 row leaves the S2 cells empty. RSSI is written as a whole number.
    row.values[1] = 255;
    std::string line;
    AppendCsvLine(line, row);
    EXPECT_EQ(line, "1,S1,1,255,0,0,0,,,,,\r\n");
}

// The writer with its cells written beforehand writes the bytes of the rows, for every raw
// byte in every position of both kinds, through a table of awkward values.
TEST(FrameTableTest, WriterWritesTheBytesOfTheRows) {
    ConversionRows table{};
    std::mt19937 random(99);
    // These values include the extremes of double range, a denormal and a negative zero, to push
    // the writer's number formatting to its edges.
    const double awkward[] = {1.005, -0.0, 1.0e-5, 0.1 + 0.2, 1.7e308, -4.9e-324, 123456.789};
    for (ConvRow& row : table) {
        for (double* column : {&row.ColA, &row.ColB, &row.ColC, &row.ColD}) {
            *column = random() % 2 ? awkward[random() % std::size(awkward)]
                                   : static_cast<double>(random()) / 1000.0 - 2000000.0;
        }
    }
    const FrameCsvWriter writer(table);
    // Every raw value below ConvRowCount is put in each of the four byte positions in turn, with
    // random bytes elsewhere, large frame numbers and a random doubtful mask from 0 to 15. ASSERT
    // stops at the first line that differs.
    for (const FrameKind kind : FrameKinds) {
        for (int raw = 0; raw < ConvRowCount; ++raw) {
            for (std::size_t position = 0; position < 4; ++position) {
                FrameLine frame{kind, {}};
                for (std::uint8_t& byte : frame.raw) byte = static_cast<std::uint8_t>(random());
                frame.raw[position] = static_cast<std::uint8_t>(raw);
                const long long number = static_cast<long long>(random()) * 1000;
                const auto doubtful = static_cast<std::uint8_t>(random() % 16);
                std::string rowText;
                AppendCsvLine(rowText, MakeFrameRow(position + 1, number, frame, doubtful, table));
                std::string writerText;
                writer.AppendFrame(writerText, position + 1, number, frame, doubtful);
                ASSERT_EQ(writerText, rowText);
            }
        }
    }
}

// A field is quoted only when it holds a comma, a quote, a CR or an LF. Apostrophes and non-ASCII
// bytes pass through as they are.
TEST(FrameTableTest, QuotesOnlyFieldsThatNeedIt) {
    struct Case {
        std::string field;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"Batt Ch #1 [V]", "Batt Ch #1 [V]"},
        {"", ""},
        {"it's", "it's"},
        {"1,5", "\"1,5\""},
        {"say \"73\"", "\"say \"\"73\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"lf\n", "\"lf\n\""},
        {"Temp \xC2\xB0"
         "C",
         "Temp \xC2\xB0"
         "C"},
    };
    for (const Case& c : cases) {
        std::string out = "x,";
        AppendCsvField(out, c.field);
        EXPECT_EQ(out, "x," + c.written) << c.field;
    }
}

// A German locale writes 4,102 through printf and streams; the CSV keeps its '.'. The tests'
// build makes the locale when the system has none.
TEST(FrameTableTest, DecimalPointStaysWhateverTheLocale) {
    // If the system has no German locale, LOCPATH is pointed at the locale directory the tests'
    // build provides, and the locale is tried again.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (german == nullptr && *kestrin::test_paths::TestLocales() != '\0') {
        setenv("LOCPATH", kestrin::test_paths::TestLocales(), 1);
        german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    ASSERT_NE(german, nullptr) << "no German locale to test with";
    // This confirms that the C locale really writes a comma, so the test exercises what it claims
    // to.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    std::locale::global(std::locale("de_DE.UTF-8"));

    const auto module = test::RecognisableModule();
    const std::string csv = FramesCsv(RowsOf(NoisyCopy, module->ConvTable));
    FrameRow row{1000000, FrameKind::S2, 1234567, {}};
    row.values[8] = 1234567.5;
    std::string line;
    AppendCsvLine(line, row);

    // The CSV and the row were both produced under the German locale. Both locales are restored to
    // C before the comparisons, so later tests run in the C locale.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(csv, NoisyCopyCsv);
    // Large row and frame numbers are written without grouping separators, and the half still uses
    // a '.'.
    EXPECT_EQ(line, "1000000,S2,1234567,,,,,0,0,0,1234567.5,\r\n");
}

}  // namespace
}  // namespace kestrin
