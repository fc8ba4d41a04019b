#pragma once
// Brings any sample rate from 8 to 48 kHz down to a working rate of 8 to 16 kHz: the tone lies
// in 300-2500 Hz, and everything after this stage costs in proportion to the rate. A
// windowed-sinc low-pass (Blackman) keeps what would alias into the tone's band below -70 dB.
// Working sample j is the input's sample j x factor(): the filter's delay is taken out.
#include <cstddef>
#include <span>
#include <vector>

namespace kestrin::cwaudio {

class Decimator {
  public:
    explicit Decimator(int inputRate);

    int factor() const { return factor_; }
    double outputRate() const { return outputRate_; }

    // Appends the working samples the input completes to out.
    void Feed(std::span<const float> input, std::vector<float>& out);

    // Ends the input: appends the last working samples (the filter's tail).
    void Finish(std::vector<float>& out);

  private:
    int factor_;
    double outputRate_;
    std::vector<float> taps_;
    std::vector<float> pending_;  // input not yet fully used by an output sample
    std::size_t inputCount_ = 0;  // since the start or the last Finish
    std::size_t outputCount_ = 0;
};

}  // namespace kestrin::cwaudio
