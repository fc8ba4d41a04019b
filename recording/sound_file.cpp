/*
 * Opens a recording through libsndfile, reads it as mono and writes mono WAV files. Open checks
 * the path and descriptor before libsndfile sees it, then keeps the SNDFILE in a Handle whose
 * destructor closes it, so a SoundFile only has to be dropped to release the file. Read is then
 * called over and over: each call mixes a piece to mono and counts the frames got, so a recording
 * that ends before its header's frame count is flagged. ReadAudio is that loop run to the end, and
 * WriteWav is the way back to disk.
 */
#include "recording/sound_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestrin::recording {

struct SoundFile::Handle {
    SNDFILE* file = nullptr;
    ~Handle() {
        if (file) sf_close(file);
    }
};

namespace {

std::string Describe(const std::filesystem::path& path, const char* problem) {
    return path.string() + ": " + problem;
}

}  // namespace

std::optional<SoundFile> SoundFile::Open(const std::filesystem::path& path, std::string& error) {
    std::error_code code;
    // The error_code forms keep these checks from throwing; on an error, exists reports false and
    // the file is refused as missing.
    if (!std::filesystem::exists(path, code)) {
        error = Describe(path, "no such file");
        return std::nullopt;
    }
    if (std::filesystem::is_directory(path, code)) {
        error = Describe(path, "a folder, not a recording");
        return std::nullopt;
    }
    // Opened without waiting and looked at before libsndfile reads it: a FIFO or a device would
    // hold the reader in open() or read() until someone writes, for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = Describe(path,
                         (std::string("cannot be opened (") + std::strerror(errno) + ")").c_str());
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        error =
            Describe(path, "not a regular file (a FIFO, a device or a socket), not a recording");
        return std::nullopt;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    SF_INFO info{};
    auto handle = std::make_unique<Handle>();
    // With SF_TRUE, libsndfile owns the descriptor and closes it in sf_close, which the Handle's
    // destructor calls.
    handle->file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!handle->file) {
        // libsndfile's own words say why: not a format it knows, a damaged header, no access.
        error = Describe(
            path,
            (std::string("cannot be read as a recording (") + sf_strerror(nullptr) + ")").c_str());
        return std::nullopt;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        error = Describe(path, "holds no audio");
        return std::nullopt;
    }
    // A header may claim any number of channels, and each piece read holds them all.
    if (info.channels > MostChannels) {
        error = Describe(path, ("has " + std::to_string(info.channels) + " channels; at most " +
                                std::to_string(MostChannels) + " can be read")
                                   .c_str());
        return std::nullopt;
    }
    SoundFile sound(std::move(handle));
    sound.sampleRate_ = info.samplerate;
    sound.channels_ = info.channels;
    // A negative count from the header is taken as zero, the "does not tell" case.
    sound.frames_ = std::max<sf_count_t>(0, info.frames);
    return sound;
}

SoundFile::SoundFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
SoundFile::SoundFile(SoundFile&&) noexcept = default;
SoundFile& SoundFile::operator=(SoundFile&&) noexcept = default;
SoundFile::~SoundFile() = default;

double SoundFile::seconds() const {
    // For example, 480000 frames at 48000 Hz give 10 seconds; a rate of zero gives 0 rather than a
    // division by zero.
    return sampleRate_ > 0 ? static_cast<double>(frames_) / sampleRate_ : 0;
}

std::vector<float> SoundFile::Read(std::size_t count) {
    if (!handle_ || count == 0) return {};
    const auto channels = static_cast<std::size_t>(channels_);
    // The buffer holds every channel of each frame. For example, 65536 frames of 8 channels take
    // 524288 floats, which MostChannels keeps as the largest.
    std::vector<float> interleaved(count * channels);
    const sf_count_t got =
        sf_readf_float(handle_->file, interleaved.data(), static_cast<sf_count_t>(count));
    if (got > 0) read_ += got;
    // Fewer frames than the header gave, and none left: the file was cut short or failed.
    if (got < static_cast<sf_count_t>(count) && read_ < frames_) cutShort_ = true;
    if (got <= 0) return {};
    std::vector<float> mono(static_cast<std::size_t>(got));
    for (std::size_t frame = 0; frame < mono.size(); ++frame) {
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c) sum += interleaved[frame * channels + c];
        // For example, a stereo frame of 0.5 and -0.1 gives 0.2.
        mono[frame] = sum / static_cast<float>(channels);
    }
    return mono;
}

std::optional<Audio> ReadAudio(const std::filesystem::path& path, std::string& error) {
    std::optional<SoundFile> sound = SoundFile::Open(path, error);
    if (!sound) return std::nullopt;
    Audio audio;
    audio.sampleRate = sound->sampleRate();
    for (;;) {
        // The file is read in pieces until one comes back empty, at its end or on a read error.
        const std::vector<float> piece = sound->Read(65536);
        if (piece.empty()) break;
        audio.samples.insert(audio.samples.end(), piece.begin(), piece.end());
    }
    return audio;
}

bool WriteWav(const std::filesystem::path& path, std::span<const float> samples, int sampleRate,
              std::string& error) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
    if (!file) {
        error = Describe(path, sf_strerror(nullptr));
        return false;
    }
    // Values beyond full scale are clipped, not wrapped around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t written =
        sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    const bool complete = written == static_cast<sf_count_t>(samples.size());
    if (!complete) error = Describe(path, sf_strerror(file));
    // A failed close is reported only when the samples were all written; otherwise the write's
    // error is kept.
    if (sf_close(file) != 0 && complete) {
        error = Describe(path, "could not be completed");
        return false;
    }
    return complete;
}

}  // namespace kestrin::recording
