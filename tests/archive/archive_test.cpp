/*
 * Tests Archive, the SQLite store of received frames: storing and querying frames by satellite,
 * kind and time span, keeping every committed frame when the writing process is killed, converting
 * stored bytes through a table given when they are read, upgrading a file of the first layout,
 * refusing files it must not write with a fault and a message naming the file, and summarising and
 * deleting passes. Each test works in its own temporary folder. RawFile writes through the SQLite
 * C API to set up layouts and locks that Archive does not make itself. Several tests fork, so they
 * need a POSIX system.
 */
#include "archive/archive.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "archive/channel_values.h"
#include "temp_folder.h"

namespace kestrin::archive {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

const UtcTime PassStartTime = UtcTime(milliseconds(1710445267000));  // 2024-03-14T19:41:07Z

NewFrame Frame(UtcTime received, FrameKind kind, std::array<std::uint8_t, 4> raw,
               Satellite satellite = Satellite::Kestrin2) {
    // Tests that need doubtful bits or a tone set them on the frame this returns.
    return {received, {kind, raw}, 0, satellite, std::nullopt};
}

// The file as another program leaves it, through the C API directly.
struct RawFile {
    explicit RawFile(const std::filesystem::path& file) { sqlite3_open(file.c_str(), &db); }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;
    // Copying is deleted, so this destructor closes the handle exactly once.
    ~RawFile() { sqlite3_close(db); }
    int Exec(const std::string& sql) const {
        // Returns SQLite's result code; with no callback, rows are not read, and sqlite3_errmsg on
        // db gives the text of an error.
        return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3* db = nullptr;
};

class ArchiveTest : public ::testing::Test {
  protected:
    Archive OpenArchive() {
        ArchiveError error;
        std::optional<Archive> archive = Archive::Open(file_, error);
        // ADD_FAILURE lets the code go on, so value() on an empty optional then throws
        // bad_optional_access, which ends the test as failed.
        if (!archive) ADD_FAILURE() << error.message;
        return std::move(archive).value();
    }

