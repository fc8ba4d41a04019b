#include "pass/beacon_choice.h"

#include <algorithm>
#include <cmath>

namespace kestrin {

void BeaconChoice::moveTo(double toneHz, std::int64_t atMs) {
    if (!path_.empty() && path_.back().atMs >= atMs) {
        path_.back().toneHz = toneHz;
        return;
    }
    // Held steady, the path stays short however long the pass.
    if (!path_.empty() && path_.back().toneHz == toneHz) return;
    path_.push_back({atMs, toneHz});
}

void BeaconChoice::Heard(const audio::SoundListener::Hearing& hearing, std::int64_t atMs) {
    if (path_.empty() || !hearing.signal) return;
    // The signal heard nearest the beacon's last tone is the beacon, moved on.
    const double last = path_.back().toneHz;
    double nearest = hearing.toneHz;
    for (const audio::SoundListener::Hearing::Other& other : hearing.others)
        if (std::abs(other.toneHz - last) < std::abs(nearest - last)) nearest = other.toneHz;
    if (std::abs(nearest - last) <= FollowHz) moveTo(nearest, atMs);
}

void BeaconChoice::Frame(double toneHz, std::int64_t atMs) {
    if (toneHz <= 0) return;
    if (path_.empty()) {
        path_.push_back({atMs, toneHz});
        return;
    }
    // The beacon's own frames say where it is more exactly than a report a second apart.
    if (IsBeacon(toneHz, atMs) && atMs >= path_.back().atMs) moveTo(toneHz, atMs);
}

void BeaconChoice::Pick(double toneHz) {
    picked_ = true;
    path_.assign(1, Point{0, toneHz});
}

// The tone as it stood at that moment: the last point at or before it, else the first.
double BeaconChoice::toneAt(std::int64_t atMs) const {
    auto after =
        std::upper_bound(path_.begin(), path_.end(), atMs,
                         [](std::int64_t at, const Point& point) { return at < point.atMs; });
    return after == path_.begin() ? path_.front().toneHz : std::prev(after)->toneHz;
}

double BeaconChoice::meanTone(std::int64_t fromMs, std::int64_t toMs) const {
    // The path is a step function: each step weighted by the time it held within the span.
    double sum = 0;
    std::int64_t at = fromMs;
    double tone = toneAt(fromMs);
    for (const Point& point : path_) {
        if (point.atMs <= fromMs) continue;
        if (point.atMs >= toMs) break;
        sum += tone * static_cast<double>(point.atMs - at);
        at = point.atMs;
        tone = point.toneHz;
    }
    sum += tone * static_cast<double>(toMs - at);
    return toMs > fromMs ? sum / static_cast<double>(toMs - fromMs) : tone;
}

bool BeaconChoice::IsBeacon(double toneHz, std::int64_t atMs) const {
    if (toneHz <= 0 || path_.empty()) return true;
    return std::abs(toneHz - toneAt(atMs)) <= SameSignalHz ||
           std::abs(toneHz - meanTone(atMs - FrameMs, atMs)) <= SameSignalHz;
}

std::optional<double> BeaconChoice::toneHz() const {
    if (path_.empty()) return std::nullopt;
    return path_.back().toneHz;
}

}  // namespace kestrin
