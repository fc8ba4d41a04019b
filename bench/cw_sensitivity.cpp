// How weak a beacon the audio decoder copies, against fldigi on the same audio.
//
// A seeded test set: frames at 20-25 wpm after a VVV preamble, white noise from +6 to -15 dB SNR
// (in 2.5 kHz) in 1.5 dB steps, at least 60 frames per level; the same with fading, drift and
// 5 % keying jitter, from our keyer, and from ebook2cw when its clean recordings are given.
// For each level: frames exactly right, frames sure (confidence at the gate or above), frames
// wrong among the sure ones; then the 90 % and 50 % points and the decoding speed.
//
// fldigi is measured by bench/sensitivity.sh, which writes the set (--write), plays every file
// to fldigi and keeps what fldigi copied beside it; --fldigi then scores that copy the same way.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/pass_conditions.h"
#include "core/beacon_line.h"
#include "core/cw_stream.h"
#include "cwaudio/decoder.h"
#include "cwaudio/test_audio.h"
#include "recording/sound_file.h"

namespace {

using namespace kestrin;
namespace cw = kestrin::cwaudio;
namespace fs = std::filesystem;

// Printed by --help, and to stderr after an unknown or incomplete argument. Each --confidences
// line holds set, level, confidence, right (1 or 0), recording index, start in seconds and text,
// then the decoder's margins after the bar.
constexpr const char* Help =
    "Usage: cw_sensitivity [--frames N] [--sets LIST] [--gate NATS] [--write DIR]\n"
    "                      [--fldigi DIR] [--ebook2cw DIR] [--quick]\n"
    "  --frames N     frames per level (default 60, in recordings of 20)\n"
    "  --sets LIST    comma-separated: plain,fading,drift,jitter,ebook2cw (default all we can),\n"
    "                 or any of the real-pass conditions (--list names them), or 'pass' for all\n"
    "  --list         name the real-pass conditions\n"
    "  --jobs N       sets measured side by side (default 1)\n"
    "  --gate NATS    the confidence gate to score with (default the decoder's)\n"
    "  --write DIR    also write every recording as DIR/SET/LEVEL_N.wav with its frames in .txt\n"
    "  --fldigi DIR   score fldigi's copies, DIR/SET/LEVEL_N.fldigi.txt, beside ours\n"
    "  --ebook2cw DIR clean ebook2cw recordings clean_WPM.wav with their frames in clean_WPM.txt\n"
    "  --quick        levels 3 dB apart and 20 frames each, for a first look\n"
    "  --confidences FILE  write each frame heard as: set level confidence right(1/0)\n"
    "                 recording start_s text | margins\n";

// Frames are keyed in whole recordings of this many, so --frames is rounded up: 60 gives 3
// recordings, and 50 also gives 3 (60 frames sent).
constexpr int FramesPerRecording = 20;
// Keying speeds in wpm, picked by recording index modulo 3, so recordings 0, 1, 2, 3 key at 20,
// 22.5, 25, 20. ReadClean looks for the clean files under these same values, named with %g as
// clean_20, clean_22.5 and clean_25.
constexpr double Speeds[] = {20, 22.5, 25};

// With no arguments a run measures every built-in set at the decoder's own gate. The optional
// paths stay empty unless their flag is given. step is the SNR spacing between levels, 3 dB with
// --quick.
struct Options {
    int frames = 60;
    std::vector<std::string> sets{"plain", "fading", "drift", "jitter", "ebook2cw"};
    double gate = cw::ConfidenceGate;
    std::optional<fs::path> write, fldigi, ebook2cw, confidences;
    double step = 1.5;
    int jobs = 1;
};

// Counts summed over recordings with Add. sure counts frames at or above the gate; wrongSure
// counts sure frames matching neither a sent frame nor another beacon's frame.
struct Score {
    int sent = 0, right = 0, heard = 0, sure = 0, sureRight = 0, wrongSure = 0;
    void Add(const Score& o) {
        sent += o.sent, right += o.right, heard += o.heard, sure += o.sure,
            sureRight += o.sureRight, wrongSure += o.wrongSure;
    }
};

// Frames compare without spaces and case, so "S1 5A 8C" and "s15a8c" both become "S15A8C".
std::string Normalised(std::string_view line) {
    std::string out;
    for (const char c : line)
        if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Frames found, in order; each counts once, against the first unmatched sent frame equal to it.
// A frame another beacon sent is right too, though not one of those counted.
Score Compare(const std::vector<std::string>& sent,
              const std::vector<std::pair<std::string, bool>>& heard,
              const std::vector<std::string>& alsoSent = {}) {
    // Example: sent {A, B}, heard {A sure, A sure, C unsure}. That gives heard 3, sure 2 and right
    // 1, because the second A finds the only A already used. wrongSure is 1 for that second A; the
    // unsure C counts against nothing.
    Score score;
    score.sent = static_cast<int>(sent.size());
    // Marks sent frames already claimed, so a frame heard twice is right only once.
    std::vector<bool> used(sent.size(), false);
    for (const auto& [text, sure] : heard) {
        ++score.heard;
        if (sure) ++score.sure;
        bool found = false;
        for (std::size_t i = 0; i < sent.size() && !found; ++i) {
            if (!used[i] && Normalised(sent[i]) == Normalised(text)) used[i] = found = true;
        }
        if (found) {
            ++score.right;
            if (sure) ++score.sureRight;
        } else if (sure && std::none_of(alsoSent.begin(), alsoSent.end(), [&](const auto& f) {
                       return Normalised(f) == Normalised(text);
                   })) {
            ++score.wrongSure;
        }
    }
    return score;
}

// frames are what the decoder should find. otherFrames come only from pass conditions and are
// forgiven in Compare. rate is overwritten by pass conditions and by clean files.
struct Recording {
    std::vector<std::string> frames;
    std::vector<std::string> otherFrames;
    std::vector<float> audio;
    int rate = 8000;
};

// With frames {"S1 01 02 03 04"} the keyed text is "VVV VVV DE QX0QX\nS1 01 02 03 04", so every
// recording opens with the preamble.
std::string Text(const std::vector<std::string>& frames) {
    std::string text = "VVV VVV DE QX0QX";
    for (const std::string& frame : frames) text += "\n" + frame;
    return text;
}

std::optional<Recording> Make(const std::string& set, double level, int index,
                              const std::map<double, Recording>& clean) {
    // Built from set name, level and recording index only, so each run rebuilds the same audio.
    // The recordings written with --write therefore match those a later --fldigi run scores.
    // Adding 100 keeps the level positive before it becomes a size_t.
    const auto seed = static_cast<std::uint32_t>(
        std::hash<std::string>{}(set) ^ static_cast<std::size_t>((level + 100) * 10) * 7919 ^
        static_cast<std::size_t>(index) * 104729);
    const double wpm = Speeds[index % 3];
    Recording recording;
    // Pass conditions make their own frames, audio and rate, and the channel below is not used for
    // them.
    if (bench::IsPassCondition(set)) {
        bench::ConditionAudio made =
            bench::MakeCondition(set, level, index, FramesPerRecording, seed);
        recording.frames = std::move(made.frames);
        recording.otherFrames = std::move(made.otherFrames);
        recording.audio = std::move(made.audio);
        recording.rate = made.rate;
        return recording;
    }
    cw::testing::Channel channel;
    channel.snrDb = level;
    channel.seed = seed;
    // Copies the clean recording at this speed and adds noise to it. If no clean file was read for
    // this speed, the result is nullopt and MeasureSet skips that recording.
    if (set == "ebook2cw") {
        const auto found = clean.find(wpm);
        if (found == clean.end()) return std::nullopt;
        recording = found->second;
        // The clean recording's key-down power from its peak: a steady sine's is peak^2 / 2.
        float peak = 0;
        for (const float x : recording.audio) peak = std::max(peak, std::abs(x));
        channel.amplitude = peak;
        channel.sampleRate = recording.rate;
        // The noise is asked for at the recording's own rate and length in seconds, so it can be
        // added sample by sample.
        const auto noise = cw::testing::Noise(
            static_cast<double>(recording.audio.size()) / recording.rate, channel);
        for (std::size_t n = 0; n < recording.audio.size(); ++n) recording.audio[n] += noise[n];
        return recording;
    }
    // Frames and keying draw from one generator seeded per recording, so the frames and any jitter
    // come back together on every run.
    std::mt19937 random(seed);
    recording.frames = cw::testing::RandomFrames(FramesPerRecording, random);
    // Only the jitter set keys with timing jitter (5 %); every other set keys exactly.
    cw::testing::KeyingStyle style{wpm, set == "jitter" ? 0.05 : 0.0};
    const auto keyed = cw::testing::Key(Text(recording.frames), style, 2.0, random);
    if (set == "fading") {
        channel.fadeDepthDb = 10;
        channel.fadeHz = 0.1;
    }
    if (set == "drift") channel.driftHzPerSecond = 200.0 / 180;  // +-100 Hz over 3 minutes
    // The audio runs 3 s past the end of keying, leaving a tail of noise after the last frame.
    recording.audio = cw::testing::Render(keyed, keyed.endSeconds + 3, channel);
    return recording;
}

// Reads a copy that carries no confidence: SplitCwStream breaks it into lines, and every line
// ReadBeaconLine takes as a frame without doubt is kept, marked sure.
std::vector<std::pair<std::string, bool>> FramesOfText(const std::string& text) {
    std::vector<std::pair<std::string, bool>> frames;
    std::istringstream lines(SplitCwStream(text));
    std::string line;
    while (std::getline(lines, line)) {
        const LineReading reading = ReadBeaconLine(line);
        if (reading.IsFrame() && !reading.IsDoubtful()) frames.emplace_back(line, true);
    }
    return frames;
}

// The SNR where the share of exact frames falls through `share`, between measured levels.
std::optional<double> Crossing(const std::vector<std::pair<double, double>>& curve, double share) {
    // The curve runs from high SNR to low, as the levels are built. Example: (0, 0.95) then (-1.5,
    // 0.75) with share 0.9 gives -1.5 + 1.5 * 0.15 / 0.2 = -0.375 dB. Only the first fall through
    // the share is returned.
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
        const auto [high, a] = curve[i];
        const auto [low, b] = curve[i + 1];
        if (a >= share && b < share) return low + (high - low) * (share - b) / (a - b);
    }
    // If the lowest level still reaches the share, that level is returned. If the first level is
    // already below it, nothing is returned, and Point prints "above +6".
    if (!curve.empty() && curve.back().second >= share) return curve.back().first;  // or lower
    return std::nullopt;
}

// A level is printed signed with one decimal, so -0.375 prints as "-0.4 dB".
std::string Point(const std::optional<double>& db) {
    if (!db) return "above +6";
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f dB", *db);
    return text;
}

// A speed whose .wav or .txt cannot be opened is skipped, so the map holds only speeds with both
// files. Empty lines in the .txt are dropped, and the read error text is discarded.
std::map<double, Recording> ReadClean(const fs::path& folder) {
    std::map<double, Recording> clean;
    for (const double wpm : Speeds) {
        char name[32];
        std::snprintf(name, sizeof name, "clean_%g", wpm);
        std::string error;
        const auto audio = recording::ReadAudio(folder / (std::string(name) + ".wav"), error);
        std::ifstream text(folder / (std::string(name) + ".txt"));
        if (!audio || !text) continue;
        Recording r;
        r.audio = audio->samples;
        r.rate = audio->sampleRate;
        for (std::string line; std::getline(text, line);)
            if (!line.empty()) r.frames.push_back(line);
        clean[wpm] = r;
    }
    return clean;
}

// --help and --list print and exit at once. A flag that needs a value but has none is reported,
// and false is returned, so main exits with 2. --quick and --frames both set frames, so the later
// one wins. --frames and --jobs below 1 become 1.
bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances i to take the next argument, but only when one exists.
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (arg == "--help") {
            std::fputs(Help, stdout);
            std::exit(0);
        } else if (arg == "--list") {
            for (const auto& condition : bench::PassConditions())
                std::printf("%s\n", condition.name.c_str());
            std::exit(0);
        } else if (arg == "--quick") {
            options.frames = 20;
            options.step = 3;
        } else if ((arg == "--frames" || arg == "--sets" || arg == "--gate" || arg == "--write" ||
                    arg == "--fldigi" || arg == "--ebook2cw" || arg == "--confidences" ||
                    arg == "--jobs") &&
                   (v = value())) {
            if (arg == "--frames") options.frames = std::max(1, std::atoi(v));
            if (arg == "--gate") options.gate = std::atof(v);
            if (arg == "--jobs") options.jobs = std::max(1, std::atoi(v));
            if (arg == "--write") options.write = v;
            if (arg == "--fldigi") options.fldigi = v;
            if (arg == "--ebook2cw") options.ebook2cw = v;
            if (arg == "--confidences") options.confidences = v;
            if (arg == "--sets") {
                options.sets.clear();
                std::istringstream list(v);
                for (std::string s; std::getline(list, s, ',');) {
                    // Each name is kept as given, except "pass", which is replaced in place by
                    // every pass condition's name.
                    if (s != "pass") {
                        options.sets.push_back(s);
                        continue;
                    }
                    for (const auto& condition : bench::PassConditions())
                        options.sets.push_back(condition.name);
                }
            }
        } else {
            std::fprintf(stderr, "cw_sensitivity: unknown or incomplete argument '%s'\n%s",
                         arg.c_str(), Help);
            return false;
        }
    }
    return true;
}

