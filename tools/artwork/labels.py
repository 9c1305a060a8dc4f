"""The label tapes: pieces of embossed label-maker tape stuck on the lid by hand, their
letters cut out so the powder coat shows through, on an otherwise transparent picture
with a one-pixel black frame round its edge."""

import numpy as np
from PIL import Image, ImageDraw, ImageFont

from imaging import blur, rng_for

WIDTH, HEIGHT = 1440, 800
TAPE_RGB = (51, 32, 1)
FONT_PATH = "/usr/share/fonts/truetype/gnutypewriter/GNUTypewriter.ttf"
SUPERSAMPLE = 4

# Text, the tape's bounding box in the picture (left, top, right, bottom) and the capital
# height of its letters. The controls are placed against these boxes.
TAPES = [
    ("INST", (60, 43, 136, 81), 16),
    ("LINE", (210, 43, 287, 81), 16),
    ("BOOST", (164, 95, 259, 133), 16),
    ("KOLVANE TUBE", (114, 159, 651, 248), 44),
    ("TEMPERATURE", (834, 188, 1151, 253), 24),
    ("BIAS", (1239, 190, 1355, 251), 24),
    ("GAIN", (74, 522, 189, 580), 24),
    ("HIGHPASS", (310, 519, 542, 583), 24),
    ("TONE", (660, 522, 775, 580), 24),
    ("DRIVE", (940, 522, 1085, 580), 24),
    ("OUTPUT", (1219, 520, 1393, 582), 24),
    ("TUBE TYPE", (74, 616, 249, 681), 16),
    ("HIGH", (59, 692, 136, 731), 16),
    ("LOW", (220, 694, 278, 733), 16),
    ("UP 300V", (870, 682, 1005, 720), 16),
    ("OS", (1170, 684, 1208, 722), 16),
    ("X2", (1254, 685, 1292, 723), 16),
    ("X4", (1359, 685, 1397, 723), 16),
]

# Tilt in degrees, counter-clockwise (positive rises to the right). Stuck on by hand:
# most a degree or two off, "TUBE TYPE" deliberately rising.
TILTS = {
    "INST": -1.2, "LINE": 0.9, "BOOST": -0.7, "KOLVANE TUBE": 1.1, "TEMPERATURE": -0.8,
    "BIAS": 1.6, "GAIN": -1.4, "HIGHPASS": 0.6, "TONE": 1.3, "DRIVE": -0.9, "OUTPUT": 0.8,
    "TUBE TYPE": 8.5, "HIGH": 1.0, "LOW": -1.5, "UP 300V": 0.7, "OS": -1.8, "X2": 1.4, "X4": -1.1,
}


def tape_size_for_box(box_w, box_h, degrees):
    """Width and height of a tape that, tilted by `degrees`, just fills the box."""
    a = np.radians(abs(degrees))
    c, s = np.cos(a), np.sin(a)
    det = c * c - s * s
    return (box_w * c - box_h * s) / det, (box_h * c - box_w * s) / det


def cap_height_font(cap_px):
    """The typewriter face at the size whose capitals are cap_px tall."""
    probe = ImageFont.truetype(FONT_PATH, 200)
    left, top, right, bottom = probe.getbbox("H")
    size = max(int(round(200 * cap_px / (bottom - top))), 1)
    return ImageFont.truetype(FONT_PATH, size)


def letter_mask(text, width, height, cap_px):
    """Cut-out letters (1 = hole) centred on a tape of the given supersampled size, the
    letters spread a little as a label maker's wheel does."""
    font = cap_height_font(cap_px)
    spacing = 0.08 * cap_px
    advances = [font.getlength(ch) for ch in text]
    total = sum(advances) + spacing * (len(text) - 1)
    limit = width - 0.22 * height
    if total > limit:  # never run off the tape
        scale = limit / total
        font = cap_height_font(cap_px * scale)
        spacing *= scale
        advances = [font.getlength(ch) for ch in text]
        total = sum(advances) + spacing * (len(text) - 1)
    mask = Image.new("L", (int(width), int(height)), 0)
    draw = ImageDraw.Draw(mask)
    _, top, _, bottom = font.getbbox("H")
    y = (height - (bottom - top)) / 2.0 - top
    x = (width - total) / 2.0
    for ch, adv in zip(text, advances):
        draw.text((x, y), ch, font=font, fill=255)
        x += adv + spacing
    return np.asarray(mask, dtype=np.float64) / 255.0


