// The pedal's float samples as the integers of a 24- or 16-bit file, in libsndfile's integer
// form: full scale at the top of 32 bits.
//
// 24-bit samples are the top 24 bits of the sample scaled to 32 bits, as the renderer has always
// written them (its 24-bit files keep their bits). 16-bit ones are rounded to the nearest step,
// with TPDF dither when asked: before rounding, the sum of two uniform random values of up to
// half a step each, which turns the rounding error into steady noise independent of the music
// instead of distortion that follows quiet notes. The noise comes from a fixed seed, so a render
// gives the same bits every time.
#pragma once

#include "RenderOptions.h"

#include <cstdint>

class SampleQuantiser
{
public:
    explicit SampleQuantiser (OutputEncoding encoding);

    // The next sample of the file (each call takes the dither's next values).
    int quantise (float sample);

private:
    double nextUniform(); // in [0, 1)

    OutputEncoding encoding;
    std::uint32_t noiseState = 0x9e3779b9u;
};
