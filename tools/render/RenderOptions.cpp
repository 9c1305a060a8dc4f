#include "RenderOptions.h"

namespace
{
constexpr int largestBlockSize = 65536;

bool isPlainNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    return trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789.-+eE") &&
           trimmed.getDoubleValue() == trimmed.getDoubleValue(); // rejects NaN
}

class ArgumentReader
{
public:
    explicit ArgumentReader (const juce::StringArray& args)
        : arguments (args)
    {
    }

    bool atEnd() const { return position >= arguments.size(); }
    juce::String next() { return arguments[position++]; }

    juce::String valueFor (const juce::String& option)
    {
        if (atEnd())
            throw RenderError ("option " + option.toStdString() + " needs a value");
        return next();
    }

private:
    const juce::StringArray& arguments;
    int position = 0;
};

double parseSampleRate (const juce::String& text)
{
    if (!isPlainNumber (text))
        throw RenderError ("--rate needs a number of hertz, not \"" + text.toStdString() + "\"");

    const auto rate = text.getDoubleValue();

    if (rate < RenderOptions::lowestSampleRate || rate > RenderOptions::highestSampleRate)
        throw RenderError ("--rate " + text.toStdString() + " is outside 8000 to 384000 Hz");

    return rate;
}

int parseBlockSize (const juce::String& text)
{
    if (!text.containsOnly ("0123456789") || text.isEmpty() || text.length() > 6)
        throw RenderError ("--block needs a whole number of samples, not \"" + text.toStdString() + "\"");

    const auto size = text.getIntValue();

    if (size < 1 || size > largestBlockSize)
        throw RenderError ("--block " + text.toStdString() + " is outside 1 to 65536 samples");

    return size;
}

std::pair<juce::String, juce::String> parseSetting (const juce::String& text)
{
    const auto equals = text.indexOfChar ('=');

    if (equals <= 0 || equals == text.length() - 1)
        throw RenderError ("--set needs id=value, not \"" + text.toStdString() + "\"");

    return {text.substring (0, equals).trim(), text.substring (equals + 1).trim()};
}

OutputEncoding parseEncoding (const juce::String& text)
{
    if (text == "float" || text == "float32" || text == "32f")
        return OutputEncoding::float32;

    if (text == "24" || text == "pcm24" || text == "int24")
        return OutputEncoding::pcm24;

    if (text == "16" || text == "pcm16" || text == "int16")
        return OutputEncoding::pcm16;

    if (text == "16-dither")
        return OutputEncoding::pcm16Dithered;

    throw RenderError ("--format is float, 24, 16 or 16-dither, not \"" + text.toStdString() + "\"");
}
} // namespace

RenderOptions RenderOptions::parse (const juce::StringArray& arguments, const juce::String& defaultPluginPath)
{
    RenderOptions options;
    options.pluginPath = defaultPluginPath;
    ArgumentReader reader (arguments);

    while (!reader.atEnd())
    {
        const auto arg = reader.next();

        if (arg == "-h" || arg == "--help")
            options.showHelp = true;
        else if (arg == "--plugin")
            options.pluginPath = reader.valueFor (arg);
        else if (arg == "-i" || arg == "--input")
            options.inputPath = reader.valueFor (arg);
        else if (arg == "-o" || arg == "--output")
            options.outputPath = reader.valueFor (arg);
        else if (arg == "--dry-output")
            options.dryOutputPath = reader.valueFor (arg);
        else if (arg == "--preset")
            options.preset = reader.valueFor (arg);
        else if (arg == "--set")
            options.settings.push_back (parseSetting (reader.valueFor (arg)));
        else if (arg == "--load-state")
            options.loadStatePath = reader.valueFor (arg);
        else if (arg == "--save-state")
            options.saveStatePath = reader.valueFor (arg);
        else if (arg == "--rate")
            options.sampleRate = parseSampleRate (reader.valueFor (arg));
        else if (arg == "--block")
            options.blockSize = parseBlockSize (reader.valueFor (arg));
        else if (arg == "--compensate-latency")
            options.compensateLatency = true;
        else if (arg == "--format")
            options.encoding = parseEncoding (reader.valueFor (arg));
        else if (arg == "--list-parameters")
            options.listParameters = true;
        else if (arg == "--list-presets")
            options.listPresets = true;
        else if (arg == "-q" || arg == "--quiet")
            options.quiet = true;
        else if (arg.startsWith ("-"))
            throw RenderError ("unknown option " + arg.toStdString() + " (see --help)");
        else if (options.inputPath.isEmpty())
            options.inputPath = arg;
        else
            throw RenderError ("more than one input file given: " + arg.toStdString());
    }

    if (!options.showHelp && !options.listParameters && !options.listPresets && options.outputPath.isEmpty())
        throw RenderError ("no output file given (use -o out.wav)");

    if (options.pluginPath.isEmpty())
        throw RenderError ("no plug-in given (use --plugin path/to/Plugin.vst3)");

    return options;
}

