// The history archive: storing a frame as it arrives, reading a month and a year of one channel
// through the calibration table, importing a thousand kept passes, and the size of a year's file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/channel_values.h"
#include "archive/import.h"
#include "core/frame_table.h"
#include "core/sids.h"
#include "temp_folder.h"

namespace {

using namespace kestrin;
using namespace kestrin::archive;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int PassesADay = 6;
constexpr int FramesAPass = 120;  // ten minutes, a frame every five seconds
const UtcTime FirstPass = UtcTime(milliseconds(1710445267000));  // 2024-03-14T19:41:07Z

// Fills every one of the ConvRowCount rows, each column a straight line in the raw value, so any
// byte read converts to a value.
ConversionRows Table() {
    ConversionRows table{};
    for (int raw = 0; raw < ConvRowCount; ++raw)
        table[static_cast<std::size_t>(raw)] = {raw * 0.0293, 0.0, raw * 0.5 - 25, raw * 5.0};
    return table;
}

// A pass's frames, S1 and S2 in turn, their bytes wandering as telemetry does.
std::vector<NewFrame> PassFrames(UtcTime start, std::uint32_t seed) {
    std::vector<NewFrame> frames;
    for (int n = 0; n < FramesAPass; ++n) {
        // A linear congruential step on the 32-bit seed; its top four bits give a wobble of 0 to
        // 15 added to each byte.
        seed = seed * 1664525U + 1013904223U;
        const auto wobble = static_cast<std::uint8_t>(seed >> 28);
        // Even frames are S1 and odd ones S2, so a pass holds 60 of each.
        const FrameKind kind = n % 2 == 0 ? FrameKind::S1 : FrameKind::S2;
        const std::array<std::uint8_t, 4> raw = {
            static_cast<std::uint8_t>(0x50 + wobble), static_cast<std::uint8_t>(0x88 + wobble),
            static_cast<std::uint8_t>(0x70 + wobble), static_cast<std::uint8_t>(0x20 + wobble)};
        // Frames come five seconds apart, so a pass of 120 spans 595 seconds from its start.
        frames.push_back({start + seconds(5 * n), {kind, raw}, 0, Satellite::Kestrin2, 800.0});
    }
    return frames;
}

// Six passes a day, four hours apart; for example, day 1, pass 2 begins 24 + 8 = 32 hours after
// FirstPass.
UtcTime PassStart(int day, int pass) {
    return FirstPass + hours(24 * day) + hours(4 * pass);
}

// An archive of `days` days of passes, made once per size for all the benchmarks that read it.
struct FilledArchive {
    // Holds the folder for the whole run, so the archive file lives as long as the cached entry
    // that points into it.
    test::TempFolder folder;
    // Left empty when filling stops early, which ReadAChannel takes as a failure and skips.
    std::optional<Archive> archive;
    // Stays 0 when filling stops before the size is read.
    std::uintmax_t bytes = 0;
};

FilledArchive& Filled(int days) {
    // Keyed by the number of days; operator[] adds an empty entry on first use, so each size is
    // built at most once per run, failed or not.
    static std::map<int, std::unique_ptr<FilledArchive>> made;
    std::unique_ptr<FilledArchive>& filled = made[days];
    if (filled) return *filled;
    filled = std::make_unique<FilledArchive>();
    const std::filesystem::path file = filled->folder.path() / "archive.sqlite";
    ArchiveError error;
    {
        std::optional<Archive> archive = Archive::Open(file, error);
        // Stops filling as soon as the archive cannot be opened, leaving the entry without an
        // archive.
        for (int day = 0; archive && day < days; ++day) {
            for (int p = 0; p < PassesADay; ++p) {
                const auto pass =
                    archive->BeginPass({PassStart(day, p), Source::Fldigi, ""}, error);
                const auto frames =
                    PassFrames(PassStart(day, p), static_cast<std::uint32_t>(day * 7 + p));
                if (!pass || !archive->AddAll(*pass, Source::Fldigi, frames, error)) return *filled;
            }
        }
    }
    // Closed, the log is written into the file: its size is the archive's.
    std::error_code ec;
    filled->bytes = std::filesystem::file_size(file, ec);
    filled->archive = Archive::Open(file, error);
    return *filled;
}

void StoreAFrame(benchmark::State& state) {
    test::TempFolder folder;
    ArchiveError error;
    std::optional<Archive> archive = Archive::Open(folder.path() / "archive.sqlite", error);
    const std::optional<PassId> pass =
        archive ? archive->BeginPass({FirstPass, Source::SoundCard, ""}, error) : std::nullopt;
    if (!pass) {
        state.SkipWithError(error.message.c_str());
        return;
    }
    // Counts up each iteration so that every stored frame has its own received time, a millisecond
    // after the last.
    long long n = 0;
    for (auto _ : state) {
        const NewFrame frame{FirstPass + milliseconds(n++),
                             {FrameKind::S1, {0x5A, 0x8C, 0x8B, 0x8D}},
                             0,
                             Satellite::Kestrin2,
                             812.0};
        if (!archive->Add(*pass, Source::SoundCard, frame, error)) {
            state.SkipWithError(error.message.c_str());
            return;
        }
    }
}
BENCHMARK(StoreAFrame)->Unit(benchmark::kMicrosecond);

// One channel (Batt Ch #1) of every pass of `days` days, through the table.
void ReadAChannel(benchmark::State& state) {
    const int days = static_cast<int>(state.range(0));
    FilledArchive& filled = Filled(days);
    if (!filled.archive) {
        state.SkipWithError("the archive could not be made");
        return;
    }
    const ConversionRows table = Table();
    std::size_t points = 0;
    for (auto _ : state) {
        ArchiveError error;
        // Reads from the first pass up to the first pass of day `days`, covering every day filled,
        // and asks for S1 frames only.
        const auto frames = filled.archive->Frames(Satellite::Kestrin2, FirstPass,
                                                   PassStart(days, 0), FrameKind::S1, error);
        if (!frames) {
            state.SkipWithError(error.message.c_str());
            return;
        }
        const std::vector<ChannelPoint> history = ChannelHistory(table, *frames, 2);
        points = history.size();
        benchmark::DoNotOptimize(history.data());
    }
    // Counts frames of both kinds: 30 days give 30 * 6 * 120 = 21600, though only the 10800 S1
    // frames are read.
    state.counters["frames"] = static_cast<double>(days * PassesADay * FramesAPass);
    state.counters["points"] = static_cast<double>(points);
    state.counters["file_MB"] = static_cast<double>(filled.bytes) / 1e6;
}
// A month and a year; Filled builds each archive once, before the timing loop.
BENCHMARK(ReadAChannel)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond);

