#include "cwaudio/speed.h"

#include <algorithm>
#include <cmath>

namespace kestrin::cwaudio {

namespace {

constexpr double Keep = 1 - 1.0 / 120;  // per block: about two minutes of memory
constexpr double EnoughBlocks = 5;      // seconds of tone before the speed is trusted
constexpr int SteadyBlocks = 3;         // ... and blocks it must have held within
constexpr double SteadyShare = 0.02;    // this share
constexpr double GridSteps = 0.05;
constexpr double SubUnitShare = 0.5;
constexpr std::size_t EnvelopeSteps = 8;    // 24 ms at 3 ms a step; the shortest unit is 27 ms
constexpr double RecentKeep = 1 - 1.0 / 6;  // about six seconds: under a frame's length
constexpr double RecentEnough = 4;          // blocks with the tone in that memory
// The recent speed is another when it differs by more than this share, lies within the range
// searched around the one held, scores this much better at its own unit than at the one held,
// and has done so for this many blocks running.
constexpr double ChangeShare = 0.08;
constexpr double SlowestChange = 2.0, FastestChange = 0.5;
constexpr double ChangeMargin = 1.3;
constexpr int ChangeBlocks = 3;

}  // namespace

SpeedEstimator::SpeedEstimator(double stepSeconds, double shortestUnit, double longestUnit)
    : shortest_(shortestUnit / stepSeconds),
      longest_(longestUnit / stepSeconds),
      maxLag_(static_cast<std::size_t>(std::ceil(4 * longest_)) + 2),
      correlation_(maxLag_ + 1, 0.0),
      recentCorrelation_(maxLag_ + 1, 0.0) {}

void SpeedEstimator::AddBlock(const std::vector<std::complex<double>>& steps, bool present) {
    std::vector<double> power;
    power.reserve(steps.size());
    for (const auto& step : steps) {
        sum_ += step;
        recent_.push_back(step);
        if (recent_.size() > EnvelopeSteps) {
            sum_ -= recent_.front();
            recent_.pop_front();
        }
        // In a logarithm's scale above the noise: weak keying counts as the power does, but
        // a strong tone only a little more than a moderate one. A tune-up tone switched on or
        // off 25 dB above the beacon would otherwise fill the correlation with its one edge,
        // and two minutes of memory would not forget it before the pass was over.
        power.push_back(std::log1p(std::norm(sum_) / static_cast<double>(EnvelopeSteps)));
    }
    for (double& value : correlation_) value *= Keep;
    for (double& value : recentCorrelation_) value *= RecentKeep;
    evidence_ *= Keep;
    recentEvidence_ *= RecentKeep;
    if (present) {
        evidence_ += 1;
        recentEvidence_ += 1;
    }
    // Early in a pass a preamble's rhythm can make two or three units look like one; the speed
    // is trusted only once it has held still for a few blocks.
    const std::optional<double> before = present ? BestGuess() : std::nullopt;
    // Centred on the block's own mean: the key-down share would otherwise add the same amount at
    // every lag, and the sum of lags would lean towards long units.
    double mean = 0;
    for (const double p : power) mean += p;
    mean /= std::max<double>(1.0, static_cast<double>(power.size()));
    for (const double p : power) {
        const double centred = p - mean;
        if (present) {
            correlation_[0] += centred * centred;
            recentCorrelation_[0] += centred * centred;
            std::size_t lag = 1;
            for (auto it = tail_.rbegin(); it != tail_.rend(); ++it, ++lag) {
                correlation_[lag] += centred * *it;
                recentCorrelation_[lag] += centred * *it;
            }
        }
        tail_.push_back(centred);
        if (tail_.size() > maxLag_) tail_.pop_front();
    }
    if (!present) return;
    if (FollowChange()) {
        // The recent speed has held for blocks already: it stands at once.
        steady_ = SteadyBlocks;
        return;
    }
    const std::optional<double> after = BestGuess();
    const double was = before.value_or(0), now = after.value_or(0);
    const bool held = was > 0 && now > 0 && std::abs(now - was) < SteadyShare * was;
    steady_ = held ? steady_ + 1 : 0;
}

bool SpeedEstimator::FollowChange() {
    const std::optional<double> held = BestGuess();
    const std::optional<double> recent =
        recentEvidence_ >= RecentEnough ? Best(recentCorrelation_) : std::nullopt;
    const bool another =
        held && recent && std::abs(*recent - *held) > ChangeShare * *held &&
        *recent <= SlowestChange * *held && *recent >= FastestChange * *held &&
        Score(recentCorrelation_, *recent) > ChangeMargin * Score(recentCorrelation_, *held);
    disagreeing_ = another ? disagreeing_ + 1 : 0;
    if (disagreeing_ < ChangeBlocks) return false;
    correlation_ = recentCorrelation_;
    evidence_ = recentEvidence_;
    disagreeing_ = 0;
    return true;
}

double SpeedEstimator::At(const std::vector<double>& correlation, double lag) const {
    const auto whole = static_cast<std::size_t>(lag);
    if (whole + 1 >= correlation.size()) return 0;
    const double part = lag - static_cast<double>(whole);
    return correlation[whole] * (1 - part) + correlation[whole + 1] * part;
}

double SpeedEstimator::Score(const std::vector<double>& correlation, double unit) const {
    return -At(correlation, unit) + At(correlation, 2 * unit) - At(correlation, 3 * unit) +
           At(correlation, 4 * unit);
}

std::optional<double> SpeedEstimator::BestGuess() const {
    return Best(correlation_);
}

std::optional<double> SpeedEstimator::Best(const std::vector<double>& correlation) const {
    const auto Score = [&](double unit) { return this->Score(correlation, unit); };
    if (correlation[0] <= 0) return std::nullopt;
    double best = shortest_, bestScore = Score(shortest_);
    const auto steps = static_cast<int>((longest_ - shortest_) / GridSteps);
    for (int step = 0; step <= steps; ++step) {
        const double unit = shortest_ + step * GridSteps;
        const double score = Score(unit);
        if (score > bestScore) {
            bestScore = score;
            best = unit;
        }
    }
    // A text with a rhythm of its own (VVV VVV) also scores well at two or three units: the
    // shortest unit that scores nearly as well is the one.
    for (const double part : {3.0, 2.0}) {
        const double shorter = best / part;
        if (shorter < shortest_) continue;
        double local = shorter, localScore = Score(shorter);
        const auto nearby = static_cast<int>(shorter * 0.06 / GridSteps);
        for (int step = 0; step <= nearby; ++step) {
            const double unit = shorter * 0.97 + step * GridSteps;
            if (Score(unit) > localScore) {
                localScore = Score(unit);
                local = unit;
            }
        }
        if (localScore >= SubUnitShare * bestScore) {
            best = local;
            bestScore = localScore;
            break;
        }
    }
    // A best at either end of the range is a speed outside it, or no Morse at all.
    if (bestScore <= 0 || best <= shortest_ + GridSteps || best >= longest_ - GridSteps)
        return std::nullopt;
    return best;
}

std::optional<double> SpeedEstimator::Unit() const {
    if (evidence_ < EnoughBlocks || steady_ < SteadyBlocks) return std::nullopt;
    return BestGuess();
}

}  // namespace kestrin::cwaudio
