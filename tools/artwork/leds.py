"""The square indicator lamp, lit and unlit. Both share one outline and one alpha channel:
a square lamp in a frame, and a soft margin (the glow, or a faint dark halo) that never
becomes fully transparent."""

import numpy as np

from imaging import blur, downsample_rgba, rounded_rect_distance

SIZE = 35
SS = 8
FRAME_OUTER = 3.0   # the frame starts this far in from the picture's edge
FRAME_WIDTH = 2.2
RIM_WIDTH = 0.9


def geometry():
    n = SIZE * SS
    outer = rounded_rect_distance((n, n), FRAME_OUTER, FRAME_OUTER, SIZE - FRAME_OUTER, SIZE - FRAME_OUTER, 1.6, SS) / SS
    y, x = np.mgrid[0:n, 0:n].astype(np.float64)
    x = (x + 0.5) / SS - SIZE / 2
    y = (y + 0.5) / SS - SIZE / 2
    return outer, x, y


def alpha_channel(outer):
    """Opaque over the lamp; over the margin a glow falling from about 0.8 to 0.12."""
    margin = np.clip(outer / FRAME_OUTER, 0, 1)
    glow = 0.12 + 0.68 * (1 - margin) ** 1.6
    return np.where(outer <= 0, 1.0, glow)


def paint(outer, x, y, lit):
    depth = -outer  # distance inside the lamp's outer edge
    face_r = np.maximum(np.abs(x), np.abs(y)) / (SIZE / 2 - FRAME_OUTER - FRAME_WIDTH)
    centre = np.exp(-(x * x + y * y) / (2 * 4.5 ** 2))
    if lit:
        face = np.array([0.93, 0.10, 0.05]) + centre[..., None] * np.array([0.07, 0.55, 0.38])
        rim = np.array([1.0, 0.72, 0.70])
        frame = np.array([0.32, 0.04, 0.05])
        near = np.clip(1 - outer / FRAME_OUTER, 0, 1)[..., None]
        margin = np.array([1.0, 0.42, 0.08]) * (1 - near) + np.array([1.0, 0.70, 0.30]) * near
    else:
        face = np.array([0.30, 0.05, 0.04]) + centre[..., None] * np.array([0.12, -0.02, -0.02])
        face = face * (1 - 0.25 * face_r[..., None] ** 2)
        rim = np.array([0.45, 0.12, 0.11])
        frame = np.array([0.03, 0.02, 0.02])
        margin = np.array([0.22, 0.03, 0.02])
    in_frame = (depth > 0) & (depth < FRAME_WIDTH)
    in_rim = (depth >= FRAME_WIDTH) & (depth < FRAME_WIDTH + RIM_WIDTH)
    rgb = np.where((depth <= 0)[..., None], margin, face)
    rgb = np.where(in_rim[..., None], rim, rgb)
    rgb = np.where(in_frame[..., None], frame, rgb)

    # A glint of the room's light on the lens, upper left.
    glint = np.exp(-(((x + 4.2) / 2.6) ** 2 + ((y + 4.6) / 1.6) ** 2))
    inside = depth >= FRAME_WIDTH + RIM_WIDTH
    rgb = rgb + (glint * inside * (0.55 if lit else 0.22))[..., None]
    return np.clip(rgb, 0, 1)


def make(lit):
    outer, x, y = geometry()
    rgb = paint(outer, x, y, lit)
    rgb = blur(rgb, 0.35 * SS)  # a lens is never perfectly sharp
    alpha = alpha_channel(outer)
    return downsample_rgba(np.concatenate([rgb, alpha[..., None]], axis=-1), SS)
