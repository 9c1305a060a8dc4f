// Whether two paths lead to one file on disk: the same name written another way, a symbolic
// link or a hard link. The renderer refuses to write any output over one of its inputs.
#pragma once

#include <juce_core/juce_core.h>

namespace FileIdentity
{
// True when both paths name one existing file (the system's own identity of the file, so
// links count), or the same path whether it exists or not.
bool same (const juce::File& a, const juce::File& b);
} // namespace FileIdentity
