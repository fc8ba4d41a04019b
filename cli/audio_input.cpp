/*
 * Decodes one recording at a time. It reads the sound in pieces into cwaudio::Decoder, gathers
 * what is heard, turns it into copy lines, and writes or collects each line according to the
 * listing mode through the shared BlockOutput. The frame counters per kind and the weak count run
 * on across Decode calls. The received frames, the sure frames, the held-back count and the
 * waterfall start again with each call. CollectReceived and CollectWaterfall must be set before
 * Decode for them to take effect.
 */
#include "cli/audio_input.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/beacon_line.h"
#include "core/sids.h"
#include "cwaudio/copy_lines.h"
#include "cwaudio/decoder.h"
#include "recording/sound_file.h"

namespace kestrin::cli {

namespace {

constexpr std::size_t PieceFrames = 1 << 16;

// Text longer than the 32-character buffer is cut short by snprintf.
std::string Number(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

UtcTime ReceivedAt(UtcTime start, double endSeconds) {
    // The time is rounded to the millisecond: a start of 19:41:05.000 with endSeconds 12.3456
    // gives llround(12345.6) = 12346 ms, so 19:41:17.346.
    return start + std::chrono::milliseconds(std::llround(endSeconds * 1000));
}

std::string AudioDecoder::HeaderLine() {
    return CsvHeaderLine({"start_s", "confidence", "received_utc", "tone_hz"});
}

bool AudioDecoder::Decode(const std::string& path, std::optional<UtcTime> start,
                          std::string& reason) {
    // These are cleared before opening, so a recording that cannot be opened leaves no received
    // frames and no waterfall.
    received_.clear();
    waterfall_.reset();
    std::optional<recording::SoundFile> sound = recording::SoundFile::Open(path, reason);
    if (!sound) return false;
    cwaudio::Decoder decoder(sound->sampleRate());
    if (!decoder.ok()) {
        reason = path + ": sample rate " + std::to_string(sound->sampleRate()) +
                 " Hz: only recordings at 8 to 48 kHz can be decoded; resample it (for example "
                 "with sox) to 8, 16, 44.1 or 48 kHz";
        return false;
    }
    if (drawWaterfall_) {
        // Drawn as the decoder goes: what is kept is the picture, not the spectra.
        waterfall_.emplace();
        decoder.KeepSpectrum();
    }
    std::vector<cwaudio::Heard> heard;
    // Called after every piece, so the spectra are turned into the picture and dropped instead of
    // piling up over the whole recording.
    const auto draw = [&] {
        if (!waterfall_) return;
        waterfall_->Add(decoder.TakeSpectrumRows());
        waterfall_->Add(decoder.TakeFollowed());
    };
    for (;;) {
        const std::vector<float> piece = sound->Read(PieceFrames);
        if (piece.empty()) break;
        const auto some = decoder.Feed(piece);
        heard.insert(heard.end(), some.begin(), some.end());
        draw();
    }
    // Finish returns whatever the decoder still holds after the last piece.
    const auto rest = decoder.Finish();
    heard.insert(heard.end(), rest.begin(), rest.end());
    draw();
    if (waterfall_) waterfall_->Add(heard);

    const std::vector<cwaudio::CopyLine> lines = cwaudio::CopyLines(heard);
    std::string& out = out_.Text();
    // Only these two are reset; weak_ and frames_ carry on, so the CSV numbering continues from
    // one recording to the next.
    sure_.clear();
    heldBack_ = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const cwaudio::CopyLine& line = lines[i];
        // Collecting for the archive happens before any listing mode can skip the line, and needs
        // a known start time.
        if (collect_ && start && line.frame) {
            const LineReading reading = ReadBeaconLine(line.text);
            if (reading.IsFrame()) {
                constexpr std::uint8_t EveryByte = 0b1111;
                // A line that was not heard surely has every byte marked doubtful, whatever its
                // reading says.
                received_.push_back({ReceivedAt(*start, line.endSeconds), reading.frame,
                                     line.sure ? reading.doubtful : EveryByte,
                                     archive::Satellite::Unknown, line.toneHz});
            }
        }
        if (listing_ == AudioListing::Sure) {
            // A weak or doubtful frame may be wrong, and a server keeps what it is sent.
            if (!line.frame) continue;
            const LineReading reading = ReadBeaconLine(line.text);
            if (line.sure && reading.IsFrame() && !reading.IsDoubtful()) {
                sure_.push_back({reading.frame, line.endSeconds});
            } else {
                ++heldBack_;
            }
        } else if (listing_ == AudioListing::Lines) {
            out += line.text;
            if (line.frame && !line.sure) out += WeakFrameMark;  // read back as a doubtful frame
            out += '\n';
        } else if (line.frame && listing_ == AudioListing::Weak) {
            if (line.sure) continue;
            ++weak_;
            AppendShown(out, path);
            out += ": " + Number("%.2f", line.startSeconds) + " s: " + line.text +
                   ": weak signal, confidence " + Number("%.1f", line.confidence) + " (sure from " +
                   Number("%.1f", cwaudio::ConfidenceGate) + ")\n";
        } else if (line.frame) {
            const LineReading reading = ReadBeaconLine(line.text);
            if (!reading.IsFrame()) continue;
            // Numbered per frame kind; i + 1 is the line's place in this recording's copy.
            const long long number = ++frames_[static_cast<std::size_t>(reading.frame.kind)];
            const std::string received =
                start ? SidsTimestamp(ReceivedAt(*start, line.endSeconds)) : std::string();
            csv_.AppendFrame(out, i + 1, number, reading.frame, reading.doubtful,
                             {Number("%.2f", line.startSeconds), Number("%.1f", line.confidence),
                              received, Number("%.0f", line.toneHz)});
        }
        // Each line gets the chance to flush, so long recordings do not keep all their output in
        // memory.
        out_.WriteWhenFull();
    }
    // What was heard before the end stays written; the shortfall is said like any refusal.
    if (sound->cutShort()) {
        // Returns false even though the lines before the cut were already written.
        reason = path + ": cut short while it was read, after " +
                 Number("%.1f", static_cast<double>(sound->framesRead()) / sound->sampleRate()) +
                 " s of " + Number("%.1f", sound->seconds()) + " s; the frames before are listed";
        return false;
    }
    return true;
}

}  // namespace kestrin::cli
