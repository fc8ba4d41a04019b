#pragma once
// The key-down amplitude, estimated locally so that fading is followed. Unit-long sums of the
// baseband (noise of unit variance per step) are either key-up (|z|^2 exponential) or key-down
// (Rician); expectation-maximisation over a few seconds of them fits the two classes without
// knowing what was sent.
#include <complex>
#include <span>
#include <vector>

namespace kestrin::cwaudio {

// log I0(x), the modified Bessel function, for x >= 0.
double LogBesselI0(double x);

struct KeyDownLevel {
    double amplitude = 0;  // per step, in noise standard deviations
    double keyDownShare = 0;
};

// steps: baseband steps of unit noise variance; unit: steps per Morse unit.
KeyDownLevel EstimateKeyDown(std::span<const std::complex<double>> steps, double unit);

// The key-down amplitude at each step of steps[from, to), following a fade as fast as a tumbling
// satellite's (about 1 Hz, 20 dB deep) where the marks are strong enough to show it. Each mark
// window is fitted with its neighbours within about `reachSteps`, and how far those local levels
// stray from the one level of the whole span is taken only as far as their spread exceeds what
// noise alone would give them: in steady white noise that is nothing, and the level is
// EstimateKeyDown's. Empty where no level can be fitted.
struct FollowedLevels {
    std::vector<double> perStep;
    // How likely a mark lies well below the level, as in a fade's null where the level is
    // only roughly known: 0 in steady audio, up to 0.5 in a deep, quick fade.
    double lowShare = 0;
    std::vector<double> lowSharePerStep;  // the same per step, higher in a fade's nulls
};
FollowedLevels FollowKeyDown(std::span<const std::complex<double>> steps, double unit,
                             std::size_t from, std::size_t to, double reachSteps);

}  // namespace kestrin::cwaudio
