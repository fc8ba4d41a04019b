#pragma once
// A small radix-2 FFT. The decoder's transforms are short (a quarter-second of audio, a few per
// second), so a plain iterative transform is fast enough and spares the library a dependency.
#include <complex>
#include <cstddef>
#include <vector>

namespace kestrin::cwaudio {

class Fft {
  public:
    // size must be a power of two.
    explicit Fft(std::size_t size);

    std::size_t size() const { return size_; }

    // Forward transform in place (no scaling); data.size() == size().
    void Forward(std::vector<std::complex<double>>& data) const;

  private:
    std::size_t size_;
    std::vector<std::complex<double>> twiddles_;
    std::vector<std::size_t> reversed_;
};

}  // namespace kestrin::cwaudio
