// The measurements behind the pictures: the amplitude of one frequency in a signal,
// and magnitude spectra through a windowed FFT.
#pragma once

#include <vector>

namespace Spectrum
{
// Peak amplitude of the component at this frequency, by a Hann-windowed single-bin
// Fourier sum over the whole signal (accurate to a fraction of a dB for a signal of
// a few dozen cycles or more).
double amplitudeAt (const std::vector<float>& signal, double frequencyHz, double sampleRate);

// The magnitude spectrum, in dB relative to full-scale sine, of the first 2^k samples
// (k as large as the signal allows), Blackman–Harris windowed so that components 90 dB
// apart stay apart. Entry i belongs to i × sampleRate / size hertz.
std::vector<double> magnitudeDb (const std::vector<float>& signal, int& fftSize);

// The average spectrum of a long signal (Welch: Hann windows of fftSize with half
// overlap), in dB relative to a full-scale sine.
std::vector<double> averageMagnitudeDb (const std::vector<float>& signal, int fftSize);

double toDb (double amplitude, double floorDb = -160.0);
} // namespace Spectrum
