// "Copy all frames" and "Save all frames as CSV…" for 200,000 frames: the window's own paths,
// from the paragraph readings the input box keeps to the clipboard text and the file.
// Run: build/bench/frames_out_benchmark
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "core/paragraph_readings.h"
#include "pass/frames_out.h"

namespace {

// 200,000 frame lines of both kinds, one paragraph each, as a paste leaves them in the box.
const kestrin::ParagraphReadings& Readings() {
    static const kestrin::ParagraphReadings readings = [] {
        std::vector<kestrin::ParagraphReadings::Paragraph> paragraphs;
        char line[32];
        for (unsigned i = 0; i < 200'000; ++i) {
            std::snprintf(line, sizeof line, "S%u %02X %02X %02X %02X", i % 2 + 1, i & 0xFF,
                          (i >> 3) & 0xFF, (i >> 5) & 0xFF, (i >> 7) & 0xFF);
            paragraphs.push_back(kestrin::ParagraphReadings::ReadParagraph(line));
        }
        kestrin::ParagraphReadings all;
        all.Replace(0, 0, std::move(paragraphs));
        return all;
    }();
    return readings;
}

kestrin::ConversionRows Table() {
    kestrin::ConversionRows table{};
    for (std::size_t raw = 0; raw < table.size(); ++raw) {
        const auto value = static_cast<double>(raw);
        table[raw] = {value / 100.0 + 2.7, value * 0.004, value / 2.0 - 25, value};
    }
    return table;
}

void BM_CopyAllFrames(benchmark::State& state) {
    const kestrin::ConversionRows table = Table();
    for (auto _ : state) benchmark::DoNotOptimize(kestrin::AllFramesText(Readings(), table));
}
BENCHMARK(BM_CopyAllFrames)->Unit(benchmark::kMillisecond);

void BM_SaveAllFramesCsv(benchmark::State& state) {
    const kestrin::ConversionRows table = Table();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("frames.csv"));
    for (auto _ : state)
        benchmark::DoNotOptimize(kestrin::SaveAllFramesCsv(path, Readings(), table));
}
BENCHMARK(BM_SaveAllFramesCsv)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