// Per set: the audio seconds decoded and the wall time spent decoding them. main sums these for
// the speed line.
struct Timing {
    double audioSeconds = 0, decodeSeconds = 0;
};

// Guards the one confidences file that sets running on separate threads all write to, so their
// lines do not interleave.
std::mutex confidencesLock;

// Every level of one set: a row each, then its 90 % and 50 % points.
std::string MeasureSet(const std::string& set, const Options& options,
                       const std::map<double, Recording>& clean, FILE* confidences,
                       Timing& timing) {
    // The table is built as a string, not printed, so main can print tables in the order asked for
    // even when sets finish out of order.
    std::string table;
    const auto say = [&](const char* format, auto... values) {
        char line[256];
        std::snprintf(line, sizeof line, format, values...);
        table += line;
    };
    if (set == "ebook2cw" && clean.empty()) {
        say("\n%s: no clean recordings given (--ebook2cw), left out\n", set.c_str());
        return table;
    }
    // Ceiling division: 50 frames give (50 + 19) / 20 = 3 recordings.
    const int recordings = (options.frames + FramesPerRecording - 1) / FramesPerRecording;
    std::vector<double> levels;
    // A pass condition measures its own levels. Any other set runs from +6 dB down in steps, and
    // the -15.01 bound keeps -15 in the range despite rounding (6 - 14 * 1.5 = -15).
    for (const auto& condition : bench::PassConditions())
        if (condition.name == set) levels = condition.ownLevels;
    if (levels.empty())
        for (double level = 6; level >= -15.01; level -= options.step) levels.push_back(level);

    say("\nset %s, gate %.1f nats\n", set.c_str(), options.gate);
    say("  SNR dB | ours: exact  sure right  sure  wrong sure | fldigi: exact  wrong\n");
    std::vector<std::pair<double, double>> ours, oursSure, theirs;
    for (const double level : levels) {
        Score us, them;
        bool fldigiHeard = false;
        for (int r = 0; r < recordings; ++r) {
            const auto recording = Make(set, level, r, clean);
            if (!recording) continue;
            // Only DecodeRecording is timed; making and scoring the audio are not.
            const auto started = std::chrono::steady_clock::now();
            const auto heard = cw::DecodeRecording(recording->audio, recording->rate);
            timing.decodeSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            timing.audioSeconds += static_cast<double>(recording->audio.size()) / recording->rate;
            std::vector<std::pair<std::string, bool>> frames;
            for (const auto& h : heard)
                if (h.kind == cw::Heard::Kind::Frame)
                    frames.emplace_back(h.text, h.confidence >= options.gate);
            us.Add(Compare(recording->frames, frames, recording->otherFrames));
            if (confidences) {
                const std::lock_guard hold(confidencesLock);
                for (const auto& h : heard) {
                    if (h.kind != cw::Heard::Kind::Frame) continue;
                    // Each frame is judged right against the sent frames alone; other beacons'
                    // frames count as wrong here.
                    const bool right = Compare(recording->frames, {{h.text, true}}).right == 1;
                    std::fprintf(confidences, "%s %.1f %.3f %d %d %.2f %s |", set.c_str(), level,
                                 h.confidence, right ? 1 : 0, r, h.startSeconds, h.text.c_str());
                    for (const double m : h.margins) std::fprintf(confidences, " %.1f", m);
                    std::fprintf(confidences, "\n");
                }
            }

            char name[64];
            // Names such as "+06.0_0" or "-04.5_2". The --fldigi copies are looked up under the
            // same names.
            std::snprintf(name, sizeof name, "%+05.1f_%d", level, r);
            if (options.write) {
                const fs::path folder = *options.write / set;
                fs::create_directories(folder);
                std::string error;
                // fldigi hears a level that does not clip: scaled to a tenth of full scale at
                // the noise's standard deviation, or the tone's peak if louder.
                double power = 0;
                for (const float x : recording->audio) power += static_cast<double>(x) * x;
                // Scales the whole recording's RMS to 0.1: an RMS of 0.5 gives a scale of 0.2.
                const double scale =
                    0.1 / std::sqrt(power / static_cast<double>(recording->audio.size()));
                std::vector<float> scaled(recording->audio);
                for (float& x : scaled) x = static_cast<float>(x * scale);
                if (!recording::WriteWav(folder / (std::string(name) + ".wav"), scaled,
                                         recording->rate, error))
                    std::fprintf(stderr, "cw_sensitivity: %s\n", error.c_str());
                std::ofstream truth(folder / (std::string(name) + ".txt"));
                for (const auto& f : recording->frames) truth << f << '\n';
            }
            if (options.fldigi) {
                std::ifstream copy(*options.fldigi / set / (std::string(name) + ".fldigi.txt"));
                if (copy) {
                    fldigiHeard = true;
                    std::stringstream text;
                    text << copy.rdbuf();
                    them.Add(Compare(recording->frames, FramesOfText(text.str())));
                }
            }
        }
        // A level where every recording was skipped gives no row and no point on the curves.
        if (us.sent == 0) continue;
        const double share = 100.0 * us.right / us.sent;
        const double sureShare = 100.0 * us.sureRight / us.sent;
        ours.emplace_back(level, share / 100);
        oursSure.emplace_back(level, sureShare / 100);
        // Levels above 90 are printed as "none" rather than as a number.
        if (level > 90)
            say("   none  |");
        else
            say("  %+6.1f |", level);
        // The last column reads "wrongSure of sure".
        say(" %5.1f %%  %5.1f %%  %4d  %4d of %-4d |", share, sureShare, us.sure, us.wrongSure,
            us.sure);
        if (fldigiHeard) {
            // them.sent counts only recordings that had a copy, so the share is over those alone.
            theirs.emplace_back(level, static_cast<double>(them.right) / them.sent);
            say("  %5.1f %%  %4d of %d\n", 100.0 * them.right / them.sent, them.heard - them.right,
                them.heard);
        } else {
            say("  -\n");
        }
    }
    // The crossing points need at least two levels to interpolate between.
    if (ours.size() > 1) {
        say("  ours: 90 %% at %s, 50 %% at %s; sure and right 90 %% at %s",
            Point(Crossing(ours, 0.9)).c_str(), Point(Crossing(ours, 0.5)).c_str(),
            Point(Crossing(oursSure, 0.9)).c_str());
        if (!theirs.empty())
            say("; fldigi: 90 %% at %s, 50 %% at %s", Point(Crossing(theirs, 0.9)).c_str(),
                Point(Crossing(theirs, 0.5)).c_str());
        say("\n");
    }
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) return 2;
    const auto clean =
        options.ebook2cw ? ReadClean(*options.ebook2cw) : std::map<double, Recording>{};
    // If the file cannot be opened, confidences stays null and nothing is written.
    FILE* confidences =
        options.confidences ? std::fopen(options.confidences->c_str(), "w") : nullptr;

    // Sets are measured side by side, and their tables printed in the order asked for.
    std::vector<Timing> timings(options.sets.size());
    std::vector<std::future<std::string>> tables(options.sets.size());
    std::size_t next = 0;
    // Launches the next set on its own thread. next is only touched on the main thread.
    const auto start = [&] {
        const std::size_t i = next++;
        tables[i] = std::async(std::launch::async, [&, i] {
            return MeasureSet(options.sets[i], options, clean, confidences, timings[i]);
        });
    };
    // Starts up to --jobs sets at once. Each time a table is collected, in order, another set
    // starts, so at most --jobs sets are running but not yet printed.
    for (int j = 0; j < options.jobs && next < tables.size(); ++j) start();
    for (std::size_t i = 0; i < tables.size(); ++i) {
        std::fputs(tables[i].get().c_str(), stdout);
        std::fflush(stdout);
        if (next < tables.size()) start();
    }
    Timing total;
    for (const Timing& t : timings) {
        total.audioSeconds += t.audioSeconds;
        total.decodeSeconds += t.decodeSeconds;
    }
    if (confidences) std::fclose(confidences);
    // Audio time over summed decoding time: for example, 600 s of audio decoded in 2 s prints 300
    // x. With no decoding at all the line is left out.
    if (total.decodeSeconds > 0)
        std::printf("\ndecoding speed: %.0f x real time (%.0f s of audio in %.1f s, one core)\n",
                    total.audioSeconds / total.decodeSeconds, total.audioSeconds,
                    total.decodeSeconds);
    return 0;
}
