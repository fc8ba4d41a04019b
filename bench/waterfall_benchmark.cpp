// The waterfall of a 10-minute recording: drawing it and writing it as a PNG file, as
// kestrin-decode --waterfall does after decoding (goal: under a second), and what it keeps; and
// what handing the spectra out costs the decoder.
//   render_and_write_png  the decoder's spectra, signals followed and frames of the recording
//                         gathered into a Waterfall, drawn and written to a file, decoding
//                         excluded; counters: the picture's lines and file size, the bytes the
//                         decoder's rows take per hour when nobody takes them in time (their
//                         most is two minutes') and the bytes a Waterfall keeps per hour;
//   render, encode_png    the drawing and the PNG's encoding alone;
//   decode/keep:0|1       DecodeRecording's work on the recording, without and with the spectra
//                         handed out and taken after each second fed.
// The recording: a beacon at 700 Hz sending frames at 22 wpm and a neighbour's chatter at
// 1000 Hz, as strong, at -3 dB SNR, at 8 kHz.
// Run: build/bench/waterfall_benchmark
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/replace_file.h"
#include "cwaudio/decoder.h"
#include "cwaudio/test_audio.h"
#include "waterfall/png.h"
#include "waterfall/waterfall.h"

namespace {

namespace cw = kestrin::cwaudio;
namespace wf = kestrin::waterfall;

constexpr int Rate = 8000;
constexpr double Seconds = 600;

const std::vector<float>& Recording() {
    static const std::vector<float> audio = [] {
        std::mt19937 random(39);
        std::string text = "VVV VVV";
        for (const std::string& frame : cw::testing::RandomFrames(62, random)) text += "\n" + frame;
        const auto keyed = cw::testing::Key(text, {22, 0}, 2, random);
        const auto chatter =
            cw::testing::Key(cw::testing::RandomTraffic(900, false, random), {18, 0}, 4, random);
        cw::testing::Channel channel;
        channel.snrDb = -3;
        const cw::testing::OtherSignal neighbour{&chatter, 1000, 0};
        return cw::testing::Render(keyed, Seconds, channel, {&neighbour, 1});
    }();
    return audio;
}

struct Heard {
    std::vector<cw::SpectrumRow> rows;
    std::vector<cw::FollowedBlock> followed;
    std::vector<cw::Heard> heard;
};

// Decodes the recording a second at a time, as kestrin-decode does, taking what it hands out.
Heard Decode(bool keep) {
    const std::vector<float>& audio = Recording();
    cw::Decoder decoder(Rate);
    if (keep) decoder.KeepSpectrum();
    Heard out;
    const auto take = [&](std::vector<cw::Heard> heard) {
        out.heard.insert(out.heard.end(), heard.begin(), heard.end());
        if (!keep) return;
        for (cw::SpectrumRow& row : decoder.TakeSpectrumRows()) out.rows.push_back(std::move(row));
        for (cw::FollowedBlock& block : decoder.TakeFollowed())
            out.followed.push_back(std::move(block));
    };
    for (std::size_t at = 0; at < audio.size(); at += Rate)
        take(decoder.Feed(
            std::span(audio).subspan(at, std::min<std::size_t>(Rate, audio.size() - at))));
    take(decoder.Finish());
    return out;
}

const Heard& Decoded() {
    static const Heard heard = Decode(true);
    return heard;
}

wf::Waterfall Gathered() {
    const Heard& decoded = Decoded();
    wf::Waterfall waterfall;
    waterfall.Add(decoded.rows);
    waterfall.Add(decoded.followed);
    waterfall.Add(decoded.heard);
    return waterfall;
}

void RenderAndWritePng(benchmark::State& state) {
    const Heard& decoded = Decoded();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "kestrin_waterfall_benchmark.png";
    std::size_t fileBytes = 0, lines = 0, kept = 0;
    for (auto _ : state) {
        const wf::Waterfall waterfall = Gathered();
        std::string bytes;
        if (wf::EncodePng(waterfall.Render(), bytes) || kestrin::ReplaceFile(file, bytes)) {
            state.SkipWithError("the PNG could not be written");
            break;
        }
        fileBytes = bytes.size();
        lines = waterfall.lines();
        kept = waterfall.bytes();
    }
    std::filesystem::remove(file);
    std::size_t rowBytes = 0;
    for (const cw::SpectrumRow& row : decoded.rows)
        rowBytes += sizeof row + row.power.capacity() * sizeof(float);
    const double hours = Seconds / 3600;
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["png_bytes"] = static_cast<double>(fileBytes);
    state.counters["rows"] = static_cast<double>(decoded.rows.size());
    state.counters["row_bytes_per_hour"] = static_cast<double>(rowBytes) / hours;
    state.counters["waterfall_bytes_per_hour"] = static_cast<double>(kept) / hours;
}
BENCHMARK(RenderAndWritePng)->Unit(benchmark::kMillisecond);

void Render(benchmark::State& state) {
    const wf::Waterfall waterfall = Gathered();
    for (auto _ : state) benchmark::DoNotOptimize(waterfall.Render());
}
BENCHMARK(Render)->Unit(benchmark::kMillisecond);

void EncodePng(benchmark::State& state) {
    const wf::Raster raster = Gathered().Render();
    for (auto _ : state) {
        std::string bytes;
        benchmark::DoNotOptimize(wf::EncodePng(raster, bytes));
    }
}
BENCHMARK(EncodePng)->Unit(benchmark::kMillisecond);

void Decode(benchmark::State& state) {
    Recording();
    for (auto _ : state) benchmark::DoNotOptimize(Decode(state.range(0) != 0));
    state.counters["x_real_time"] = benchmark::Counter(
        Seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Decode)->ArgName("keep")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
