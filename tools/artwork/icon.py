"""Draws the application icon of the Debian package, cmake/package/kolvanetube.png: one
knob of the pedal as the window draws it, with the lit lamp beside it, on a transparent
256 x 256 square. Run with Debian's interpreter: /usr/bin/python3 tools/artwork/icon.py"""

import os

from PIL import Image

import previews

SIZE = 256


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    images = previews.load(os.path.join(root, "resources"))
    icon = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    previews.draw_knob(icon, images, (24, 24, 208, 208), 0.7)
    previews.fit_draw(icon, images["led-on"], 214, 42, 56, 56)
    icon.save(os.path.join(root, "cmake", "package", "kolvanetube.png"), optimize=True)


if __name__ == "__main__":
    main()
