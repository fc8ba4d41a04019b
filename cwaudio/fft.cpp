/*
 * Computes an in-place iterative radix-2 transform: the constructor precomputes size/2 twiddles
 * and each index's bit-reversed partner, and Forward reorders the input by that table, then runs
 * log2(size) butterfly stages.
 */
#include "cwaudio/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace kestrin::cwaudio {

Fft::Fft(std::size_t size) : size_(size), twiddles_(size / 2), reversed_(size) {
    for (std::size_t k = 0; k < size / 2; ++k)
        twiddles_[k] = std::polar(
            1.0, -2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size));
    // bits ends as log2(size); with size 8, index 1 (001) maps to 4 (100).
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < size) ++bits;
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t r = 0;
        for (std::size_t b = 0; b < bits; ++b)
            if (i & (std::size_t{1} << b)) r |= std::size_t{1} << (bits - 1 - b);
        reversed_[i] = r;
    }
}

void Fft::Forward(std::vector<std::complex<double>>& data) const {
    // Swapping only when i < reversed_[i] exchanges each pair once; swapping at both ends would
    // undo it.
    for (std::size_t i = 0; i < size_; ++i)
        if (i < reversed_[i]) std::swap(data[i], data[reversed_[i]]);
    for (std::size_t half = 1; half < size_; half *= 2) {
        // Taking every stride-th twiddle gives the roots of unity of span 2*half.
        const std::size_t stride = size_ / (2 * half);
        for (std::size_t start = 0; start < size_; start += 2 * half) {
            for (std::size_t k = 0; k < half; ++k) {
                const std::complex<double> odd = data[start + k + half] * twiddles_[k * stride];
                data[start + k + half] = data[start + k] - odd;
                data[start + k] += odd;
            }
        }
    }
}

}  // namespace kestrin::cwaudio
