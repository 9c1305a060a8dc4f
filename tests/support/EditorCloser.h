// Deletes a plug-in window the way the framework's plug-in client does: the processor is told
// first, so it no longer counts the window as its active editor.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace testutil
{
struct EditorCloser
{
    void operator() (juce::AudioProcessorEditor* editor) const
    {
        if (editor == nullptr)
            return;
        editor->processor.editorBeingDeleted (editor);
        delete editor;
    }
};

template <typename EditorType>
using EditorWindowPtr = std::unique_ptr<EditorType, EditorCloser>;
} // namespace testutil
