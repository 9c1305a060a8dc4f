#include "SampleQuantiser.h"

#include <algorithm>
#include <cmath>
#include <limits>

SampleQuantiser::SampleQuantiser (OutputEncoding e)
    : encoding (e)
{
}

int SampleQuantiser::quantise (float sample)
{
    if (std::isnan (sample))
        return 0;

    if (encoding == OutputEncoding::pcm24)
    {
        // Full scale is 2^31 - 1, each end clipped, rounded to the nearest (ties to even);
        // libsndfile keeps the top 24 bits.
        constexpr auto fullScale = std::numeric_limits<int>::max();
        if (sample <= -1.0f)
            return std::numeric_limits<int>::min();
        if (sample >= 1.0f)
            return fullScale;
        return static_cast<int> (std::lrint (fullScale * static_cast<double> (sample)));
    }

    auto scaled = 32768.0 * static_cast<double> (sample);
    if (encoding == OutputEncoding::pcm16Dithered)
        scaled += nextUniform() - nextUniform();
    const auto step = std::lrint (std::clamp (scaled, -32768.0, 32767.0));
    return static_cast<int> (step * 65536);
}

double SampleQuantiser::nextUniform()
{
    // xorshift32: plain integer arithmetic, the same sequence on every platform.
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 17;
    noiseState ^= noiseState << 5;
    return static_cast<double> (noiseState >> 8) / 16777216.0;
}
