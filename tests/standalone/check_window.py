"""The Standalone's window on a screen, used with the mouse as a player uses it.

Starts the Standalone (on Linux with a private home; a Windows one under wine, in the wine
prefix its environment names) on a virtual display of its own, or on the one given, and waits
for its first frame. Then, through the X server's own input (xdotool): a click on the Boost
switch must change what is drawn there and light its lamp, and nothing else; a drag on the
Drive knob, from twelve to three o'clock, must turn the knob's picture, and change nothing else
but the switch the pointer left (drawn again without its hover look). Each
step is a screenshot of the window (ImageMagick's import), kept in the work folder and compared
with the one before. Last, a click on the window's close button must end the program with
status 0, its settings saved with the Boost on and the Drive turned up.

    check_window.py --standalone PROGRAM [ARGUMENT...] --settings FILE --work SCRATCH_DIR
                    [--home DIR] [--display :N]
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

import numpy as np

from standalone_support import (CheckFailed, Programs, START_SECONDS, STOP_SECONDS, TOOL_LIMIT_SECONDS,
                                juce_base64_decode, limited, start_display, status_text, tool)

TITLE = "KolvaneTube"
# The pedal in its window: 720 x 400 at the bottom of the window, between equal borders, below
# the title bar and the Standalone's notice bar. Its controls, in the pedal's own pixels.
PEDAL_WIDTH, PEDAL_HEIGHT = 720, 400
BOOST_SWITCH = (56, 45, 24, 24)
BOOST_LAMP = (28, 45, 24, 24)
DRIVE_KNOB = (452, 149, 107, 107)
PEDAL_NAME = (57, 80, 268, 44)
# The window's close button: the title bar's last 1.2 heights on the right (the framework's
# look), the title bar 26 pixels high.
TITLE_BAR_HEIGHT = 26
CLOSE_BUTTON_WIDTH = int(TITLE_BAR_HEIGHT * 1.2)
# How far a change may spill over a control's box (antialiased edges), in pixels.
MARGIN = 3
# The Drive knob's range is 0 to 20 dB: three o'clock is far above its middle.
DRIVE_MIDDLE = 10.0

CHANGE_SECONDS = 5
POLL_SECONDS = 0.2


class Window:
    """The Standalone's window on the display: where it lies, and what it shows."""

    def __init__(self, env, work, programs):
        self.env, self.work, self.programs = env, work, programs
        self.x, self.y, self.width, self.height = self.find()
        border = (self.width - PEDAL_WIDTH) // 2
        self.border = border
        self.pedal = (border, self.height - border - PEDAL_HEIGHT)

    def find(self):
        """The window's place and size once it is on the screen, as wide and high as the pedal."""
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline and self.programs.alive("Standalone"):
            found = subprocess.run(limited(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"],
                                           TOOL_LIMIT_SECONDS), env=self.env, capture_output=True, text=True)
            for window in found.stdout.split():
                geometry = subprocess.run(limited(["xdotool", "getwindowgeometry", "--shell", window],
                                                  TOOL_LIMIT_SECONDS), env=self.env, capture_output=True, text=True)
                values = dict(line.split("=", 1) for line in geometry.stdout.split() if "=" in line)
                if geometry.returncode == 0 and int(values.get("WIDTH", 0)) >= PEDAL_WIDTH and \
                        int(values.get("HEIGHT", 0)) >= PEDAL_HEIGHT:
                    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])
            time.sleep(POLL_SECONDS)
        raise CheckFailed(f"no window named {TITLE} appeared within {START_SECONDS} s"
                          f"{self.programs.log_tail('Standalone')}")

    def shot(self, name):
        """A screenshot of the window, kept as NAME.png; its pixels (rows, columns, RGB)."""
        path = os.path.join(self.work, name + ".png")
        tool(self.env, "import", "-window", "root", "-crop", f"{self.width}x{self.height}+{self.x}+{self.y}",
             "+repage", path)
        pixels = subprocess.run(limited(["stream", "-map", "rgb", "-storage-type", "char", path, "-"],
                                        TOOL_LIMIT_SECONDS), capture_output=True, check=True).stdout
        return np.frombuffer(pixels, np.uint8).reshape(self.height, self.width, 3)

    def on_screen(self, box):
        """A box in the pedal's pixels, in the screen's: its centre."""
        return self.x + self.pedal[0] + box[0] + box[2] // 2, self.y + self.pedal[1] + box[1] + box[3] // 2

    def changed(self, before, after):
        """The box, in the pedal's pixels, around every pixel of the pedal that differs; or None."""
        left, top = self.pedal
        region = (before != after).any(axis=2)[top:top + PEDAL_HEIGHT, left:left + PEDAL_WIDTH]
        rows, columns = np.nonzero(region)
        if not len(rows):
            return None
        return int(columns.min()), int(rows.min()), int(columns.max() - columns.min() + 1), \
            int(rows.max() - rows.min() + 1)

    def settled(self, name, since, what):
        """The window's picture once it differs from `since` and has stopped changing."""
        deadline = time.monotonic() + CHANGE_SECONDS
        previous = None
        while True:
            now = self.shot(name)
            if self.changed(since, now) is not None and previous is not None and \
                    self.changed(previous, now) is None:
                return now
            if time.monotonic() > deadline:
                if self.changed(since, now) is None:
                    raise CheckFailed(f"{what} changed nothing on the screen within {CHANGE_SECONDS} s")
                return now
            previous = now
            time.sleep(POLL_SECONDS)

    def first_frame(self):
        """The window's first picture once it is drawn (not one flat colour) and steady."""
        deadline = time.monotonic() + START_SECONDS
        previous = None
        while time.monotonic() < deadline:
            now = self.shot("before")
            left, top = self.pedal
            drawn = now[top:top + PEDAL_HEIGHT, left:left + PEDAL_WIDTH].std() > 10
            if drawn and previous is not None and self.changed(previous, now) is None:
                return now
            previous = now
            time.sleep(POLL_SECONDS)
        raise CheckFailed(f"the window showed no steady picture of the pedal within {START_SECONDS} s")


