#include "cwaudio/levels.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kestrin::cwaudio {

namespace {

constexpr int Rounds = 30;
// The local levels settle in fewer rounds: they start from the span's.
constexpr int LocalRounds = 8;
// The weight, in windows, of the span's level in each local one.
constexpr double SpanPrior = 0.5;
// The least key-down radius of a unit a local level may fall to. Below it a mark is hardly told
// from noise, and a level fitted there sinks to the radius of noise alone: with no mark in reach,
// the windows of noise would be taken for faded marks.
constexpr double LeastLocalRadius = 2.0;
// Local levels taken this far may be a fade's. Whether they are is told by their slow part
// (smoothed over this many reaches): keying alone spreads it by up to about 2.5 dB at a high SNR
// (dots and dashes fill the windows unevenly), a tumbling satellite's fade by 3-5 dB. Only past
// the steady spread is the fade followed and a mark given a chance to lie well below the level,
// both growing to their most over this many decibels more.
constexpr double FadingTaken = 0.5;
constexpr double SlowReachFactor = 2.5;
constexpr double SteadySpreadDb = 2.5, FadeSpreadDb = 2.0, MostLowShare = 0.5;
// Local levels this far below the span's highest are a fade's null, more so over the ramp.
constexpr double NullDepthDb = 6, NullRampDb = 6;
const double BroadLevels = std::log(1000.0);  // the log of the span of levels a mark may have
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

namespace {

// Sums of one unit at a stride of half a unit, as noise-normalised radii.
struct UnitWindows {
    std::vector<double> radius;  // |sum| / sqrt(length): unit-variance noise
    std::size_t length = 1, stride = 1;
};

UnitWindows SumUnits(std::span<const std::complex<double>> steps, double unit) {
    UnitWindows windows;
    windows.length = static_cast<std::size_t>(std::max(1.0, std::round(unit)));
    windows.stride = std::max<std::size_t>(1, windows.length / 2);
    for (std::size_t start = 0; start + windows.length <= steps.size(); start += windows.stride) {
        std::complex<double> sum = 0;
        for (std::size_t i = start; i < start + windows.length; ++i) sum += steps[i];
        windows.radius.push_back(std::abs(sum) / std::sqrt(static_cast<double>(windows.length)));
    }
    return windows;
}

// The chance that a window of this radius is key-down, given the key-down radius nu.
double KeyDownWeight(double r, double nu, double share) {
    const double logRatio = -nu * nu + LogBesselI0(2 * nu * r);
    const double odds = share / (1 - share) * std::exp(std::min(logRatio, 50.0));
    return odds / (1 + odds);
}

// The same, with the key-down level known only roughly: half the chance on the level, half on
// any level from the least a mark is told from noise by up to 60 dB above it, evenly in
// decibels. At a high SNR a mark far off the level is still a mark, as it is in a fade.
double LocalKeyDownWeight(double r, double nu, double share) {
    const double keyUp = 2 * r * std::exp(-r * r);
    const double onLevel =
        2 * r * std::exp(-r * r - nu * nu + LogBesselI0(2 * nu * r));  // Rician, unit variance
    const double anyLevel = r >= LeastLocalRadius ? 1 / (r * BroadLevels) : 0.0;
    const double keyDown = 0.5 * onLevel + 0.5 * anyLevel;
    const double down = share * keyDown, up = (1 - share) * keyUp;
    if (down + up > 0) return down / (down + up);
    return r >= LeastLocalRadius ? 1.0 : 0.0;  // both vanish far from either: clean audio
}

KeyDownLevel FitClasses(const std::vector<double>& radius) {
    // Start from the moments: mean power 1 + share x nu^2.
    double meanPower = 0;
    for (const double r : radius) meanPower += r * r;
    meanPower /= static_cast<double>(radius.size());
    double share = 0.4;
    double nu = std::sqrt(std::max(0.25, (meanPower - 1) / share));
    for (int round = 0; round < Rounds; ++round) {
        double weightSum = 0, weightedRadius = 0;
        for (const double r : radius) {
            const double weight = KeyDownWeight(r, nu, share);
            weightSum += weight;
            weightedRadius += weight * r * BesselRatio(2 * nu * r);
        }
        share = std::clamp(weightSum / static_cast<double>(radius.size()), 0.02, 0.98);
        if (weightSum <= 0) break;
        nu = weightedRadius / weightSum;
    }
    return {nu, share};
}

}  // namespace

KeyDownLevel EstimateKeyDown(std::span<const std::complex<double>> steps, double unit) {
    const UnitWindows windows = SumUnits(steps, unit);
    if (windows.radius.size() < 4) return {};
    const KeyDownLevel fit = FitClasses(windows.radius);
    return {fit.amplitude * StraddleCorrection / std::sqrt(static_cast<double>(windows.length)),
            fit.keyDownShare};
}

FollowedLevels FollowKeyDown(std::span<const std::complex<double>> steps, double unit,
                             std::size_t from, std::size_t to, double reachSteps) {
    const UnitWindows windows = SumUnits(steps, unit);
    const std::vector<double>& radius = windows.radius;
    if (radius.size() < 4 || to <= from) return {};
    const KeyDownLevel global = FitClasses(radius);
    const double scale = StraddleCorrection / std::sqrt(static_cast<double>(windows.length));
    if (!(global.amplitude > 0)) return {};

    // Each window's level is the key-down radius of the windows around it, weighted by how near
    // they are and how likely key-down, as one round of the whole span's fit does, the chance of
    // key-down judged at the local level: a mark in a fade's null is then a weak mark, not a
    // space. A little of the span's level stands in where no mark is near.
    const std::size_t n = radius.size();
    const double reach = std::max(1.0, reachSteps / static_cast<double>(windows.stride));
    const auto span = static_cast<std::size_t>(std::ceil(3 * reach));
    std::vector<double> kernel(span + 1);
    for (std::size_t d = 0; d <= span; ++d) {
        const double x = static_cast<double>(d) / reach;
        kernel[d] = std::exp(-0.5 * x * x);
    }
    // The fit starts from the strongest window near each: at a high SNR the chance of key-down
    // is so sharp that a mark 10 dB below the span's level would count as no mark at all, and
    // the levels in a fade's null could never come down to it.
    const auto near = static_cast<std::size_t>(std::ceil(reach));
    std::vector<double> local(n), weight(n), pull(n);
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t first = j > near ? j - near : 0, last = std::min(n - 1, j + near);
        local[j] = *std::max_element(radius.begin() + static_cast<std::ptrdiff_t>(first),
                                     radius.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        local[j] = std::max(local[j], std::min(LeastLocalRadius, global.amplitude));
    }
    std::vector<double> mass(n), massSquared(n);
    for (int round = 0; round < LocalRounds; ++round) {
        for (std::size_t i = 0; i < n; ++i) {
            weight[i] = LocalKeyDownWeight(radius[i], local[i], global.keyDownShare);
            pull[i] = weight[i] * radius[i] * BesselRatio(2 * local[i] * radius[i]);
        }
        for (std::size_t j = 0; j < n; ++j) {
            double sum = SpanPrior * global.amplitude, count = SpanPrior, squares = 0;
            const std::size_t first = j > span ? j - span : 0, last = std::min(n - 1, j + span);
            for (std::size_t i = first; i <= last; ++i) {
                const double k = kernel[i > j ? i - j : j - i];
                sum += k * pull[i];
                count += k * weight[i];
                squares += k * k * weight[i];
            }
            local[j] = std::max(sum / count, std::min(LeastLocalRadius, global.amplitude));
            mass[j] = count;
            massSquared[j] = squares;
        }
    }

    // How far the local levels stray from the span's, against how far noise alone would move
    // them (a radius in noise of unit variance varies by about 1/2 in square): only the excess is
    // a fade. Judged over the key-down windows, where the level is seen.
    double observed = 0, expected = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const double stray = std::log(local[j] / global.amplitude);
        observed += weight[j] * stray * stray;
        expected += weight[j] * 0.5 * massSquared[j] / (mass[j] * mass[j] * local[j] * local[j]);
    }
    const double taken = observed > 0 ? std::clamp(1 - expected / observed, 0.0, 1.0) : 0.0;

