#include "cwaudio/notches.h"

#include <cmath>
#include <numbers>

namespace kestrin::cwaudio {

namespace {

constexpr double WidthHz = 13;  // -3 dB width at 8 kHz; the same in samples at other rates
constexpr double KeptWithinHz = 4;

}  // namespace

CarrierNotches::CarrierNotches(double sampleRate) : rate_(sampleRate) {}

void CarrierNotches::Tune(const std::vector<double>& hz) {
    std::vector<Notch> next;
    for (const double f : hz) {
        Notch notch;
        for (const Notch& old : notches_)
            if (std::abs(old.hz - f) < KeptWithinHz) notch = old;
        notch.hz = f;
        notch.twoCos = 2 * std::cos(2 * std::numbers::pi * f / rate_);
        next.push_back(notch);
    }
    notches_ = std::move(next);
}

void CarrierNotches::Apply(std::span<float> samples) {
    // Zeros on the unit circle at the tone, poles just inside them: a notch, flat elsewhere.
    const double r = 1 - std::numbers::pi * WidthHz / 8000;
    for (Notch& n : notches_) {
        const double a1 = r * n.twoCos, a2 = r * r;
        for (float& sample : samples) {
            const double x = sample;
            const double y = x - n.twoCos * n.x1 + n.x2 + a1 * n.y1 - a2 * n.y2;
            n.x2 = n.x1;
            n.x1 = x;
            n.y2 = n.y1;
            n.y1 = y;
            sample = static_cast<float>(y);
        }
    }
}

}  // namespace kestrin::cwaudio