// A thousand kept pass folders, each a copy of 120 frames and its frames.csv, into a new archive.
void ImportKeptPasses(benchmark::State& state) {
    constexpr int Passes = 1000;
    test::TempFolder folder;
    const FrameCsvWriter writer(Table());
    std::vector<std::filesystem::path> kept;
    for (int p = 0; p < Passes; ++p) {
        const UtcTime start = PassStart(p / PassesADay, p % PassesADay);
        // Each pass start differs, since p / 6 and p % 6 together give a distinct day and hour, so
        // every pass gets a folder of its own.
        std::string name = SidsTimestamp(start).substr(0, 19) + "Z";
        name[13] = '-';
        name[16] = '-';
        const std::filesystem::path passFolder = folder.path() / "passes" / name;
        std::filesystem::create_directories(passFolder);
        std::string copy;
        std::string csv = CsvHeaderLine({"received_utc"});
        long long number = 0;
        for (const NewFrame& frame : PassFrames(start, static_cast<std::uint32_t>(p))) {
            // A line per frame: the frame's tag, then each byte as two upper-case hex digits after
            // a space, for example 0x5A as "5A".
            copy += FrameTag(frame.frame.kind);
            for (const std::uint8_t byte : frame.frame.raw) {
                constexpr char Hex[] = "0123456789ABCDEF";
                copy += ' ';
                copy += Hex[byte >> 4];
                copy += Hex[byte & 15];
            }
            copy += '\n';
            ++number;
            // The running count serves as both the row's position and its number, starting at 1.
            writer.AppendFrame(csv, static_cast<std::size_t>(number), number, frame.frame, 0,
                               {SidsTimestamp(frame.received)});
        }
        std::FILE* out = std::fopen((passFolder / "copy.txt").c_str(), "wb");
        std::fwrite(copy.data(), 1, copy.size(), out);
        std::fclose(out);
        out = std::fopen((passFolder / "frames.csv").c_str(), "wb");
        std::fwrite(csv.data(), 1, csv.size(), out);
        std::fclose(out);
        kept.push_back(passFolder);
    }
    // Each round opens a new numbered file, so every import starts from an empty archive rather
    // than one holding the last round's frames.
    int round = 0;
    long long added = 0;
    for (auto _ : state) {
        ArchiveError error;
        std::optional<Archive> archive =
            Archive::Open(folder.path() / ("archive" + std::to_string(++round) + ".sqlite"), error);
        // Reset per round, so the counter reports the frames one round added.
        added = 0;
        for (const std::filesystem::path& passFolder : kept) {
            const auto counts =
                archive ? ImportKeptPass(*archive, passFolder, error) : std::nullopt;
            if (!counts) {
                state.SkipWithError(error.message.c_str());
                return;
            }
            added += counts->added;
        }
    }
    state.counters["frames"] = static_cast<double>(added);
}
// Fixed at three rounds, since each round builds a new archive of a thousand passes.
BENCHMARK(ImportKeptPasses)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
