// What listening to the sound card costs: processor time and memory.
//
//   listening_cost [--minutes N]
//       N minutes (default 60) of white noise at 48 kHz, what a sound card gives between passes,
//       fed to the audio decoder's streaming side in 10 ms blocks as a capture delivers them,
//       as fast as it goes: the decoder's share of one core when listening in real time, and
//       the resident memory every 10 minutes of audio, which must stay flat.
//   listening_cost --latency
//       how long after its last element ends each frame is released, fed in 10 ms blocks as a
//       capture delivers them: 21 frames keyed by our keyer at 12, 20 and 35 wpm at 0 dB SNR,
//       median and worst against the frame's own length plus 2 s.
//   listening_cost --live SECONDS
//       the sound card listener itself listening to the default input for SECONDS of real time,
//       under tests/audio/with_pulse.sh with noise played into its sink: the whole listener's
//       share of one core (capture, thread hand-over and decoder) and its memory.
//   listening_cost --live SECONDS --waterfall
//       the same with the waterfall window's work: the decoder's spectra handed over from the
//       listening thread, gathered into the last two minutes' Waterfall and drawn four times a
//       second, as the window does before it paints the picture scaled.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <algorithm>

#include "audio/sound_listener.h"
#include "cwaudio/decoder.h"
#include "cwaudio/test_audio.h"
#include "recording/sound_file.h"
#include "waterfall/waterfall.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

int Offline(int minutes) {
    constexpr int Rate = 48000;
    constexpr int Block = Rate / 100;
    kestrin::cwaudio::Decoder decoder(Rate);
    std::mt19937 random(2026);
    std::normal_distribution<float> noise(0.0F, 0.1F);
    std::vector<float> block(Block);
    std::size_t heard = 0;
    const double cpuStart = CpuSeconds();
    std::printf("minute  resident MiB  processor s\n");
    for (int minute = 1; minute <= minutes; ++minute) {
        for (int b = 0; b < 60 * 100; ++b) {
            for (float& sample : block) sample = noise(random);
            heard += decoder.Feed(block).size();
        }
        if (minute % 10 == 0 || minute == 1)
            std::printf("%6d  %12.1f  %11.1f\n", minute, static_cast<double>(ResidentKiB()) / 1024,
                        CpuSeconds() - cpuStart);
    }
    heard += decoder.Finish().size();
    const double cpu = CpuSeconds() - cpuStart;
    std::printf(
        "%d minutes of noise: %.1f s of one core (%.2f %% of one core in real time, the "
        "noise's making included), %zu lines heard\n",
        minutes, cpu, 100 * cpu / (minutes * 60.0), heard);
    return 0;
}

int Latency() {
    namespace testing = kestrin::cwaudio::testing;
    for (const double wpm : {12.0, 20.0, 35.0}) {
        std::mt19937 random(11);
        const std::vector<std::string> frames = testing::RandomFrames(21, random);
        std::string text = "VVV VVV";
        for (const std::string& frame : frames) text += "\n" + frame;
        const testing::KeyedText keyed = testing::Key(text, {wpm, 0}, 2.0, random);
        testing::Channel channel;
        channel.snrDb = 0;
        channel.seed = 11;
        const std::vector<float> audio = testing::Render(keyed, keyed.endSeconds + 3, channel);
        // Words 2 to 6 are the first frame's tag and bytes; every frame is as long.
        const double frameSeconds = keyed.words[6].endSeconds - keyed.words[2].startSeconds;
        kestrin::cwaudio::Decoder decoder(8000);
        std::vector<double> delays;
        for (std::size_t at = 0; at < audio.size(); at += 80) {
            const std::size_t size = std::min<std::size_t>(80, audio.size() - at);
            for (const auto& h : decoder.Feed(std::span<const float>(audio).subspan(at, size)))
                if (h.kind == kestrin::cwaudio::Heard::Kind::Frame)
                    delays.push_back(decoder.Seconds() - h.endSeconds);
        }
        // The last frame waits for the end of the audio, as it waits for the end of a pass.
        if (delays.size() > 20) delays.resize(20);
        std::sort(delays.begin(), delays.end());
        if (delays.empty()) {
            std::printf("%4.0f wpm: no frame released\n", wpm);
            return 1;
        }
        std::printf(
            "%4.0f wpm: frame %.1f s; released %.1f s (median) and %.1f s (worst) after "
            "its end, over %zu frames; bound %.1f s\n",
            wpm, frameSeconds, delays[delays.size() / 2], delays.back(), delays.size(),
            frameSeconds + 2);
    }
    return 0;
}

