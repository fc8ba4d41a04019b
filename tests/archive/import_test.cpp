/*
 * Tests importing frames into the archive from two kinds of file: a kept pass folder holding
 * copy.txt and frames.csv, and a CSV from the audio decoder whose values are read back to bytes
 * through a conversion table. SetUp opens a fresh archive in a temporary folder. Each test writes
 * its input with FrameCsvWriter, so the files match what the program writes. It then imports
 * twice, checking that the second import adds nothing and finds every frame already there. Finally
 * it reads the stored frames within an hour of PassStartTime.
 */
#include "archive/import.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/frame_table.h"
#include "core/sids.h"
#include "temp_folder.h"

namespace kestrin::archive {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Every received time below falls within an hour of this, the window that Stored reads.
const UtcTime PassStartTime = UtcTime(milliseconds(1710445267000));  // 2024-03-14T19:41:07Z

// A table whose every column gives each byte a value of its own, so that values read back.
ConversionRows Table() {
    ConversionRows table{};
    for (int raw = 0; raw < ConvRowCount; ++raw)
        table[static_cast<std::size_t>(raw)] = {raw * 0.0293, 0.0, raw * 0.5 - 25, raw * 5.0};
    return table;
}

void Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// One frame as written to a CSV and expected back from the archive.
struct Written {
    std::size_t line;  // in the copy
    FrameLine frame;
    std::uint8_t doubtful;
    std::string received;  // empty: a typed line
};

class ImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ArchiveError error;
        archive_ = Archive::Open(folder_.path() / "archive.sqlite", error);
        ASSERT_TRUE(archive_) << error.message;
    }

    // Reads all satellites' frames in the two hours around PassStartTime; on error the test fails
    // and an empty vector is returned.
    std::vector<StoredFrame> Stored() {
        ArchiveError error;
        auto frames = archive_->Frames(Satellite::Unknown, PassStartTime - hours(1),
                                       PassStartTime + hours(1), std::nullopt, error);
        EXPECT_TRUE(frames) << error.message;
        return frames.value_or(std::vector<StoredFrame>{});
    }

    test::TempFolder folder_;
    std::optional<Archive> archive_;
};

TEST_F(ImportTest, AddsAKeptPassOnceAndRefusesTypedLines) {
    // A kept pass as the window keeps one: the copy, and its frames with their received times
    // in the CSV the window writes.
    const std::filesystem::path kept = folder_.path() / "passes" / "2024-03-14T19-41-07Z";
    std::filesystem::create_directories(kept);
    Write(kept / "copy.txt",
          "S1 5A 8C 8B 8D\r\n"
          "listening\r\n"
          "S2 8F 47 46 15\r\n"
          "S1 5A 8C 8B 8E\r\n"
          "S2 8F 4? 46 16\r\n");
    const Written rows[] = {
        {1, {FrameKind::S1, {0x5A, 0x8C, 0x8B, 0x8D}}, 0, "2024-03-14T19:41:09.250Z"},
        {3, {FrameKind::S2, {0x8F, 0x47, 0x46, 0x15}}, 0, "2024-03-14T19:41:13.000Z"},
        {4, {FrameKind::S1, {0x5A, 0x8C, 0x8B, 0x8E}}, 0, ""},
        {5, {FrameKind::S2, {0x8F, 0x40, 0x46, 0x16}}, 0b0010, "2024-03-14T19:41:21.500Z"},
    };
    std::string csv = CsvHeaderLine({"received_utc"});
    const FrameCsvWriter writer(Table());
    long long number = 0;
    for (const Written& row : rows)
        writer.AppendFrame(csv, row.line, ++number, row.frame, row.doubtful, {row.received});
    Write(kept / "frames.csv", csv);

    // The first pass adds the three timed frames; the second finds all three already there; both
    // refuse the typed line.
    for (const long long expectedAdded : {3, 0}) {
        ArchiveError error;
        const std::optional<ImportCounts> counts = ImportKeptPass(*archive_, kept, error);
        ASSERT_TRUE(counts) << error.message;
        EXPECT_EQ(counts->added, expectedAdded);
        EXPECT_EQ(counts->alreadyThere, 3 - expectedAdded);
        EXPECT_EQ(counts->refused, 1);
        ASSERT_EQ(counts->refusals.size(), 1U);
        EXPECT_EQ(counts->refusals[0], "frames.csv, line 4: no received time (a typed line)");
    }

    const std::vector<StoredFrame> stored = Stored();
    ASSERT_EQ(stored.size(), 3U);
    for (const StoredFrame& frame : stored) {
        const Written* row = &rows[0];
        while (SidsTimestamp(frame.received) != row->received) ++row;
        EXPECT_EQ(frame.frame.kind, row->frame.kind);
        EXPECT_EQ(frame.frame.raw[0], row->frame.raw[0]);
        EXPECT_EQ(frame.frame.raw[2], row->frame.raw[2]);
        EXPECT_EQ(frame.frame.raw[3], row->frame.raw[3]);
        EXPECT_EQ(frame.doubtful, row->doubtful);
        EXPECT_EQ(frame.source, Source::Import);
    }
    ArchiveError error;
    const auto passes = archive_->Passes(error);
    ASSERT_TRUE(passes) << error.message;
    ASSERT_EQ(passes->size(), 1U);
    // One pass is recorded, with the kept folder, its three frames and the start PassStartTime
    // gives.
    EXPECT_EQ(passes->front().start, PassStartTime);
    EXPECT_EQ(passes->front().folder, kept.string());
    EXPECT_EQ(passes->front().frames, 3);
}

