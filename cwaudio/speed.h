#pragma once
// Finds the keying speed. The envelope of machine-keyed Morse, correlated with itself, has dips
// at one and three units and peaks at two and four (a dot's space follows its mark; dashes are
// three units). The envelope is the power of a running sum of the baseband over a little less
// than the shortest unit: summed before it is squared, the tone gains on the noise, which makes
// the difference between a speed found at -10 dB and one found at -14 dB. The correlation is summed
// over every block that holds the signal, forgetting slowly (a pass keeps its speed; another
// satellite in the same recording need not), so the estimate sharpens as the pass goes on. A
// change of speed is followed within a frame: when the last few seconds steadily say another
// speed, from half to twice the one held, the long memory starts again from them.
#include <complex>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace kestrin::cwaudio {

class SpeedEstimator {
  public:
    // stepSeconds: the envelope's step; the unit is looked for between the two lengths.
    SpeedEstimator(double stepSeconds, double shortestUnit, double longestUnit);

    // Adds a block's baseband steps; present: the block holds the tone. Blocks without it only
    // carry the envelope's tail over to the next.
    void AddBlock(const std::vector<std::complex<double>>& steps, bool present);

    // The unit in steps once the evidence is enough, else nothing.
    std::optional<double> Unit() const;

    // The same, whatever the evidence (for a recording's last seconds).
    std::optional<double> BestGuess() const;

  private:
    double Score(const std::vector<double>& correlation, double unit) const;
    double At(const std::vector<double>& correlation, double lag) const;
    std::optional<double> Best(const std::vector<double>& correlation) const;
    bool FollowChange();  // true when the recent speed was taken

    double shortest_, longest_;
    std::size_t maxLag_;
    std::vector<double> correlation_;
    // The same over the last few seconds only: a beacon that changes its speed between frames
    // shows it here within a frame, while the long memory would take minutes to follow.
    std::vector<double> recentCorrelation_;
    double recentEvidence_ = 0;
    int disagreeing_ = 0;      // blocks running in which the recent speed is another
    std::deque<double> tail_;  // the last maxLag_ centred envelope values
    std::deque<std::complex<double>> recent_;  // the steps of the envelope's running sum
    std::complex<double> sum_ = 0;
    double evidence_ = 0;  // blocks with the tone, forgotten at the same rate
    int steady_ = 0;       // blocks with the tone over which the best unit held
};

}  // namespace kestrin::cwaudio
