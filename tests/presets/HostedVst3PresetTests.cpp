// The factory .vstpresets as a VST3 host meets them: each file read with the VST3 SDK's
// preset-file reader and its component chunk handed to the hosted plug-in's component
// state, and each loaded by the framework's own VST3 host, gives the table's values;
// a damaged file is refused and changes nothing, and so does a cut component chunk.
#include "BundleUnderTest.h"
#include "FactoryPresetTable.h"
#include "PluginState.h"
#include "Vst3Host.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <gtest/gtest.h>

#include <optional>

namespace
{
const juce::File presetFolder = juce::File (OSTREL_PRESET_DIR).getChildFile ("vst3");

juce::MemoryBlock fileContents (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

juce::MemoryBlock presetFileOf (const FactoryPreset& preset)
{
    return fileContents (
        presetFolder.getChildFile (juce::String::fromUTF8 (preset.name.c_str()) + ".vstpreset"));
}

// The hash by which the framework's host knows a VST3 class (its description's
// uniqueId): 31-fold over the four 32-bit words of the class id.
int hostHashOf (const Steinberg::FUID& classId)
{
    juce::uint32 hash = 0;
    for (const auto word : {classId.getLong1(), classId.getLong2(), classId.getLong3(), classId.getLong4()})
        hash = hash * 31 + word;
    return static_cast<int> (hash);
}

struct PresetChunk
{
    Steinberg::FUID classId;
    juce::MemoryBlock componentState;
};

// What the SDK's reader finds in a preset file: its class id and component chunk; nothing
// if the reader refuses the file, or its chunk reaches past the file's end.
std::optional<PresetChunk> readWithTheSdk (const juce::MemoryBlock& file)
{
    auto copy = file;
    Steinberg::IPtr<Steinberg::MemoryStream> stream (
        new Steinberg::MemoryStream (copy.getData(), static_cast<Steinberg::TSize> (copy.getSize())), false);
    Steinberg::Vst::PresetFile reader (stream);

    if (!reader.readChunkList())
        return {};

    const auto* entry = reader.getEntry (Steinberg::Vst::kComponentState);
    if (entry == nullptr || entry->offset < 0 || entry->size <= 0 ||
        entry->offset + entry->size > static_cast<Steinberg::TSize> (file.getSize()))
        return {};

    return PresetChunk{reader.getClassID(),
                       juce::MemoryBlock (juce::addBytesToPointer (file.getData(), entry->offset),
                                          static_cast<size_t> (entry->size))};
}

// Hands a .vstpreset to the hosted plug-in the way the framework's VST3 host loads one
// (its preset reader, checking the class id against the hosted class); false if refused.
bool loadThroughTheHost (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& file)
{
    struct PresetLoader : juce::ExtensionsVisitor
    {
        explicit PresetLoader (const juce::MemoryBlock& f)
            : file (f)
        {
        }
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (file); }

        const juce::MemoryBlock& file;
        bool loaded = false;
    };
    PresetLoader loader (file);
    plugin.getExtensions (loader);
    return loader.loaded;
}

// The thirteen values the hosted plug-in holds, from the state it gives its host.
std::map<juce::String, double> valuesIn (juce::AudioPluginInstance& plugin)
{
    const auto state = PluginState::save (plugin);
    std::map<juce::String, double> values;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int)state.getSize()))
        for (const auto* entry : xml->getChildIterator())
            values[entry->getStringAttribute ("id")] = entry->getDoubleAttribute ("value");
    return values;
}

void expectTheTablesValues (juce::AudioPluginInstance& plugin, const FactoryPreset& preset)
{
    const auto values = valuesIn (plugin);
    ASSERT_EQ (values.size(), parameterTable.size());
    for (std::size_t p = 0; p < parameterTable.size(); ++p)
    {
        const auto found = values.find (parameterTable[p].id);
        ASSERT_NE (found, values.end()) << parameterTable[p].id;
        // The state keeps the single-precision value of the 0.01 step as a decimal.
        EXPECT_NEAR (found->second, preset.values[p], 1.0e-5) << parameterTable[p].id;
    }
}

