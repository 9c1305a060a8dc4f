// The pedal's high-voltage supply drooping under load: an envelope follower sets the
// current drawn through the supply's series resistance, the filter capacitor smooths the
// resulting voltage, and the droop becomes a factor the signal is divided by.
#pragma once

#include <array>
#include <cstdint>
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
    // sample can poison the state.
    float computeFactor (int channel, double level, const Settings& settings) noexcept;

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

    // One remembered settings set. The key is the bit pattern of the settings the
    // coefficients come from, so a cached value is used only for inputs that give the
    // very same result.
    struct CacheEntry
    {
        std::array<std::uint64_t, 4> key{};
        Coefficients coefficients;
        bool valid = false;
    };

    static std::array<std::uint64_t, 4> keyOf (const Settings& settings) noexcept;
    static Coefficients computeCoefficients (const Settings& settings, double sampleRate) noexcept;
    const Coefficients& coefficientsFor (const Settings& settings) noexcept;
    const Coefficients& coefficientsOnMiss (const Settings& settings) noexcept;
    void invalidateCache() noexcept;
    std::size_t stateIndex (int channel) const noexcept;

    double sampleRate = 44100.0;
    std::vector<double> envelope;
    std::vector<double> sagLevel;
    double ripplePhase = 0.0;

    // Two entries, so a caller that alternates between the two supplies block by block
    // never recomputes.
    std::array<CacheEntry, 2> cache;
    std::size_t newestEntry = 0;
};
