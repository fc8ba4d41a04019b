#pragma once
// Recordings on disk, through libsndfile: WAV, FLAC and OGG/Vorbis (the formats receiving-station
// networks publish their observations in), and whatever else the installed libsndfile reads.
// Every recording is read as mono: the channels of a frame are averaged.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrin::recording {

class SoundFile {
  public:
    // Opens the file for reading; on failure nothing, and `error` says why in a sentence.
    static std::optional<SoundFile> Open(const std::filesystem::path& path, std::string& error);

    SoundFile(SoundFile&&) noexcept;
    SoundFile& operator=(SoundFile&&) noexcept;
    ~SoundFile();

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    std::int64_t frames() const { return frames_; }  // 0 where the format does not tell
    double seconds() const;

    // The next `count` frames or fewer, mixed to mono; empty at the end or on a read error.
    std::vector<float> Read(std::size_t count);
    // Whether the recording ended before the frames its header gives: truncated while it was
    // read, or a read error.
    bool cutShort() const { return cutShort_; }
    std::int64_t framesRead() const { return read_; }

    // More channels are refused: a header's claim must not decide how much memory a piece takes.
    static constexpr int MostChannels = 8;

  private:
    struct Handle;
    explicit SoundFile(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
    int sampleRate_ = 0, channels_ = 0;
    std::int64_t frames_ = 0;
    std::int64_t read_ = 0;
    bool cutShort_ = false;
};

struct Audio {
    std::vector<float> samples;
    int sampleRate = 0;
};

// A whole recording at once.
std::optional<Audio> ReadAudio(const std::filesystem::path& path, std::string& error);

// Writes mono samples as a 16-bit WAV file (clipped to full scale); false and `error` on failure.
bool WriteWav(const std::filesystem::path& path, std::span<const float> samples, int sampleRate,
              std::string& error);

}  // namespace kestrin::recording
