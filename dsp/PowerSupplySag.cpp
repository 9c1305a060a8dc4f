#include "PowerSupplySag.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double smallestSmoothedRc = 1.0e-9;
constexpr double milliampsToAmps = 0.001;
constexpr double msToSeconds = 0.001;
constexpr float minimumFactor = 0.2f;

// 120 dB above full scale: far beyond anything the chain produces, low enough that the
// envelope stays finite and the supply recovers within a second of such a level.
constexpr double largestLevel = 1.0e6;

double sanitisedLevel (double level) noexcept
{
    if (std::isnan (level))
        return 0.0;

    return std::clamp (level, -largestLevel, largestLevel);
}

std::uint64_t bitsOf (double value) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}
} // namespace

void PowerSupplySag::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate >= 1.0 ? newSampleRate : 1.0;
    const auto n = static_cast<std::size_t> (std::max (numChannels, 1));
    envelope.assign (n, 0.0);
    sagLevel.assign (n, 1.0);
    ripplePhase = 0.0;
    invalidateCache();
}

void PowerSupplySag::reset() noexcept
{
    std::fill (envelope.begin(), envelope.end(), 0.0);
    std::fill (sagLevel.begin(), sagLevel.end(), 1.0);
    ripplePhase = 0.0;
}

inline std::array<std::uint64_t, 4> PowerSupplySag::keyOf (const Settings& settings) noexcept
{
    return {bitsOf (settings.attackMs), bitsOf (settings.releaseMs), bitsOf (settings.supplyResistance),
            bitsOf (settings.filterCapacitance)};
}

PowerSupplySag::Coefficients PowerSupplySag::computeCoefficients (const Settings& settings,
                                                                  double fs) noexcept
{
    Coefficients c;
    c.attack = 1.0 - std::exp (-1.0 / (settings.attackMs * fs * msToSeconds));
    c.release = 1.0 - std::exp (-1.0 / (settings.releaseMs * fs * msToSeconds));

    const double rc = settings.supplyResistance * settings.filterCapacitance;
    c.supply = rc > smallestSmoothedRc ? 1.0 - std::exp (-1.0 / (rc * fs)) : 1.0;
    return c;
}

inline const PowerSupplySag::Coefficients& PowerSupplySag::coefficientsFor (const Settings& settings) noexcept
{
    const CacheEntry& newest = cache[newestEntry];

    if (newest.valid && newest.key == keyOf (settings))
        return newest.coefficients;

    return coefficientsOnMiss (settings);
}

// Out of line: on the audio path it runs only when the supply switches or the rate changes.
__attribute__ ((noinline)) const PowerSupplySag::Coefficients&
PowerSupplySag::coefficientsOnMiss (const Settings& settings) noexcept
{
    const auto key = keyOf (settings);
    const std::size_t other = 1 - newestEntry;

    // A miss on both entries replaces the older one.
    if (!(cache[other].valid && cache[other].key == key))
    {
        cache[other].key = key;
        cache[other].coefficients = computeCoefficients (settings, sampleRate);
        cache[other].valid = true;
    }

    newestEntry = other;
    return cache[other].coefficients;
}

void PowerSupplySag::invalidateCache() noexcept
{
    for (auto& entry : cache)
        entry.valid = false;
}

inline std::size_t PowerSupplySag::stateIndex (int channel) const noexcept
{
    const int last = static_cast<int> (envelope.size()) - 1;
    return static_cast<std::size_t> (std::clamp (channel, 0, std::max (last, 0)));
}

double PowerSupplySag::getEnvelope (int channel) const noexcept
{
    return envelope.empty() ? 0.0 : envelope[stateIndex (channel)];
}

float PowerSupplySag::computeFactor (int channel, double level, const Settings& settings) noexcept
{
    if (envelope.empty())
        return 1.0f;

    const std::size_t i = stateIndex (channel);
    const Coefficients& k = coefficientsFor (settings);
    level = sanitisedLevel (level);

    // Envelope follower: fast attack, slow release. The clamps are written as min and max,
    // which give the same values as clamping and compile without branches.
    double e = envelope[i];
    const double follow = level > e ? k.attack : k.release;
    e = e + (level - e) * follow;
    envelope[i] = e;
    const double loading = std::min (std::max (e, 0.0), 1.0);

    // The current drawn through the series resistance pulls the supply down; the filter
    // capacitor smooths it.
    const double current =
        (settings.idleCurrentMa + loading * (settings.peakCurrentMa - settings.idleCurrentMa)) *
        milliampsToAmps;
    const double target = std::max (1.0 - settings.supplyResistance * current / nominalSupplyVolts, 0.0);

    double v = sagLevel[i];
    v = v + (target - v) * k.supply;
    sagLevel[i] = v;

    // The ripple term rides on a phase that never advances, so it is always zero and left out.
    const double depth = std::min (settings.sagDepth, 1.0);
    const double factor = std::min (std::max (1.0 - depth * (1.0 - v), 0.0), 1.0);
    return std::max (static_cast<float> (factor), minimumFactor);
}
