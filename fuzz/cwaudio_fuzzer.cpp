// The audio decoder on any samples at any rate: no crash, no sanitizer report, no endless
// work, whatever a damaged recording or device delivers (NaN, infinities, huge values, silence,
// rates it refuses), fed in pieces of any size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cwaudio/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    // The first two bytes choose the rate (around the edges of what is accepted) and the piece
    // size; the rest are the samples, as floats.
    static constexpr int Rates[] = {7999, 8000, 11025, 16000, 44100, 48000, 48001};
    const int rate = Rates[data[0] % (sizeof Rates / sizeof Rates[0])];
    const std::size_t piece = 1 + data[1] * 37u;
    std::vector<float> samples((size - 2) / sizeof(float));
    std::memcpy(samples.data(), data + 2, samples.size() * sizeof(float));
    // Short inputs are stretched to a few seconds, so that every stage of the decoder runs.
    while (!samples.empty() && samples.size() < static_cast<std::size_t>(rate) * 4)
        samples.insert(samples.end(), samples.begin(),
                       samples.begin() + static_cast<std::ptrdiff_t>(std::min(
                                             samples.size(),
                                             static_cast<std::size_t>(rate) * 4 - samples.size())));
    kestrin::cwaudio::Decoder decoder(rate);
    for (std::size_t at = 0; at < samples.size(); at += piece)
        decoder.Feed(
            std::span<const float>(samples).subspan(at, std::min(piece, samples.size() - at)));
    decoder.Finish();
    return 0;
}
