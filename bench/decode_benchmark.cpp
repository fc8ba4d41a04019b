// Decoding throughput against the floor of any line-based pass: counting lines with memchr over
// the same buffer. Run: build/bench/decode_benchmark
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench/beacon_text.h"
#include "core/decoder.h"
#include "core/module.h"

namespace {

using kestrin::bench::BeaconText;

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
