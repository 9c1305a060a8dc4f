// The hiss source shared by the pedal's input buffer and tube stage: a Park–Miller
// minimal standard generator feeding Marsaglia's polar method. Both are written out
// here, not taken from the standard library, so the noise is the same bit for bit on
// every compiler and standard library.
#pragma once

#include <cstdint>

namespace ostrel
{

// Park–Miller minimal standard linear congruential generator:
// next = 48271 × state mod (2^31 − 1), outputs in [1, 2^31 − 2].
class MinStdRandom
{
public:
    explicit MinStdRandom (std::uint32_t seed) noexcept;

    std::uint32_t next() noexcept
    {
        state = static_cast<std::uint32_t> ((static_cast<std::uint64_t> (state) * 48271u) % modulus);
        return state;
    }

    static constexpr std::uint32_t modulus = 2147483647u;

private:
    std::uint32_t state;
};

// Standard normal deviates (mean 0, deviation 1) by Marsaglia's polar method.
// Each accepted pair (u, v) yields u·f at once and keeps v·f for the next request.
class PolarGaussian
{
public:
    double next (MinStdRandom& engine) noexcept;

    // Writes count deviates, exactly the values count calls of next() would return.
    void fill (MinStdRandom& engine, double* destination, int count) noexcept;

    bool hasSavedValue() const noexcept { return hasSaved; }

    // A uniform value on [−1, 1) built from two successive generator outputs.
    static double uniformMinusOneToOne (MinStdRandom& engine) noexcept;

private:
    double saved = 0.0;
    bool hasSaved = false;
};

} // namespace ostrel
