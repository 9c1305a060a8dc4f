// A window as a Windows screen reader first meets it: through UI Automation, the system's
// UIAutomationCore, which asks the window for its accessibility provider and reads the root
// element it is given. Free of the framework's headers, whose own declarations of the
// automation types would clash with the system's.
#pragma once

#include <string>

namespace uiareader
{
struct Element
{
    std::string name;
    int controlType = 0; // UIA_GroupControlTypeId, ...
};

constexpr int groupControlType = 50026;

// The root element of the native window `hwnd`; on a failure, what failed in `problem`. Call
// it from a thread other than the window's, as a screen reader runs in a process of its own:
// UI Automation calls the window's provider on the window's thread, which must go on
// handling its messages meanwhile.
Element readRoot (void* hwnd, std::string& problem);
} // namespace uiareader
