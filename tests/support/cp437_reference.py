#!/usr/bin/env python3
"""Writes the C++ header of the reference code page 437 the tests judge glyphs by, from
sources outside this project: Python's cp437 codec for 20h-7Eh and 80h-FFh, the standard
glyphs the PC shows for 01h-1Fh and 7Fh (which the codec decodes as control characters), and
for each box-drawing glyph the glyph of the same shape in single lines, found by its Unicode
name.

    cp437_reference.py OUTPUT.h
"""
import sys
import unicodedata

# The PC's glyphs for the control codes 01h-1Fh, and 7Fh.
CONTROL_GLYPHS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
HOUSE = "⌂"


def glyphs():
    table = [" "]  # 00h shows as a blank
    table += list(CONTROL_GLYPHS)
    table += list(bytes(range(0x20, 0x7F)).decode("cp437"))
    table += [HOUSE]
    table += list(bytes(range(0x80, 0x100)).decode("cp437"))
    assert len(table) == 256
    return table


def single_line(glyph):
    """The single-line box-drawing glyph of the same shape, or None for any other glyph."""
    try:
        name = unicodedata.name(glyph)
    except ValueError:
        return None
    if not name.startswith("BOX DRAWINGS "):
        return None
    words = [w for w in name[len("BOX DRAWINGS "):].split() if w not in ("LIGHT", "DOUBLE", "SINGLE")]
    return unicodedata.lookup("BOX DRAWINGS LIGHT " + " ".join(words))


def main():
    table = glyphs()
    singles = [single_line(g) for g in table]
    out = [
        "// Made by tests/support/cp437_reference.py from Python's cp437 codec and Unicode names.",
        "#pragma once",
        "",
        "namespace cp437_reference {",
        "",
        "// The glyph the PC shows for each code; 00h a blank.",
        "constexpr char32_t kGlyphs[256] = {",
    ]
    out += ["    0x%04X,  // %02Xh" % (ord(g), code) for code, g in enumerate(table)]
    out += [
        "};",
        "",
        "// For each box-drawing glyph the glyph of the same shape in single lines; 0 for the rest.",
        "constexpr char32_t kSingleLine[256] = {",
    ]
    out += ["    0x%04X,  // %02Xh" % (ord(s) if s else 0, code) for code, s in enumerate(singles)]
    out += ["};", "", "}  // namespace cp437_reference", ""]
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
