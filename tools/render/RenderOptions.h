// What one run of the offline renderer is asked to do, read from its command line.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A request the renderer cannot carry out; its text is shown to the user as is.
struct RenderError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A file as the renderer's messages name it: its full path in double quotes.
inline std::string quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName().toStdString() + "\"";
}

// The samples written into an output file.
enum class OutputEncoding
{
    float32,
    pcm24,
    pcm16,
    pcm16Dithered // with TPDF dither
};

struct RenderOptions
{
    juce::String pluginPath;    // the VST3 bundle to load
    juce::String inputPath;     // empty: the built-in demo phrase
    juce::String outputPath;    // the WAV or FLAC file to write
    juce::String loadStatePath; // a state blob to restore before rendering
    juce::String saveStatePath; // where to save the plug-in's state after rendering
    juce::String dryOutputPath; // where to write the input as the plug-in received it
    juce::String preset;        // a factory preset's id or display name, applied before the --sets
    std::vector<std::pair<juce::String, juce::String>> settings; // --set id=value, in order
    std::optional<double> sampleRate; // default: the input file's rate, 48 kHz for the demo
    int blockSize = 512;
    bool compensateLatency = false;
    std::optional<OutputEncoding> encoding; // default: the output format's own (OutputFormat)
    bool listParameters = false;
    bool listPresets = false;
    bool showHelp = false;
    bool quiet = false;

    // Reads the arguments after the program name; throws RenderError on anything it
    // does not understand, naming the offending argument.
    static RenderOptions parse (const juce::StringArray& arguments, const juce::String& defaultPluginPath);

    // The help text; `defaultPluginPlaces` are its lines on where the bundle is looked for
    // without --plugin.
    static juce::String usage (const juce::StringArray& defaultPluginPlaces);

    // The rates the renderer runs plug-ins at.
    static constexpr double lowestSampleRate = 8000.0;
    static constexpr double highestSampleRate = 384000.0;
};
