#!/usr/bin/env python3
"""Makes the executable's icon file from the icon artwork.

Usage: make_windows_icon.py ARTWORK_DIR OUTPUT_ICO

ARTWORK_DIR holds icon-<size>.png images drawn from the artwork
(icons/draw_icon.py). The icon group takes nine sizes; a size the artwork
does not draw is scaled from the 256-pixel image. Sizes 16 to 128 are stored
as 32-bit bitmaps with mask, 256 as PNG (icotool, Debian's icoutils).
"""

import os
import subprocess
import sys

BITMAP_SIZES = (16, 24, 32, 48, 64, 72, 96, 128)
PNG_SIZE = 256


def image_for(artwork_dir, scratch_dir, size):
    drawn = os.path.join(artwork_dir, f"icon-{size}.png")
    if os.path.exists(drawn):
        return drawn
    scaled = os.path.join(scratch_dir, f"icon-{size}.png")
    largest = os.path.join(artwork_dir, f"icon-{PNG_SIZE}.png")
    subprocess.run(
        ["convert", largest, "-filter", "Lanczos", "-resize", f"{size}x{size}",
         "-define", "png:color-type=6", scaled],
        check=True)
    return scaled


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    artwork_dir, output = sys.argv[1], sys.argv[2]
    scratch_dir = os.path.join(os.path.dirname(os.path.abspath(output)), "scaled-icons")
    os.makedirs(scratch_dir, exist_ok=True)
    command = ["icotool", "--create", "--output", output, "--bit-depth=32"]
    command += [image_for(artwork_dir, scratch_dir, size) for size in BITMAP_SIZES]
    command += ["--raw", image_for(artwork_dir, scratch_dir, PNG_SIZE)]
    subprocess.run(command, check=True)


if __name__ == "__main__":
    main()
