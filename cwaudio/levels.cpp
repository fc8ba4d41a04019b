#include "cwaudio/levels.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kestrin::cwaudio {

namespace {

constexpr int Rounds = 30;
// Windows of one unit at a stride of half a unit straddle element edges about half of the time,
// which makes the fitted key-down level low; this factor, measured on keyed test audio from
// -12 to +6 dB, puts it back.
constexpr double StraddleCorrection = 1.2;

// I1(x) / I0(x), which the Rician fit needs.
double BesselRatio(double x) {
    if (x < 1e-6) return x / 2;
    if (x > 20) return 1 - 0.5 / x - 0.125 / (x * x);
    // Series for small x, continued fraction would also do; this range is a few terms.
    double i0 = 1, i1 = x / 2, term0 = 1, term1 = x / 2;
    const double q = x * x / 4;
    for (int k = 1; k < 60; ++k) {
        term0 *= q / (k * k);
        term1 *= q / (k * (k + 1.0));
        i0 += term0;
        i1 += term1;
        if (term0 < 1e-12 * i0) break;
    }
    return i1 / i0;
}

}  // namespace

double LogBesselI0(double x) {
    if (x < 3.75) {
        const double t = x * x / (3.75 * 3.75);
        return std::log(
            1 + t * (3.5156229 +
                     t * (3.0899424 +
                          t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
    }
    if (x < 12) {
        const double t = 3.75 / x;
        return x - 0.5 * std::log(x) +
               std::log(0.39894228 +
                        t * (0.01328592 +
                             t * (0.00225319 +
                                  t * (-0.00157565 +
                                       t * (0.00916281 +
                                            t * (-0.02057706 +
                                                 t * (0.02635537 +
                                                      t * (-0.01647633 + t * 0.00392377))))))));
    }
    // Most marks land here: the asymptotic series, its small correction taken without a second
    // logarithm, for this is the decoder's innermost function.
    const double u = 1 / (8 * x);
    const double correction = u * (1 + u * (4.5 + u * 37.5));  // 1/8x + 9/128x^2 + 225/3072x^3
    return x - 0.5 * std::log(2 * std::numbers::pi * x) + correction - correction * correction / 2;
}

KeyDownLevel EstimateKeyDown(std::span<const std::complex<double>> steps, double unit) {
    const auto length = static_cast<std::size_t>(std::max(1.0, std::round(unit)));
    const std::size_t stride = std::max<std::size_t>(1, length / 2);
    std::vector<double> radius;  // |sum| / sqrt(length): unit-variance noise
    for (std::size_t start = 0; start + length <= steps.size(); start += stride) {
        std::complex<double> sum = 0;
        for (std::size_t i = start; i < start + length; ++i) sum += steps[i];
        radius.push_back(std::abs(sum) / std::sqrt(static_cast<double>(length)));
    }
    if (radius.size() < 4) return {};

    // Start from the moments: mean power 1 + share x nu^2.
    double meanPower = 0;
    for (const double r : radius) meanPower += r * r;
    meanPower /= static_cast<double>(radius.size());
    double share = 0.4;
    double nu = std::sqrt(std::max(0.25, (meanPower - 1) / share));
    for (int round = 0; round < Rounds; ++round) {
        double weightSum = 0, weightedRadius = 0;
        for (const double r : radius) {
            // Key-down over key-up likelihood of this window.
            const double logRatio = -nu * nu + LogBesselI0(2 * nu * r);
            const double odds = share / (1 - share) * std::exp(std::min(logRatio, 50.0));
            const double weight = odds / (1 + odds);
            weightSum += weight;
            weightedRadius += weight * r * BesselRatio(2 * nu * r);
        }
        share = std::clamp(weightSum / static_cast<double>(radius.size()), 0.02, 0.98);
        if (weightSum <= 0) break;
        nu = weightedRadius / weightSum;
    }
    return {nu * StraddleCorrection / std::sqrt(static_cast<double>(length)), share};
}

}  // namespace kestrin::cwaudio
