// The real pedal window on a screen, with the keyboard, as a host shows its plug-in: the
// editor of a real processor put on the desktop and given focus. Keys go in where the
// platform's key events go in (the window's peer), and what the host is told comes out of
// the processor's listener callbacks, which the framework's VST3 client turns one for one
// into the host's begin, perform and end of an edit.
#pragma once

#include "Desktop.h"
#include "EditorTestSupport.h"
#include "Parameters.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

namespace juce
{
// Lists of names print as lists in a failure.
inline void PrintTo (const StringArray& strings, std::ostream* out)
{
    *out << "{" << strings.joinIntoString (" | ") << "}";
}
} // namespace juce

namespace wintest
{
using Editor = OstrelBrevikAudioProcessorEditor;

// What a host hears from the processor: "begin gain", "change gain", "end gain".
class HostRecord : public juce::AudioProcessorListener
{
public:
    explicit HostRecord (juce::AudioProcessor& processorToWatch)
        : processor (processorToWatch)
    {
        processor.addListener (this);
    }
    ~HostRecord() override { processor.removeListener (this); }

    juce::StringArray take()
    {
        auto taken = events;
        events.clear();
        return taken;
    }

    // A whole gesture on one parameter: begin, one change, end.
    static juce::StringArray gesture (const char* id)
    {
        return {juce::String ("begin ") + id, juce::String ("change ") + id, juce::String ("end ") + id};
    }

private:
    juce::String idOf (int index) const
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return p->paramID;
        return juce::String (index);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.add ("change " + idOf (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.add ("begin " + idOf (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.add ("end " + idOf (index));
    }

    juce::AudioProcessor& processor;
    juce::StringArray events;
};

class PedalOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (testutil::hasDisplay()) << "the window tests need a display: run them under xvfb-run";
        testutil::tolerateXErrors();
        openWindow();
    }

    void TearDown() override
    {
        editor.reset();
        edtest::runMessagesFor (20);
    }

    void openWindow()
    {
        editor.reset (dynamic_cast<Editor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        testutil::showAsAHostDoes (*editor);
        ASSERT_TRUE (edtest::runMessagesUntil ([this] { return editor->hasKeyboardFocus (true); }))
            << "the window never got the keyboard";
        settle();
    }

    // Lets the framework's asynchronous focus and click messages run.
    static void settle() { edtest::runMessagesFor (15); }

    // A key pressed and released in the window, as the platform delivers it.
    void press (const juce::KeyPress& key)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyUpOrDown (true);
        peer->handleKeyPress (key);
        peer->handleKeyUpOrDown (false);
        settle();
    }

    void press (int keyCode, juce::ModifierKeys modifiers = {})
    {
        press (juce::KeyPress (keyCode, modifiers, 0));
    }
    void pressSpace() { press (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')); }

    static juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }

    // The focused control's name, as a screen reader says it.
    static juce::String focusedTitle()
    {
        auto* component = focused();
        if (component == nullptr)
            return "(nothing)";
        auto* handler = component->getAccessibilityHandler();
        return handler != nullptr ? handler->getTitle() : "(not accessible)";
    }

    // Presses Tab until the control a listener calls `title` has the keyboard.
    void tabTo (const juce::String& title)
    {
        for (int presses = 0; presses < 40 && focusedTitle() != title; ++presses)
            press (juce::KeyPress::tabKey);
        ASSERT_EQ (focusedTitle(), title);
    }

    juce::AccessibilityHandler& handlerOf (juce::Component& component)
    {
        auto* handler = component.getAccessibilityHandler();
        jassert (handler != nullptr);
        return *handler;
    }

    juce::String spokenValue (juce::Component& component)
    {
        auto* value = handlerOf (component).getValueInterface();
        return value != nullptr ? value->getCurrentValueAsString() : juce::String();
    }

    float value (const char* id) { return testutil::parameterValue (processor, id); }

    OstrelBrevikAudioProcessor processor;
    HostRecord host{processor};
    edtest::EditorWindowPtr<Editor> editor;
};
} // namespace wintest