def expect_change(window, before, after, what, changed, may_change=None):
    """Each control of `changed` is drawn anew, and nothing outside them and `may_change` (what
    the pointer left, drawn again without its hover look), give or take MARGIN pixels."""
    left, top = window.pedal
    difference = (before != after).any(axis=2)[top:top + PEDAL_HEIGHT, left:left + PEDAL_WIDTH]
    print(f"window: {what} changed the pedal's pixels within {window.changed(before, after)} (x, y, width, height)")
    allowed = np.zeros_like(difference)
    for x, y, w, h in list(changed.values()) + list((may_change or {}).values()):
        allowed[max(0, y - MARGIN):y + h + MARGIN, max(0, x - MARGIN):x + w + MARGIN] = True
    rows, columns = np.nonzero(difference & ~allowed)
    if len(rows):
        raise CheckFailed(f"{what} changed the picture outside {', '.join(changed)}: {len(rows)} pixels within "
                          f"{columns.min()}, {rows.min()} to {columns.max()}, {rows.max()}")
    for name, (x, y, w, h) in changed.items():
        if not difference[y:y + h, x:x + w].any():
            raise CheckFailed(f"{what} left the picture of {name} as it was")


def drag(env, start, end, steps=10):
    """The left button pressed at `start`, moved to `end` in steps, and released there."""
    tool(env, "xdotool", "mousemove", str(start[0]), str(start[1]), "mousedown", "1")
    for i in range(1, steps + 1):
        time.sleep(0.05)
        tool(env, "xdotool", "mousemove", str(start[0] + (end[0] - start[0]) * i // steps),
             str(start[1] + (end[1] - start[1]) * i // steps))
    tool(env, "xdotool", "mouseup", "1")


def saved_parameters(settings):
    """The pedal's parameters in the state the Standalone saved into its settings file."""
    try:
        value = ET.parse(settings).getroot().find("VALUE[@name='filterState']")
    except (OSError, ET.ParseError) as e:
        raise CheckFailed(f"the Standalone left no readable settings in {settings}: {e}")
    if value is None:
        raise CheckFailed(f"the Standalone saved no plug-in state in {settings}")
    state = juce_base64_decode(value.get("val"))
    if state[:4] != b"VC2!":
        raise CheckFailed(f"the state saved in {settings} is not the plug-in's")
    tree = ET.fromstring(state[8:8 + int.from_bytes(state[4:8], "little")].decode())
    return {param.get("id"): float(param.get("value")) for param in tree.iter("PARAM")}


def run_check(args, env, programs):
    programs.start("Standalone", args.standalone, env=env)
    window = Window(env, args.work, programs)
    print(f"window: {TITLE} at {window.x}, {window.y}, {window.width} x {window.height}; the pedal at "
          f"{window.pedal[0]}, {window.pedal[1]} in it")
    # The pointer waits on the pedal's name, where no control is: a control it was over when the
    # window opened would be drawn again without its hover look once it leaves.
    tool(env, "xdotool", "mousemove", *map(str, window.on_screen(PEDAL_NAME)))
    before = window.first_frame()

    tool(env, "xdotool", "mousemove", *map(str, window.on_screen(BOOST_SWITCH)), "click", "1")
    clicked = window.settled("after-click", before, "a click on the Boost switch")
    expect_change(window, before, clicked, "a click on the Boost switch",
                  {"the Boost switch": BOOST_SWITCH, "its lamp": BOOST_LAMP})

    centre = window.on_screen(DRIVE_KNOB)
    drag(env, (centre[0], centre[1] - 30), (centre[0] + 40, centre[1]))
    dragged = window.settled("after-drag", clicked, "a drag on the Drive knob")
    expect_change(window, clicked, dragged, "a drag on the Drive knob", {"the Drive knob": DRIVE_KNOB},
                  {"the Boost switch": BOOST_SWITCH})

    close = (window.x + window.width - window.border - CLOSE_BUTTON_WIDTH // 2,
             window.y + window.border + TITLE_BAR_HEIGHT // 2)
    tool(env, "xdotool", "mousemove", *map(str, close), "click", "1")
    rc = programs.wait("Standalone", STOP_SECONDS)
    if rc != 0:
        raise CheckFailed(f"the Standalone {status_text(rc)} after a click on its close button"
                          f"{programs.log_tail('Standalone')}")
    saved = saved_parameters(args.settings)
    print(f"window: closed with status 0; saved Boost {saved.get('boost')}, Drive {saved.get('drive')}")
    if saved.get("boost") != 1.0 or not saved.get("drive", 0.0) > DRIVE_MIDDLE:
        raise CheckFailed("the saved settings do not hold the Boost on and the Drive turned up")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--standalone", required=True, nargs="+")
    parser.add_argument("--settings", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--home")
    parser.add_argument("--display")
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)

    args.work = os.path.abspath(args.work)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    if args.home:
        shutil.rmtree(args.home, ignore_errors=True)
        os.makedirs(args.home)
        env["HOME"] = os.path.abspath(args.home)
    programs = Programs(args.work, env)
    failed = None
    try:
        env["DISPLAY"] = args.display or start_display(programs)
        run_check(args, env, programs)
        if not args.display:
            programs.stop("Xvfb", signal.SIGTERM)
    except (CheckFailed, subprocess.CalledProcessError, OSError) as e:
        failed = str(e)
    finally:
        programs.stop_all()
    if failed:
        print(f"window: FAILED: {failed} (screenshots and logs in {args.work})")
        return 1
    print(f"window: passed (screenshots in {args.work})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
