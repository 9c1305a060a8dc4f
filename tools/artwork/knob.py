"""The knob's four layers: the black knurled cap that turns with the value, and the
shading, sheen and drop shadow that stay put under the fixed studio light.

The cap is lit evenly all round (a ring light), because it rotates: any highlight baked
into it would turn with the knob. The directional light lives in the shading and sheen
layers, which the editor draws unrotated over the cap."""

import numpy as np

from imaging import blur, downsample_rgba, fractal_noise, resize_float, rng_for

CAP_SIZE = (521, 527)
SHEEN_SIZE = (363, 367)
SHADOW_SIZE = (591, 573)
SS = 2  # supersampling

# Radii in cap pixels.
OUTER_RADIUS = 256.0    # edge of the knurled skirt
SKIRT_RADIUS = 209.0    # where the knurl meets the chamfer
TOP_RADIUS = 200.0      # the spun top face
RIDGES = 60
LIGHT_ANGLE = np.radians(135.0)  # the light comes from the upper left (maths angle, y up)


def polar(size, ss=1):
    w, h = size
    y, x = np.mgrid[0 : h * ss, 0 : w * ss].astype(np.float64)
    x = (x + 0.5) / ss - w / 2.0
    y = (y + 0.5) / ss - h / 2.0
    r = np.hypot(x, y)
    phi = np.arctan2(-y, x)  # maths angle, counter-clockwise, 0 = three o'clock
    return x, y, r, phi


def smoothstep(e0, e1, v):
    t = np.clip((v - e0) / (e1 - e0), 0, 1)
    return t * t * (3 - 2 * t)


def angular_streaks(phi, r, rng, count=2048, mix_radius=90.0):
    """Fine radial streaks: brightness varies quickly round the disc and slowly along a
    radius, as a spun and brushed face does."""
    table_a = rng.normal(0, 1, count)
    table_b = rng.normal(0, 1, count)
    idx = (phi / (2 * np.pi) % 1.0) * count
    i0 = idx.astype(int) % count
    i1 = (i0 + 1) % count
    f = idx - np.floor(idx)
    a = table_a[i0] * (1 - f) + table_a[i1] * f
    b = table_b[i0] * (1 - f) + table_b[i1] * f
    m = 0.5 + 0.5 * np.sin(r / mix_radius * np.pi)
    return a * m + b * (1 - m)


def make_cap():
    rng = rng_for("knob-cap")
    x, y, r, phi = polar(CAP_SIZE, SS)
    shade = np.zeros_like(r)

    # Spun top: near-black anodised aluminium with streaks and faint turning rings.
    streak = angular_streaks(phi, r, rng)
    rings = np.interp(r, np.arange(0, 300, 0.7), rng.normal(0, 1, len(np.arange(0, 300, 0.7))))
    top = 0.095 + 0.030 * streak + 0.010 * rings + 0.03 * (r / TOP_RADIUS) ** 2

    # Chamfer: a narrow machined edge that catches the ring light.
    t = np.clip((r - TOP_RADIUS) / (SKIRT_RADIUS - TOP_RADIUS), 0, 1)
    chamfer = 0.12 + 0.30 * np.sin(np.pi * t) ** 2

    # Knurled skirt: sharp ridges, each with a lit and a shaded flank, dulling outwards.
    ridge_phase = (phi / (2 * np.pi) * RIDGES) % 1.0
    flank_lit = ridge_phase < 0.5
    tri = np.abs(ridge_phase - 0.5) * 2
    skirt_t = np.clip((r - SKIRT_RADIUS) / (OUTER_RADIUS - SKIRT_RADIUS), 0, 1)
    crest = np.exp(-((tri - 1.0) / 0.12) ** 2) + np.exp(-((tri - 0.0) / 0.10) ** 2) * 0.5
    skirt = np.where(flank_lit, 0.16, 0.045) + 0.16 * crest
    skirt = skirt * (1.0 - 0.55 * skirt_t) + 0.01 * fractal_noise(r.shape, 12, rng, octaves=2)
    groove = np.exp(-((r - SKIRT_RADIUS) / 1.6) ** 2)
    skirt = skirt * (1 - 0.7 * groove)

    shade = np.where(r < TOP_RADIUS, top, np.where(r < SKIRT_RADIUS, chamfer, skirt))
    rgb = np.stack([shade * 0.97, shade * 0.98, shade * 1.03], axis=-1)

    # Painted white pointer at twelve o'clock, near the rim.
    half_width = 6.5
    along = -y
    across = np.abs(x)
    in_line = (across < half_width) & (along > 128) & (along < 190)
    end_round = (np.hypot(across, along - 128) < half_width) | (np.hypot(across, along - 190) < half_width)
    pointer = (in_line | end_round).astype(np.float64)
    pointer = blur(pointer, 0.6 * SS)
    paint = np.array([0.92, 0.91, 0.87]) * (0.92 + 0.08 * fractal_noise(r.shape, 6, rng, octaves=2))[..., None]
    rgb = rgb * (1 - pointer[..., None]) + paint * pointer[..., None]

    alpha = np.clip(OUTER_RADIUS - r + 0.5, 0, 1)
    rgb = rgb * (1 - 0.5 * smoothstep(OUTER_RADIUS - 6, OUTER_RADIUS, r))[..., None]
    return downsample_rgba(np.concatenate([np.clip(rgb, 0, 1), alpha[..., None]], axis=-1), SS)