TEST_F(ImportTest, AddsTheAudioCsvOnceReadingItsValuesBackToBytes) {
    // The CSV of kestrin-decode --audio, written as the program writes it.
    const ConversionRows table = Table();
    const FrameCsvWriter writer(table);
    std::string csv = CsvHeaderLine({"start_s", "confidence", "received_utc", "tone_hz"});
    const Written rows[] = {
        {1, {FrameKind::S1, {0x5A, 0x8C, 0x8B, 0x8D}}, 0, "2024-03-14T19:41:09.250Z"},
        {2, {FrameKind::S2, {0x8F, 0x47, 0x46, 0x15}}, 0b1000, "2024-03-14T19:41:13.000Z"},
        {3, {FrameKind::S2, {0x8F, 0x47, 0x46, 0x16}}, 0, ""},
    };
    for (const Written& row : rows) {
        // Here the row number doubles as the frame number, and the tone column's 790 comes back as
        // toneHz.
        writer.AppendFrame(csv, row.line, static_cast<long long>(row.line), row.frame, row.doubtful,
                           {"12.40", "7.5", row.received, "790"});
    }
    // A value no byte of the table gives: edited by hand, or written through another table.
    csv += "4,S1,4,90,99.5,4.0727,4.1020,,,,,,13.00,7.1,2024-03-14T19:41:30.000Z,790\r\n";
    const std::filesystem::path file = folder_.path() / "satnogs_2024-03-14T19-41-05.csv";
    Write(file, csv);

    // The two timed rows decoded from the table are added once; the second import finds both
    // already there.
    for (const long long expectedAdded : {2, 0}) {
        ArchiveError error;
        const std::optional<ImportCounts> counts = ImportAudioCsv(*archive_, file, table, error);
        ASSERT_TRUE(counts) << error.message;
        EXPECT_EQ(counts->added, expectedAdded);
        EXPECT_EQ(counts->alreadyThere, 2 - expectedAdded);
        EXPECT_EQ(counts->refused, 2);
    }
    const std::vector<StoredFrame> stored = Stored();
    ASSERT_EQ(stored.size(), 2U);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(SidsTimestamp(stored[i].received), rows[i].received);
        EXPECT_EQ(stored[i].frame.kind, rows[i].frame.kind);
        EXPECT_EQ(stored[i].frame.raw, rows[i].frame.raw);
        EXPECT_EQ(stored[i].doubtful, rows[i].doubtful);
        EXPECT_EQ(stored[i].toneHz, 790.0);
    }

    // Through a table that gives many bytes one value, no value can be read back to its byte.
    ConversionRows flat = table;
    // With one column giving 3.7 for every byte, no row can be read back, so all four are refused
    // and none added or matched.
    for (ConvRow& row : flat) row.ColA = 3.7;
    ArchiveError error;
    const std::optional<ImportCounts> counts = ImportAudioCsv(*archive_, file, flat, error);
    ASSERT_TRUE(counts) << error.message;
    EXPECT_EQ(counts->added + counts->alreadyThere, 0);
    EXPECT_EQ(counts->refused, 4);
}

// A folder with no frames.csv, a CSV whose header is not the decoder's, and a file that does not
// exist each give no counts and BadInput.
TEST_F(ImportTest, RefusesFilesThatAreNotWhatItReads) {
    Write(folder_.path() / "copy.txt", "S1 5A 8C 8B 8D\n");
    Write(folder_.path() / "other.csv", "a,b,c\r\n1,2,3\r\n");
    ArchiveError error;
    EXPECT_FALSE(ImportKeptPass(*archive_, folder_.path(), error));  // no frames.csv
    EXPECT_EQ(error.fault, ArchiveFault::BadInput);
    EXPECT_FALSE(ImportAudioCsv(*archive_, folder_.path() / "other.csv", Table(), error));
    EXPECT_EQ(error.fault, ArchiveFault::BadInput);
    EXPECT_FALSE(ImportAudioCsv(*archive_, folder_.path() / "none.csv", Table(), error));
    EXPECT_EQ(error.fault, ArchiveFault::BadInput);
}

}  // namespace
}  // namespace kestrin::archive
