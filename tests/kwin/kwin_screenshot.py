#!/usr/bin/python3
"""Takes a picture of part of KWin's screen through its ScreenShot2 D-Bus interface and writes it
as a PPM file, which ImageMagick and a short script alike can read.

    kwin_screenshot.py X Y WIDTH HEIGHT OUT.ppm

KWin writes the raw pixels into a pipe whose end it gets over D-Bus; gdbus and dbus-send can't
pass one, so this is Python. KWin answers with the picture's size, stride and QImage format; the
formats it uses are 32 bits a pixel with the bytes in memory B, G, R, A (or X). Exits 1 with one
line on stderr when KWin refuses or has no picture (a KWin without the interface, or one that
can't read back what it rendered).
"""
import os
import sys
import threading

import dbus

# QImage formats of 32 bits a pixel, stored as 0xAARRGGBB: RGB32, ARGB32, ARGB32_Premultiplied.
BGRA_FORMATS = {4, 5, 6}


def main():
    if len(sys.argv) != 6:
        sys.exit("usage: kwin_screenshot.py X Y WIDTH HEIGHT OUT.ppm")
    x, y, width, height = (int(arg) for arg in sys.argv[1:5])
    out = sys.argv[5]

    read_end, write_end = os.pipe()
    chunks = []
    # KWin writes only after it has answered; the reader drains the pipe meanwhile so that a large
    # picture can't fill it and stall KWin.
    def drain():
        chunks.extend(iter(lambda: os.read(read_end, 1 << 16), b""))

    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    try:
        screenshot = dbus.SessionBus().get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
        info = screenshot.CaptureArea(x, y, dbus.UInt32(width), dbus.UInt32(height),
                                      dbus.Dictionary({}, signature="sv"),
                                      dbus.types.UnixFd(write_end),
                                      dbus_interface="org.kde.KWin.ScreenShot2", timeout=20)
    except dbus.DBusException as error:
        os.close(write_end)
        reader.join()
        sys.exit(f"kwin_screenshot.py: KWin took no picture: {error.get_dbus_message()}")
    os.close(write_end)
    reader.join()
    os.close(read_end)

    data = b"".join(chunks)
    w, h, stride, fmt = (int(info[key]) for key in ("width", "height", "stride", "format"))
    if fmt not in BGRA_FORMATS or len(data) < stride * h:
        sys.exit(f"kwin_screenshot.py: a picture of format {fmt}, {len(data)} bytes for {w}x{h}")
    rgb = bytearray()
    for row in range(h):
        line = data[row * stride:row * stride + 4 * w]
        # B, G, R, A in memory: R, G and B for the PPM.
        pixels = bytearray(3 * w)
        pixels[0::3] = line[2::4]
        pixels[1::3] = line[1::4]
        pixels[2::3] = line[0::4]
        rgb += pixels
    with open(out, "wb") as file:
        file.write(b"P6\n%d %d\n255\n" % (w, h) + bytes(rgb))


if __name__ == "__main__":
    main()
