// A state file given to --load-state: the plug-in's own state blob as a DAW keeps it, or
// the framework host's wrapper around it, read and checked before the plug-in sees it. The
// plug-in keeps its settings when handed a state it cannot use (the host's mistake, not the
// user's); the renderer must say so instead of rendering with settings nobody asked for.
#pragma once

#include <juce_core/juce_core.h>

class StateFile
{
public:
    // Reads the file; throws RenderError naming it and saying why when it is missing, a
    // folder, unreadable, empty, not a saved plug-in state, or damaged.
    static StateFile read (const juce::File& file);

    const juce::File& file() const { return source; }
    const juce::MemoryBlock& bytes() const { return contents; }

    // The identifiers of the parameters the state gives a usable value.
    const juce::StringArray& parameterIds() const { return ids; }

private:
    juce::File source;
    juce::MemoryBlock contents;
    juce::StringArray ids;
};
