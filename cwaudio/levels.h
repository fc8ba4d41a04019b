#pragma once
// The key-down amplitude, estimated locally so that fading is followed. Unit-long sums of the
// baseband (noise of unit variance per step) are either key-up (|z|^2 exponential) or key-down
// (Rician); expectation-maximisation over a few seconds of them fits the two classes without
// knowing what was sent.
#include <complex>
#include <span>

namespace kestrin::cwaudio {

// log I0(x), the modified Bessel function, for x >= 0.
double LogBesselI0(double x);

struct KeyDownLevel {
    double amplitude = 0;  // per step, in noise standard deviations
    double keyDownShare = 0;
};

// steps: baseband steps of unit noise variance; unit: steps per Morse unit.
KeyDownLevel EstimateKeyDown(std::span<const std::complex<double>> steps, double unit);

}  // namespace kestrin::cwaudio
