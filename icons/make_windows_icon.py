#!/usr/bin/env python3
"""Packs the executable's icon file from the drawn icon images.

Usage: make_windows_icon.py ICON_DIR OUTPUT_ICO

ICON_DIR holds icon-<size>.png as icons/draw_icon.py draws them. The icon
group takes nine sizes: 16 to 128 stored as 32-bit bitmaps with mask, 256
stored as PNG (icotool, from Debian's icoutils).
"""

import os
import subprocess
import sys

BITMAP_SIZES = (16, 24, 32, 48, 64, 72, 96, 128)
PNG_SIZE = 256


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    icon_dir, output = sys.argv[1], sys.argv[2]
    image = lambda size: os.path.join(icon_dir, f"icon-{size}.png")
    command = ["icotool", "--create", "--output", output, "--bit-depth=32"]
    command += [image(size) for size in BITMAP_SIZES]
    command += ["--raw", image(PNG_SIZE)]
    subprocess.run(command, check=True)


if __name__ == "__main__":
    main()
