/*
 * Keeps the frame history in one SQLite file. Open checks that the file is new or already laid out
 * by this program, switches it to WAL, runs the layout upgrades under a write lock, and prepares
 * the single insert statement that every later add reuses. The Connection owns the database handle
 * and that statement for the life of the Archive. BeginPass returns the pass id that Add and
 * AddAll tag frames with; Frames and Passes read rows back, turning stored integers into times,
 * kinds and bytes through the helpers in the anonymous namespace. Every SQLite failure becomes an
 * ArchiveError through SqliteError, with its fault chosen from the primary result code.
 */
#include "archive/archive.h"

#include <sqlite3.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

namespace kestrin::archive {
namespace {

// The steps from each layout to the next: Upgrades[v] brings version v to v + 1. A new file
// runs them all, so that it is laid out exactly as an upgraded one.
constexpr std::array<const char*, SchemaVersion> Upgrades = {
    // 1: passes, and frames keyed by what makes a frame the same frame. Received times are
    // milliseconds since 1970 UTC; kind is 1 for S1, 2 for S2; bytes are the four raw bytes as
    // one number, the first byte highest, so that printf('%08X', bytes) reads as the frame line.
    // The key is the table itself (WITHOUT ROWID): a year of frames is about half the size it
    // would be with a separate index.
    "CREATE TABLE passes ("
    " id INTEGER PRIMARY KEY,"
    " start_utc INTEGER NOT NULL,"
    " source INTEGER NOT NULL,"
    " folder TEXT);"
    "CREATE UNIQUE INDEX passes_once ON passes (start_utc, source, ifnull(folder, ''));"
    "CREATE TABLE frames ("
    " received_utc INTEGER NOT NULL,"
    " kind INTEGER NOT NULL CHECK (kind IN (1, 2)),"
    " bytes INTEGER NOT NULL CHECK (bytes BETWEEN 0 AND 4294967295),"
    " doubtful INTEGER NOT NULL DEFAULT 0,"
    " source INTEGER NOT NULL,"
    " tone_hz REAL,"
    " pass_id INTEGER NOT NULL REFERENCES passes (id),"
    " PRIMARY KEY (received_utc, kind, bytes)) WITHOUT ROWID;"
    "CREATE INDEX frames_by_pass ON frames (pass_id);",
    // 2: which satellite sent the frame; frames stored before are of an unknown one.
    "ALTER TABLE frames ADD COLUMN satellite INTEGER CHECK (satellite IN (2, 3));",
};

ArchiveFault FaultOf(int code) {
    // Extended result codes carry the primary code in their low 8 bits, so masking with 0xff
    // sends, for example, SQLITE_BUSY_SNAPSHOT to Locked like plain SQLITE_BUSY. Any code not
    // listed, such as SQLITE_FULL or SQLITE_IOERR, is Failed.
    switch (code & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return ArchiveFault::NotAnArchive;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ArchiveFault::Locked;
        case SQLITE_READONLY:
            return ArchiveFault::ReadOnly;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
            return ArchiveFault::CannotOpen;
        default:
            return ArchiveFault::Failed;
    }
}

// Every message starts with the file's path, so "x.db: cannot be written" names the file without
// the caller adding it.
ArchiveError Refusal(ArchiveFault fault, const std::filesystem::path& file, std::string_view why) {
    return {fault, file.string() + ": " + std::string(why)};
}

// Prefers the connection's own message, which holds the detail of the last call on it, and falls
// back to the generic text for the code when there is no handle. It must run before any other call
// on db, such as a rollback, replaces that message.
ArchiveError SqliteError(sqlite3* db, const std::filesystem::path& file, int code) {
    std::string why = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    switch (FaultOf(code)) {
        case ArchiveFault::NotAnArchive:
            why += " (not a history archive, or a damaged one)";
            break;
        case ArchiveFault::Locked:
            why += " (another program is writing to it)";
            break;
        default:
            break;
    }
    return Refusal(FaultOf(code), file, why);
}

// A prepared statement, finalised when it goes.
class Statement {
  public:
    // A failed prepare leaves stmt_ null and its code in code_. Callers check code() before using
    // get(), and finalising a null statement does nothing, so the destructor needs no test.
    Statement(sqlite3* db, std::string_view sql) {
        code_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }

