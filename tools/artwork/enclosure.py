"""The enclosure photograph: a hammered red-orange powder-coated box seen from above,
its rounded, bevelled rim catching the light, lying on a dark wooden bench."""

import numpy as np

from imaging import (blur, fractal_noise, linear_to_srgb, normalize, normals_from_height,
                     resize_float, rng_for, rounded_rect_distance, srgb_to_linear, value_noise)

WIDTH, HEIGHT = 1440, 800
MARGIN = 20          # wood showing round the box
CORNER_RADIUS = 40
BEVEL_WIDTH = 17     # width of the rounded edge of the lid
KEY_LIGHT = normalize([-0.40, -0.42, 0.81])  # the soft box, up and to the left (image y grows down)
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
    return -best_depth * np.cos(np.clip(best, 0.0, 1.0) * np.pi / 2) ** 2


def wood(shape, rng):
    """Dark stained, varnished oak, grain running left to right: growth rings with darker
    late wood, fine fibres and open pores."""
    h, w = shape
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    warp = 30.0 * fractal_noise(shape, 260, rng, octaves=3) + 6.0 * fractal_noise(shape, 40, rng, octaves=2)
    phase = (y + warp + 0.02 * x) / 19.0
    ring = phase - np.floor(phase)
    late = np.exp(-((ring - 0.8) / 0.09) ** 2)
    stretch = 48
    fibres = resize_float(rng.normal(0, 1, (h, w // stretch + 3)), ((w // stretch + 3) * stretch, h))[:, :w]
    pores = np.where(rng.random(shape) < 0.01, 1.0, 0.0)
    pores = resize_float(pores[:, ::6], (w, h))
    blotch = fractal_noise(shape, 160, rng, octaves=3)
    tone = 0.62 - 0.42 * late + 0.08 * fibres + 0.12 * blotch - 0.35 * np.clip(pores, 0, 1)
    dark = srgb_to_linear(np.array([28, 17, 11]) / 255)
    light = srgb_to_linear(np.array([104, 66, 40]) / 255)
    t = np.clip(tone, 0, 1)[..., None]
    return dark * (1 - t) + light * t


def wear(shape, rng, count=40):
    """Hairline scratches and a little dust: a box that has been handled and gigged."""
    from PIL import Image, ImageDraw
    h, w = shape
    ss = 3
    canvas = Image.new("L", (w * ss, h * ss), 0)
    draw = ImageDraw.Draw(canvas)
    for _ in range(count):
        x0, y0 = rng.uniform(60, w - 60), rng.uniform(60, h - 60)
        length = rng.uniform(15, 90)
        angle = rng.uniform(0, np.pi)
        bend = rng.uniform(-0.4, 0.4)
        points = []
        for k in range(12):
            t = k / 11.0
            a = angle + bend * t
            points.append(((x0 + np.cos(a) * length * t) * ss, (y0 + np.sin(a) * length * t) * ss))
        draw.line(points, fill=int(rng.uniform(90, 200)), width=1)
    scratches = np.asarray(canvas.resize((w, h), Image.BOX), dtype=np.float64) / 255.0
    dust = np.where(rng.random(shape) < 0.0004, rng.uniform(0.4, 1.0, shape), 0.0)
    return scratches, blur(dust, 0.7) * 3.0


def smooth_box(u, v, half_u, half_v, soft):
    """1 inside a rectangle of direction space, falling off softly over `soft`."""
    def edge(t, half):
        return np.clip((half - np.abs(t)) / soft + 0.5, 0, 1)
    a, b = edge(u, half_u), edge(v, half_v)
    return (a * a * (3 - 2 * a)) * (b * b * (3 - 2 * b))


def studio(r):
    """Radiance seen along reflected directions r (x right, y down the picture, z up to the
    camera): a big soft box up and to the left, a thin window strip on the right, a dim
    room, and the dark camera and photographer straight overhead."""
    rx, ry, rz = r[..., 0], r[..., 1], r[..., 2]
    room = 0.03 + 0.05 * np.clip(rz, 0, 1)
    soft_box = smooth_box(rx + 0.24, ry + 0.17, 0.27, 0.18, 0.16)
    soft_box = 1.3 * soft_box * (0.55 + 0.45 * np.exp(-((rx + 0.24) ** 2 + (ry + 0.17) ** 2) / (2 * 0.13 ** 2)))
    strip = 0.32 * smooth_box(rx - 0.40, ry - 0.02, 0.13, 0.5, 0.14)
    overhead = np.exp(-(rx * rx + ry * ry) / (2 * 0.06 ** 2))
    return (room + soft_box + strip) * (1 - 0.6 * overhead)


def make():
    rng = rng_for("enclosure")
    shape = (HEIGHT, WIDTH)
    d = rounded_rect_distance(shape, MARGIN, MARGIN, WIDTH - MARGIN, HEIGHT - MARGIN, CORNER_RADIUS)
    inside_depth = np.clip(-d, 0, None)
    coverage = np.clip(0.5 - d, 0, 1)

    # Height of the lid: a rounded edge falling away over BEVEL_WIDTH pixels.
    t = np.clip(inside_depth / BEVEL_WIDTH, 0, 1)
    bevel = BEVEL_WIDTH * np.sqrt(1 - (1 - t) ** 2)
    flat = np.clip((inside_depth - BEVEL_WIDTH * 0.5) / 10.0, 0, 1)

    # Hammertone: the coat flows into shallow dimples of two sizes, with a slight orange
    # peel on top.
    dimples = 0.8 * hammer_dimples(shape, 28, rng) + 0.2 * hammer_dimples(shape, 13, rng)
    dimples = blur(dimples, 1.8)
    peel = fractal_noise(shape, 7, rng, octaves=2)
    height = bevel + flat * (3.2 * dimples + 0.08 * peel)
    normal = normals_from_height(height, 1.0)

    # Colour of the coat, with its metallic flakes: a few brighter, a few darker.
    base = srgb_to_linear(np.array([204, 60, 20]) / 255)
    shade_tint = fractal_noise(shape, 300, rng, octaves=3)
    albedo = base * (1 + 0.08 * shade_tint[..., None])
    flakes = np.where(rng.random(shape) < 0.06, rng.uniform(-1, 1.0, shape), 0.0)
    flakes = blur(flakes, 0.55)
    coarse = np.where(rng.random(shape) < 0.004, rng.uniform(-0.8, 1.0, shape), 0.0)
    flakes = flakes + 2.5 * blur(coarse, 1.0)
    albedo = albedo * (1 + 0.5 * np.clip(flakes, -1.2, 1.5)[..., None] * flat[..., None])

    # Geometry of the photograph: the camera high above the middle of the box.
    yy, xx = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float64)
    to_eye = np.stack([CAMERA_POS[0] - xx, CAMERA_POS[1] - yy, np.full_like(xx, CAMERA_POS[2])], axis=-1)
    to_eye /= np.linalg.norm(to_eye, axis=-1, keepdims=True)
    n_dot_v = np.clip(np.sum(normal * to_eye, axis=-1), 0, 1)
    reflected = 2 * n_dot_v[..., None] * normal - to_eye

    # Diffuse light from the soft box, with a little fill.
    lambert = np.clip(normal @ KEY_LIGHT, 0, 1)
    diffuse = 0.10 + 0.95 * lambert

    # Semi-gloss clear coat: the studio reflected, stronger at grazing angles.
    fresnel = 0.05 + 0.95 * (1 - n_dot_v) ** 5
    gloss = fresnel * studio(reflected) * 1.15
    # Flakes that happen to face the soft box glint.
    glints = np.where(rng.random(shape) < 0.012, rng.uniform(0.3, 1.0, shape), 0.0)
    glints = blur(glints, 0.5) * (0.15 + 0.5 * studio(reflected)) * flat

    # The photographer's light falls off a little towards the lower right and the corners.
    pool = 1.0 - 0.30 * ((xx / WIDTH - 0.3) ** 2 + (yy / HEIGHT - 0.25) ** 2)
    pool = pool * (1 + 0.04 * value_noise(shape, 400, rng))

    paint = albedo * diffuse[..., None] + (gloss + glints)[..., None] * [1.0, 0.70, 0.52]
    # The coat runs thin over the edge, so the rim shows paler, catching the light.
    rim = np.exp(-((inside_depth - 5.0) / 4.5) ** 2) * np.clip(0.3 + 1.1 * lambert, 0, 1.3)
    pale = srgb_to_linear(np.array([246, 206, 176]) / 255)
    paint = paint * (1 - 0.5 * rim[..., None]) + pale * (0.5 * rim[..., None])
    paint = paint * pool[..., None]
    scratches, dust = wear(shape, rng)
    paint = paint + (0.10 * scratches * flat)[..., None] * [1.0, 0.8, 0.7] + (0.06 * dust * flat)[..., None]

    # The bench, with the box's soft shadow falling to the lower right.
    bench = wood(shape, rng)
    shadow_d = rounded_rect_distance(shape, MARGIN + 5, MARGIN + 7, WIDTH - MARGIN + 5, HEIGHT - MARGIN + 7, CORNER_RADIUS)
    shadow = blur((shadow_d < 0).astype(np.float64), 6.0)
    contact = blur((d < 1.5).astype(np.float64), 1.5)
    bench = bench * (1 - 0.6 * shadow - 0.3 * contact)[..., None]
    bench = bench * (0.85 + 0.15 * pool)[..., None]

    image = paint * coverage[..., None] + bench * (1 - coverage[..., None])
    image = linear_to_srgb(image)
    grain = rng.normal(0, 0.006, image.shape)  # a little sensor noise
    return np.clip(image + grain, 0, 1)
