"""The enclosure photograph: a hammered red-orange powder-coated box seen from above,
its rounded, bevelled rim catching the light, lying on a dark wooden bench."""

import numpy as np

from imaging import (blur, fractal_noise, linear_to_srgb, normalize, normals_from_height,
                     resize_float, rng_for, rounded_rect_distance, srgb_to_linear, value_noise)

WIDTH, HEIGHT = 1440, 800
MARGIN = 20          # wood showing round the box
CORNER_RADIUS = 40
BEVEL_WIDTH = 14     # width of the rounded edge of the lid
LIGHT_POS = (150.0, -250.0, 1500.0)  # soft box, up and to the left (image y grows downwards)
CAMERA_POS = (720.0, 400.0, 2600.0)


def hammer_dimples(shape, cell, rng):
    """Hammertone: the powder coat flows into shallow round dimples, one per jittered
    grid cell; returns a height field (0 at the cell borders, negative in the dimples)."""
    h, w = shape
    gh, gw = h // cell + 3, w // cell + 3
    jitter = rng.uniform(0.1, 0.9, (gh, gw, 2))
    depth = rng.uniform(0.6, 1.0, (gh, gw))
    size = rng.uniform(0.75, 1.25, (gh, gw))
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    gy0 = (y // cell).astype(int) + 1
    gx0 = (x // cell).astype(int) + 1
    best = np.full(shape, np.inf)
    best_depth = np.zeros(shape)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            gy, gx = gy0 + dy, gx0 + dx
            px = (gx - 1 + jitter[gy, gx, 0]) * cell
            py = (gy - 1 + jitter[gy, gx, 1]) * cell
            d = np.hypot(x - px, y - py) / (cell * size[gy, gx])
            closer = d < best
            best = np.where(closer, d, best)
            best_depth = np.where(closer, depth[gy, gx], best_depth)
    return -best_depth * np.clip(1.0 - best * best, 0.0, 1.0)


def wood(shape, rng):
    """Dark stained wood, grain running left to right."""
    h, w = shape
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    warp = 26.0 * fractal_noise(shape, 220, rng, octaves=3)
    rings = np.sin(2 * np.pi * (y + warp + 0.015 * x) / 23.0)
    rings = np.sign(rings) * np.abs(rings) ** 0.6
    fibres = resize_float(rng.normal(0, 1, (h, w // 24 + 2)), (w // 24 * 24 + 48, h))[:, :w]
    fibres = blur(fibres, 0.6)
    blotch = fractal_noise(shape, 160, rng, octaves=3)
    tone = 0.5 + 0.22 * rings + 0.12 * fibres + 0.15 * blotch
    dark = srgb_to_linear(np.array([30, 19, 13]) / 255)
    light = srgb_to_linear(np.array([78, 50, 32]) / 255)
    t = np.clip(tone, 0, 1)[..., None]
    return dark * (1 - t) + light * t


def make():
    rng = rng_for("enclosure")
    shape = (HEIGHT, WIDTH)
    d = rounded_rect_distance(shape, MARGIN, MARGIN, WIDTH - MARGIN, HEIGHT - MARGIN, CORNER_RADIUS)
    inside_depth = np.clip(-d, 0, None)
    coverage = np.clip(0.5 - d, 0, 1)

    # Height of the lid: a rounded edge falling away over BEVEL_WIDTH pixels.
    t = np.clip(inside_depth / BEVEL_WIDTH, 0, 1)
    bevel = BEVEL_WIDTH * np.sqrt(1 - (1 - t) ** 2)
    flat = np.clip((inside_depth - BEVEL_WIDTH * 0.6) / 10.0, 0, 1)

    dimples = 0.7 * hammer_dimples(shape, 30, rng) + 0.3 * hammer_dimples(shape, 14, rng)
    dimples = blur(dimples, 1.4)
    peel = fractal_noise(shape, 7, rng, octaves=2)
    height = bevel + flat * (2.3 * dimples + 0.25 * peel)
    normal = normals_from_height(height, 1.0)

    # Powder coat: diffuse red-orange, a semi-gloss highlight and a soft sky reflection.
    base = srgb_to_linear(np.array([205, 62, 20]) / 255)
    shade_tint = fractal_noise(shape, 300, rng, octaves=3)
    albedo = base * (1 + 0.08 * shade_tint[..., None])
    speck = rng.random(shape)
    flakes = np.where(speck < 0.06, rng.uniform(-1, 1.0, shape), 0.0)
    flakes = blur(flakes, 0.55)
    albedo = albedo * (1 + 0.5 * flakes[..., None] * flat[..., None])

    # A soft box up and to the left of the camera: its direction and the half vector
    # change across the lid, so the gloss gathers into a broad hot spot that the dimples
    # break up into glints.
    yy, xx = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float64)
    to_light = np.stack([LIGHT_POS[0] - xx, LIGHT_POS[1] - yy, np.full_like(xx, LIGHT_POS[2])], axis=-1)
    to_light /= np.linalg.norm(to_light, axis=-1, keepdims=True)
    to_eye = np.stack([CAMERA_POS[0] - xx, CAMERA_POS[1] - yy, np.full_like(xx, CAMERA_POS[2])], axis=-1)
    to_eye /= np.linalg.norm(to_eye, axis=-1, keepdims=True)
    half = to_light + to_eye
    half /= np.linalg.norm(half, axis=-1, keepdims=True)
    lambert = np.clip(np.sum(normal * to_light, axis=-1), 0, 1)
    n_dot_h = np.clip(np.sum(normal * half, axis=-1), 0, 1)
    gloss = 0.45 * n_dot_h ** 300 + 0.09 * n_dot_h ** 40
    # Metallic flakes in the coat glint where the light reaches them.
    glints = np.where(rng.random(shape) < 0.012, rng.uniform(0.3, 1.0, shape), 0.0)
    glints = blur(glints, 0.5) * (0.25 + 3.0 * n_dot_h ** 30) * flat
    sky = 0.008 * np.clip(normal[..., 2], 0, 1)

    # The photographer's light falls off a little towards the lower right and the corners.
    pool = 1.0 - 0.28 * ((xx / WIDTH - 0.3) ** 2 + (yy / HEIGHT - 0.25) ** 2)
    pool = pool * (1 + 0.04 * value_noise(shape, 400, rng))

    paint = albedo * (0.12 + 0.95 * lambert)[..., None] + (gloss + sky + glints)[..., None] * [1.0, 0.84, 0.74]
    # The edge catches light and the coat is thinner on it, so the rim reads paler.
    rim = np.exp(-((inside_depth - 4.0) / 3.5) ** 2) * np.clip(0.35 + 1.2 * lambert, 0, 1.4)
    pale = srgb_to_linear(np.array([250, 214, 186]) / 255)
    paint = paint * (1 - 0.55 * rim[..., None]) + pale * (0.55 * rim[..., None])
    paint = paint * pool[..., None]

    # The bench, with the box's soft shadow falling to the lower right.
    bench = wood(shape, rng)
    shadow_d = rounded_rect_distance(shape, MARGIN + 5, MARGIN + 7, WIDTH - MARGIN + 5, HEIGHT - MARGIN + 7, CORNER_RADIUS)
    shadow = blur((shadow_d < 0).astype(np.float64), 6.0)
    contact = blur((d < 1.5).astype(np.float64), 1.5)
    bench = bench * (1 - 0.65 * shadow - 0.3 * contact)[..., None]
    bench = bench * (0.9 + 0.1 * pool)[..., None]

    image = paint * coverage[..., None] + bench * (1 - coverage[..., None])
    image = linear_to_srgb(image)
    grain = rng.normal(0, 0.006, image.shape)  # a little sensor noise
    return np.clip(image + grain, 0, 1)