    int code() const { return code_; }
    sqlite3_stmt* get() const { return stmt_; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    int code_ = SQLITE_OK;
};

// Milliseconds since 1970 UTC, the integer stored in received_utc and start_utc; TimeOf is its
// inverse.
std::int64_t Millis(UtcTime time) {
    return time.time_since_epoch().count();
}

UtcTime TimeOf(std::int64_t millis) {
    return UtcTime(std::chrono::milliseconds(millis));
}

// Shifts each byte in after the ones before it, so the first byte ends highest: raw {0x12, 0x34,
// 0x56, 0x78} packs to 0x12345678. A four-byte frame stays within the column's CHECK of 0 to
// 4294967295.
std::int64_t PackedBytes(const FrameLine& frame) {
    std::int64_t packed = 0;
    for (const std::uint8_t byte : frame.raw) packed = (packed << 8) | byte;
    return packed;
}

// Reverses PackedBytes: byte b is taken from the 8 bits starting at bit 8 × (size − 1 − b), so
// 0x12345678 gives 0x12 first. Any stored kind other than 2 reads as S1; the table's CHECK admits
// only 1 and 2.
FrameLine UnpackedFrame(std::int64_t kind, std::int64_t packed) {
    FrameLine frame{kind == 2 ? FrameKind::S2 : FrameKind::S1, {}};
    for (std::size_t b = 0; b < frame.raw.size(); ++b)
        frame.raw[b] = static_cast<std::uint8_t>(packed >> (8 * (frame.raw.size() - 1 - b)));
    return frame;
}

int KindNumber(FrameKind kind) {
    return kind == FrameKind::S1 ? 1 : 2;
}

// The first integer the statement gives, or the code of its failure.
int QueryInteger(sqlite3* db, std::string_view sql, std::int64_t& value) {
    Statement statement(db, sql);
    if (statement.code() != SQLITE_OK) return statement.code();
    const int code = sqlite3_step(statement.get());
    // A statement that returns no row at all is reported as SQLITE_CORRUPT, which FaultOf turns
    // into NotAnArchive.
    if (code != SQLITE_ROW) return code == SQLITE_DONE ? SQLITE_CORRUPT : code;
    value = sqlite3_column_int64(statement.get(), 0);
    return SQLITE_OK;
}

// The three numbers CheckLayout decides by: the layout version, the application id, and how many
// entries sqlite_master holds.
struct FileLayout {
    std::int64_t version = 0;
    std::int64_t application = 0;
    std::int64_t tables = 0;
};

// Stops at the first failing query and returns its code; the fields read before it keep their
// values.
int ReadLayout(sqlite3* db, FileLayout& layout) {
    int code = QueryInteger(db, "PRAGMA user_version", layout.version);
    if (code == SQLITE_OK) code = QueryInteger(db, "PRAGMA application_id", layout.application);
    if (code == SQLITE_OK)
        code = QueryInteger(db, "SELECT count(*) FROM sqlite_master", layout.tables);
    return code;
}

// Why the file is not one this program may write to; nothing when it is.
std::optional<ArchiveError> CheckLayout(const FileLayout& layout,
                                        const std::filesystem::path& file) {
    // Cases: version 0 with no entries and an id of 0 or ours is a new file and passes. Any other
    // id, including 0 on a file with entries or a version, is another program's file. Ours with a
    // version above SchemaVersion is refused as newer. Ours at SchemaVersion or below passes and
    // is upgraded by Open.
    const bool ours = layout.application == ApplicationId;
    if (layout.version == 0 && layout.tables == 0 && (ours || layout.application == 0))
        return std::nullopt;  // new, or made and never laid out
    if (!ours)
        return Refusal(ArchiveFault::NotAnArchive, file,
                       "a SQLite file of another program, not a history archive");
    if (layout.version > SchemaVersion)
        return Refusal(ArchiveFault::NewerVersion, file,
                       "written by a newer version of the program (layout " +
                           std::to_string(layout.version) + ", this one knows up to " +
                           std::to_string(SchemaVersion) + "); open it with that version");
    return std::nullopt;
}

// The text of an errno value, used after access() fails.
std::string SystemReason(int error) {
    return std::generic_category().message(error);
}

}  // namespace

// The return after the switch covers numbers outside the enumeration, such as a value read from
// the file through a static_cast, which no case matches.
std::string_view SourceName(Source source) {
    switch (source) {
        case Source::Fldigi:
            return "fldigi";
        case Source::SoundCard:
            return "sound card";
        case Source::Recording:
            return "recording";
        case Source::OpenedCopy:
            return "opened copy";
        case Source::Import:
            return "import";
    }
    return "import";
}

// Owns the handle and the persistent insert statement. The Archive holds it through a unique_ptr,
// so a moved Archive keeps a single owner of the handle.
struct Archive::Connection {
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        sqlite3_finalize(insert);
        // Closing checkpoints the log into the file and removes it when no one else has it open.
        sqlite3_close_v2(db);
    }

