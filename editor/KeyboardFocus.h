// Keyboard focus in the pedal's window. Keys reach the pedal whenever its window has focus:
// a window that keeps focus for itself (the Standalone's) hands it to the pedal's first
// control. And a mark rings the focused control while the keyboard is in use: a key pressed
// in the window shows it, a mouse click hides it again, so a mouse user's window never
// changes by a pixel.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KeyboardFocus : private juce::FocusChangeListener,
                      private juce::KeyListener,
                      private juce::MouseListener
{
public:
    // The mark: a bright yellow ring with a black edge on either side. No one colour stands
    // out against both the pedal's orange and the light info card; of these two, the yellow
    // does on the orange and the dark label tapes, the black on the orange and the card.
    static constexpr juce::uint32 markColour = 0xffffd23f;
    static constexpr juce::uint32 markEdgeColour = 0xff000000;
    static constexpr float markThickness = 3.0f;
    static constexpr float markEdgeThickness = 1.0f;

    explicit KeyboardFocus (juce::Component& pedalWindow);
    ~KeyboardFocus() override;

    bool isKeyboardInUse() const noexcept { return keyboardInUse; }

    // The control the mark rings now, or null when there is no mark.
    juce::Component* markedComponent() const;

    // Draws the mark over everything in the window; the window calls it from its
    // paintOverChildren.
    void paintMark (juce::Graphics& g) const;

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    void mouseDown (const juce::MouseEvent& event) override;

    void setKeyboardInUse (bool inUse);
    void listenForKeysOn (juce::Component* focusedComponent);
    juce::Path markOutline (juce::Component& control) const;

    juce::Component& window;
    // Every key press goes first to the focused component's key listeners: listening on it
    // (and on the window, for when nothing has focus) sees every key before anything acts.
    juce::Component::SafePointer<juce::Component> keyTarget;
    bool keyboardInUse = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardFocus)
};
