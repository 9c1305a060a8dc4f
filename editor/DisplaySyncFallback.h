// Keeps a window repainting on a display that never signals its vertical blank.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The framework's windows paint what changed at the display's vertical blank: on Windows its
// window waits for each one through DXGI, and until one comes nothing changed is drawn. Where
// none ever comes (wine's DXGI answers every wait with "not implemented") the window would
// keep its first frame while the controls move. While no vertical blank has reached the window
// for a while, this hands its pending repaints, and those of the program's other windows (its
// menus and dialogs), to the system itself at the display's usual rate, and steps back as soon
// as a vertical blank comes again. Where they come, as on Windows itself and on Linux, it only
// looks every few frames.
class DisplaySyncFallback : private juce::Timer
{
public:
    // `window` is any component of the window; it must outlive this.
    explicit DisplaySyncFallback (juce::Component& window);
    ~DisplaySyncFallback() override;

    // Whether it is repainting the program's windows itself, for want of vertical blanks.
    bool isStandingIn() const noexcept { return standingIn; }

    // How long without a vertical blank before it stands in, and how often it then repaints.
    static constexpr int quietMilliseconds = 250;
    static constexpr int repaintsPerSecond = 60;

private:
    void vBlankArrived();
    void timerCallback() override;
    void standIn (bool shouldStandIn);

    juce::Component& window;
    juce::VBlankAttachment vBlank;
    juce::uint32 lastVBlankMs;
    bool standingIn = false;

    JUCE_DECLARE_NON_COPYABLE (DisplaySyncFallback)
};