    // Runs statements that return no rows; the code of the first failure.
    int Exec(const char* sql) const { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    // Its result is not checked: every caller is already on a path that reports another failure.
    void Rollback() const { Exec("ROLLBACK"); }

    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
};

Archive::Archive(std::unique_ptr<Connection> connection, std::filesystem::path file)
    : db_(std::move(connection)), file_(std::move(file)) {}
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

std::optional<Archive> Archive::Open(const std::filesystem::path& file, ArchiveError& error,
                                     const OpenOptions& options) {
    // ec keeps the filesystem calls from throwing. If exists() fails, the file counts as absent
    // and its folder is created.
    std::error_code ec;
    // A bare name such as "history.db" has no parent, so its folder is the working directory.
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::exists(file, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            error = Refusal(ArchiveFault::CannotOpen, file, ec.message());
            return std::nullopt;
        }
    }
#ifndef _WIN32
    // The log and its index live beside the file, so the folder must take new files too.
    for (const std::filesystem::path& place : {file, folder}) {
        // Only paths that exist are tested with access(), so a file still to be made is judged by
        // its folder alone.
        if (std::filesystem::exists(place, ec) && access(place.c_str(), W_OK) != 0) {
            const std::string what =
                place == file ? "cannot be written: " : "its folder cannot be written: ";
            error = Refusal(ArchiveFault::ReadOnly, file, what + SystemReason(errno));
            return std::nullopt;
        }
    }
#endif

    auto connection = std::make_unique<Connection>();
    const std::u8string name = file.u8string();  // SQLite takes UTF-8 names everywhere
    int code = sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &connection->db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Builds the error while connection->db still holds SQLite's message. Returning nothing then
    // destroys the connection, which closes the handle.
    auto failed = [&](int failure) {
        error = SqliteError(connection->db, file, failure);
        return std::nullopt;
    };
    if (code != SQLITE_OK) return failed(code);
    // SQLite opens a file it may not write for reading only, without a word.
    if (sqlite3_db_readonly(connection->db, "main") == 1) {
        error = Refusal(ArchiveFault::ReadOnly, file, "cannot be written");
        return std::nullopt;
    }
    // A writer waiting on another's lock retries for up to busyTimeout, 5000 ms by default, before
    // the step fails with SQLITE_BUSY and is reported as Locked.
    sqlite3_busy_timeout(connection->db, static_cast<int>(options.busyTimeout.count()));

    // Looked at before anything is written: another program's file is left as it was.
    FileLayout layout;
    if ((code = ReadLayout(connection->db, layout)) != SQLITE_OK) return failed(code);
    if (std::optional<ArchiveError> refusal = CheckLayout(layout, file)) {
        error = *std::move(refusal);
        return std::nullopt;
    }

    {
        Statement wal(connection->db, "PRAGMA journal_mode=WAL");
        if (wal.code() != SQLITE_OK) return failed(wal.code());
        if ((code = sqlite3_step(wal.get())) != SQLITE_ROW) return failed(code);
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(wal.get(), 0));
        if (mode == nullptr || std::string_view(mode) != "wal") {
            error = Refusal(ArchiveFault::ReadOnly, file, "its log cannot be written");
            return std::nullopt;
        }
    }
    // In WAL mode, NORMAL skips the sync on each commit and syncs at checkpoints instead.
    if ((code = connection->Exec("PRAGMA synchronous=NORMAL")) != SQLITE_OK) return failed(code);

