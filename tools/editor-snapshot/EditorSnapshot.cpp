// Renders the pedal's window to a PNG, headless, from the real processor and editor:
//
//   ostrel_editor_snapshot <output.png> [--set id=value]... [--overlay info|libraries]
//
// Each --set gives a parameter, by its identifier, a value in its own units (switches 0 or 1)
// before the window opens; --overlay opens the info card on the named tab.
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
};

int usage (const juce::String& problem)
{
    std::cerr
        << problem << "\n"
        << "usage: ostrel_editor_snapshot <output.png> [--set id=value]... [--overlay info|libraries]\n";
    return 2;
}

std::optional<Options> parseArguments (const juce::StringArray& args, juce::String& problem)
{
    Options options;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "--set" || arg == "--overlay")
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

    if (options.output == juce::File())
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

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* pedal = dynamic_cast<OstrelBrevikAudioProcessorEditor*> (editor.get());
    if (pedal == nullptr)
        return usage ("the processor made no pedal editor");

    if (options->overlayTab.isNotEmpty())
        openOverlay (*pedal, options->overlayTab);

    // Everything above ran synchronously on this, the message thread: the attachments have
    // pulled the values into the controls and lamps, and the overlay shows its tab.
    // The window is opaque (the enclosure photograph covers it), so the picture needs no alpha.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f)
                           .convertedToFormat (juce::Image::RGB);
    // Closed as a host's plug-in client closes it: the processor lets go of it first.
    processor.editorBeingDeleted (editor.get());
    editor.reset();

    if (!writePng (image, options->output))
    {
        std::cerr << "could not write " << options->output.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote " << options->output.getFullPathName() << " (" << image.getWidth() << " x "
              << image.getHeight() << ")\n";
    return 0;
}
