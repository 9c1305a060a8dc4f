// Renders the pedal's window to a PNG, headless, from the real processor and editor, and
// prints what a screen reader is given of it:
//
//   ostrel_editor_snapshot [<output.png>] [--set id=value]... [--overlay info|libraries]
//                          [--focus <title>] [--tree]
//
// Each --set gives a parameter, by its identifier, a value in its own units (switches 0 or 1)
// before the window opens; --overlay opens the info card on the named tab. --focus presses Tab
// in the window until the keyboard is on the control a screen reader calls <title> ("Gain"),
// so the picture shows the focus mark; --tree prints the window's accessibility tree. Both
// put the window on a screen: on Linux they need an X display (xvfb-run gives one).
#include "AccessibilityTree.h"
#include "Desktop.h"
#include "EditorCloser.h"
#include "MessageLoop.h"
#include "Parameters.h"
#include "PluginEditor.h"
#include "PluginInfoOverlay.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>
#include <optional>

namespace
{
struct Options
{
    juce::File output;
    juce::StringPairArray values;
    juce::String overlayTab; // empty, "info" or "libraries"
    juce::String focusTitle; // empty: no keyboard focus
    bool printTree = false;

    bool needsScreen() const { return focusTitle.isNotEmpty() || printTree; }
};

int usage (const juce::String& problem)
{
    std::cerr
        << problem << "\n"
        << "usage: ostrel_editor_snapshot [<output.png>] [--set id=value]... [--overlay info|libraries]\n"
        << "                              [--focus <title>] [--tree]\n";
    return 2;
}

std::optional<Options> parseArguments (const juce::StringArray& args, juce::String& problem)
{
    Options options;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "--tree")
            options.printTree = true;
        else if (arg == "--set" || arg == "--overlay" || arg == "--focus")
        {
            if (i + 1 >= args.size())
            {
                problem = arg + " needs a value";
                return std::nullopt;
            }
            const auto value = args[++i];
            if (arg == "--set")
            {
                if (!value.containsChar ('=') || value.upToFirstOccurrenceOf ("=", false, false).isEmpty())
                {
                    problem = "--set expects id=value, got \"" + value + "\"";
                    return std::nullopt;
                }
                options.values.set (value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                    value.fromFirstOccurrenceOf ("=", false, false).trim());
            }
            else if (arg == "--focus")
                options.focusTitle = value;
            else if (value == "info" || value == "libraries")
                options.overlayTab = value;
            else
            {
                problem = "--overlay expects info or libraries, got \"" + value + "\"";
                return std::nullopt;
            }
        }
        else if (options.output == juce::File() && !arg.startsWith ("--"))
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        else
        {
            problem = "unexpected argument \"" + arg + "\"";
            return std::nullopt;
        }
    }

    if (options.output == juce::File() && !options.printTree)
    {
        problem = "no output file given";
        return std::nullopt;
    }
    return options;
}

bool applyValues (OstrelBrevikAudioProcessor& processor, const juce::StringPairArray& values,
                  juce::String& problem)
{
    for (const auto& id : values.getAllKeys())
    {
        auto* parameter = processor.apvts.getParameter (id);
        const auto text = values[id];
        if (parameter == nullptr)
        {
            problem = "unknown parameter \"" + id + "\"";
            return false;
        }
        if (!text.containsOnly ("0123456789.-+eE") || text.isEmpty())
        {
            problem = "value of " + id + " is not a number: \"" + text + "\"";
            return false;
        }
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (text.getFloatValue()));
    }
    return true;
}

void openOverlay (OstrelBrevikAudioProcessorEditor& editor, const juce::String& tab)
{
    editor.showInfoDialog();
    if (tab != "libraries")
        return;

    for (auto* child : editor.getChildren())
        if (auto* overlay = dynamic_cast<PluginInfoOverlay*> (child))
            for (auto* part : overlay->getChildren())
                if (auto* tabs = dynamic_cast<juce::TabbedComponent*> (part))
                    tabs->setCurrentTabIndex (1);
}

// As a plug-in window is shown: on the screen, with the keyboard given to it.
bool putOnScreen (juce::Component& window, juce::String& problem)
{
    if (!testutil::hasDisplay())
    {
        problem = "--focus and --tree need a display: run under xvfb-run";
        return false;
    }
    testutil::tolerateXErrors();
    testutil::showAsAHostDoes (window);
    if (!testutil::runMessagesUntil ([&window] { return window.hasKeyboardFocus (true); }))
    {
        problem = "the window did not get the keyboard";
        return false;
    }
    return true;
}

// Presses Tab in the window, as the keyboard does, until the control so titled has focus.
bool tabTo (juce::Component& window, const juce::String& title)
{
    for (int presses = 0; presses < 40; ++presses)
    {
        testutil::runMessagesFor (20);
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            if (auto* handler = focused->getAccessibilityHandler();
                handler != nullptr && handler->getTitle() == title)
                return true;
        window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    }
    return false;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String problem;
    const auto options = parseArguments (args, problem);
    if (!options)
        return usage (problem);

    OstrelBrevikAudioProcessor processor;
    if (!applyValues (processor, options->values, problem))
        return usage (problem);

    // Closed, on every way out, as a host's plug-in client closes it.
    testutil::EditorWindowPtr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* pedal = dynamic_cast<OstrelBrevikAudioProcessorEditor*> (editor.get());
    if (pedal == nullptr)
        return usage ("the processor made no pedal editor");

    if (options->needsScreen() && !putOnScreen (*editor, problem))
        return usage (problem);

    if (options->overlayTab.isNotEmpty())
        openOverlay (*pedal, options->overlayTab);

    if (options->focusTitle.isNotEmpty())
    {
        if (!tabTo (*editor, options->focusTitle))
            return usage ("Tab reaches no control called \"" + options->focusTitle + "\"");
        testutil::runMessagesFor (100); // the focus mark follows the focus on the next message round
    }

    if (options->printTree)
        if (auto* root = editor->getAccessibilityHandler())
            std::cout << ostrel::accessibility::formatTree (ostrel::accessibility::readTree (*root));

    // Everything above ran on this, the message thread: the attachments have pulled the
    // values into the controls and lamps, and the overlay shows its tab.
    // The window is opaque (the enclosure photograph covers it), so the picture needs no alpha.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f)
                           .convertedToFormat (juce::Image::RGB);
    editor.reset();

    if (options->output == juce::File())
        return 0;
    if (!writePng (image, options->output))
    {
        std::cerr << "could not write " << options->output.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote " << options->output.getFullPathName() << " (" << image.getWidth() << " x "
              << image.getHeight() << ")\n";
    return 0;
}