    // Read again once held: another program may have laid it out meanwhile.
    if ((code = connection->Exec("BEGIN IMMEDIATE")) != SQLITE_OK) return failed(code);
    // If this read fails, code carries the failure past the upgrade loop and the stamp to the
    // rollback below.
    code = ReadLayout(connection->db, layout);
    if (code == SQLITE_OK) {
        if (std::optional<ArchiveError> refusal = CheckLayout(layout, file)) {
            connection->Rollback();
            error = *std::move(refusal);
            return std::nullopt;
        }
    }
    // Runs Upgrades from the file's version onward: a new file (version 0) runs both steps, a
    // version 1 file runs only Upgrades[1], and a file at SchemaVersion runs none.
    for (auto version = static_cast<std::size_t>(layout.version);
         code == SQLITE_OK && version < Upgrades.size(); ++version)
        code = connection->Exec(Upgrades[version]);
    // The stamp is written inside the same transaction, so the new tables and the new version
    // commit together or not at all.
    if (code == SQLITE_OK && layout.version < SchemaVersion) {
        const std::string stamp = "PRAGMA application_id=" + std::to_string(ApplicationId) +
                                  ";PRAGMA user_version=" + std::to_string(SchemaVersion);
        code = connection->Exec(stamp.c_str());
    }
    if (code == SQLITE_OK) code = connection->Exec("COMMIT");
    if (code != SQLITE_OK) {
        // Made before the rollback, which would otherwise replace the connection's error message.
        ArchiveError failure = SqliteError(connection->db, file, code);
        connection->Rollback();
        error = std::move(failure);
        return std::nullopt;
    }

    // Prepared once and kept on the Connection for every Add and AddAll; PERSISTENT tells SQLite
    // it will be reused many times. OR IGNORE turns a frame whose (received_utc, kind, bytes) key
    // is already stored into a step that changes nothing, which AddAll counts as already there.
    constexpr std::string_view insert =
        "INSERT OR IGNORE INTO frames (received_utc, kind, bytes, doubtful, satellite, source, "
        "tone_hz, pass_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
    code = sqlite3_prepare_v3(connection->db, insert.data(), static_cast<int>(insert.size()),
                              SQLITE_PREPARE_PERSISTENT, &connection->insert, nullptr);
    if (code != SQLITE_OK) return failed(code);
    return Archive(std::move(connection), file);
}

std::optional<PassId> Archive::BeginPass(const PassStart& pass, ArchiveError& error) {
    sqlite3* db = db_->db;
    // The unique index on start, source and folder makes a pass stored before the one found.
    Statement add(db,
                  "INSERT OR IGNORE INTO passes (start_utc, source, folder) VALUES (?1, ?2, ?3)");
    Statement find(db,
                   "SELECT id FROM passes WHERE start_utc = ?1 AND source = ?2 AND "
                   "ifnull(folder, '') = ifnull(?3, '')");
    // Both statements are checked and bound alike before either runs. The insert either adds the
    // pass or is ignored, and the select then finds the id in either case. The folder text is
    // bound SQLITE_STATIC, which holds because pass outlives both steps.
    for (const Statement* statement : {&add, &find}) {
        if (statement->code() != SQLITE_OK) {
            error = SqliteError(db, file_, statement->code());
            return std::nullopt;
        }
        sqlite3_stmt* s = statement->get();
        sqlite3_bind_int64(s, 1, Millis(pass.start));
        sqlite3_bind_int(s, 2, static_cast<int>(pass.source));
        // An empty folder is stored as NULL. Both passes_once and the select compare
        // ifnull(folder, ''), so a second pass with no folder and the same start and source
        // matches the first.
        if (pass.folder.empty()) {
            sqlite3_bind_null(s, 3);
        } else {
            sqlite3_bind_text(s, 3, pass.folder.data(), static_cast<int>(pass.folder.size()),
                              SQLITE_STATIC);
        }
    }
    int code = sqlite3_step(add.get());
    if (code == SQLITE_DONE) code = sqlite3_step(find.get());
    if (code != SQLITE_ROW) {
        error = SqliteError(db, file_, code);
        return std::nullopt;
    }
    return sqlite3_column_int64(find.get(), 0);
}

