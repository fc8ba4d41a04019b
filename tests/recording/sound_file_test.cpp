// Recordings through libsndfile, and what their names say: read back as they were written, in
// each format stations publish, decoded the same; files that are no recording refused in words.
#include "recording/sound_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cwaudio/decoder.h"
#include "cwaudio/test_audio.h"
#include "recording/start_time.h"
#include "temp_folder.h"
#include "test_paths.h"

namespace kestrin::recording {
namespace {

namespace cw = kestrin::cwaudio;

const std::vector<std::string> Sent{"S1 5A 8C 8B 8D", "S2 8A 40 41 0C", "S1 5B 8D 8A 8E"};

std::vector<float> Pass(int rate, double snrDb) {
    std::mt19937 random(3);
    std::string text = "VVV VVV";
    for (const std::string& frame : Sent) text += "\n" + frame;
    const auto keyed = cw::testing::Key(text, {22, 0}, 1.5, random);
    cw::testing::Channel channel;
    channel.sampleRate = rate;
    channel.snrDb = snrDb;
    channel.amplitude = 0.02;  // room for the noise within full scale at 48 kHz
    return cw::testing::Render(keyed, keyed.endSeconds + 2, channel);
}

std::vector<std::string> Frames(const std::vector<float>& samples, int rate) {
    std::vector<std::string> frames;
    for (const cw::Heard& heard : cw::DecodeRecording(samples, rate))
        if (heard.kind == cw::Heard::Kind::Frame && heard.sure()) frames.push_back(heard.text);
    return frames;
}

// Writes with libsndfile in any format, as another program would.
void Write(const std::filesystem::path& path, const std::vector<float>& samples, int rate,
           int format, int channels = 1) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> frames;
    for (const float x : samples)
        for (int c = 0; c < channels; ++c) frames.push_back(c == 0 ? x : 0.0f);
    sf_writef_float(file, frames.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

TEST(SoundFile, WavRoundTripAt8And48kHzDecodesTheSame) {
    const kestrin::test::TempFolder folder;
    for (const int rate : {8000, 48000}) {
        SCOPED_TRACE(rate);
        const std::vector<float> written = Pass(rate, -3);
        std::string error;
        const auto path = folder.path() / ("pass_" + std::to_string(rate) + ".wav");
        ASSERT_TRUE(WriteWav(path, written, rate, error)) << error;
        const std::optional<Audio> read = ReadAudio(path, error);
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(read->sampleRate, rate);
        ASSERT_EQ(read->samples.size(), written.size());
        double worst = 0;
        for (std::size_t n = 0; n < written.size(); ++n)
            worst = std::max(worst, static_cast<double>(std::abs(read->samples[n] - written[n])));
        EXPECT_LT(worst, 1.0 / 32768 + 1e-6);  // 16-bit rounding, nothing more
        EXPECT_EQ(Frames(read->samples, rate), Sent);
    }
}

TEST(SoundFile, ReadsFlacOggVorbisAndStereoAsMono) {
    const kestrin::test::TempFolder folder;
    const std::vector<float> pass = Pass(16000, 0);
    const auto flac = folder.path() / "pass.flac", ogg = folder.path() / "pass.ogg",
               stereo = folder.path() / "stereo.wav";
    Write(flac, pass, 16000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    Write(ogg, pass, 16000, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    Write(stereo, pass, 16000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2);
    for (const auto& path : {flac, ogg}) {
        std::string error;
        const auto read = ReadAudio(path, error);
        ASSERT_TRUE(read) << path << ": " << error;
        EXPECT_EQ(Frames(read->samples, read->sampleRate), Sent) << path;
    }
    std::string error;
    std::optional<SoundFile> file = SoundFile::Open(stereo, error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->channels(), 2);
    EXPECT_EQ(file->frames(), static_cast<std::int64_t>(pass.size()));
    EXPECT_NEAR(file->seconds(), static_cast<double>(pass.size()) / 16000, 1e-9);
    const std::vector<float> mono = file->Read(1000);
    ASSERT_EQ(mono.size(), 1000u);
    for (std::size_t n = 0; n < mono.size(); ++n) EXPECT_FLOAT_EQ(mono[n], pass[n] / 2);
}

// Made with: ebook2cw -O -w 22 -f 700 -s 8000 (the text of Sent after "VVV VVV DE QX0QX").
TEST(SoundFile, DecodesEbook2cwAudioCleanAndInNoise) {
    std::string error;
    const auto clean = ReadAudio(kestrin::test_paths::Ebook2cwFixture(), error);
    ASSERT_TRUE(clean) << error;
    EXPECT_EQ(Frames(clean->samples, clean->sampleRate), Sent);

    // The same at -6 dB: the key-down power from the clean tone's peak.
    float peak = 0;
    for (const float x : clean->samples) peak = std::max(peak, std::abs(x));
    cw::testing::Channel channel;
    channel.amplitude = peak;
    channel.snrDb = -6;
    channel.sampleRate = clean->sampleRate;
    const auto noise =
        cw::testing::Noise(static_cast<double>(clean->samples.size()) / clean->sampleRate, channel);
    std::vector<float> noisy = clean->samples;
    for (std::size_t n = 0; n < noisy.size(); ++n) noisy[n] += noise[n];
    EXPECT_EQ(Frames(noisy, clean->sampleRate), Sent);
}

// Clean audio is the easiest case, never a degenerate one: without noise the codec's own ringing
// before and after each mark is all there is beside the tone, and it must not turn a dot and its
// space into a dash. Made with: ebook2cw -O -w 25 -f 700 -s 8000.
TEST(SoundFile, CopiesCleanEbook2cwAudioExactlyAndSurely) {
    std::string error;
    const auto clean = ReadAudio(kestrin::test_paths::Ebook2cwFastFixture(), error);
    ASSERT_TRUE(clean) << error;
    const std::vector<std::string> sent{"S2 E4 F5 06 17", "S1 28 39 4A 5B", "S2 44 55 66 77",
                                        "S1 88 99 AA BB"};
    EXPECT_EQ(Frames(clean->samples, clean->sampleRate), sent);
}

TEST(SoundFile, RefusesWhatIsNoRecordingInWords) {
    const kestrin::test::TempFolder folder;
    std::ofstream(folder.path() / "notes.txt") << "S1 5A 8C 8B 8D\n";
    const struct {
        std::filesystem::path path;
        std::string says;
    } cases[] = {
        {folder.path() / "missing.wav", "no such file"},
        {folder.path(), "a folder, not a recording"},
        {folder.path() / "notes.txt", "cannot be read as a recording"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(SoundFile::Open(c.path, error)) << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find(c.path.filename().string()), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(WriteWav(folder.path() / "no" / "such" / "folder.wav", {}, 8000, error));
    EXPECT_FALSE(error.empty());
}

// What a header or the file system says must not decide what a read holds or how long it waits:
// a FIFO no one writes to, a 24-byte AU header claiming 1,000 channels.
TEST(SoundFile, RefusesFifosAndHeadersBeyondReason) {
    const kestrin::test::TempFolder folder;
    const std::filesystem::path fifo = folder.path() / "pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path many = folder.path() / "many.au";
    // ".snd", data at 24, length unknown, 16-bit PCM, 8000 Hz, 1000 channels; big-endian.
    const unsigned char header[24] = {'.', 's', 'n', 'd', 0, 0, 0,    24,   0xFF, 0xFF, 0xFF, 0xFF,
                                      0,   0,   0,   3,   0, 0, 0x1F, 0x40, 0,    0,    0x03, 0xE8};
    std::ofstream(many, std::ios::binary)
        .write(reinterpret_cast<const char*>(header), sizeof header)
        .write(std::string(4000, '\0').data(), 4000);
    const struct {
        std::filesystem::path path;
        std::string says;
    } cases[] = {
        {fifo, "pipe.wav: not a regular file"},
        {many, "many.au: has 1000 channels; at most 8 can be read"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(SoundFile::Open(c.path, error)) << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// A recording that loses its end while it is read says so; what came before is read.
TEST(SoundFile, SaysWhenCutShortWhileRead) {
    const kestrin::test::TempFolder folder;
    const std::filesystem::path path = folder.path() / "pass.wav";
    std::string error;
    ASSERT_TRUE(WriteWav(path, std::vector<float>(80000, 0.1f), 8000, error)) << error;
    std::optional<SoundFile> whole = SoundFile::Open(path, error);
    ASSERT_TRUE(whole) << error;
    while (!whole->Read(4096).empty()) {
    }
    EXPECT_FALSE(whole->cutShort());

    std::optional<SoundFile> sound = SoundFile::Open(path, error);
    ASSERT_TRUE(sound) << error;
    EXPECT_EQ(sound->Read(8000).size(), 8000u);
    // 16-bit mono: the last 60,000 frames go.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 2 * 60000);
    std::int64_t read = 8000;
    for (std::vector<float> piece; !(piece = sound->Read(8000)).empty();)
        read += static_cast<std::int64_t>(piece.size());
    EXPECT_TRUE(sound->cutShort());
    EXPECT_EQ(read, 20000);
    EXPECT_EQ(sound->framesRead(), 20000);
}

TEST(StartTime, ReadsTheUsualStationNames) {
    using namespace std::chrono;
    const auto at = [](int y, unsigned mo, unsigned d, long h, long mi, long s) {
        return sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s);
    };
    const struct {
        const char* name;
        std::optional<sys_seconds> start;
    } cases[] = {
        {"satnogs_9384310_2024-03-14T19-41-05.ogg", at(2024, 3, 14, 19, 41, 5)},
        {"2024-03-14T19:41:05Z.flac", at(2024, 3, 14, 19, 41, 5)},
        {"2024-03-14 19-41-05.wav", at(2024, 3, 14, 19, 41, 5)},
        {"gqrx_20240314_194105_145825000.wav", at(2024, 3, 14, 19, 41, 5)},
        {"pass 20240314T194105.wav", at(2024, 3, 14, 19, 41, 5)},
        {"kestrin-2 2023-12-31_23-59-59.wav", at(2023, 12, 31, 23, 59, 59)},
        {"pass.wav", std::nullopt},
        {"2024-02-30T10-00-00.wav", std::nullopt},  // no such day
        {"2024-03-14T24-00-00.wav", std::nullopt},
        {"145825000_2024.wav", std::nullopt},
        {"1234567890123456.wav", std::nullopt},  // a number, not a date
    };
    for (const auto& c : cases) EXPECT_EQ(StartFromName(c.name), c.start) << c.name;
}

}  // namespace
}  // namespace kestrin::recording