    test::TempFolder folder_;
    // Declared after folder_, so folder_ is already built when this initializer calls its path().
    std::filesystem::path file_ = folder_.path() / "history" / "archive.sqlite";
};

TEST_F(ArchiveTest, StoresAFrameOnceAndReadsItBackBySatelliteKindAndSpan) {
    Archive archive = OpenArchive();
    ArchiveError error;
    const PassId pass = *archive.BeginPass({PassStartTime, Source::Fldigi, ""}, error);
    // The same start, source and folder give back the same pass id instead of a second pass.
    EXPECT_EQ(archive.BeginPass({PassStartTime, Source::Fldigi, ""}, error), pass);

    NewFrame first = Frame(PassStartTime + seconds(5), FrameKind::S1, {0x5A, 0x8C, 0x8B, 0xFD});
    first.doubtful = 0b0100;
    first.toneHz = 812.5;
    const NewFrame frames[] = {
        first,
        Frame(PassStartTime + seconds(9), FrameKind::S2, {0x8F, 0x47, 0x46, 0x15}),
        Frame(PassStartTime + seconds(12), FrameKind::S1, {1, 2, 3, 4}, Satellite::Kestrin3),
        Frame(PassStartTime + seconds(14), FrameKind::S1, {1, 2, 3, 5}, Satellite::Unknown),
    };
    const std::optional<AddCounts> added = archive.AddAll(pass, Source::Fldigi, frames, error);
    ASSERT_TRUE(added) << error.message;
    EXPECT_EQ(added->added, 4);
    // The same frame again, as when the same copy is opened twice: stored once.
    const std::optional<AddCounts> again = archive.Add(pass, Source::OpenedCopy, first, error);
    ASSERT_TRUE(again) << error.message;
    EXPECT_EQ(again->added, 0);
    EXPECT_EQ(again->alreadyThere, 1);

    // Only Kestrin2's frames, first and the S2 one, come back, earliest first.
    const auto all = archive.Frames(Satellite::Kestrin2, PassStartTime, PassStartTime + hours(1),
                                    std::nullopt, error);
    ASSERT_TRUE(all) << error.message;
    ASSERT_EQ(all->size(), 2U);
    const StoredFrame& stored = all->front();
    EXPECT_EQ(stored.received, first.received);
    EXPECT_EQ(stored.frame.kind, FrameKind::S1);
    EXPECT_EQ(stored.frame.raw, first.frame.raw);
    EXPECT_EQ(stored.doubtful, 0b0100);
    EXPECT_EQ(stored.toneHz, 812.5);
    EXPECT_EQ(stored.source, Source::Fldigi);
    EXPECT_EQ(stored.pass, pass);
    // The S2 frame was made without a tone and comes back without one.
    EXPECT_EQ((*all)[1].toneHz, std::nullopt);

    struct Query {
        Satellite satellite;
        UtcTime from, to;
        std::optional<FrameKind> kind;
        std::size_t frames;
    };
    const Query queries[] = {
        {Satellite::Kestrin2, PassStartTime, PassStartTime + hours(1), FrameKind::S2, 1},
        {Satellite::Kestrin3, PassStartTime, PassStartTime + hours(1), std::nullopt, 1},
        {Satellite::Unknown, PassStartTime, PassStartTime + hours(1), std::nullopt, 1},
        // the span holds its start, not its end
        {Satellite::Kestrin2, first.received, first.received + seconds(4), std::nullopt, 1},
        {Satellite::Kestrin2, first.received + milliseconds(1), PassStartTime + seconds(9),
         std::nullopt, 0},
    };
    for (const Query& query : queries) {
        const auto found = archive.Frames(query.satellite, query.from, query.to, query.kind, error);
        ASSERT_TRUE(found) << error.message;
        EXPECT_EQ(found->size(), query.frames) << static_cast<int>(query.satellite);
    }
}

TEST_F(ArchiveTest, KeepsEveryCommittedFrameWhenKilledBetweenFrames) {
    { OpenArchive(); }  // laid out before the writer starts
    int committed[2];
    // The pipe carries each n after its Add has returned, so the parent learns which frames were
    // committed.
    ASSERT_EQ(pipe(committed), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Adds frames, telling the parent of each once it is stored, until it is killed.
        close(committed[0]);
        ArchiveError error;
        std::optional<Archive> archive = Archive::Open(file_, error);
        // _exit codes 2 to 5 tell where the child stopped, and _exit skips the destructors and
        // exit handlers of the child's copy of the test process.
        if (!archive) _exit(2);
        const std::optional<PassId> pass =
            archive->BeginPass({PassStartTime, Source::SoundCard, ""}, error);
        for (int n = 0; pass && n < 100000; ++n) {
            const auto byte = static_cast<std::uint8_t>(n);
            if (!archive->Add(*pass, Source::SoundCard,
                              Frame(PassStartTime + seconds(n), FrameKind::S1, {byte, 1, 2, 3}),
                              error))
                _exit(3);
            // Written only after Add returns, so every n the parent reads belongs to a stored
            // frame.
            if (write(committed[1], &n, sizeof n) != sizeof n) _exit(4);
        }
        _exit(5);
    }
    close(committed[1]);
    constexpr int Told = 200;
    int last = -1;
    // After Told reads, last holds the highest n confirmed; the child may have stored more before
    // the kill.
    for (int n = 0; n < Told; ++n) {
        ASSERT_EQ(read(committed[0], &last, sizeof last), static_cast<ssize_t>(sizeof last));
    }
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    close(committed[0]);
    // A writer that ends by itself, on an error or after all its frames, exits instead of being
    // killed, and the test would then say nothing about a kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed: " << status;

    Archive archive = OpenArchive();
    ArchiveError error;
    const auto frames = archive.Frames(Satellite::Kestrin2, PassStartTime,
                                       PassStartTime + hours(100), FrameKind::S1, error);
    ASSERT_TRUE(frames) << error.message;
    // Told frames were confirmed, so at least that many are there; frames stored after the last
    // confirmation may be there too.
    ASSERT_GE(frames->size(), static_cast<std::size_t>(Told));
    // Every frame the writer was told was stored is there, in order and whole.
    for (int n = 0; n <= last; ++n) {
        const StoredFrame& frame = (*frames)[static_cast<std::size_t>(n)];
        EXPECT_EQ(frame.received, PassStartTime + seconds(n));
        // Both sides cut n to eight bits, so the check still holds past 255.
        EXPECT_EQ(frame.frame.raw[0], static_cast<std::uint8_t>(n));
    }
}

TEST_F(ArchiveTest, ChannelValuesFollowTheTableTheyAreReadThrough) {
    Archive archive = OpenArchive();
    ArchiveError error;
    const PassId pass = *archive.BeginPass({PassStartTime, Source::Recording, ""}, error);
    NewFrame s1 = Frame(PassStartTime, FrameKind::S1, {0x10, 0x20, 0x30, 0x40});
    s1.doubtful = 0b0010;  // byte 2: Batt Ch #1
    const NewFrame frames[] = {
        s1, Frame(PassStartTime + seconds(3), FrameKind::S2, {0x50, 0x60, 0x70, 0x80})};
    ASSERT_TRUE(archive.AddAll(pass, Source::Recording, frames, error)) << error.message;
    const auto stored = archive.Frames(Satellite::Kestrin2, PassStartTime, PassStartTime + hours(1),
                                       std::nullopt, error);
    ASSERT_TRUE(stored) << error.message;

    // One row for each raw value 0 to ConvRowCount - 1 in each table; the second column is zero in
    // both and no case below reads it.
    ConversionRows first{}, better{};
    for (int raw = 0; raw < ConvRowCount; ++raw) {
        const auto i = static_cast<std::size_t>(raw);
        first[i] = {raw * 0.02, 0.0, raw * 0.5 - 25, raw * 4.0};
        better[i] = {raw * 0.021 + 0.1, 0.0, raw * 0.45 - 20, raw * 4.2};
    }
    struct Case {
        int channel;
        double first, better;
        bool doubtful;
    };
    // Channel 2 reads byte 0x20, which is 32, of the S1 frame: 32 × 0.02 = 0.64 through first and
    // 32 × 0.021 + 0.1 = 0.772 through better; channels 6 and 8 read bytes 0x60 and 0x80 of the S2
    // frame.
    const Case cases[] = {
        {1, 0x10, 0x10, false},                         // RSSI: the raw byte whatever the table
        {2, 0x20 * 0.02, 0x20 * 0.021 + 0.1, true},     // ColA
        {6, 0x60 * 0.5 - 25, 0x60 * 0.45 - 20, false},  // ColC
        {8, 0x80 * 4.0, 0x80 * 4.2, false},             // ColD
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        const auto before = ChannelHistory(first, *stored, c.channel);
        const auto after = ChannelHistory(better, *stored, c.channel);
        ASSERT_EQ(before.size(), 1U);
        ASSERT_EQ(after.size(), 1U);
        EXPECT_DOUBLE_EQ(before[0].value, c.first);
        EXPECT_DOUBLE_EQ(after[0].value, c.better);
        // Only channel 2 is doubtful, matching the bit set on the S1 frame.
        EXPECT_EQ(before[0].doubtful, c.doubtful);
        EXPECT_EQ(before[0].pass, pass);
    }
    // No channel 9 is in these frames, so its history is empty.
    EXPECT_TRUE(ChannelHistory(first, *stored, 9).empty());
}

TEST_F(ArchiveTest, UpgradesAFileOfTheFirstLayout) {
    // sqlite3_open does not make missing folders, so the history folder is made first.
    std::filesystem::create_directories(file_.parent_path());
    {
        // The first layout, with a pass and a frame in it, as a version of the program that
        // knew no satellite wrote it.
        RawFile old(file_);
        // The pass gets id 1, and the frame points to it; user_version 1 marks the first layout,
        // and application_id marks the file as an archive.
        ASSERT_EQ(old.Exec("CREATE TABLE passes (id INTEGER PRIMARY KEY, start_utc INTEGER NOT "
                           "NULL, source INTEGER NOT NULL, folder TEXT);"
                           "CREATE UNIQUE INDEX passes_once ON passes (start_utc, source, "
                           "ifnull(folder, ''));"
                           "CREATE TABLE frames (received_utc INTEGER NOT NULL, kind INTEGER NOT "
                           "NULL CHECK (kind IN (1, 2)), bytes INTEGER NOT NULL CHECK (bytes "
                           "BETWEEN 0 AND 4294967295), doubtful INTEGER NOT NULL DEFAULT 0, "
                           "source INTEGER NOT NULL, tone_hz REAL, pass_id INTEGER NOT NULL "
                           "REFERENCES passes (id), PRIMARY KEY (received_utc, kind, bytes)) "
                           "WITHOUT ROWID;"
                           "CREATE INDEX frames_by_pass ON frames (pass_id);"
                           "INSERT INTO passes VALUES (1, 1710445267000, 1, NULL);"
                           "INSERT INTO frames VALUES (1710445270000, 2, 2404861461, 0, 1, 800.0, "
                           "1);"
                           "PRAGMA application_id=" +
                           std::to_string(ApplicationId) + ";PRAGMA user_version=1;"),
                  SQLITE_OK)
            << sqlite3_errmsg(old.db);
    }
    // Opening is what upgrades the file.
    Archive archive = OpenArchive();
    {
        RawFile upgraded(file_);
        sqlite3_stmt* version = nullptr;
        sqlite3_prepare_v2(upgraded.db, "PRAGMA user_version", -1, &version, nullptr);
        ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
        // The upgrade raises user_version to SchemaVersion.
        EXPECT_EQ(sqlite3_column_int(version, 0), SchemaVersion);
        sqlite3_finalize(version);
    }
    ArchiveError error;
    // The frame stored before is of an unknown satellite; a new one has its satellite.
    const auto old = archive.Frames(Satellite::Unknown, PassStartTime, PassStartTime + hours(1),
                                    std::nullopt, error);
    ASSERT_TRUE(old) << error.message;
    ASSERT_EQ(old->size(), 1U);
    EXPECT_EQ(old->front().frame.raw, (std::array<std::uint8_t, 4>{0x8F, 0x57, 0x46, 0x15}));
    EXPECT_EQ(old->front().toneHz, 800.0);
    // Pass id 1 from the old file is used again, so passes made before the upgrade take new
    // frames.
    ASSERT_TRUE(archive.Add(1, Source::Fldigi,
                            Frame(PassStartTime + seconds(8), FrameKind::S1, {1, 2, 3, 4}), error))
        << error.message;
    const auto added = archive.Frames(Satellite::Kestrin2, PassStartTime, PassStartTime + hours(1),
                                      std::nullopt, error);
    ASSERT_TRUE(added) << error.message;
    // Only the new frame is Kestrin2's; the old one stays Unknown.
    EXPECT_EQ(added->size(), 1U);
}

// Opens the file as a user who may not write it: as root, in a child that has become nobody,
// since root writes to any file.
std::optional<ArchiveFault> FaultOpeningAsAnotherUser(const std::filesystem::path& file) {
    // The child reports through its exit status: the fault's value, 100 when it could not switch
    // user, or 101 when the file opened. An exit status carries only eight bits, so this relies on
    // every fault value staying below 100.
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        ArchiveError error;
        _exit(Archive::Open(file, error) ? 101 : static_cast<int>(error.fault));
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal, or one reporting 100 or 101, gives no fault, so the caller's
    // comparison with the expected fault fails.
    if (!WIFEXITED(status) || WEXITSTATUS(status) >= 100) return std::nullopt;
    return static_cast<ArchiveFault>(WEXITSTATUS(status));
}

TEST_F(ArchiveTest, RefusesFilesItMustNotWriteWithTheReason) {
    struct Case {
        const char* name;
        // Makes the file; what it returns is kept while the file is opened.
        std::function<std::shared_ptr<void>(const std::filesystem::path&)> make;
        ArchiveFault fault;
        bool asAnotherUser = false;
    };
    const Case cases[] = {
        {"not SQLite",
         [](const auto& file) {
             std::ofstream(file) << "hex;raw;volts;spare;celsius;amperes\n00;0;0;0;-25;0\n";
             return nullptr;
         },
         ArchiveFault::NotAnArchive},
        {"another program's SQLite file",
         [](const auto& file) {
             RawFile(file).Exec("CREATE TABLE contacts (call TEXT)");
             return nullptr;
         },
         ArchiveFault::NotAnArchive},
        {"a newer layout",
         [](const auto& file) {
             RawFile(file).Exec(
                 "CREATE TABLE frames (x);PRAGMA application_id=" + std::to_string(ApplicationId) +
                 ";PRAGMA user_version=" + std::to_string(SchemaVersion + 1));
             return nullptr;
         },
         ArchiveFault::NewerVersion},
        {"read-only",
         [](const auto& file) {
             {
                 ArchiveError error;
                 Archive::Open(file, error);
             }
             // The file is read-only and the folder can be entered but not written, so the other
             // user can reach the file yet neither write it nor make files beside it.
             chmod(file.c_str(), 0444);
             chmod(file.parent_path().c_str(), 0755);
             return nullptr;
         },
         ArchiveFault::ReadOnly, true},
        {"locked by another writer",
         [](const auto& file) {
             {
                 ArchiveError error;
                 Archive::Open(file, error);
             }
             // Returned so that this RawFile, with its open transaction, outlives Open's attempt.
             auto holder = std::make_shared<RawFile>(file);
             // BEGIN IMMEDIATE takes the write lock at once; the transaction is never ended, so
             // the lock holds while the case runs.
             holder->Exec("BEGIN IMMEDIATE; INSERT INTO passes VALUES (9, 0, 1, NULL)");
             return std::shared_ptr<void>(holder);
         },
         ArchiveFault::Locked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case keeps one case's file from meeting the next.
        test::TempFolder folder;
        const std::filesystem::path file = folder.path() / "archive.sqlite";
        const std::shared_ptr<void> kept = c.make(file);
        // Only a user the permissions bind can see the read-only case, so it runs in a child, and
        // the message is not checked.
        if (c.asAnotherUser) {
            EXPECT_EQ(FaultOpeningAsAnotherUser(file), c.fault);
            continue;
        }
        ArchiveError error;
        // A busy timeout of zero reports a locked file at once instead of waiting for the lock.
        EXPECT_FALSE(Archive::Open(file, error, {.busyTimeout = milliseconds(0)}));
        EXPECT_EQ(error.fault, c.fault);
        // The message names the file, followed by ": " and the reason.
        EXPECT_NE(error.message.find("archive.sqlite: "), std::string::npos) << error.message;
    }
}

TEST_F(ArchiveTest, SummarisesPassesAndDeletesThoseBeforeATime) {
    Archive archive = OpenArchive();
    ArchiveError error;
    const UtcTime secondStart = PassStartTime + hours(12);
    const PassId first = *archive.BeginPass({PassStartTime, Source::Fldigi, ""}, error);
    const PassId second = *archive.BeginPass({secondStart, Source::Import, "/kept/pass"}, error);
    // A pass with no frames: it is listed with a count of zero and, starting after secondStart, is
    // kept.
    const PassId empty = *archive.BeginPass({secondStart + hours(1), Source::Fldigi, ""}, error);
    for (int n = 0; n < 5; ++n) {
        const auto byte = static_cast<std::uint8_t>(n);
        ASSERT_TRUE(archive.Add(first, Source::Fldigi,
                                Frame(PassStartTime + seconds(n), FrameKind::S1, {byte, 0, 0, 0}),
                                error));
        if (n < 3) {
            ASSERT_TRUE(archive.Add(second, Source::Import,
                                    Frame(secondStart + seconds(n), FrameKind::S2, {byte, 0, 0, 0}),
                                    error));
        }
    }
    // Passes come back in order of start: first, second, then the empty one.
    auto passes = archive.Passes(error);
    ASSERT_TRUE(passes) << error.message;
    ASSERT_EQ(passes->size(), 3U);
    EXPECT_EQ((*passes)[0].id, first);
    EXPECT_EQ((*passes)[0].frames, 5);
    EXPECT_EQ((*passes)[1].start, secondStart);
    EXPECT_EQ((*passes)[1].folder, "/kept/pass");
    EXPECT_EQ((*passes)[1].frames, 3);
    EXPECT_EQ((*passes)[2].id, empty);
    EXPECT_EQ((*passes)[2].frames, 0);

    // 5 is the number of frames deleted, those of the first pass, the only one starting before
    // secondStart; the second starts exactly at secondStart and is kept.
    EXPECT_EQ(archive.DeletePassesBefore(secondStart, error), 5);
    passes = archive.Passes(error);
    ASSERT_TRUE(passes) << error.message;
    ASSERT_EQ(passes->size(), 2U);
    EXPECT_EQ((*passes)[0].id, second);
    // Only the second pass's three frames are left in the span.
    const auto left = archive.Frames(Satellite::Kestrin2, PassStartTime, secondStart + hours(1),
                                     std::nullopt, error);
    ASSERT_TRUE(left) << error.message;
    EXPECT_EQ(left->size(), 3U);
    // Nothing is left before secondStart, so nothing is deleted.
    EXPECT_EQ(archive.DeletePassesBefore(secondStart, error), 0);
}

}  // namespace
}  // namespace kestrin::archive