class FactoryVst3Presets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto found = host.scan (bundleUnderTest());
        ASSERT_EQ (found.size(), 1);
        description = *found.getFirst();
        juce::String error;
        plugin = host.instantiate (description, 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    Vst3Host host;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_F (FactoryVst3Presets, EachFileGivesTheTablesValuesThroughTheComponentState)
{
    const auto& presets = FactoryPresetTable::builtIn().presets();
    EXPECT_EQ (presetFolder.getNumberOfChildFiles (juce::File::findFiles, "*.vstpreset"),
               (int)presets.size());

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        const auto file = presetFileOf (preset);
        const auto chunk = readWithTheSdk (file);
        ASSERT_TRUE (chunk.has_value());
        EXPECT_EQ (hostHashOf (chunk->classId), description.uniqueId)
            << "the file names another class than the bundle's audio module";

        PluginState::restore (*plugin, chunk->componentState);
        expectTheTablesValues (*plugin, preset);

        // The Standalone's file is the same state.
        EXPECT_EQ (fileContents (juce::File (OSTREL_PRESET_DIR)
                                     .getChildFile ("states")
                                     .getChildFile (juce::String::fromUTF8 (preset.name.c_str()) + ".state")),
                   chunk->componentState);
    }
}

TEST_F (FactoryVst3Presets, EachFileLoadsThroughTheFrameworksVst3Host)
{
    // Loaded in turn, so every one changes what the one before left.
    for (const auto& preset : FactoryPresetTable::builtIn().presets())
    {
        SCOPED_TRACE (preset.name);
        ASSERT_TRUE (loadThroughTheHost (*plugin, presetFileOf (preset)));
        expectTheTablesValues (*plugin, preset);
    }
}

TEST_F (FactoryVst3Presets, ADamagedFileIsRefusedAndChangesNothing)
{
    const auto& presets = FactoryPresetTable::builtIn().presets();
    ASSERT_GE (presets.size(), 2u);
    const auto good = presetFileOf (presets[1]);
    const auto goodChunk = readWithTheSdk (good);
    ASSERT_TRUE (goodChunk.has_value());

    const auto cutTo = [&good] (size_t size) { return juce::MemoryBlock (good.getData(), size); };
    auto otherClass = good;
    static_cast<char*> (otherClass.getData())[8 + 31] ^= 0x01; // the class id's last hex digit

    // The file whole, but its chunk list (at the end) giving the component chunk half its
    // size: the reader hands over a cut state, which the plug-in itself must refuse.
    auto shortChunk = good;
    const auto halfSize = static_cast<juce::int64> (goodChunk->componentState.getSize() / 2);
    shortChunk.copyFrom (&halfSize, (int)good.getSize() - 8, sizeof (halfSize));

    struct Case
    {
        const char* what;
        juce::MemoryBlock file;
        bool refusedByTheReader;
    };
    const Case cases[]{
        {"another class id", otherClass, true},
        {"cut inside the header", cutTo (20), true},
        {"cut inside the component chunk", cutTo (48 + goodChunk->componentState.getSize() / 2), true},
        {"cut inside the chunk list", cutTo (good.getSize() - 1), true},
        {"empty", {}, true},
        {"component chunk listed at half its size", shortChunk, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (loadThroughTheHost (*plugin, presetFileOf (presets[0])));
        const auto before = PluginState::save (*plugin);

        const auto chunk = readWithTheSdk (c.file);
        const auto accepted = chunk.has_value() && hostHashOf (chunk->classId) == description.uniqueId;
        EXPECT_EQ (accepted, !c.refusedByTheReader);
        if (accepted)
        {
            EXPECT_EQ (chunk->componentState.getSize(), (size_t)halfSize);
            PluginState::restore (*plugin, chunk->componentState);
            EXPECT_EQ (PluginState::save (*plugin), before);
        }

        if (c.refusedByTheReader)
            EXPECT_FALSE (loadThroughTheHost (*plugin, c.file));
        else
            loadThroughTheHost (*plugin, c.file);
        EXPECT_EQ (PluginState::save (*plugin), before);
    }
}
