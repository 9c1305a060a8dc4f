// The pedal's high-voltage supply drooping under load: an envelope follower sets the
// current drawn through the supply's series resistance, the filter capacitor smooths the
// resulting voltage, and the droop becomes a factor the signal is divided by.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

class PowerSupplySag
{
public:
    struct Settings
    {
        double attackMs;
        double releaseMs;
        double idleCurrentMa;
        double peakCurrentMa;
        double supplyResistance;  // ohms
        double filterCapacitance; // farads
        double sagDepth;
        double rippleDepth; // held for a ripple term that the model keeps at zero
    };

    // The supply with the 300 V switch off and on.
    static constexpr Settings standardSupply{1.0, 60.0, 30.0, 100.0, 61.2, 20.0e-6, 1.5, 0.0015};
    static constexpr Settings highVoltageSupply{2.0, 100.0, 80.0, 250.0, 25.5, 50.0e-6, 0.35, 0.0003};

    static constexpr double nominalSupplyVolts = 450.0;

    // Sizes the per-channel state (at least one channel) and clears it.
    void prepare (double newSampleRate, int numChannels);

    // Envelopes back to 0, supply back to nominal.
    void reset() noexcept;

    // Advances one channel by one sample driven by the level |x| and returns the factor,
    // in [0.2, 1], the signal is divided by. A channel index beyond the prepared count uses
    // the last prepared channel (a negative one the first). Before any prepare there is
    // no supply state and the factor is 1. A level that is NaN counts as silence and
    // levels beyond ±1e6 (120 dB over full scale, infinity included) count as ±1e6, so no
    // sample can poison the state. Inline: it runs once per sample and channel.
    float computeFactor (int channel, double level, const Settings& settings) noexcept;

    // The same for a run of samples of one channel: factors[i] is what computeFactor gives
    // for the level |signal[i]|, in order, with the channel's state kept in registers.
    void computeFactors (int channel, const float* signal, float* factors, int numSamples,
                         const Settings& settings) noexcept;

    // computeFactors for channels 0 and 1 at once, their two recursions side by side.
    void computeFactorsPair (const float* left, const float* right, float* leftFactors, float* rightFactors,
                             int numSamples, const Settings& settings) noexcept;

    // The envelope follower's output for a channel (0 before any prepare).
    double getEnvelope (int channel) const noexcept;

private:
    // The three smoothing coefficients. They depend only on the settings and the rate, so
    // they are computed when those change, not on every call.
    struct Coefficients
    {
        double attack = 0.0;
        double release = 0.0;
        double supply = 0.0;
    };

    // The settings the coefficients come from, compared by bit pattern: a cached value is
    // used only for inputs that give the very same result (0 and −0, say, do not). They
    // are two pairs of neighbouring fields of Settings.
    struct Key
    {
        double timing[2]{};  // attackMs, releaseMs
        double network[2]{}; // supplyResistance, filterCapacitance
    };

    struct CacheEntry
    {
        Key key;
        Coefficients coefficients;
        bool valid = false;
    };

    static Key keyOf (const Settings& s) noexcept
    {
        return {{s.attackMs, s.releaseMs}, {s.supplyResistance, s.filterCapacitance}};
    }

    static bool sameKey (const Key& key, const Settings& s) noexcept
    {
        static_assert (offsetof (Settings, releaseMs) == offsetof (Settings, attackMs) + sizeof (double));
        static_assert (offsetof (Settings, filterCapacitance) ==
                       offsetof (Settings, supplyResistance) + sizeof (double));
        return std::memcmp (key.timing, &s.attackMs, sizeof key.timing) == 0 &&
               std::memcmp (key.network, &s.supplyResistance, sizeof key.network) == 0;
    }

    static Coefficients computeCoefficients (const Settings& settings, double sampleRate) noexcept;

    // One sample of the model on a channel's envelope e and sag level v; returns the factor.
    static float advance (double& e, double& v, double level, const Coefficients& k,
                          const Settings& settings) noexcept;
    const Coefficients& coefficientsFor (const Settings& settings) noexcept;
    const Coefficients& coefficientsOnMiss (const Settings& settings) noexcept;
    void invalidateCache() noexcept;

