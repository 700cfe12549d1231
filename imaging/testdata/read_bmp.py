#!/usr/bin/env python3
"""Reads bitmaps back with PIL, an independent reader, and compares them with
the raw grey pictures they were made from.

Each line of the manifest names: bitmap file, raw picture file, width,
height, bits per pixel. Exit 0 when every bitmap matches, 1 on a mismatch
(printed), 77 when PIL is not available."""
import os
import sys

try:
    from PIL import Image
except ImportError:
    sys.exit(77)


def check(bmp, raw, width, height, bits):
    with open(raw, "rb") as f:
        grey = f.read()
    if len(grey) != width * height:
        return "raw picture has %d bytes" % len(grey)
    stride = (width * bits // 8 + 3) // 4 * 4
    expected_size = (1078 if bits == 8 else 54) + stride * height
    if os.path.getsize(bmp) != expected_size:
        return "file size %d, expected %d" % (os.path.getsize(bmp), expected_size)
    with Image.open(bmp) as img:
        if img.format != "BMP":
            return "format %s" % img.format
        if img.size != (width, height):
            return "size %s" % (img.size,)
        want_mode = "L" if bits == 8 else "RGB"
        if img.mode != want_mode:
            return "mode %s, expected %s" % (img.mode, want_mode)
        data = img.tobytes()
    want = grey if bits == 8 else bytes(v for v in grey for _ in range(3))
    if data != want:
        first = next(i for i in range(len(want)) if data[i] != want[i])
        return "pixels differ from byte %d" % first
    return None


def main():
    failures = 0
    with open(sys.argv[1]) as manifest:
        for line in manifest:
            if not line.strip():
                continue
            bmp, raw, w, h, bits = line.split()
            error = check(bmp, raw, int(w), int(h), int(bits))
            if error:
                print("%s: %s" % (bmp, error))
                failures += 1
    sys.exit(1 if failures else 0)


main()
