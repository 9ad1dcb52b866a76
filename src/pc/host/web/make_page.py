#!/usr/bin/env python3
"""Makes the one self-contained page of the web build.

Puts the program's script and its WebAssembly (emscripten's output), the page's own script and
the VGA font into the page's markup, so that the page opened from disk has all it needs and
fetches nothing.

usage: make_page.py --template page.html --page-script page.js --program disktwin.js
                    --wasm disktwin.wasm --font default8x16.psf.gz --out disktwin.html
"""
import argparse
import base64
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "tools",
                                "pictures"))
import screen_png  # noqa: E402  (the font the README's pictures are drawn with)


def font_bytes(path):
    """The 16 lines of each of the 256 glyphs, in the order of their character codes."""
    font = screen_png.Font([path])
    out = bytearray()
    for code in range(256):
        out += font.glyph(bytes([code]).decode("cp437"))
    return bytes(out)


def inline_script(text, what):
    # A script inside the page ends at the first "</script": none may be in it.
    if "</script" in text.lower():
        sys.exit("make_page: %s holds </script and can't be put in the page" % what)
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("template", "page-script", "program", "wasm", "font", "out"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    with open(args.template, encoding="utf-8") as template:
        page = template.read()
    with open(args.page_script, encoding="utf-8") as script:
        page_script = inline_script(script.read(), args.page_script)
    with open(args.program, encoding="utf-8") as script:
        program = inline_script(script.read(), args.program)
    font = base64.b64encode(font_bytes(args.font)).decode("ascii")
    with open(args.wasm, "rb") as wasm:
        webassembly = base64.b64encode(wasm.read()).decode("ascii")
    for marker, text in (("/*@FONT@*/", font), ("/*@WASM@*/", webassembly),
                         ("/*@PROGRAM@*/", program), ("/*@PAGE@*/", page_script)):
        if page.count(marker) != 1:
            sys.exit("make_page: %s must hold %s once" % (args.template, marker))
        page = page.replace(marker, text)
    with open(args.out + ".tmp", "w", encoding="utf-8") as out:
        out.write(page)
    os.replace(args.out + ".tmp", args.out)


if __name__ == "__main__":
    main()
