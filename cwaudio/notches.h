#pragma once
// Takes steady tones out of the audio before the beacon is mixed down: a carrier beside the
// beacon would otherwise pass the mixer's wide steps and read as key-down all the time. Each
// tone gets a narrow notch (about 13 Hz wide at 8 kHz) that keeps its state while the tone
// stays, so that it settles once and then holds.
#include <cstddef>
#include <span>
#include <vector>

namespace kestrin::cwaudio {

class CarrierNotches {
  public:
    explicit CarrierNotches(double sampleRate);

    // The tones to take out from now on; a tone within a few hertz of one taken out before
    // keeps its notch.
    void Tune(const std::vector<double>& hz);

    // Filters the samples in place.
    void Apply(std::span<float> samples);

  private:
    struct Notch {
        double hz = 0;
        double twoCos = 0;      // 2 cos(w)
        double x1 = 0, x2 = 0;  // the last two inputs
        double y1 = 0, y2 = 0;  // the last two outputs
    };
    double rate_;
    std::vector<Notch> notches_;
};

}  // namespace kestrin::cwaudio