def make_shading():
    x, y, r, phi = polar(CAP_SIZE, SS)
    u = r / OUTER_RADIUS
    glow = np.exp(-((x + 14) ** 2 + (y + 14) ** 2) / (2 * 70.0 ** 2))
    value = 0.10 * (1 - u ** 2) + 0.45 * glow
    value = value * (1 - 0.9 * smoothstep(0.75, 1.0, u))
    alpha = np.clip(OUTER_RADIUS - r + 0.5, 0, 1)
    rgb = np.stack([value, value, value * 1.02], axis=-1)
    return downsample_rgba(np.concatenate([np.clip(rgb, 0, 1), alpha[..., None]], axis=-1), SS)


def make_sheen():
    rng = rng_for("knob-sheen")
    x, y, r, phi = polar(SHEEN_SIZE, SS)
    radius = TOP_RADIUS / CAP_SIZE[1] * SHEEN_SIZE[1]
    streak = angular_streaks(phi, r * 2.0, rng, count=1600)
    streak = 0.5 + 0.5 * np.tanh(streak * 0.9)

    def sector(centre, width):
        d = np.angle(np.exp(1j * (phi - centre)))
        return np.exp(-(d / width) ** 2)

    sectors = (1.0 * sector(LIGHT_ANGLE, 0.32) + 0.75 * sector(LIGHT_ANGLE + np.pi, 0.30)
               + 0.25 * sector(LIGHT_ANGLE + np.pi / 2, 0.22) + 0.20 * sector(LIGHT_ANGLE - np.pi / 2, 0.22))
    centre_fade = smoothstep(6, 40, r)
    edge = 1 - smoothstep(radius - 4, radius, r)
    alpha = (0.05 + 0.85 * sectors * streak) * centre_fade * edge
    alpha = np.clip(alpha, 0, 0.9)
    rgb = np.stack([np.ones_like(r), np.full_like(r, 0.98), np.full_like(r, 0.95)], axis=-1)
    return downsample_rgba(np.concatenate([rgb, alpha[..., None]], axis=-1), SS)


def make_shadow():
    # The light comes from the upper left, so the shadow sits a little towards the lower
    # right of the knob, still opaque in the middle of the picture.
    x, y, r, phi = polar(SHADOW_SIZE, SS)
    r = np.hypot(x - 11.0, y - 11.0)
    alpha = 1 - smoothstep(222.0, 272.0, r)
    rgb = np.zeros(r.shape + (3,))
    return downsample_rgba(np.concatenate([rgb, alpha[..., None]], axis=-1), SS)
