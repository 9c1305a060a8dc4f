#include "KeyboardFocus.h"

namespace
{
// The ring's centre line runs this far outside the control, clear of its edge; on the half
// pixel, so that a straight ring around a control on whole pixels is drawn crisp.
constexpr float markClearance = 4.5f;
constexpr float markCornerSize = 4.0f;
} // namespace

KeyboardFocus::KeyboardFocus (juce::Component& pedalWindow)
    : window (pedalWindow)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    window.addKeyListener (this);
    window.addMouseListener (this, true);
}

KeyboardFocus::~KeyboardFocus()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    listenForKeysOn (nullptr);
    window.removeKeyListener (this);
    window.removeMouseListener (this);
}

void KeyboardFocus::globalFocusChanged (juce::Component* focusedComponent)
{
    // A window around the pedal that holds focus itself, as the Standalone's does once it is
    // activated, would keep every key from the controls: the pedal takes it over, on its
    // first control, as a plug-in window does when the host gives it focus.
    if (focusedComponent != nullptr && focusedComponent->isParentOf (&window) && window.isShowing())
    {
        window.grabKeyboardFocus();
        return;
    }

    listenForKeysOn (focusedComponent);
    if (keyboardInUse)
        window.repaint();
}

void KeyboardFocus::listenForKeysOn (juce::Component* focusedComponent)
{
    if (keyTarget.getComponent() == focusedComponent)
        return;

    if (keyTarget != nullptr)
        keyTarget->removeKeyListener (this);
    keyTarget = nullptr;

    if (focusedComponent != nullptr && window.isParentOf (focusedComponent))
    {
        focusedComponent->addKeyListener (this);
        keyTarget = focusedComponent;
    }
}

bool KeyboardFocus::keyPressed (const juce::KeyPress&, juce::Component*)
{
    setKeyboardInUse (true);
    return false; // only watched: the key goes on to the control
}

void KeyboardFocus::mouseDown (const juce::MouseEvent&)
{
    setKeyboardInUse (false);
}

void KeyboardFocus::setKeyboardInUse (bool inUse)
{
    if (keyboardInUse == inUse)
        return;

    keyboardInUse = inUse;
    window.repaint();
}

juce::Component* KeyboardFocus::markedComponent() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (!keyboardInUse || focused == nullptr || !window.isParentOf (focused) || !focused->isShowing())
        return nullptr;
    return focused;
}

juce::Path KeyboardFocus::markOutline (juce::Component& control) const
{
    const auto area = window.getLocalArea (&control, control.getLocalBounds()).toFloat();
    juce::Path outline;

    if (auto* knob = dynamic_cast<juce::Slider*> (&control); knob != nullptr && knob->isRotary())
    {
        // Round, around the knob, which hugs the top of a slider taller than it is wide.
        const auto diameter = juce::jmin (area.getWidth(), area.getHeight());
        outline.addEllipse (juce::Rectangle<float> (diameter, diameter)
                                .withCentre ({area.getCentreX(), area.getY() + diameter / 2.0f})
                                .expanded (markClearance));
    }
    else if (dynamic_cast<juce::ToggleButton*> (&control) != nullptr)
    {
        // Round, around the switch's nut, drawn square against the button's left edge.
        const auto side = area.getHeight();
        outline.addEllipse (area.withWidth (side).expanded (markClearance));
    }
    else
    {
        outline.addRoundedRectangle (area.expanded (markClearance), markCornerSize);
    }
    return outline;
}

void KeyboardFocus::paintMark (juce::Graphics& g) const
{
    auto* control = markedComponent();
    if (control == nullptr)
        return;

    const auto outline = markOutline (*control);
    g.setColour (juce::Colour (markEdgeColour));
    g.strokePath (outline, juce::PathStrokeType (markThickness + 2.0f * markEdgeThickness));
    g.setColour (juce::Colour (markColour));
    g.strokePath (outline, juce::PathStrokeType (markThickness));
}
