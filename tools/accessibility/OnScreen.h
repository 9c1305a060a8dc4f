// What a program that is not a framework application needs to put a window on screen: to
// know whether there is a screen at all, and, on an X display without a window manager, to
// live through the harmless protocol errors (BadAtom) that a new window draws there.
#pragma once

#include <juce_core/juce_core.h>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

namespace ostrel::onscreen
{
// Whether windows can be opened: on Linux only with an X display; Windows always has its desktop.
inline bool hasDisplay()
{
#if JUCE_LINUX
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
#else
    return true;
#endif
}

// Xlib's default error handler ends the process; the framework installs a tolerant one only
// in its own applications.
inline void tolerateXErrors()
{
#if JUCE_LINUX
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto* set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
#endif
}
} // namespace ostrel::onscreen
