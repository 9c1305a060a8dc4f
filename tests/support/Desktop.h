// Whether a test can put windows on the screen, the X error handler it needs to do so, and
// putting a plug-in's window there as a host does.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

namespace testutil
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

// Without a window manager, Xlib reports harmless protocol errors (BadAtom) when a
// window goes on the desktop, and its default handler ends the process. The framework
// installs a tolerant handler only in its own applications, so a test program installs one.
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

// Shows a plug-in's window on the desktop as a host shows it, in front and given the keyboard,
// as when the player clicks into it. The keyboard arrives on a later message round.
inline void showAsAHostDoes (juce::Component& window)
{
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (true);
}
} // namespace testutil
