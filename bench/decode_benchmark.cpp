// Decoding throughput against the floor of any line-based pass: counting lines with memchr over
// the same buffer. Three passes over the same 10 MB:
//   memchr_line_count   the floor;
//   window_path         what the window runs when that text is pasted: the box's paragraphs (each
//                       line one) read into ParagraphReadings, then Apply stores the frames;
//   window_path_by_kind the same over the same lines put in order of kind (and length), which shows
//                       what the mixed order of a real copy costs in mispredicted branches;
//   decode_beacon_text  DecodeBeaconText, the whole-text decode of the tests and the fuzzer.
// The passes alternate in rounds (the order turned round every other round), so that a busy
// moment of the shared machine hits all of them alike; at the end the throughput ratios to the
// line count are printed as min / median / max over the rounds, in CPU time and in wall time.
// Run: build/bench/decode_benchmark [--rounds=N]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/beacon_text.h"
#include "core/decoder.h"
#include "core/module.h"
#include "core/paragraph_readings.h"

namespace {

using kestrin::bench::BeaconText;

void MemchrLineCount(benchmark::State& state) {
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

std::vector<std::string> BeaconLines() {
    std::vector<std::string> lines;
    const std::string& text = BeaconText();
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Lines as the input box hands them to the readings: one paragraph per line, in UTF-8,
// paragraphs ended by U+2029 PARAGRAPH SEPARATOR.
std::string AsBoxText(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\xE2\x80\xA9";
    return out;
}

const std::string& BoxText() {
    static const std::string text = AsBoxText(BeaconLines());
    return text;
}

// Lines of the same kind have the same length and first letter in the benchmark text.
const std::string& BoxTextByKind() {
    static const std::string text = [] {
        std::vector<std::string> lines = BeaconLines();
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
            return a.size() != b.size() ? a.size() < b.size() : a.substr(0, 1) < b.substr(0, 1);
        });
        return AsBoxText(lines);
    }();
    return text;
}

// What the window does with a paste of the text: every paragraph read, then the frames stored.
void ReadAsWindow(benchmark::State& state, const std::string& text) {
    auto module = std::make_unique<kestrin::Module1>();
    for (auto _ : state) {
        kestrin::ParagraphReadings readings;
        readings.ReplaceRead(0, 0, kestrin::ParagraphReadings::ReadParagraphs(text));
        readings.Apply(module->Frames, module->ConvTable);
        benchmark::DoNotOptimize(module->Frames[kestrin::FrameKind::S1].count);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BeaconText().size()));
}

void WindowPath(benchmark::State& state) {
    ReadAsWindow(state, BoxText());
}

void WindowPathByKind(benchmark::State& state) {
    ReadAsWindow(state, BoxTextByKind());
}

void DecodeBeaconText(benchmark::State& state) {
    const std::string& text = BeaconText();
    auto module = std::make_unique<kestrin::Module1>();
    for (auto _ : state) {
        kestrin::DecodeBeaconText(module->Frames, module->ConvTable, text);
        benchmark::DoNotOptimize(module->Frames[kestrin::FrameKind::S1].count);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

struct Pass {
    const char* name;
    void (*run)(benchmark::State&);
};
constexpr Pass Passes[] = {{"memchr_line_count", MemchrLineCount},
                           {"window_path", WindowPath},
                           {"window_path_by_kind", WindowPathByKind},
                           {"decode_beacon_text", DecodeBeaconText}};

// Collects each pass's time per iteration by round, beside the usual console output.
class RoundsReporter : public benchmark::ConsoleReporter {
  public:
    struct Times {
        double cpu = 0;
        double real = 0;
    };
    std::map<std::string, std::map<int, Times>> times;  // pass -> round -> time

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            const auto slash = name.find("/round:");
            if (slash == std::string::npos) continue;
            times[name.substr(0, slash)][std::stoi(name.substr(slash + 7))] = {
                run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()};
        }
    }
};

void PrintRatios(const RoundsReporter& reporter) {
    const auto& floor = reporter.times.at(Passes[0].name);
    std::printf(
        "\nthroughput as a share of the memchr line count, min / median / max over %zu "
        "rounds\n",
        floor.size());
    for (const Pass& pass : Passes) {
        if (pass.run == MemchrLineCount) continue;
        for (const bool cpu : {true, false}) {
            std::vector<double> ratios;
            for (const auto& [round, times] : reporter.times.at(pass.name)) {
                const auto& base = floor.at(round);
                ratios.push_back(cpu ? base.cpu / times.cpu : base.real / times.real);
            }
            std::sort(ratios.begin(), ratios.end());
            std::printf("  %-20s %-4s %.2f / %.2f / %.2f\n", pass.name, cpu ? "cpu" : "wall",
                        ratios.front(), ratios[ratios.size() / 2], ratios.back());
        }
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    int rounds = 7;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + 9));
        } else {
            args.push_back(argv[i]);
        }
    }
    BoxText();  // made once, before any timing
    BoxTextByKind();
    for (int round = 1; round <= rounds; ++round) {
        for (std::size_t i = 0; i < std::size(Passes); ++i) {
            const Pass& pass = Passes[round % 2 ? i : std::size(Passes) - 1 - i];
            benchmark::RegisterBenchmark(
                (std::string(pass.name) + "/round:" + std::to_string(round)).c_str(), pass.run)
                ->Unit(benchmark::kMillisecond);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RoundsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.times.count(Passes[0].name) != 0 && reporter.times.size() == std::size(Passes))
        PrintRatios(reporter);
    return 0;
}
