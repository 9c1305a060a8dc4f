"""Builds the pedal's ten pictures into resources/ and the preview pictures into docs/.
Every random choice comes from a fixed seed, so the same sources give the same pixels."""

import argparse
import os
import tempfile

import enclosure
import imaging
import knob
import labels
import leds
import previews
import toggle


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--resources", default=os.path.join(root, "resources"))
    parser.add_argument("--docs", default=os.path.join(root, "docs"))
    parser.add_argument("--only", nargs="*", help="build just these pictures (file names without .png)")
    args = parser.parse_args()

    builders = {
        "enclosure": lambda work: imaging.save_png(enclosure.make(), out("enclosure")),
        "labels": lambda work: imaging.save_image(labels.make(), out("labels")),
        "knob-cap": lambda work: imaging.save_png(knob.make_cap(), out("knob-cap")),
        "knob-shading": lambda work: imaging.save_png(knob.make_shading(), out("knob-shading")),
        "knob-sheen": lambda work: imaging.save_png(knob.make_sheen(), out("knob-sheen")),
        "knob-shadow": lambda work: imaging.save_png(knob.make_shadow(), out("knob-shadow")),
        "led-on": lambda work: imaging.save_png(leds.make(lit=True), out("led-on")),
        "led-off": lambda work: imaging.save_png(leds.make(lit=False), out("led-off")),
        "toggle-off": lambda work: imaging.save_png(toggle.make(work, lever_on=False), out("toggle-off")),
        "toggle-on": lambda work: imaging.save_png(toggle.make(work, lever_on=True), out("toggle-on")),
    }

    def out(name):
        return os.path.join(args.resources, name + ".png")

    wanted = args.only or list(builders)
    with tempfile.TemporaryDirectory(prefix="pedal-artwork-") as work:
        for name in wanted:
            print(f"  {name}.png", flush=True)
            builders[name](work)
    previews.write_all(args.resources, args.docs)
    print(f"  previews in {args.docs}")


if __name__ == "__main__":
    main()
