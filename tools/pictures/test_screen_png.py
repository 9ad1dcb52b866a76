"""Tests of screen_png: pictures decoded back to pixels."""
import os
import struct
import sys
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_png  # noqa: E402

BLUE, YELLOW, GREY, BLACK = (0, 0, 0xAA), (0xFF, 0xFF, 0x55), (0xAA, 0xAA, 0xAA), (0, 0, 0)


def decode(data):
    """Width, height and pixel rows of an 8-bit RGB PNG without filters."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        (length,) = struct.unpack_from(">I", data, at)
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack_from(">II", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + width * 3
    rows = [raw[y * stride + 1:(y + 1) * stride] for y in range(height)]
    return width, height, rows


def screen(cells, mode=3):
    """A blank screen in attribute 07h with {(row, column): (char, attribute)} set."""
    rows = [[" "] * 80 for _ in range(25)]
    attrs = [["07"] * 80 for _ in range(25)]
    for (row, column), (char, attribute) in cells.items():
        rows[row][column] = char
        attrs[row][column] = "%02X" % attribute
    return {"mode": mode, "cursor": [0, 0], "cursorHidden": True,
            "rows": ["".join(r) for r in rows], "attrs": ["".join(a) for a in attrs]}


def cell_pixels(rows, row, column):
    """The 9 x 16 pixels of a cell as (r, g, b) tuples, line by line."""
    return [[tuple(rows[row * 16 + line][(column * 9 + dot) * 3:(column * 9 + dot) * 3 + 3])
             for dot in range(9)] for line in range(16)]


class ScreenPngTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.font = screen_png.Font([screen_png.FONT_DIR + f for f in screen_png.FONTS])

    def picture(self, cells, mode=3):
        data = screen_png.png(screen_png.render(screen(cells, mode), self.font))
        width, height, rows = decode(data)
        self.assertEqual((width, height), (720, 400))
        return rows

    def test_colours_and_the_ninth_column(self):
        rows = self.picture({(0, 0): (" ", 0x1F), (1, 1): ("█", 0x0E), (2, 2): ("M", 0x07),
                             (3, 3): ("─", 0x07)})
        self.assertEqual({p for line in cell_pixels(rows, 0, 0) for p in line}, {BLUE})
        self.assertEqual({p for line in cell_pixels(rows, 1, 1) for p in line}, {YELLOW})
        letter = cell_pixels(rows, 2, 2)
        self.assertEqual({p for line in letter for p in line}, {GREY, BLACK})
        self.assertEqual({line[8] for line in letter}, {BLACK})
        # A line-drawing character joins its neighbour through the ninth column.
        self.assertIn(GREY, {line[8] for line in cell_pixels(rows, 3, 3)})

    def test_monochrome_reverse_and_underline(self):
        rows = self.picture({(0, 0): (" ", 0x70), (1, 0): (" ", 0x01)}, mode=7)
        self.assertEqual({p for line in cell_pixels(rows, 0, 0) for p in line}, {GREY})
        underlined = cell_pixels(rows, 1, 0)
        self.assertEqual(set(underlined[14]), {GREY})
        self.assertEqual(set(underlined[13]), {BLACK})

    def test_every_code_page_437_character_has_a_glyph(self):
        for code in range(0x20, 0x100):
            self.font.glyph(bytes([code]).decode("cp437"))
        for char in "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂":
            self.font.glyph(char)
        with self.assertRaises(KeyError):
            self.font.glyph("\u6f22")


if __name__ == "__main__":
    unittest.main()
