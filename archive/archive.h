#pragma once
// Every frame ever received, in one SQLite file, for the satellite's health across passes.
//
// Only what was received is stored: the four raw bytes, when, from where, and which bytes were
// doubtful. The channel values are not: they are computed through the calibration table when the
// frames are read (channel_values.h), so that a better table later recalculates the whole
// history.
//
// Received times are stored as integer milliseconds since 1970-01-01 UTC: the program's times
// have millisecond precision, an integer takes 6 bytes where the ISO text takes 24, and spans
// of time are compared and indexed as numbers with no parsing when a year is read.
//
// The file is in WAL mode with synchronous=NORMAL, and every Add is a transaction of its own:
// a crash of the program loses no frame it was told was stored, and a power cut at most the
// frames of the last moments, at a fraction of a millisecond per frame. Every failure is an
// ArchiveError, never an exception: a damaged, foreign, newer, read-only or locked file is
// refused with the reason.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/beacon_line.h"
#include "core/channels.h"

namespace kestrin::archive {

using UtcTime = std::chrono::sys_time<std::chrono::milliseconds>;

// Which satellite sent a frame. The numbers are what the file stores; Unknown is stored as NULL.
enum class Satellite : std::uint8_t { Unknown = 0, Kestrin2 = 2, Kestrin3 = 3 };

// Where a frame came from. The numbers are what the file stores: never renumber them.
enum class Source : std::uint8_t {
    Fldigi = 1,
    SoundCard = 2,
    Recording = 3,
    OpenedCopy = 4,
    Import = 5,
};

// "fldigi", "sound card", "recording", "opened copy", "import".
std::string_view SourceName(Source source);

// The layout this code writes; files of an older one are brought up to it when opened.
// 1: frames and passes. 2: each frame's satellite.
inline constexpr int SchemaVersion = 2;

// What the file says it is in PRAGMA application_id: "KSTA". A SQLite file of another program
// is refused, not written into.
inline constexpr std::int32_t ApplicationId = 0x4B535441;

enum class ArchiveFault : std::uint8_t {
    CannotOpen,    // no such folder, no room, the system refused
    NotAnArchive,  // not SQLite, or another program's SQLite file, or damaged
    NewerVersion,  // written by a newer version of the program
    ReadOnly,      // the file or its folder cannot be written
    Locked,        // another program holds it for writing
    Failed,        // a statement failed (disk full, I/O error)
    BadInput,      // a file to import cannot be read, or is not of a kind the import knows
};

struct ArchiveError {
    ArchiveFault fault = ArchiveFault::Failed;
    std::string message;  // the file and why, in plain words
};

using PassId = std::int64_t;

// A pass as it begins: when, from where, and the kept pass folder its copy is in, if any.
struct PassStart {
    UtcTime start;
    Source source = Source::Import;
    std::string folder;  // empty: none
};

// A frame to store. It has a received time by construction: typed lines with none are no
// history and have no way in.
struct NewFrame {
    UtcTime received;
    FrameLine frame;
    std::uint8_t doubtful = 0;  // as LineReading::doubtful: bit b for byte b + 1
    Satellite satellite = Satellite::Unknown;
    std::optional<double> toneHz;
};

struct StoredFrame {
    UtcTime received;
    FrameLine frame;
    std::uint8_t doubtful = 0;
    Satellite satellite = Satellite::Unknown;
    Source source = Source::Import;
    std::optional<double> toneHz;
    PassId pass = 0;
};

struct PassSummary {
    PassId id = 0;
    UtcTime start;
    Source source = Source::Import;
    std::string folder;
    long long frames = 0;
};

// What adding frames did: frames already in the file (same received time, kind and bytes) are
// not stored again.
struct AddCounts {
    long long added = 0;
    long long alreadyThere = 0;
};

struct OpenOptions {
    // How long to wait for another program that is writing before the file counts as locked.
    std::chrono::milliseconds busyTimeout{5000};
};

class Archive {
  public:
    // Opens the file, making it (and its folder) when there is none, and brings an older layout
    // up to SchemaVersion in one transaction. Nothing, and why in `error`, when it is refused.
    static std::optional<Archive> Open(const std::filesystem::path& file, ArchiveError& error,
                                       const OpenOptions& options = {});

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    // The pass these frames belong to: the one already stored with the same start, source and
    // folder, else a new one, so that importing a pass again adds no second pass.
    std::optional<PassId> BeginPass(const PassStart& pass, ArchiveError& error);

    // Stores one frame of the pass in a transaction of its own.
    std::optional<AddCounts> Add(PassId pass, Source source, const NewFrame& frame,
                                 ArchiveError& error);
    // Stores the frames in one transaction: all of them or, on failure, none.
    std::optional<AddCounts> AddAll(PassId pass, Source source, std::span<const NewFrame> frames,
                                    ArchiveError& error);

    // The satellite's frames received in [from, to), oldest first; only those of `kind` when
    // given (a channel's frames are of one kind).
    std::optional<std::vector<StoredFrame>> Frames(Satellite satellite, UtcTime from, UtcTime to,
                                                   std::optional<FrameKind> kind,
                                                   ArchiveError& error) const;

    // Every pass, oldest first, with its number of frames.
    std::optional<std::vector<PassSummary>> Passes(ArchiveError& error) const;

    // Removes the passes that began before `before` and all their frames; the number of frames
    // removed. Only ever on the operator's word: the program deletes nothing of its own accord.
    std::optional<long long> DeletePassesBefore(UtcTime before, ArchiveError& error);

    const std::filesystem::path& file() const { return file_; }

  private:
    struct Connection;
    Archive(std::unique_ptr<Connection> connection, std::filesystem::path file);

    std::unique_ptr<Connection> db_;
    std::filesystem::path file_;
};

}  // namespace kestrin::archive