std::optional<AddCounts> Archive::Add(PassId pass, Source source, const NewFrame& frame,
                                      ArchiveError& error) {
    // A span of one over the caller's frame, so a single add goes through the same transaction and
    // counting path.
    return AddAll(pass, source, std::span<const NewFrame>(&frame, 1), error);
}

std::optional<AddCounts> Archive::AddAll(PassId pass, Source source,
                                         std::span<const NewFrame> frames, ArchiveError& error) {
    sqlite3* db = db_->db;
    sqlite3_stmt* insert = db_->insert;
    // One write transaction for the whole span: if any step fails, none of the span is kept.
    int code = db_->Exec("BEGIN IMMEDIATE");
    AddCounts counts;
    for (std::size_t i = 0; code == SQLITE_OK && i < frames.size(); ++i) {
        const NewFrame& frame = frames[i];
        // Every parameter is bound again for each frame. sqlite3_reset keeps old bindings, so a
        // parameter left unbound would carry the value of the frame before.
        sqlite3_bind_int64(insert, 1, Millis(frame.received));
        sqlite3_bind_int(insert, 2, KindNumber(frame.frame.kind));
        sqlite3_bind_int64(insert, 3, PackedBytes(frame.frame));
        sqlite3_bind_int(insert, 4, frame.doubtful);
        // Unknown is bound as NULL, which the satellite column's CHECK lets through; only 2 and 3
        // are stored as numbers.
        if (frame.satellite == Satellite::Unknown) {
            sqlite3_bind_null(insert, 5);
        } else {
            sqlite3_bind_int(insert, 5, static_cast<int>(frame.satellite));
        }
        sqlite3_bind_int(insert, 6, static_cast<int>(source));
        if (frame.toneHz) {
            sqlite3_bind_double(insert, 7, *frame.toneHz);
        } else {
            sqlite3_bind_null(insert, 7);
        }
        sqlite3_bind_int64(insert, 8, pass);
        code = sqlite3_step(insert);
        if (code == SQLITE_DONE) {
            code = SQLITE_OK;
            // sqlite3_changes is 1 after a stored frame and 0 after one ignored for its key, which
            // is how the two counts are told apart.
            ++(sqlite3_changes(db) > 0 ? counts.added : counts.alreadyThere);
        }
        // Reset after every step, whether it succeeded or not, so the statement is ready for the
        // next frame or the next call.
        sqlite3_reset(insert);
    }
    if (code == SQLITE_OK) code = db_->Exec("COMMIT");
    if (code != SQLITE_OK) {
        error = SqliteError(db, file_, code);
        // Rolls back only when a transaction is still open: a failed BEGIN opened none, and a
        // failed COMMIT may already have ended it.
        if (!sqlite3_get_autocommit(db)) db_->Rollback();
        return std::nullopt;
    }
    return counts;
}

std::optional<std::vector<StoredFrame>> Archive::Frames(Satellite satellite, UtcTime from,
                                                        UtcTime to, std::optional<FrameKind> kind,
                                                        ArchiveError& error) const {
    // In the key's order, so read without a sort.
    Statement query(db_->db,
                    "SELECT received_utc, kind, bytes, doubtful, satellite, source, tone_hz, "
                    "pass_id FROM frames WHERE received_utc >= ?1 AND received_utc < ?2 AND "
                    "satellite IS ?3 AND (?4 IS NULL OR kind = ?4) ORDER BY received_utc, kind, "
                    "bytes");
    if (query.code() != SQLITE_OK) {
        error = SqliteError(db_->db, file_, query.code());
        return std::nullopt;
    }
    sqlite3_stmt* s = query.get();
    sqlite3_bind_int64(s, 1, Millis(from));
    sqlite3_bind_int64(s, 2, Millis(to));
    // With satellite IS ?3, NULL matches NULL, so Unknown selects the frames stored without a
    // satellite, including those stored under layout 1. Written with =, it would select none.
    if (satellite == Satellite::Unknown) {
        sqlite3_bind_null(s, 3);
    } else {
        sqlite3_bind_int(s, 3, static_cast<int>(satellite));
    }
    // When ?4 is bound NULL, the kind test is true for every row, so all kinds come back.
    if (kind) {
        sqlite3_bind_int(s, 4, KindNumber(*kind));
    } else {
        sqlite3_bind_null(s, 4);
    }
    std::vector<StoredFrame> frames;
    int code = SQLITE_OK;
    // Each row is unpacked into a StoredFrame. A NULL satellite reads as 0 through
    // sqlite3_column_int, which is Satellite::Unknown.
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
        StoredFrame& frame = frames.emplace_back();
        frame.received = TimeOf(sqlite3_column_int64(s, 0));
        frame.frame = UnpackedFrame(sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2));
        frame.doubtful = static_cast<std::uint8_t>(sqlite3_column_int(s, 3));
        frame.satellite = static_cast<Satellite>(sqlite3_column_int(s, 4));
        frame.source = static_cast<Source>(sqlite3_column_int(s, 5));
        // toneHz stays empty for a NULL tone, where sqlite3_column_double would give 0.0.
        if (sqlite3_column_type(s, 6) != SQLITE_NULL) frame.toneHz = sqlite3_column_double(s, 6);
        frame.pass = sqlite3_column_int64(s, 7);
    }
    if (code != SQLITE_DONE) {
        error = SqliteError(db_->db, file_, code);
        return std::nullopt;
    }
    return frames;
}

