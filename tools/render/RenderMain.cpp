// ostrel_render: processes an audio file, or the built-in guitar demo, offline through a
// VST3 plug-in, and writes the result as WAV or FLAC. See --help.
#include "AtomicAudioFileWriter.h"
#include "AudioFiles.h"
#include "DefaultPluginBundle.h"
#include "DemoPhrase.h"
#include "FactoryPresetTable.h"
#include "FileIdentity.h"
#include "HostedParameters.h"
#include "OfflineRenderer.h"
#include "PluginState.h"
#include "RenderOptions.h"
#include "SampleRateConverter.h"
#include "StateFile.h"
#include "Vst3Host.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double demoSampleRate = 48000.0;
constexpr double secondsWorthAProgressBar = 20.0;

// Set by Ctrl-C or a termination request: the render stops at the next block and the
// temporary files are removed on the way out, so nothing half-written is left.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void requestStop (int)
{
    interrupted = 1;
}

// The name it was run by: ostrel_render in the build, kolvanetube-render installed.
juce::String programName()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
}

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

LoadedAudio loadInput (const RenderOptions& options)
{
    if (options.inputPath.isEmpty())
    {
        LoadedAudio demo;
        demo.sampleRate = options.sampleRate.value_or (demoSampleRate);
        const auto phrase = DemoPhrase::synthesise (demo.sampleRate);
        demo.samples.setSize (1, static_cast<int> (phrase.size()));
        std::copy (phrase.begin(), phrase.end(), demo.samples.getWritePointer (0));
        demo.description = "built-in demo (synthesised guitar DI phrase)";
        return demo;
    }

    auto audio = AudioFiles::read (fileFromArgument (options.inputPath));
    if (audio.promisedSamples)
        // Told even with --quiet: the output is shorter than the file says it should be.
        std::cerr << programName() << ": warning: input file "
                  << quoted (fileFromArgument (options.inputPath)) << " is cut short: its header promises "
                  << *audio.promisedSamples << " samples and it holds " << audio.samples.getNumSamples()
                  << "; rendering the " << audio.samples.getNumSamples() << " it holds\n";
    return options.sampleRate ? AudioFiles::resampled (audio, *options.sampleRate) : audio;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const RenderOptions& options, double sampleRate)
{
    const auto bundle = fileFromArgument (options.pluginPath);

    if (!bundle.exists())
        throw RenderError ("plug-in " + quoted (bundle) + " does not exist");

    Vst3Host host;
    juce::String error;
    auto plugin = host.instantiate (bundle.getFullPathName(), sampleRate, options.blockSize, error);

    if (plugin == nullptr)
        throw RenderError (quoted (bundle) + " is not a loadable VST3 plug-in" +
                           (error.isNotEmpty() ? " (" + error.toStdString() + ")" : std::string()));

    return plugin;
}

std::optional<StateFile> stateToLoad (const RenderOptions& options)
{
    if (options.loadStatePath.isEmpty())
        return std::nullopt;
    return StateFile::read (fileFromArgument (options.loadStatePath));
}

// A state that sets none of the plug-in's parameters would leave it as it is: that is
// another plug-in's state, not a setting to render with.
void restoreState (juce::AudioPluginInstance& plugin, const std::optional<StateFile>& state)
{
    if (!state)
        return;

    const HostedParameters parameters (plugin);
    const auto& ids = state->parameterIds();
    if (std::none_of (ids.begin(), ids.end(), [&] (const juce::String& id) { return parameters.hasId (id); }))
        throw RenderError ("state file " + quoted (state->file()) + " is not a state of " +
                           plugin.getName().toStdString() + ": it sets none of its parameters");

    PluginState::restore (plugin, state->bytes());
}

struct NamedFile
{
    const char* role;
    juce::File file;
};

std::vector<NamedFile> namedFiles (std::initializer_list<std::pair<const char*, const juce::String*>> paths)
{
    std::vector<NamedFile> files;
    for (const auto& [role, path] : paths)
        if (path->isNotEmpty())
            files.push_back ({role, fileFromArgument (*path)});
    return files;
}

// An output is a new file or an earlier one to replace, never a file the renderer reads
// (the user's take, the state being loaded) under any name or link, nor another output.
void checkOutputs (const RenderOptions& options)
{
    const auto inputs = namedFiles (
        {{"the input file", &options.inputPath}, {"the --load-state file", &options.loadStatePath}});
    const auto outputs = namedFiles ({{"-o", &options.outputPath},
                                      {"--dry-output", &options.dryOutputPath},
                                      {"--save-state", &options.saveStatePath}});

    for (auto output = outputs.begin(); output != outputs.end(); ++output)
    {
        AudioFiles::checkWritable (output->file);

        for (const auto& input : inputs)
            if (FileIdentity::same (output->file, input.file))
                throw RenderError (std::string (output->role) + " " + quoted (output->file) + " is " +
                                   input.role +
                                   (output->file == input.file ? "" : " " + quoted (input.file)) +
                                   ": an output never replaces a file the renderer reads");

        for (auto earlier = outputs.begin(); earlier != output; ++earlier)
            if (FileIdentity::same (output->file, earlier->file))
                throw RenderError (quoted (output->file) + " is named for two outputs (" + earlier->role +
                                   " and " + output->role + ")");
    }
}

