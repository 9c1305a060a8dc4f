#include "Vst3PresetFile.h"

// The SDK's sources, compiled here as the framework compiles them for its VST3 client
// and host: this program has neither, and the preset-file code needs the SDK's base.
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <stdexcept>

namespace
{
// The framework's VST3 client derives the audio-module class id from the manufacturer
// and plug-in codes this way (DECLARE_CLASS_IID of JuceVST3Component); hosts match a
// preset to the plug-in by it.
const Steinberg::FUID componentClassId (0xABCDEF01, 0x9182FAEB, JucePlugin_ManufacturerCode,
                                        JucePlugin_PluginCode);
} // namespace

juce::MemoryBlock Vst3PresetFile::write (const juce::MemoryBlock& componentState)
{
    using namespace Steinberg;

    // The state goes in as a stream over a copy, which the SDK reads to its end.
    auto stateCopy = componentState;
    IPtr<MemoryStream> component (
        new MemoryStream (stateCopy.getData(), static_cast<TSize> (stateCopy.getSize())), false);
    IPtr<MemoryStream> file (new MemoryStream(), false);

    if (!Vst::PresetFile::savePreset (file, componentClassId, component))
        throw std::runtime_error ("the VST3 SDK could not write a preset file");

    return {file->getData(), static_cast<size_t> (file->getSize())};
}