def render_tape(text, box, cap_px, degrees, rng):
    """One tape as a straight-alpha RGBA float array covering its box (rotated, with its
    letters cut out and their edges pressed up), and the coverage of its outline."""
    left, top, right, bottom = box
    box_w, box_h = right - left, bottom - top
    w, h = tape_size_for_box(box_w, box_h, degrees)
    ss = SUPERSAMPLE
    W, H = int(round(w * ss)), int(round(h * ss))

    # Tape body: straight cut ends with barely rounded corners.
    body = Image.new("L", (W, H), 0)
    ImageDraw.Draw(body).rounded_rectangle((0, 0, W - 1, H - 1), radius=int(1.5 * ss), fill=255)
    body = np.asarray(body, dtype=np.float64) / 255.0
    holes = letter_mask(text, W, H, cap_px * ss)
    holes = blur(holes, 0.35 * ss)  # the die leaves soft edges

    # Embossing lifts the tape round each letter: light on the upper-left slopes, shade
    # on the lower-right ones.
    ridge = blur(holes, 0.8 * ss)
    gy, gx = np.gradient(ridge)
    relief = (-gx - gy) * ss * 1.1
    # The cut edges of the tape have a thickness too: lit along the top and left.
    edge = blur(body, 0.6 * ss)
    ey, ex = np.gradient(edge)
    relief = relief + (ex + ey) * ss * 0.9
    ink = np.clip(1.0 + 1.2 * relief[..., None], 0.0, 3.0)

    alpha = body * (1 - np.clip((holes - 0.1) * 1.3, 0, 1))
    colour = (np.array(TAPE_RGB) / 255.0) * ink + 0.05 * np.clip(relief, 0, None)[..., None]
    rgba = np.concatenate([np.clip(colour, 0, 1), alpha[..., None], body[..., None]], axis=-1)

    # Tilt, then bring back to picture pixels inside the box.
    channels = []
    for c in range(5):
        im = Image.fromarray((rgba[..., c] * (rgba[..., 3] if c < 3 else 1)).astype(np.float32), mode="F")
        im = im.rotate(degrees, resample=Image.BICUBIC, expand=True)
        im = im.resize((box_w, box_h), Image.BOX)
        channels.append(np.asarray(im, dtype=np.float64))
    pre = np.stack(channels, axis=-1)
    a = np.clip(pre[..., 3], 0, 1)
    rgb = np.where(a[..., None] > 1e-4, pre[..., :3] / np.maximum(a[..., None], 1e-4), 0)
    outline = np.clip(pre[..., 4], 0, 1)
    return np.concatenate([np.clip(rgb, 0, 1), a[..., None]], axis=-1), outline


def make():
    rng = rng_for("labels")
    canvas = np.zeros((HEIGHT, WIDTH, 4))
    outlines = np.zeros((HEIGHT, WIDTH))
    for text, box, cap in TAPES:
        left, top, right, bottom = box
        tape, outline = render_tape(text, box, cap, TILTS[text], rng)
        region = canvas[top:bottom, left:right]
        a = tape[..., 3:4]
        out_a = a + region[..., 3:4] * (1 - a)
        out_rgb = (tape[..., :3] * a + region[..., :3] * region[..., 3:4] * (1 - a)) / np.maximum(out_a, 1e-6)
        canvas[top:bottom, left:right] = np.concatenate([out_rgb, out_a], axis=-1)
        outlines[top:bottom, left:right] = np.maximum(outlines[top:bottom, left:right], outline)

    # A thin soft shadow where the tape's edge stands off the paint; none falls into the
    # letters, which are cut right through.
    shadow = np.roll(np.roll(blur(outlines, 1.6), 1, axis=0), 1, axis=1) * 0.45
    shadow = shadow * (1 - outlines)
    a = canvas[..., 3]
    out_a = a + shadow * (1 - a)
    rgb = canvas[..., :3] * (a / np.maximum(out_a, 1e-6))[..., None]
    image = np.concatenate([rgb, out_a[..., None]], axis=-1)

    # Flat tape must stay exactly the tape's brown.
    u8 = np.clip(np.rint(image * 255), 0, 255).astype(np.int32)
    near = (np.abs(u8[..., :3] - np.array(TAPE_RGB)).max(axis=-1) <= 3) & (u8[..., 3] >= 253)
    u8[near] = [*TAPE_RGB, 255]
    u8[u8[..., 3] < 8] = 0  # resampling dust in the letter holes and round the tapes

    # One-pixel opaque black frame round the whole picture.
    u8[0, :] = u8[-1, :] = u8[:, 0] = u8[:, -1] = [0, 0, 0, 255]
    return Image.fromarray(u8.astype(np.uint8), mode="RGBA")