juce::String RenderOptions::usage (const juce::StringArray& defaultPluginPlaces)
{
    const auto places = juce::String::repeatedString (" ", 27) +
                        defaultPluginPlaces.joinIntoString ("\n" + juce::String::repeatedString (" ", 27));

    return R"(Renders audio offline through a VST3 plug-in.

usage: ostrel_render [options] [input] -o output.wav|.flac

With no input, renders the built-in demo: a synthesised guitar DI phrase.

  -o, --output FILE        the processed audio, WAV or FLAC by its extension (.wav, .flac);
                           written only when the render succeeds
  -i, --input FILE         the audio to process, in any format below
      --dry-output FILE    also write the input as the plug-in received it (.wav or .flac)
      --plugin BUNDLE      the VST3 bundle to load; without it, the first that exists of
)" + places +
           R"(
      --preset NAME        start from a factory preset of KolvaneTube, by its id or display
                           name, e.g. --preset "Classic Overdrive"; --set values apply after it
      --set ID=VALUE       set a parameter in its own units, e.g. --set drive=12;
                           ID is the plug-in's parameter identifier or its display name
      --load-state FILE    restore a plug-in state before the preset and the --set values:
                           the plug-in's own state blob (as --save-state writes it and a DAW
                           keeps it)
      --save-state FILE    save the plug-in's state blob after rendering
      --rate HZ            the sample rate to run at (default: the input's; 48000 for the demo);
                           an input at another rate is resampled first (SoX resampler, very
                           high quality, in time with the original)
      --block N            samples per processing block (default 512)
      --compensate-latency drop the plug-in's reported latency so the output lines up
                           with the input and keeps its length
      --format F           the samples written: float (32-bit float, a WAV's default), 24
                           (a FLAC's default), 16, or 16-dither (16-bit with TPDF dither);
                           FLAC holds 24, 16 and 16-dither
      --list-parameters    print the plug-in's parameters and their ranges, then exit
      --list-presets       print the factory presets (id, name, what each is for), then exit
  -q, --quiet              print only errors and warnings
  -h, --help               this text

Files read, mono or stereo: WAV (8 to 32-bit integer, 32 and 64-bit float, extensible,
mu-law, A-law), RF64, Wave64, AIFF and AIFF-C, CAF (ALAC too), FLAC, Ogg Vorbis, Opus,
MP3, and libsndfile's other formats, such as AU. Files written: WAV (as RF64 when its audio
passes 4 GB) and FLAC.

Refused before anything is read or written: an output (-o, --dry-output, --save-state)
that is the input or the --load-state file, by any path or link, or another output; an
audio output not named .wav or .flac; a state file that is missing, empty, damaged or not
this plug-in's. An input cut short (its header promises more samples than it holds) is
rendered for the samples it holds, with a warning; one that holds none is refused.
)";
}