using Settings = std::vector<std::pair<juce::String, juce::String>>;

const FactoryPreset* presetNamed (const juce::String& name)
{
    if (name.isEmpty())
        return nullptr;
    if (const auto* preset = FactoryPresetTable::builtIn().find (name.toStdString()))
        return preset;
    throw RenderError ("no factory preset \"" + name.toStdString() + "\" (--list-presets shows them)");
}

// The preset's values as settings, followed by the --sets, which therefore win.
Settings settingsFor (const FactoryPreset* preset, const RenderOptions& options)
{
    Settings settings;
    if (preset != nullptr)
        for (std::size_t p = 0; p < parameterTable.size(); ++p)
            settings.emplace_back (parameterTable[p].id,
                                   parameterTable[p].isBoolean
                                       ? juce::String (preset->values[p] > 0.5f ? "1" : "0")
                                       : juce::String (preset->values[p], 2));
    settings.insert (settings.end(), options.settings.begin(), options.settings.end());
    return settings;
}

juce::String presetList()
{
    juce::String lines;
    for (const auto& preset : FactoryPresetTable::builtIn().presets())
        lines << juce::String (preset.id).paddedRight (' ', 20) << "  "
              << juce::String::fromUTF8 (preset.name.c_str()).paddedRight (' ', 20) << "  "
              << juce::String::fromUTF8 (preset.description.c_str()) << "\n";
    return lines;
}

// Every setting is checked before any is applied, so a bad one changes nothing.
juce::StringArray applySettings (juce::AudioPluginInstance& plugin, const Settings& settings)
{
    const HostedParameters parameters (plugin);
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> resolved;

    for (const auto& [id, value] : settings)
    {
        auto& parameter = parameters.find (id);
        resolved.emplace_back (&parameter, HostedParameters::normalisedValueFor (parameter, value));
    }

    juce::StringArray applied;
    for (const auto& [parameter, value] : resolved)
    {
        parameter->setValueNotifyingHost (value);
        applied.add (parameter->getName (64) + " = " + parameter->getText (value, 64));
    }
    return applied;
}

class ProgressBar
{
public:
    explicit ProgressBar (bool enabled)
        : shown (enabled)
    {
    }

    void update (double fraction)
    {
        const auto percent = static_cast<int> (fraction * 100.0);
        if (!shown || percent == lastPercent)
            return;

        lastPercent = percent;
        constexpr int width = 40;
        const auto filled = percent * width / 100;
        std::fprintf (stderr, "\r  [%s%s] %3d %%", std::string ((size_t)filled, '#').c_str(),
                      std::string ((size_t)(width - filled), '.').c_str(), percent);
        if (percent == 100)
            std::fprintf (stderr, "\n");
        std::fflush (stderr);
    }

private:
    bool shown;
    int lastPercent = -1;
};

void say (const RenderOptions& options, const juce::String& label, const juce::String& text)
{
    if (!options.quiet)
        std::cout << label.paddedRight (' ', 10) << text << "\n";
}

