#!/bin/sh
# Renders the icons' PNG sizes from their drawings: lanchat-client.svg (the Client,
# on Linux and Windows), lanchat-server.svg and lanchat-framer.svg (Server.exe and
# framer.exe). Needs rsvg-convert (scripts/install-deps.sh artwork). Run after
# changing a drawing, then packaging/windows/make_icon.py; the PNGs are kept in the
# tree so that building needs no SVG renderer.
set -eu
cd "$(dirname "$0")"
for drawing in lanchat-client lanchat-server lanchat-framer; do
    for size in 16 24 32 48 64 128 256; do
        rsvg-convert -w "$size" -h "$size" "$drawing.svg" -o "$drawing-$size.png"
    done
done
