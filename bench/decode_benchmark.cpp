// Decoding throughput against the floor of any line-based pass: counting lines with memchr over
// the same buffer. Run: build/bench/decode_benchmark
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "core/decoder.h"
#include "core/module.h"

namespace {

// About 10 MB of what operators paste: frames of both kinds in both spellings, notes and
// lines that look like frames but are not.
const std::string& BeaconText() {
    static const std::string text = [] {
        std::mt19937 random(2016);
        const char* notes[] = {"QSO with the beacon at 21:40 UTC, signal fading",
                               "73 de QX0QX",
                               "",
                               "S1 5A 8C 8B",        // one byte short
                               "S1 5A 8C 8B 8D 00",  // one byte too many
                               "s3 11 22 33 44",
                               "pass 1234, elevation 35 deg, qrm on 2m"};
        std::string out;
        char line[64];
        while (out.size() < 10'000'000) {
            const auto r = static_cast<unsigned>(random());
            switch (r % 5) {
                case 0:
                case 1:
                    std::snprintf(line, sizeof line, "S1 %02X %02X %02X %02X", r & 0xFF,
                                  (r >> 8) & 0xFF, (r >> 16) & 0xFF, (r >> 24) & 0xFF);
                    break;
                case 2:
                    std::snprintf(line, sizeof line, "s2%02x%02x%02x%02x", r & 0xFF,
                                  (r >> 8) & 0xFF, (r >> 16) & 0xFF, (r >> 24) & 0xFF);
                    break;
                default:
                    std::snprintf(line, sizeof line, "%s", notes[(r >> 3) % 7]);
                    break;
            }
            out += line;
            out += '\n';
        }
        return out;
    }();
    return text;
}

void BM_DecodeBeaconText(benchmark::State& state) {
    const std::string& text = BeaconText();
    auto module = std::make_unique<kestrin::Module1>();
    for (auto _ : state) {
        kestrin::DecodeBeaconText(module->Frames, module->ConvTable, text);
        benchmark::DoNotOptimize(module->Frames[kestrin::FrameKind::S1].count);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DecodeBeaconText)->Unit(benchmark::kMillisecond);

void BM_MemchrLineCount(benchmark::State& state) {
    const std::string& text = BeaconText();
    for (auto _ : state) {
        std::size_t lines = 0;
        const char* pos = text.data();
        const char* const end = pos + text.size();
        while (const void* found = std::memchr(pos, '\n', static_cast<std::size_t>(end - pos))) {
            ++lines;
            pos = static_cast<const char*>(found) + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MemchrLineCount)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
