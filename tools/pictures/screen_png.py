#!/usr/bin/env python3
"""Renders a screen of the program's screen log as a PNG picture.

The screen log has one JSON object per line; each holds "rows" (25 strings of
80 code page 437 glyphs as Unicode), "attrs" (25 strings of 160 hex digits,
one attribute byte per cell), "mode", "cursor" [row, column] and
"cursorHidden". A cell is drawn 9 x 16 pixels as on a VGA: glyphs are 8 dots
wide, the ninth column is blank except for the line-drawing characters
C0h-DFh, which repeat their eighth column there. Colours are the 16 of the PC
text modes (bit 7 of the attribute taken as background intensity, not blink);
in mode 7 the attributes are shown as a monochrome display shows them.

Glyphs come from the code page 437 VGA console font of Debian's console-data
package (a PSF file with a Unicode table), which has every glyph of the page,
the double-line frames among them.

usage: screen_png.py LOG OUT.png [--line N] [--expect TEXT]
N counts the log's lines from 1; without it the picture shows the screen of the
last key wait (the screen the user saw last), else the last line. With
--expect, a screen that does not show TEXT somewhere makes no picture.
"""
import argparse
import gzip
import json
import struct
import sys
import zlib

FONT_DIR = "/usr/share/consolefonts/"
# The first font that has a glyph wins.
FONTS = ["default8x16.psf.gz"]

PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
MONO_NORMAL = (0xAA, 0xAA, 0xAA)
MONO_BRIGHT = (0xFF, 0xFF, 0xFF)
BLACK = (0, 0, 0)

ROWS, COLUMNS = 25, 80
CELL_WIDTH, CELL_HEIGHT = 9, 16
UNDERLINE_ROW = 14


def load_psf(path):
    """Returns {character: 16 row bytes} of an 8 x 16 PSF font."""
    data = gzip.open(path).read()
    glyphs, table = [], {}
    if data[:2] == b"\x36\x04":  # PSF 1
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        if mode & 2:
            at, index = 4 + count * height, 0
            while index < count and at + 1 < len(data):
                (code,) = struct.unpack_from("<H", data, at)
                at += 2
                if code == 0xFFFF:
                    index += 1
                elif code != 0xFFFE:
                    table.setdefault(chr(code), index)
    elif data[:4] == b"\x72\xb5\x4a\x86":  # PSF 2
        _, _, header, flags, count, size, height, width = struct.unpack_from("<8I", data)
        if width != 8:
            raise ValueError(path + ": not 8 dots wide")
        glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
        if flags & 1:
            entries = data[header + count * size:].split(b"\xff")
            for index, entry in enumerate(entries[:count]):
                for char in entry.split(b"\xfe")[0].decode("utf-8", "replace"):
                    table.setdefault(char, index)
    else:
        raise ValueError(path + ": not a PSF font")
    if len(glyphs[0]) != CELL_HEIGHT:
        raise ValueError(path + ": not 16 lines high")
    return {char: glyphs[index] for char, index in table.items()}


# The glyphs code page 437 shows for its codes 00h-1Fh and 7Fh, for logs that
# give those codes as control characters.
CONTROL_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


class Font:
    def __init__(self, paths):
        self.fonts = [load_psf(path) for path in paths]

    def glyph(self, char):
        if ord(char) < 0x20:
            char = CONTROL_GLYPHS[ord(char)]
        elif char == "\u007f":
            char = "⌂"
        if char == " ":
            return bytes(CELL_HEIGHT)
        for font in self.fonts:
            if char in font:
                return font[char]
        raise KeyError("no glyph for U+%04X" % ord(char))


def cell_colours(attribute, mode):
    """Foreground, background and underline of an attribute byte."""
    if mode == 7:
        if attribute & 0x77 == 0x70:  # reverse video
            return BLACK, MONO_NORMAL, False
        if attribute & 0x77 == 0x00:  # invisible
            return BLACK, BLACK, False
        foreground = MONO_BRIGHT if attribute & 0x08 else MONO_NORMAL
        return foreground, BLACK, attribute & 0x07 == 0x01
    return PALETTE[attribute & 0x0F], PALETTE[attribute >> 4], False


def render(screen, font):
    """Returns the picture of one screen as rows of RGB bytes."""
    rows, attrs, mode = screen["rows"], screen["attrs"], screen.get("mode", 3)
    if len(rows) != ROWS or len(attrs) != ROWS:
        raise ValueError("a screen has 25 rows")
    width = COLUMNS * CELL_WIDTH
    picture = [bytearray(width * 3) for _ in range(ROWS * CELL_HEIGHT)]
    cursor = None if screen.get("cursorHidden", True) else tuple(screen.get("cursor", (-1, -1)))
    for row in range(ROWS):
        if len(rows[row]) != COLUMNS or len(attrs[row]) != 2 * COLUMNS:
            raise ValueError("row %d does not hold 80 cells" % row)
        for column in range(COLUMNS):
            char = rows[row][column]
            glyph = font.glyph(char)
            attribute = int(attrs[row][2 * column:2 * column + 2], 16)
            foreground, background, underline = cell_colours(attribute, mode)
            code = char.encode("cp437", "ignore")
            line_drawing = len(code) == 1 and 0xC0 <= code[0] <= 0xDF
            for line in range(CELL_HEIGHT):
                bits = glyph[line] << 1
                if line_drawing:
                    bits |= glyph[line] & 1
                if underline and line == UNDERLINE_ROW:
                    bits = 0x1FF
                if cursor == (row, column) and line >= UNDERLINE_ROW:
                    bits = 0x1FF
                out = picture[row * CELL_HEIGHT + line]
                at = column * CELL_WIDTH * 3
                for dot in range(CELL_WIDTH):
                    colour = foreground if bits & (0x100 >> dot) else background
                    out[at:at + 3] = bytes(colour)
                    at += 3
    return picture


def png(picture):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    height, width = len(picture), len(picture[0]) // 3
    raw = b"".join(b"\x00" + bytes(line) for line in picture)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser(description="Renders a screen-log screen as a PNG.")
    parser.add_argument("log")
    parser.add_argument("out")
    parser.add_argument("--line", type=int,
                        help="line of the log, from 1 (default: the last key wait)")
    parser.add_argument("--expect", help="text the screen must show")
    args = parser.parse_args()
    try:
        with open(args.log, encoding="utf-8") as log:
            lines = [line for line in log if line.strip()]
    except OSError as error:
        sys.exit("screen_png: can't read %s: %s" % (args.log, error.strerror))
    if not lines:
        sys.exit("screen_png: %s holds no screen" % args.log)
    screens = [json.loads(line) for line in lines]
    if args.line is None:
        waits = [screen for screen in screens if screen.get("event") == "key"]
        chosen = waits[-1] if waits else screens[-1]
    elif 1 <= args.line <= len(screens):
        chosen = screens[args.line - 1]
    else:
        sys.exit("screen_png: %s has %d screens" % (args.log, len(screens)))
    if args.expect and not any(args.expect in row for row in chosen["rows"]):
        sys.exit("screen_png: the screen does not show %r" % args.expect)
    picture = render(chosen, Font([FONT_DIR + f for f in FONTS]))
    with open(args.out, "wb") as out:
        out.write(png(picture))


if __name__ == "__main__":
    main()