std::optional<std::vector<PassSummary>> Archive::Passes(ArchiveError& error) const {
    // The subquery counts each pass's frames, served by frames_by_pass, so a pass with no frames
    // shows 0. Passes with the same start are ordered by id, which keeps the order stable.
    Statement query(db_->db,
                    "SELECT id, start_utc, source, folder, (SELECT count(*) FROM frames WHERE "
                    "pass_id = passes.id) FROM passes ORDER BY start_utc, id");
    if (query.code() != SQLITE_OK) {
        error = SqliteError(db_->db, file_, query.code());
        return std::nullopt;
    }
    sqlite3_stmt* s = query.get();
    std::vector<PassSummary> passes;
    int code = SQLITE_OK;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
        PassSummary& pass = passes.emplace_back();
        pass.id = sqlite3_column_int64(s, 0);
        pass.start = TimeOf(sqlite3_column_int64(s, 1));
        pass.source = static_cast<Source>(sqlite3_column_int(s, 2));
        // A NULL folder gives a null pointer and leaves folder empty, matching how PassStart
        // stored it.
        if (const auto* folder = reinterpret_cast<const char*>(sqlite3_column_text(s, 3)))
            pass.folder = folder;
        pass.frames = sqlite3_column_int64(s, 4);
    }
    if (code != SQLITE_DONE) {
        error = SqliteError(db_->db, file_, code);
        return std::nullopt;
    }
    return passes;
}

std::optional<long long> Archive::DeletePassesBefore(UtcTime before, ArchiveError& error) {
    sqlite3* db = db_->db;
    int code = db_->Exec("BEGIN IMMEDIATE");
    long long removed = 0;
    // Frames go first, while their passes still exist to be selected by start. Deleting the passes
    // first would leave the subquery nothing to find and the frames behind.
    constexpr std::array<std::string_view, 2> deletions = {
        "DELETE FROM frames WHERE pass_id IN (SELECT id FROM passes WHERE start_utc < ?1)",
        "DELETE FROM passes WHERE start_utc < ?1"};
    for (std::size_t i = 0; code == SQLITE_OK && i < deletions.size(); ++i) {
        Statement deletion(db, deletions[i]);
        code = deletion.code();
        if (code != SQLITE_OK) break;
        sqlite3_bind_int64(deletion.get(), 1, Millis(before));
        code = sqlite3_step(deletion.get());
        if (code == SQLITE_DONE) {
            code = SQLITE_OK;
            // Only the first deletion's change count is kept, so the result counts frames, not
            // passes.
            if (i == 0) removed = sqlite3_changes64(db);
        }
    }
    if (code == SQLITE_OK) code = db_->Exec("COMMIT");
    if (code != SQLITE_OK) {
        error = SqliteError(db, file_, code);
        if (!sqlite3_get_autocommit(db)) db_->Rollback();
        return std::nullopt;
    }
    return removed;
}

}  // namespace kestrin::archive
