#pragma once
// What the decoder hears, as a picture: the power spectra the tone tracker computes anyway, one
// row per segment, handed out for a waterfall so that nothing transforms the audio twice.
#include <vector>

namespace kestrin::cwaudio {

// The power spectrum of one segment of the audio over the band the tone is looked for in
// (300-2500 Hz). Segments are about a quarter of a second long and half overlap: 4 to 8 rows a
// second, depending on the working rate.
struct SpectrumRow {
    double seconds = 0;  // the segment's middle, in the audio, as Heard's times
    float firstHz = 0;   // the frequency of power[0]
    float binHz = 0;     // and of each bin after it
    // Per bin, scaled per working sample: white noise of variance v has a mean of v in every bin,
    // and BlockTone::noisePower is in the same unit.
    std::vector<float> power;
};

}  // namespace kestrin::cwaudio
