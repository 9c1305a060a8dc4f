#include "PedalKnob.h"

#include <cmath>

namespace
{
// The knob's value as a screen reader reads and sets it. Setting it is one gesture, as a key
// press is; a text that does not start with a number changes nothing.
class KnobValue : public juce::AccessibilityValueInterface
{
public:
    explicit KnobValue (PedalKnob& knobToRead)
        : knob (knobToRead)
    {
    }

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return knob.getValue(); }
    void setValue (double newValue) override { knob.turnTo (newValue); }
    juce::String getCurrentValueAsString() const override { return knob.describeValue (knob.getValue()); }

    void setValueAsString (const juce::String& text) override
    {
        // "6.5", "6.5 dB": the number first, the unit (if any) after it.
        const auto trimmed = text.trim();
        if (trimmed.isNotEmpty() && (juce::CharacterFunctions::isDigit (trimmed[0]) ||
                                     juce::String ("+-.").containsChar (trimmed[0])))
            knob.turnTo (trimmed.getDoubleValue());
    }

    AccessibleValueRange getRange() const override
    {
        return {{knob.getMinimum(), knob.getMaximum()}, knob.getMarking().smallStep};
    }

private:
    PedalKnob& knob;
};

class KnobAccessibility : public juce::AccessibilityHandler
{
public:
    explicit KnobAccessibility (PedalKnob& knobToWrap)
        : juce::AccessibilityHandler (knobToWrap, juce::AccessibilityRole::slider, {},
                                      Interfaces{std::make_unique<KnobValue> (knobToWrap)})
        , knob (knobToWrap)
    {
    }

    // Its sweep, "0.0 dB to 24.0 dB", for a listener who asks what the knob can do.
    juce::String getHelp() const override
    {
        return knob.describeValue (knob.getMinimum()) + " to " + knob.describeValue (knob.getMaximum());
    }

private:
    PedalKnob& knob;
};
} // namespace

PedalKnob::PedalKnob()
{
    setWantsKeyboardFocus (true);
}

void PedalKnob::setMarking (const Marking& newMarking)
{
    marking = newMarking;
    setTitle (marking.title);
}

juce::String PedalKnob::describeValue (double value) const
{
    constexpr int finestDecimals = 2; // the parameters move in hundredths
    auto rounded = std::round (value * 100.0) / 100.0;
    if (rounded == 0.0)
        rounded = 0.0; // never "-0.0"

    auto text = juce::String (rounded, finestDecimals);
    for (int shown = finestDecimals;
         shown > juce::jlimit (0, finestDecimals, marking.decimals) && text.endsWithChar ('0'); --shown)
        text = text.dropLastCharacters (1);
    if (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1);

    return marking.unit.isEmpty() ? text : text + " " + marking.unit;
}

double PedalKnob::valueAfterStep (double step, int direction) const
{
    if (step <= 0.0)
        return getValue();

    // To the next multiple of the step in the key's direction, so values stay round: from
    // 80 Hz, Page Up goes to 100 Hz, from 6.37 dB an arrow to 6.4 dB or 6.3 dB. The value is
    // held in single precision on hundredths: within half a hundredth of a multiple, it is on it.
    const auto resolution = getInterval() > 0.0 ? getInterval() : 1.0e-6 * step;
    const auto multiples = getValue() / step;
    const auto nearest = std::round (multiples);
    const auto from = std::abs (multiples - nearest) * step < 0.5 * resolution
                          ? nearest
                          : (direction > 0 ? std::floor (multiples) : std::ceil (multiples));
    return juce::jlimit (getMinimum(), getMaximum(), (from + direction) * step);
}

bool PedalKnob::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    if (modifiers.isCommandDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false; // the host's and the system's shortcuts

    const auto fine = modifiers.isShiftDown();
    const auto arrowStep = fine && getInterval() > 0.0 ? getInterval() : marking.smallStep;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        turnTo (valueAfterStep (arrowStep, +1));
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        turnTo (valueAfterStep (arrowStep, -1));
    else if (fine)
        return false;
    else if (code == juce::KeyPress::pageUpKey)
        turnTo (valueAfterStep (marking.largeStep, +1));
    else if (code == juce::KeyPress::pageDownKey)
        turnTo (valueAfterStep (marking.largeStep, -1));
    else if (code == juce::KeyPress::homeKey)
        turnTo (getMinimum());
    else if (code == juce::KeyPress::endKey)
        turnTo (getMaximum());
    else
        return false;

    // Taken even at an end, where nothing moves: the key is the knob's, not the host's.
    return true;
}

void PedalKnob::turnTo (double newValue)
{
    // The slider keeps its values on its interval, the parameter's hundredths: a turn by less
    // than half of one changes nothing.
    const auto target = juce::jlimit (getMinimum(), getMaximum(), newValue);
    if (std::abs (target - getValue()) < 0.5 * getInterval() || target == getValue())
        return;

    // The same begin and end of a gesture a mouse drag sends, around one change.
    const ScopedDragNotification gesture (*this);
    setValue (target, juce::sendNotificationSync);
}

std::unique_ptr<juce::AccessibilityHandler> PedalKnob::createAccessibilityHandler()
{
    return std::make_unique<KnobAccessibility> (*this);
}