int run (const RenderOptions& options)
{
    if (options.showHelp)
    {
        const auto places = DefaultPluginBundle::describePlaces (
            OSTREL_INSTALLED_VST3_FROM_BIN, juce::File (OSTREL_DEFAULT_VST3_BUNDLE).getFileName());
        std::cout << RenderOptions::usage (places).replace ("ostrel_render", programName());
        return 0;
    }

    if (options.listPresets)
    {
        std::cout << presetList();
        return 0;
    }

    // Everything that can be refused is checked before anything is written.
    const auto* preset = presetNamed (options.preset);
    const auto outputFile = fileFromArgument (options.outputPath);
    const auto dryFile = fileFromArgument (options.dryOutputPath);
    std::optional<OutputFormat> outputFormat, dryFormat;
    if (!options.listParameters)
    {
        checkOutputs (options);
        outputFormat = OutputFormat::forFile (outputFile, options.encoding, "-o");
        if (options.dryOutputPath.isNotEmpty())
            dryFormat = OutputFormat::forFile (dryFile, options.encoding, "--dry-output");
    }

    const auto state = stateToLoad (options);
    const auto input = options.listParameters ? LoadedAudio{} : loadInput (options);
    if (input.sampleRate < RenderOptions::lowestSampleRate ||
        input.sampleRate > RenderOptions::highestSampleRate)
        throw RenderError ("the input runs at " + juce::String (input.sampleRate).toStdString() +
                           " Hz, outside 8000 to 384000 Hz (use --rate to resample it)");
    auto plugin = loadPlugin (options, input.sampleRate);

    restoreState (*plugin, state);
    const auto applied = applySettings (*plugin, settingsFor (preset, options));

    if (options.listParameters)
    {
        std::cout << HostedParameters (*plugin).describe();
        return 0;
    }

    OfflineRenderer renderer (*plugin, options);
    renderer.prepare (input.samples.getNumChannels(), input.sampleRate);

    const auto& description = plugin->getPluginDescription();
    say (options, "plug-in",
         description.name + " " + description.version + " (" + description.manufacturerName + "), " +
             fileFromArgument (options.pluginPath).getFullPathName());
    say (options, "input",
         input.description + ", " + juce::String (input.samples.getNumChannels()) + " ch, " +
             juce::String (input.resampledFrom.value_or (input.sampleRate), 0) + " Hz, " +
             juce::String (input.samples.getNumSamples() / input.sampleRate, 3) + " s");
    if (input.resampledFrom)
        say (options, "resampled",
             juce::String (*input.resampledFrom) + " Hz to " + juce::String (input.sampleRate) + " Hz (" +
                 SampleRateConverter::engine() + ")");
    if (preset != nullptr)
        say (options, "preset", juce::String::fromUTF8 (preset->name.c_str()));
    for (const auto& line : applied)
        say (options, "set", line);

    // Both files are finished in their temporary places before either gets its name. The
    // output is as long as the input, with or without the latency taken off.
    const auto length = input.samples.getNumSamples();
    std::unique_ptr<AtomicAudioFileWriter> dry;
    if (dryFormat)
    {
        dry = std::make_unique<AtomicAudioFileWriter> (dryFile, *dryFormat, input.sampleRate,
                                                       input.samples.getNumChannels(), length);
        dry->write (input.samples, 0, length);
    }

    AtomicAudioFileWriter writer (outputFile, *outputFormat, input.sampleRate, renderer.outputChannels(),
                                  length);
    const auto longEnough = length >= secondsWorthAProgressBar * input.sampleRate;
    ProgressBar bar (!options.quiet && longEnough && isatty (STDERR_FILENO));
    const auto report = renderer.render (input.samples, writer,
                                         [&bar] (double f)
                                         {
                                             if (interrupted != 0)
                                                 throw RenderError ("interrupted; nothing written");
                                             bar.update (f);
                                         });
    // The state is taken before any file gets its name, so a plug-in that gives none
    // leaves nothing written either.
    const auto savedState =
        options.saveStatePath.isNotEmpty() ? PluginState::save (*plugin) : juce::MemoryBlock();
    if (options.saveStatePath.isNotEmpty() && savedState.isEmpty())
        throw RenderError ("the plug-in gave no state to save");

    writer.commit();
    if (dry != nullptr)
        dry->commit();

    if (options.saveStatePath.isNotEmpty())
    {
        writeFileAtomically (fileFromArgument (options.saveStatePath), savedState);
        say (options, "state", "saved to " + fileFromArgument (options.saveStatePath).getFullPathName());
    }

    plugin->releaseResources();

    say (options, "latency",
         juce::String (report.latencySamples) + " samples" +
             (options.compensateLatency ? " (compensated)" : " (not compensated)"));
    if (report.latencyAfterRender != report.latencySamples)
        say (options, "warning",
             "the plug-in changed its latency to " + juce::String (report.latencyAfterRender) +
                 " samples during the render");
    say (options, "in", report.input.describe());
    say (options, "out", report.output.describe());
    say (options, "wrote",
         outputFile.getFullPathName() + " (" + juce::String (report.outputChannels) + " ch, " +
             juce::String (report.outputSamples) + " samples, " +
             outputFormat->describe (report.outputSamples, report.outputChannels) + ")");
    if (dryFormat)
        say (options, "wrote",
             dryFile.getFullPathName() + " (the dry input, " +
                 dryFormat->describe (length, input.samples.getNumChannels()) + ")");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        const juce::File builtBundle (OSTREL_DEFAULT_VST3_BUNDLE);
        const auto defaultBundle = DefaultPluginBundle::find (
            DefaultPluginBundle::installedPlaces (DefaultPluginBundle::runningRenderer(),
                                                  OSTREL_INSTALLED_VST3_FROM_BIN, builtBundle.getFileName()),
            builtBundle);
        return run (RenderOptions::parse (arguments, defaultBundle.getFullPathName()));
    }
    catch (const RenderError& error)
    {
        std::cerr << programName() << ": error: " << error.what() << "\n";
        return 1;
    }
}
