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
        // 2^31 ≡ 1 (mod 2^31 − 1), so the product folds into range with one add and at most one
        // subtraction instead of a division: the same value as product % modulus.
        const std::uint64_t product = static_cast<std::uint64_t> (state) * 48271u;
        std::uint64_t folded = (product & modulus) + (product >> 31);
        folded = folded >= modulus ? folded - modulus : folded;
        state = static_cast<std::uint32_t> (folded);
        return state;
    }

    // The generator's state, which is also its last output.
    std::uint32_t getState() const noexcept { return state; }

    static constexpr std::uint32_t modulus = 2147483647u;
    // The number of distinct outputs, as the uniform values scale them.
    static constexpr double distinctOutputs = modulus - 1u;

private:
    std::uint32_t state;
};

// Standard normal deviates (mean 0, deviation 1) by Marsaglia's polar method.
// Each accepted pair (u, v) yields u·f at once and keeps v·f for the next request.
class PolarGaussian
{
public:
    double next (MinStdRandom& engine) noexcept;

    // Writes count deviates, exactly the values count calls of next() would return (and leaves
    // the same saved deviate), drawing whole pairs in bulk.
    void fill (MinStdRandom& engine, double* destination, int count) noexcept;

    bool hasSavedValue() const noexcept { return hasSaved; }

    // A uniform value on [−1, 1) built from two successive generator outputs.
    static double uniformMinusOneToOne (MinStdRandom& engine) noexcept;

    // Draws the next accepted polar pair: u and v uniform with 0 < q = u² + v² ≤ 1. The deviates
    // of the pair are u·f and v·f with f = sqrt (−2 ln q / q); next() returns the first and keeps
    // the second. Stages that always consume whole pairs can draw them ahead with this.
    static void drawPair (MinStdRandom& engine, double& u, double& v, double& q) noexcept;

    // count successive drawPair results, the generator left exactly where count drawPair calls
    // leave it; faster, since the generator's outputs are computed many at a time.
    static void drawPairs (MinStdRandom& engine, double* u, double* v, double* q, int count) noexcept;

private:
    double saved = 0.0;
    bool hasSaved = false;
};

} // namespace ostrel
