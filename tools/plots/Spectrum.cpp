#include "Spectrum.h"

#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.14159265358979323846;

// In-place iterative radix-2 FFT; the size must be a power of two.
void fft (std::vector<std::complex<double>>& data)
{
    const auto n = data.size();

    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }

    for (std::size_t length = 2; length <= n; length <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * pi / static_cast<double> (length));
        for (std::size_t start = 0; start < n; start += length)
        {
            std::complex<double> w (1.0);
            for (std::size_t k = 0; k < length / 2; ++k, w *= step)
            {
                const auto even = data[start + k];
                const auto odd = w * data[start + k + length / 2];
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
            }
        }
    }
}

std::vector<double> windowedMagnitudes (const float* samples, const std::vector<double>& window)
{
    const auto n = window.size();
    std::vector<std::complex<double>> data (n);
    double windowSum = 0.0;

    for (std::size_t i = 0; i < n; ++i)
    {
        data[i] = samples[i] * window[i];
        windowSum += window[i];
    }

    fft (data);

    // Scaled so that a full-scale sine on a bin reads 1.
    std::vector<double> magnitudes (n / 2 + 1);
    for (std::size_t i = 0; i < magnitudes.size(); ++i)
        magnitudes[i] = 2.0 * std::abs (data[i]) / windowSum;
    return magnitudes;
}

std::vector<double> hannWindow (std::size_t n)
{
    std::vector<double> w (n);
    for (std::size_t i = 0; i < n; ++i)
        w[i] = 0.5 - 0.5 * std::cos (2.0 * pi * static_cast<double> (i) / static_cast<double> (n));
    return w;
}

std::vector<double> blackmanHarrisWindow (std::size_t n)
{
    std::vector<double> w (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto x = 2.0 * pi * static_cast<double> (i) / static_cast<double> (n);
        w[i] = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2.0 * x) - 0.01168 * std::cos (3.0 * x);
    }
    return w;
}
} // namespace

double Spectrum::toDb (double amplitude, double floorDb)
{
    return amplitude > 0.0 ? std::max (floorDb, 20.0 * std::log10 (amplitude)) : floorDb;
}

double Spectrum::amplitudeAt (const std::vector<float>& signal, double frequencyHz, double sampleRate)
{
    const auto n = signal.size();
    const auto w = hannWindow (n);
    std::complex<double> sum;
    double windowSum = 0.0;

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto phase = -2.0 * pi * frequencyHz * static_cast<double> (i) / sampleRate;
        sum += signal[i] * w[i] * std::polar (1.0, phase);
        windowSum += w[i];
    }

    return 2.0 * std::abs (sum) / windowSum;
}

std::vector<double> Spectrum::magnitudeDb (const std::vector<float>& signal, int& fftSize)
{
    std::size_t n = 1;
    while (n * 2 <= signal.size())
        n *= 2;
    fftSize = static_cast<int> (n);

    auto magnitudes = windowedMagnitudes (signal.data(), blackmanHarrisWindow (n));
    for (auto& m : magnitudes)
        m = toDb (m);
    return magnitudes;
}

std::vector<double> Spectrum::averageMagnitudeDb (const std::vector<float>& signal, int fftSize)
{
    const auto n = static_cast<std::size_t> (fftSize);
    const auto window = hannWindow (n);
    std::vector<double> power (n / 2 + 1, 0.0);
    int frames = 0;

    for (std::size_t start = 0; start + n <= signal.size(); start += n / 2, ++frames)
    {
        const auto magnitudes = windowedMagnitudes (signal.data() + start, window);
        for (std::size_t i = 0; i < power.size(); ++i)
            power[i] += magnitudes[i] * magnitudes[i];
    }

    for (auto& p : power)
        p = toDb (frames > 0 ? std::sqrt (p / frames) : 0.0);
    return power;
}
