#pragma once
// The audio decoder's one door: mono samples in, the beacon's frames and the plain text around
// them out, each with its place in the audio and how sure the decoder is of it.
//
// Inside, every stage runs on blocks of about a second, in the order the audio arrives:
//   decimate to 8-16 kHz -> up to three keyed signals' tones per block, and the steady tones
//   beside them (ToneTracker) -> steady tones notched out -> per signal followed: baseband steps
//   of 3 ms along its tone, in noise units -> speed (SpeedEstimator) -> key-down level per block
//   (levels) -> segmental Viterbi over characters (Lattice) -> frames and words read back from
//   the best path, each character's margin over its best rival.
// Each signal is read on its own, so a frame never mixes two. Frames come from every signal
// that forms them, each with its tone; plain text only from the one that formed a frame last.
// A stage takes a block when the blocks it looks ahead to are there, never sooner, so what is
// heard does not depend on how the audio was cut into pieces: a whole recording fed at once
// gives exactly what feeding it block by block gives.
#include <cstddef>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cwaudio/band_rows.h"

namespace kestrin::cwaudio {

// A frame needs at least this confidence to be shown as sure. Measured by the sensitivity
// benchmark: at 4 nats at most 1 % of the sure frames are wrong down to -10 dB in white noise
// (at 2, 2 to 3 % from -9 dB down).
constexpr double ConfidenceGate = 4.0;

struct Heard {
    enum class Kind { Frame, Text };
    Kind kind = Kind::Text;
    std::string text;  // a frame as "S1 5A 8C 8B 8D", or one word of plain text
    double startSeconds = 0;
    double endSeconds = 0;
    // The smallest margin, in nats, by which a character beat its best rival that fits between
    // the same neighbours: e^margin is the likelihood ratio between the two.
    double confidence = 0;
    std::vector<double> margins;  // per character, blanks left out
    double toneHz = 0;            // the tone of the signal it was read from
    // A frame at or above the gate. Plain text is never sure: nothing constrains it.
    bool sure() const { return kind == Kind::Frame && confidence >= ConfidenceGate; }
};

// What the decoder hears now, for a status line.
struct Hearing {
    bool signal = false;
    double toneHz = 0;
    double wordsPerMinute = 0;  // 0 until the speed is known
    double snrDb = 0;           // key-down SNR in 2.5 kHz, as the test audio is made
    // Other keyed signals heard beside it, and whether each has formed frames.
    struct Other {
        double toneHz = 0;
        bool frames = false;
    };
    std::vector<Other> others;
};

// The signals the decoder followed through one block of audio (about a second), for marking on
// a waterfall: as known when the block's tone was decided, a few seconds after it was heard.
struct FollowedBlock {
    double startSeconds = 0;
    double endSeconds = 0;
    struct Signal {
        double toneHz = 0;
        bool present = false;  // heard in this block (else the tone is only where it was sought)
        bool beacon = false;   // the one Now() reports: the last to form a frame, or the strongest
        bool frames = false;   // has formed frames
    };
    std::vector<Signal> tracks;  // one per signal followed, the beacon among them
};

class Decoder {
  public:
    // Rates from 8 to 48 kHz; any other makes a decoder that hears nothing (ok() is false).
    explicit Decoder(int sampleRate);
    ~Decoder();
    Decoder(Decoder&&) noexcept;
    Decoder& operator=(Decoder&&) noexcept;

    bool ok() const;

    // Takes the next samples; returns what became certain, in the order it was heard. Frames come
    // out about a frame's length after they end.
    std::vector<Heard> Feed(std::span<const float> samples);

    // Ends the audio: returns everything still held back. The decoder is then spent.
    std::vector<Heard> Finish();

    Hearing Now() const;

    // Seconds of audio taken so far.
    double Seconds() const;

    // The waterfall's data, not kept until asked for: from then on, every segment's spectrum
    // (SpectrumRow) and every block's signals followed (FollowedBlock), each handed out once by
    // the Take functions, in the order of the audio. What is not taken within two minutes of the
    // audio is let go, so that memory stays flat however long the decoder listens. Asking
    // changes nothing the decoder hears.
    void KeepSpectrum();
    std::vector<SpectrumRow> TakeSpectrumRows();
    std::vector<FollowedBlock> TakeFollowed();

  private:
    struct Pipeline;
    std::unique_ptr<Pipeline> pipeline_;
};

// A whole recording at once.
std::vector<Heard> DecodeRecording(std::span<const float> samples, int sampleRate);

}  // namespace kestrin::cwaudio
