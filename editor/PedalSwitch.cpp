/*
 * Presents a pedal switch to screen readers through JUCE's accessibility classes. The stored
 * marking supplies the words and the button's toggle state picks between them. The handler and its
 * text value read both from the switch at each query, so neither holds a copy that a flip would
 * leave stale. Actions travel the other way, as clicks on the switch.
 */
#include "PedalSwitch.h"

namespace
{
class PositionName : public juce::AccessibilityTextValueInterface
{
public:
    explicit PositionName (PedalSwitch& switchToRead)
        : pedalSwitch (switchToRead)
    {
    }

    // The position changes through the handler's press and toggle actions, so text sent to the
    // setter is ignored.
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return pedalSwitch.positionName(); }
    void setValueAsString (const juce::String&) override {}

private:
    PedalSwitch& pedalSwitch;
};

class SwitchAccessibility : public juce::AccessibilityHandler
{
public:
    explicit SwitchAccessibility (PedalSwitch& switchToWrap)
        : juce::AccessibilityHandler (switchToWrap, juce::AccessibilityRole::toggleButton,
                                      flipActions (switchToWrap),
                                      Interfaces{std::make_unique<PositionName> (switchToWrap)})
        , pedalSwitch (switchToWrap)
    {
    }

    // With "High" and "Low" the base state goes out unchanged and the text value alone tells the
    // position; with "Off" and "On" the switch is also checkable, and checked while toggled on.
    juce::AccessibleState getCurrentState() const override
    {
        auto state = juce::AccessibilityHandler::getCurrentState();
        if (!pedalSwitch.getMarking().isOffOrOn())
            return state;

        state = state.withCheckable();
        return pedalSwitch.getToggleState() ? state.withChecked() : state;
    }

    // Both positions, "High / Low", for a listener who asks what the switch can do.
    juce::String getHelp() const override
    {
        return pedalSwitch.getMarking().offPosition + " / " + pedalSwitch.getMarking().onPosition;
    }

private:
    // Pressing and toggling both flip the switch the way a click does, so the host sees the
    // same single gesture.
    static juce::AccessibilityActions flipActions (PedalSwitch& pedalSwitch)
    {
        // triggerClick() posts the click as a message, so the toggle state has not changed yet
        // when the action returns.
        const auto flip = [&pedalSwitch] { pedalSwitch.triggerClick(); };
        return juce::AccessibilityActions()
            .addAction (juce::AccessibilityActionType::press, flip)
            .addAction (juce::AccessibilityActionType::toggle, flip);
    }

    PedalSwitch& pedalSwitch;
};
} // namespace

void PedalSwitch::setMarking (const Marking& newMarking)
{
    marking = newMarking;
    setTitle (marking.title);
}

juce::String PedalSwitch::positionName() const
{
    // Toggled on, a switch marked "High" / "Low" reads "Low".
    return getToggleState() ? marking.onPosition : marking.offPosition;
}

std::unique_ptr<juce::AccessibilityHandler> PedalSwitch::createAccessibilityHandler()
{
    return std::make_unique<SwitchAccessibility> (*this);
}
