#include "NativeKeyboard.h"

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif

namespace nativekeys
{
#if defined(_WIN32)
namespace
{
HWND asWindow (void* nativeWindow)
{
    return static_cast<HWND> (nativeWindow);
}

WPARAM virtualKeyOf (Key key)
{
    switch (key)
    {
        case Key::tab:
            return VK_TAB;
        case Key::space:
            return VK_SPACE;
        case Key::enter:
            return VK_RETURN;
        case Key::escape:
            return VK_ESCAPE;
        case Key::left:
            return VK_LEFT;
        case Key::right:
            return VK_RIGHT;
        case Key::up:
            return VK_UP;
        case Key::down:
            return VK_DOWN;
        case Key::pageUp:
            return VK_PRIOR;
        case Key::pageDown:
            return VK_NEXT;
        case Key::home:
            return VK_HOME;
        case Key::end:
            return VK_END;
    }
    return 0;
}

long long areaOf (HWND window)
{
    RECT r{};
    GetClientRect (window, &r);
    return (long long)(r.right - r.left) * (r.bottom - r.top);
}
} // namespace

void* innermostWindowOf (void* nativeWindow)
{
    // Down through the largest child at each level: the host's frame, then the plug-in's own.
    HWND inner = nullptr;
    for (auto window = asWindow (nativeWindow);;)
    {
        HWND largest = nullptr;
        for (auto child = GetWindow (window, GW_CHILD); child != nullptr;
             child = GetWindow (child, GW_HWNDNEXT))
            if (largest == nullptr || areaOf (child) > areaOf (largest))
                largest = child;
        if (largest == nullptr)
            break;
        window = inner = largest;
    }
    return inner;
}

void giveKeyboardTo (void* nativeWindow)
{
    SetFocus (asWindow (nativeWindow));
}

void press (void* nativeWindow, Key key)
{
    // What the keyboard driver posts; the window's own procedure turns it into the key press.
    const auto virtualKey = virtualKeyOf (key);
    const auto scanCode = static_cast<LPARAM> (MapVirtualKey (static_cast<UINT> (virtualKey), 0)) << 16;
    SendMessage (asWindow (nativeWindow), WM_KEYDOWN, virtualKey, 1 | scanCode);
    SendMessage (asWindow (nativeWindow), WM_KEYUP, virtualKey, 1 | scanCode | (LPARAM (3) << 30));
}
#else
namespace
{
// A connection of the test's own, as a keyboard's events come from the X server, not from
// the program that owns the window.
Display* display()
{
    static Display* const connection = XOpenDisplay (nullptr);
    return connection;
}

::Window asWindow (void* nativeWindow)
{
    return static_cast<::Window> (reinterpret_cast<std::uintptr_t> (nativeWindow));
}

KeySym symbolOf (Key key)
{
    switch (key)
    {
        case Key::tab:
            return XK_Tab;
        case Key::space:
            return XK_space;
        case Key::enter:
            return XK_Return;
        case Key::escape:
            return XK_Escape;
        case Key::left:
            return XK_Left;
        case Key::right:
            return XK_Right;
        case Key::up:
            return XK_Up;
        case Key::down:
            return XK_Down;
        case Key::pageUp:
            return XK_Page_Up;
        case Key::pageDown:
            return XK_Page_Down;
        case Key::home:
            return XK_Home;
        case Key::end:
            return XK_End;
    }
    return NoSymbol;
}

void send (::Window window, int type, long mask, unsigned int keycode)
{
    XEvent event{};
    auto& key = event.xkey;
    key.type = type;
    key.display = display();
    key.window = window;
    key.root = DefaultRootWindow (display());
    key.subwindow = None;
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = keycode;
    XSendEvent (display(), window, True, mask, &event);
}

long long areaOf (::Window window)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes (display(), window, &attributes) == 0)
        return 0;
    return (long long)attributes.width * attributes.height;
}
} // namespace

void* innermostWindowOf (void* nativeWindow)
{
    if (display() == nullptr)
        return nullptr;

    // Down through the largest child at each level: the host's frame, then the plug-in's own.
    ::Window inner = 0;
    for (auto window = asWindow (nativeWindow);;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display(), window, &root, &parent, &children, &count) == 0 || count == 0)
            break;
        ::Window largest = children[0];
        for (unsigned int i = 1; i < count; ++i)
            if (areaOf (children[i]) > areaOf (largest))
                largest = children[i];
        XFree (children);
        window = inner = largest;
    }
    return reinterpret_cast<void*> (static_cast<std::uintptr_t> (inner));
}

void giveKeyboardTo (void* nativeWindow)
{
    XSetInputFocus (display(), asWindow (nativeWindow), RevertToParent, CurrentTime);
    XSync (display(), False);
}

void press (void* nativeWindow, Key key)
{
    const auto keycode = XKeysymToKeycode (display(), symbolOf (key));
    send (asWindow (nativeWindow), KeyPress, KeyPressMask, keycode);
    send (asWindow (nativeWindow), KeyRelease, KeyReleaseMask, keycode);
    XFlush (display());
}
#endif
} // namespace nativekeys