    std::size_t stateIndex (int channel) const noexcept
    {
        return static_cast<std::size_t> (std::clamp (channel, 0, lastChannel));
    }

    double sampleRate = 44100.0;
    std::vector<double> envelope;
    std::vector<double> sagLevel;
    double ripplePhase = 0.0;
    int lastChannel = 0;

    // Two entries, so a caller that alternates between the two supplies block by block
    // never recomputes.
    std::array<CacheEntry, 2> cache;
    std::size_t newestEntry = 0;
};

inline const PowerSupplySag::Coefficients& PowerSupplySag::coefficientsFor (const Settings& settings) noexcept
{
    const CacheEntry& newest = cache[newestEntry];

    if (newest.valid && sameKey (newest.key, settings))
        return newest.coefficients;

    return coefficientsOnMiss (settings);
}

inline float PowerSupplySag::advance (double& e, double& v, double level, const Coefficients& k,
                                      const Settings& settings) noexcept
{
    constexpr double largestLevel = 1.0e6; // 120 dB above full scale
    constexpr double milliampsToAmps = 0.001;
    constexpr float minimumFactor = 0.2f;

    // Bounded so the envelope stays finite and recovers within a second of any level.
    level = level == level ? std::clamp (level, -largestLevel, largestLevel) : 0.0;

    // Envelope follower: fast attack, slow release.
    e = e + (level - e) * (level > e ? k.attack : k.release);
    const double loading = std::clamp (e, 0.0, 1.0);

    // The current drawn through the series resistance pulls the supply down; the filter
    // capacitor smooths it.
    const double current =
        (settings.idleCurrentMa + loading * (settings.peakCurrentMa - settings.idleCurrentMa)) *
        milliampsToAmps;
    const double target = std::max (1.0 - settings.supplyResistance * current / nominalSupplyVolts, 0.0);

    v = v + (target - v) * k.supply;

    // The ripple term rides on a phase that never advances, so it is always zero and left out.
    const double factor = std::clamp (1.0 - std::min (settings.sagDepth, 1.0) * (1.0 - v), 0.0, 1.0);
    return std::max (static_cast<float> (factor), minimumFactor);
}

inline float PowerSupplySag::computeFactor (int channel, double level, const Settings& settings) noexcept
{
    if (envelope.empty())
        return 1.0f;

    const std::size_t i = stateIndex (channel);
    return advance (envelope[i], sagLevel[i], level, coefficientsFor (settings), settings);
}

inline void PowerSupplySag::computeFactors (int channel, const float* signal, float* factors, int numSamples,
                                            const Settings& settings) noexcept
{
    if (envelope.empty())
    {
        std::fill (factors, factors + std::max (numSamples, 0), 1.0f);
        return;
    }

    const std::size_t i = stateIndex (channel);
    const Coefficients k = coefficientsFor (settings);
    double e = envelope[i];
    double v = sagLevel[i];

    for (int n = 0; n < numSamples; ++n)
        factors[n] = advance (e, v, static_cast<double> (std::abs (signal[n])), k, settings);

    envelope[i] = e;
    sagLevel[i] = v;
}

inline void PowerSupplySag::computeFactorsPair (const float* left, const float* right, float* leftFactors,
                                                float* rightFactors, int numSamples,
                                                const Settings& settings) noexcept
{
    if (envelope.size() < 2)
    {
        computeFactors (0, left, leftFactors, numSamples, settings);
        computeFactors (1, right, rightFactors, numSamples, settings);
        return;
    }

    const Coefficients k = coefficientsFor (settings);
    double e0 = envelope[0], v0 = sagLevel[0];
    double e1 = envelope[1], v1 = sagLevel[1];

    for (int n = 0; n < numSamples; ++n)
    {
        leftFactors[n] = advance (e0, v0, static_cast<double> (std::abs (left[n])), k, settings);
        rightFactors[n] = advance (e1, v1, static_cast<double> (std::abs (right[n])), k, settings);
    }

    envelope[0] = e0;
    sagLevel[0] = v0;
    envelope[1] = e1;
    sagLevel[1] = v1;
}
