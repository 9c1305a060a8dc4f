// The coupling network at the end of the pedal's input section: a first-order
// resistor-capacitor high-pass whose capacitor follows the low-cut control.
#pragma once

class RcHighPass
{
public:
    // Takes the rate (raised to 1 Hz if lower), recomputes the coefficient for the current
    // corner and clears the memory.
    void prepare (double newSampleRate) noexcept;

    // Clears the memory.
    void reset() noexcept;

    // Moves the corner to f Hz (anything below 1 Hz, or NaN, counts as 1 Hz) by choosing
    // the capacitor; the memory is kept.
    void setCutoff (double cutoffHz) noexcept;

    // One sample. A sample that is not finite is taken as silence, so it cannot latch the
    // memory.
    double processSample (double x) noexcept
    {
        if (!(x - x == 0.0)) // NaN or infinite
            x = 0.0;

        const double y = coeff * (lastOutput + x - lastInput);
        lastInput = x;
        lastOutput = y;
        return y;
    }

    double getCoeff() const noexcept { return coeff; }

private:
    void updateCoeff() noexcept;

    double resistance = 10000.0;
    double capacitance = 3.3e-9;
    double sampleRate = 44100.0;
    double coeff = 0.0;
    double lastInput = 0.0;
    double lastOutput = 0.0;
};
