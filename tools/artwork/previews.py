"""Preview pictures for docs/: the pictures drawn the way the plug-in window draws them,
so the artwork can be judged at the size users see it."""

import math
import os

from PIL import Image, ImageDraw

# Control rectangles of the window (x, y, width, height).
KNOBS = {
    "gain": (13, 149, 107, 107), "hp": (159, 149, 107, 107), "tone": (306, 149, 107, 107),
    "drive": (452, 149, 107, 107), "out": (598, 149, 107, 107),
    "temp": (463, 26, 77, 77), "volt": (616, 26, 77, 77),
}
SWITCHES = {
    "instLine": (75, 20, 24, 24), "boost": (56, 45, 24, 24), "tubeType": (75, 340, 24, 24),
    "volt300": (410, 340, 24, 24), "osEnable": (555, 340, 24, 24), "osX4": (651, 340, 24, 24),
}
LEDS = {"boost": (28, 45, 24, 24), "volt300": (382, 340, 24, 24), "osEnable": (526, 340, 24, 24)}
INFO_BUTTON = (160, 20, 56, 22)

START_ANGLE, END_ANGLE = 1.2 * math.pi, 2.8 * math.pi


def load(resources):
    names = ["enclosure", "labels", "knob-cap", "knob-shading", "knob-sheen", "knob-shadow",
             "toggle-off", "toggle-on", "led-on", "led-off"]
    return {n: Image.open(os.path.join(resources, n + ".png")).convert("RGBA") for n in names}


def with_opacity(image, opacity):
    if opacity >= 1.0:
        return image
    r, g, b, a = image.split()
    a = a.point(lambda v: int(round(v * opacity)))
    return Image.merge("RGBA", (r, g, b, a))


def fit_draw(canvas, image, cx, cy, box_w, box_h, opacity=1.0, rotate_radians=0.0):
    """Fits the image into a box centred at (cx, cy), keeping its proportions, optionally
    turned clockwise about its centre, and blends it onto the canvas."""
    scale = min(box_w / image.width, box_h / image.height)
    if rotate_radians:
        image = image.rotate(-math.degrees(rotate_radians), resample=Image.BICUBIC)
    w, h = max(1, round(image.width * scale)), max(1, round(image.height * scale))
    small = with_opacity(image.resize((w, h), Image.LANCZOS), opacity)
    canvas.alpha_composite(small, (round(cx - w / 2), round(cy - h / 2)))


def draw_knob(canvas, images, rect, value):
    x, y, w, h = rect
    d = min(w, h)
    cx, cy = x + w / 2, y + d / 2
    fit_draw(canvas, images["knob-shadow"], cx, cy + 0.02 * d, 1.13 * d, 1.13 * d, 0.7)
    angle = START_ANGLE + value * (END_ANGLE - START_ANGLE)
    fit_draw(canvas, images["knob-cap"], cx, cy, d, d, 1.0, angle)
    fit_draw(canvas, images["knob-shading"], cx, cy, d, d, 0.35)
    fit_draw(canvas, images["knob-sheen"], cx, cy, d, d, 0.25)


def draw_switch(canvas, images, rect, on):
    x, y, w, h = rect
    image = images["toggle-on" if on else "toggle-off"]
    scale = h / image.height if image.height > h else 1.0
    iw, ih = round(image.width * scale), round(image.height * scale)
    canvas.alpha_composite(image.resize((iw, ih), Image.LANCZOS), (x, round(y + (h - ih) / 2)))


def draw_led(canvas, images, rect, on):
    x, y, w, h = rect
    fit_draw(canvas, images["led-on" if on else "led-off"], x + w / 2, y + h / 2, w, h)


def background(images, size=(720, 400)):
    canvas = images["enclosure"].resize(size, Image.BOX)
    canvas.alpha_composite(images["labels"].resize(size, Image.BOX))
    return canvas


def window(images, knob_values, switch_states):
    canvas = background(images)
    for name, rect in KNOBS.items():
        draw_knob(canvas, images, rect, knob_values.get(name, 0.5))
    for name, rect in SWITCHES.items():
        draw_switch(canvas, images, rect, switch_states.get(name, False))
    for name, rect in LEDS.items():
        draw_led(canvas, images, rect, switch_states.get(name, False))
    x, y, w, h = INFO_BUTTON
    ImageDraw.Draw(canvas).rectangle((x, y, x + w - 1, y + h - 1), fill=(0x34, 0x20, 0x01, 255))
    return canvas


def controls_sheet(images):
    """A knob at both sizes and two settings, a switch off and on, and both LEDs, at the
    sizes the window draws them, on a bare piece of the lid."""
    lid = images["enclosure"].resize((720, 400), Image.BOX).convert("RGBA")
    sheet = lid.crop((150, 130, 150 + 420, 130 + 150)).copy()
    draw_knob(sheet, images, (20, 20, 107, 107), 0.0)
    draw_knob(sheet, images, (145, 20, 107, 107), 0.62)
    draw_knob(sheet, images, (270, 35, 77, 77), 1.0)
    draw_switch(sheet, images, (365, 30, 24, 24), False)
    draw_switch(sheet, images, (365, 70, 24, 24), True)
    draw_led(sheet, images, (395, 30, 24, 24), False)
    draw_led(sheet, images, (395, 70, 24, 24), True)
    return sheet


def write_all(resources, docs):
    images = load(resources)
    os.makedirs(docs, exist_ok=True)
    background(images).convert("RGB").save(os.path.join(docs, "enclosure-with-labels.png"), optimize=True)
    controls_sheet(images).convert("RGB").save(os.path.join(docs, "controls.png"), optimize=True)
    knobs = {"gain": 0.5, "hp": 0.2, "tone": 0.65, "drive": 0.8, "out": 0.5, "temp": 0.5, "volt": 0.35}
    switches = {"instLine": False, "boost": True, "tubeType": False, "volt300": True, "osEnable": False, "osX4": True}
    window(images, knobs, switches).convert("RGB").save(os.path.join(docs, "window-mock-up.png"), optimize=True)
