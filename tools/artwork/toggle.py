"""The toggle switch pictures, from POV-Ray renders of toggle.pov: a beauty pass and a
flat white mask pass for each lever position, reduced to 200 x 200 with the mask as the
picture's alpha."""

import os
import subprocess

import numpy as np
from PIL import Image

from imaging import downsample_rgba

SIZE = 200
RENDER_SCALE = 4
SCENE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "toggle.pov")


def render(work_dir, lever_on, mask):
    out = os.path.join(work_dir, f"toggle-{'on' if lever_on else 'off'}-{'mask' if mask else 'rgb'}.png")
    n = SIZE * RENDER_SCALE
    subprocess.run(
        ["povray", f"+I{SCENE}", f"+O{out}", f"+W{n}", f"+H{n}", "+FN8", "-D", "-V", "+A0.02", "+AM2", "+R3",
         "+WT4", f"Declare=LeverOn={1 if lever_on else 0}", f"Declare=MaskPass={1 if mask else 0}"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=work_dir)
    return np.asarray(Image.open(out).convert("RGB"), dtype=np.float64) / 255.0


def make(work_dir, lever_on):
    rgb = render(work_dir, lever_on, mask=False)
    alpha = render(work_dir, lever_on, mask=True).mean(axis=-1)
    rgba = np.concatenate([rgb, alpha[..., None]], axis=-1)
    return downsample_rgba(rgba, RENDER_SCALE)