    // A fade is slow beside the unit: the local levels smoothed over a few tenths of a second
    // keep it, while what the keying itself does to them (windows across an element's edge,
    // a run of dots against a run of dashes) averages out.
    const double slowReach = std::max(1.0, SlowReachFactor * reach);
    const auto slowSpan = static_cast<std::size_t>(std::ceil(3 * slowReach));
    double slowSquares = 0, slowWeights = 0;
    for (std::size_t j = 0; j < n; ++j) {
        double sum = 0, count = 0;
        const std::size_t first = j > slowSpan ? j - slowSpan : 0,
                          last = std::min(n - 1, j + slowSpan);
        for (std::size_t i = first; i <= last; ++i) {
            const double x = (static_cast<double>(i) - static_cast<double>(j)) / slowReach;
            const double k = std::exp(-0.5 * x * x) * weight[i];
            sum += k * std::log(local[i] / global.amplitude);
            count += k;
        }
        if (count <= 0) continue;
        const double slow = sum / count;
        slowSquares += weight[j] * slow * slow;
        slowWeights += weight[j];
    }
    const double slowSpreadDb =
        slowWeights > 0 ? 20 / std::log(10.0) * std::sqrt(slowSquares / slowWeights) : 0.0;
    // Only a fade's share of the local levels is followed: what the keying or a signal beside
    // the beacon makes of them is no change of the beacon's level.
    const double fade = taken >= FadingTaken
                            ? std::clamp((slowSpreadDb - SteadySpreadDb) / FadeSpreadDb, 0.0, 1.0)
                            : 0.0;
    FollowedLevels followed;
    followed.lowShare = fade * MostLowShare;
    std::vector<double>& levels = followed.perStep;
    levels.resize(to - from);
    followed.lowSharePerStep.assign(to - from, followed.lowShare);
    const double logHighest = std::log(*std::max_element(local.begin(), local.end()));
    const double half = static_cast<double>(windows.length) / 2;
    for (std::size_t s = from; s < to; ++s) {
        const double place =
            std::clamp((static_cast<double>(s) + 0.5 - half) / static_cast<double>(windows.stride),
                       0.0, static_cast<double>(n - 1));
        const auto below = static_cast<std::size_t>(place);
        const std::size_t above = std::min(below + 1, n - 1);
        const double share = place - static_cast<double>(below);
        const double logLocal =
            (1 - share) * std::log(local[below]) + share * std::log(local[above]);
        const double logGlobal = std::log(global.amplitude);
        levels[s - from] = std::exp(logGlobal + fade * (logLocal - logGlobal)) * scale;
        // Deep below the span's strongest marks a mark may lie lower still, whatever the spread
        // says: that is where a fade's null is, and where the level is least known.
        if (taken >= FadingTaken) {
            const double depthDb = 20 / std::log(10.0) * (logHighest - logLocal);
            const double null =
                std::clamp((depthDb - NullDepthDb) / NullRampDb, 0.0, 1.0) * MostLowShare;
            followed.lowSharePerStep[s - from] = std::max(followed.lowShare, null);
        }
    }
    return followed;
}

}  // namespace kestrin::cwaudio