int Live(int argc, char** argv, int seconds, bool shown) {
    QCoreApplication app(argc, argv);
    const kestrin::audio::MakeSoundListener make = kestrin::audio::MakeSoundCard;
    // Noise to play, long enough for the run.
    const QString noiseFile = QStringLiteral("/tmp/listening_cost_noise.wav");
    {
        std::mt19937 random(7);
        std::normal_distribution<float> noise(0.0F, 0.1F);
        std::vector<float> samples(static_cast<std::size_t>(seconds + 10) * 8000);
        for (float& s : samples) s = noise(random);
        std::string error;
        if (!kestrin::recording::WriteWav(noiseFile.toStdString(), samples, 8000, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    QObject owner;
    kestrin::audio::SoundListener::Listener listener;
    std::size_t lines = 0;
    listener.heard = [&lines](const QVector<kestrin::audio::HeardLine>& heard) {
        lines += static_cast<std::size_t>(heard.size());
    };
    // As the window: the last two minutes, drawn at most four times a second when changed.
    kestrin::waterfall::Waterfall picture({}, 120);
    bool changed = false;
    std::size_t drawn = 0;
    listener.spectrum = [&](const kestrin::audio::SoundListener::Spectrum& spectrum) {
        picture.Add(std::span<const kestrin::cwaudio::SpectrumRow>(spectrum.rows));
        picture.Add(std::span<const kestrin::cwaudio::FollowedBlock>(spectrum.followed));
        changed = true;
    };
    QTimer redraw;
    QObject::connect(&redraw, &QTimer::timeout, [&] {
        if (!changed) return;
        changed = false;
        if (!picture.Render().rgb.empty()) ++drawn;
    });
    kestrin::audio::SoundListener* sound = make(&owner, listener);
    if (shown) {
        sound->keepSpectrum(true);
        redraw.start(250);
    }
    sound->start(QString());
    QProcess player;
    player.start(
        QStringLiteral("paplay"),
        {QStringLiteral("--device=") + qEnvironmentVariable("KESTRIN_CW_SINK"), noiseFile});
    const long residentStart = ResidentKiB();
    const double cpuStart = CpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    long residentPeak = residentStart;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout,
                     [&] { residentPeak = std::max(residentPeak, ResidentKiB()); });
    sample.start(1000);
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &app, &QCoreApplication::quit);
    end.start(seconds * 1000);
    app.exec();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = CpuSeconds() - cpuStart;
    const bool listened = sound->state() == kestrin::audio::SoundListener::State::Listening;
    sound->stop();
    player.kill();
    player.waitForFinished();
    const std::string waterfall = shown ? "drawn " + std::to_string(drawn) + " times, " +
                                              std::to_string(picture.lines()) + " lines kept"
                                        : "not shown";
    std::printf(
        "listening for %.0f s (%s): %.2f s of processor time, %.2f %% of one core; "
        "resident %.1f MiB at the start, %.1f MiB at most; %zu lines heard; waterfall %s\n",
        wall, listened ? "listening at the end" : "NOT listening at the end", cpu, 100 * cpu / wall,
        static_cast<double>(residentStart) / 1024, static_cast<double>(residentPeak) / 1024, lines,
        waterfall.c_str());
    return listened ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--live") == 0)
        return Live(argc, argv, std::atoi(argv[2]), false);
    if (argc == 4 && std::strcmp(argv[1], "--live") == 0 &&
        std::strcmp(argv[3], "--waterfall") == 0)
        return Live(argc, argv, std::atoi(argv[2]), true);
    if (argc == 2 && std::strcmp(argv[1], "--latency") == 0) return Latency();
    if (argc == 3 && std::strcmp(argv[1], "--minutes") == 0) return Offline(std::atoi(argv[2]));
    if (argc == 1) return Offline(60);
    std::fprintf(stderr,
                 "usage: listening_cost [--minutes N] | --latency | --live SECONDS [--waterfall] "
                 "(under tests/audio/with_pulse.sh)\n");
    return 2;
}
