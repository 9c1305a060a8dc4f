// Keys pressed on a native window the way the platform's own keyboard input arrives there: for
// the tests that play a hosted plug-in's window, which lives in the plug-in's own copy of the
// framework and can be reached through the platform only. Free of the framework's headers,
// whose names the platform's headers would clash with.
#pragma once

namespace nativekeys
{
enum class Key
{
    tab,
    space,
    enter,
    escape,
    left,
    right,
    up,
    down,
    pageUp,
    pageDown,
    home,
    end
};

// The innermost window inside a native window (the plug-in's own, in a host's editor
// window); null if it has none.
void* innermostWindowOf (void* nativeWindow);

// Gives the window the keyboard, as a click into it or the window manager would.
void giveKeyboardTo (void* nativeWindow);

// A key pressed and released with the window holding the keyboard.
void press (void* nativeWindow, Key key);
} // namespace nativekeys
