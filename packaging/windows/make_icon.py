#!/usr/bin/env python3
"""Writes the icon file of each Windows program, packaging/windows/lanchat-<name>.ico
for the client, the server and the frame maker, from the PNG renderings in
packaging/icons/ (render.sh makes them).

Each size goes into the icon file as the PNG it is (Windows Vista and later read
PNG entries of any size), so nothing is decoded and the pictures stay exact.
Run it again after the icons change:  python3 packaging/windows/make_icon.py
"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
SIZES = [16, 24, 32, 48, 64, 128, 256]
PROGRAMS = ["client", "server", "framer"]


def write_icon(name):
    images = [(HERE.parent / "icons" / f"lanchat-{name}-{size}.png").read_bytes() for size in SIZES]
    header = struct.pack("<HHH", 0, 1, len(images))   # reserved, type 1 (icon), count
    offset = len(header) + 16 * len(images)
    directory = b""
    for size, image in zip(SIZES, images):
        side = size % 256   # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    (HERE / f"lanchat-{name}.ico").write_bytes(header + directory + b"".join(images))


def main():
    for name in PROGRAMS:
        write_icon(name)


if __name__ == "__main__":
    main()
