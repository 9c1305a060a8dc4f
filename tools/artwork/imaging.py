"""Small image helpers shared by the pedal's picture generators: noise, blur, distance
fields, supersampled downsizing and PNG writing."""

import numpy as np
from PIL import Image


def rng_for(name, seed=20261218):
    """A random generator of its own for each picture, so changing one leaves the rest alone."""
    return np.random.default_rng([seed] + [ord(c) for c in name])


def resize_float(a, size, resample=Image.BICUBIC):
    """Resizes a 2-D float array to size = (width, height)."""
    return np.asarray(Image.fromarray(a.astype(np.float32), mode="F").resize(size, resample), dtype=np.float64)


def value_noise(shape, cell, rng):
    """Smooth noise in about [-1, 1] whose features are about `cell` pixels wide."""
    h, w = shape
    gh, gw = int(np.ceil(h / cell)) + 3, int(np.ceil(w / cell)) + 3
    grid = rng.uniform(-1.0, 1.0, (gh, gw))
    big = resize_float(grid, (gw * cell, gh * cell))
    return big[cell : cell + h, cell : cell + w]


def fractal_noise(shape, cell, rng, octaves=4, gain=0.5):
    """Sum of value-noise octaves, halving the feature size each time; about [-1, 1]."""
    total = np.zeros(shape)
    amplitude, norm = 1.0, 0.0
    for _ in range(octaves):
        total += amplitude * value_noise(shape, max(int(cell), 1), rng)
        norm += amplitude
        amplitude *= gain
        cell /= 2.0
    return total / norm


def box_blur(a, radius, axis):
    if radius < 1:
        return a
    pad = [(0, 0)] * a.ndim
    pad[axis] = (radius + 1, radius)
    c = np.cumsum(np.pad(a, pad, mode="edge"), axis=axis)
    n = a.shape[axis]
    hi = np.take(c, np.arange(2 * radius + 1, 2 * radius + 1 + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return (hi - lo) / (2 * radius + 1)


def blur(a, sigma):
    """Approximate Gaussian blur (three box passes per axis) of a 2-D or 3-D array."""
    if sigma <= 0:
        return a
    radius = int(round(np.sqrt(12.0 * sigma * sigma / 3.0 + 1.0) / 2.0))
    out = a.astype(np.float64)
    if radius < 1:
        kernel = np.array([sigma * sigma / 2, 1 - sigma * sigma, sigma * sigma / 2])
        for axis in (0, 1):
            out = (np.roll(out, 1, axis) * kernel[0] + out * kernel[1] + np.roll(out, -1, axis) * kernel[2])
        return out
    for _ in range(3):
        for axis in (0, 1):
            out = box_blur(out, radius, axis)
    return out


def rounded_rect_distance(shape, left, top, right, bottom, radius, scale=1.0):
    """Signed distance in pixels to a rounded rectangle (negative inside), sampled at
    pixel centres of an image `scale` times the nominal size."""
    h, w = shape
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    x = (x + 0.5) / scale
    y = (y + 0.5) / scale
    cx, cy = (left + right) / 2.0, (top + bottom) / 2.0
    hx, hy = (right - left) / 2.0 - radius, (bottom - top) / 2.0 - radius
    qx, qy = np.abs(x - cx) - hx, np.abs(y - cy) - hy
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    inside = np.minimum(np.maximum(qx, qy), 0)
    return (outside + inside - radius) * scale


def normals_from_height(h, strength=1.0):
    gy, gx = np.gradient(h * strength)
    n = np.stack([-gx, -gy, np.ones_like(h)], axis=-1)
    return n / np.linalg.norm(n, axis=-1, keepdims=True)


def normalize(v):
    v = np.asarray(v, dtype=np.float64)
    return v / np.linalg.norm(v)


def downsample_rgba(rgba, factor):
    """Box-averages a straight-alpha float RGBA image by an integer factor, weighting
    colour by alpha so edges do not pick up the colour of transparent pixels."""
    h, w, _ = rgba.shape
    a = rgba[..., 3:4]
    pre = np.concatenate([rgba[..., :3] * a, a], axis=-1)
    pre = pre.reshape(h // factor, factor, w // factor, factor, 4).mean(axis=(1, 3))
    alpha = pre[..., 3:4]
    rgb = np.where(alpha > 1e-6, pre[..., :3] / np.maximum(alpha, 1e-6), 0.0)
    return np.concatenate([rgb, alpha], axis=-1)


def to_uint8(a):
    return np.clip(np.rint(a * 255.0), 0, 255).astype(np.uint8)


def save_png(array01, path):
    """Writes an RGB or RGBA float image in [0, 1] as an 8-bit, non-interlaced PNG with
    no metadata chunks."""
    mode = "RGBA" if array01.shape[-1] == 4 else "RGB"
    Image.fromarray(to_uint8(array01), mode=mode).save(path, format="PNG", optimize=True)


def save_image(image, path):
    image.save(path, format="PNG", optimize=True)


def srgb_to_linear(c):
    c = np.asarray(c, dtype=np.float64)
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def linear_to_srgb(c):
    c = np.clip(c, 0.0, None)
    return np.where(c <= 0.0031308, c * 12.92, 1.055 * np.power(c, 1 / 2.4) - 0.055)
