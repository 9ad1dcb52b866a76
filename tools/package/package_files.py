#!/usr/bin/env python3
"""The files the packages hold beside the programs, made at build time (cmake/package.cmake).

    package_files.py text README SECTION TITLE LICENSE ENCODING OUT
        README's section SECTION (its "## SECTION" heading) as a plain text under TITLE, with
        the licence LICENSE after it: the markdown markup taken out, paragraphs and list items
        wrapped to 79 columns, CRLF line ends. ENCODING cp437 (for DOS: what code page 437
        lacks spelt in what it has, every line at most 79 characters) or utf-8.
    package_files.py gzip IN OUT
        IN compressed as Debian wants it (gzip -9n: no name, no time).
    package_files.py copyright NAME LICENSE OUT
        A Debian copyright file in the machine-readable format with LICENSE (Expat) in it.
    package_files.py changelog NAME VERSION MAINTAINER EPOCH OUT
        A Debian changelog of one entry, for VERSION at EPOCH (seconds), gzipped.
    package_files.py zip OUT EPOCH FILE...
        A zip of the FILEs by their base names alone, at its top level, each stamped EPOCH:
        the same inputs make the same zip.
"""

import email.utils
import gzip
import re
import sys
import textwrap
import time
import unicodedata
import zipfile

WIDTH = 79

# What code page 437 has no glyph for, spelt with the glyphs it has.
CP437_SPELLINGS = {
    "\u00a0": " ",
    "\u2010": "-",
    "\u2011": "-",
    "\u2013": "-",
    "\u2014": "--",
    "\u2018": "'",
    "\u2019": "'",
    "\u201c": '"',
    "\u201d": '"',
    "\u2026": "...",
    "\u00d7": "x",
    "\u2192": "->",
    "\u2190": "<-",
    "\u00a9": "(c)",
}

LIST_ITEM = re.compile(r"^( *)([-*+]|\d+[.)]) +(.*)$")
PICTURE = re.compile(r"^!\[([^\]]*)\]\([^)]*\)$")


def fail(message):
    sys.exit(f"package_files.py: {message}")


def section(lines, heading):
    """The lines under the heading, up to the next heading of its level or above."""
    if heading not in lines:
        fail(f"the README has no heading '{heading}'")
    start = lines.index(heading) + 1
    level = len(heading.split(" ")[0])
    for end in range(start, len(lines)):
        mark = lines[end].split(" ")[0]
        if mark and set(mark) == {"#"} and len(mark) <= level:
            return lines[start:end]
    return lines[start:]


def inline(text):
    """Markdown's inline markup taken out: code spans as they are written, pictures named,
    links as their text (with the address of one that leads out of the README), emphasis and
    escapes dropped."""
    spans = []

    def keep(match):
        spans.append(match.group(2))
        return f"\0{len(spans) - 1}\0"

    text = re.sub(r"(`+)(.+?)\1", keep, text)
    text = re.sub(r"!\[([^\]]*)\]\([^)]*\)", r"[Picture: \1]", text)

    def link(match):
        label, target = match.group(1), match.group(2)
        return label if target.startswith("#") else f"{label} ({target})"

    text = re.sub(r"\[([^\]]+)\]\(([^)]+)\)", link, text)
    text = re.sub(r"<((?:https?|mailto):[^>]+)>", r"\1", text)
    text = re.sub(r"\*\*(.+?)\*\*", r"\1", text)
    text = re.sub(r"__(.+?)__", r"\1", text)
    text = re.sub(r"\\([\\`*_{}\[\]()#+\-.!|<>])", r"\1", text)
    return re.sub(r"\0(\d+)\0", lambda match: spans[int(match.group(1))], text)


def wrap(text, first, rest):
    wrapper = textwrap.TextWrapper(width=WIDTH, initial_indent=first, subsequent_indent=rest,
                                   break_long_words=False, break_on_hyphens=False)
    return wrapper.wrap(text) or [first.rstrip()]


def blocks(lines):
    """The section's blocks, in order: (kind, lines) with kind heading, code, table, list or
    paragraph."""
    found = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
            continue
        previous = found[-1][0] if found else None
        if line.startswith("```"):
            end = i + 1
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            found.append(("code", lines[i + 1:end]))
            i = end + 1
        elif line.startswith("#"):
            found.append(("heading", [line]))
            i += 1
        elif line.startswith("    ") and previous != "list":
            end = i
            while end < len(lines) and (lines[end].startswith("    ") or not lines[end].strip()):
                end += 1
            while not lines[end - 1].strip():
                end -= 1
            found.append(("code", [code[4:] for code in lines[i:end]]))
            i = end
        else:
            end = i
            while end < len(lines) and lines[end].strip():
                end += 1
            kind = "paragraph"
            if line.startswith("|"):
                kind = "table"
            elif LIST_ITEM.match(line):
                kind = "list"
            elif line.startswith(" ") and previous == "list":
                kind = "list"  # a paragraph of the list's last item
            found.append((kind, lines[i:end]))
            i = end
    return found


def render_list(lines):
    """Each item wrapped under its marker, nested items under their parent's text."""
    items = []
    for line in lines:
        match = LIST_ITEM.match(line)
        if match:
            items.append([len(match.group(1)), match.group(2), [match.group(3)]])
        elif items:
            items[-1][2].append(line.strip())
        else:  # a further paragraph of the item above the blank line
            items.append([len(line) - len(line.lstrip()) - 2, "", [line.strip()]])
    out = []
    for indent, marker, words in items:
        first = " " * indent + (marker + " " if marker else "  ")
        out += wrap(inline(" ".join(words)), first, " " * len(first))
    return out


def render_table(lines):
    """A row a line, as a list item with the cells apart."""
    out = []
    for line in lines:
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if all(re.fullmatch(r":?-+:?", cell) for cell in cells):
            continue
        out += wrap(inline(" | ".join(cells)), "- ", "  ")
    return out


def render(markdown_lines, title, licence_lines):
    out = [title, "=" * len(title)]
    for kind, lines in blocks(markdown_lines):
        out.append("")
        if kind == "heading":
            heading = inline(lines[0].lstrip("#").strip())
            out += [heading, ("-" if lines[0].startswith("###") else "=") * len(heading)]
        elif kind == "code":
            out += ["    " + line if line.strip() else "" for line in lines]
        elif kind == "table":
            out += render_table(lines)
        elif kind == "list":
            out += render_list(lines)
        elif PICTURE.match(lines[0]) and len(lines) == 1:
            out += wrap(f"[Picture: {PICTURE.match(lines[0]).group(1)}]", "", "")
        else:
            out += wrap(inline(" ".join(line.strip() for line in lines)), "", "")
    out += ["", "Licence", "-------", ""]
    out += [line.rstrip() for line in licence_lines]
    while out and not out[-1]:
        out.pop()
    return out


def cp437_text(line):
    """The line in glyphs that code page 437 has."""
    spelt = []
    for char in line:
        try:
            char.encode("cp437")
            spelt.append(char)
            continue
        except UnicodeEncodeError:
            pass
        if char in CP437_SPELLINGS:
            spelt.append(CP437_SPELLINGS[char])
            continue
        plain = "".join(c for c in unicodedata.normalize("NFKD", char)
                        if not unicodedata.combining(c))
        try:
            plain.encode("cp437")
        except UnicodeEncodeError:
            plain = ""
        if not plain:
            fail(f"no spelling in code page 437 for {char!r} (U+{ord(char):04X}) in: {line}")
        spelt.append(plain)
    return "".join(spelt)


def text(readme, heading, title, licence, encoding, output):
    with open(readme, encoding="utf-8") as source:
        lines = source.read().splitlines()
    with open(licence, encoding="utf-8") as source:
        licence_lines = source.read().splitlines()
    body = section(lines, f"## {heading}")
    if encoding == "cp437":
        # Spelt before the lines are wrapped: a spelling may be longer than its character.
        body = [cp437_text(line) for line in body]
        title = cp437_text(title)
        licence_lines = [cp437_text(line) for line in licence_lines]
    out = render(body, title, licence_lines)
    if encoding == "cp437":
        for line in out:
            if len(line) > WIDTH:
                fail(f"a line of {len(line)} characters, more than {WIDTH}: {line}")
            if any(ord(char) < 0x20 or ord(char) == 0x7F for char in line):
                fail(f"a control character in: {line!r}")
    elif encoding != "utf-8":
        fail(f"unknown encoding {encoding}")
    with open(output, "wb") as target:
        target.write("".join(line + "\r\n" for line in out).encode(encoding))


def gzip_file(source, output):
    with open(source, "rb") as plain:
        data = plain.read()
    with open(output, "wb") as target:
        with gzip.GzipFile(filename="", mode="wb", fileobj=target, compresslevel=9,
                           mtime=0) as packed:
            packed.write(data)


def copyright_file(name, licence, output):
    with open(licence, encoding="utf-8") as source:
        lines = source.read().splitlines()
    holders = [line[len("Copyright (c) "):] for line in lines if line.startswith("Copyright (c) ")]
    if not holders:
        fail(f"{licence} has no 'Copyright (c) ' line")
    # The licence's own text, from its first paragraph after the copyright line.
    start = next(i for i, line in enumerate(lines) if line.startswith("Copyright (c) ")) + 1
    body = lines[start:]
    while body and not body[0].strip():
        body.pop(0)
    licence_text = [" " + line if line.strip() else " ." for line in body]
    out = [
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
        f"Upstream-Name: {name}",
        "Comment: The programs in /usr/bin have GCC's C++ runtime (libstdc++, libgcc) linked",
        " in, under the GPL-3+ with the GCC Runtime Library Exception.",
        "",
        "Files: *",
        f"Copyright: {holders[0]}",
        "License: Expat",
    ] + licence_text
    with open(output, "w", encoding="utf-8") as target:
        target.write("\n".join(out) + "\n")


def changelog(name, version, maintainer, epoch, output):
    date = email.utils.formatdate(int(epoch)).replace("-0000", "+0000")
    out = [
        f"{name} ({version}) unstable; urgency=medium",
        "",
        f"  * Release {version}.",
        "",
        f" -- {maintainer}  {date}",
    ]
    data = ("\n".join(out) + "\n").encode("utf-8")
    with open(output, "wb") as target:
        with gzip.GzipFile(filename="", mode="wb", fileobj=target, compresslevel=9,
                           mtime=0) as packed:
            packed.write(data)


def zip_files(output, epoch, files):
    # A zip's times are DOS times, from 1980 on, to two seconds.
    stamp = time.gmtime(max(int(epoch), 315532800))[:6]
    names = [path.rsplit("/", 1)[-1] for path in files]
    if len(set(names)) != len(names):
        fail(f"two files of one name in {output}: {names}")
    with zipfile.ZipFile(output, "w") as archive:
        for path, name in zip(files, names):
            entry = zipfile.ZipInfo(name, date_time=stamp)
            entry.create_system = 0  # MS-DOS: the attributes are DOS's
            entry.external_attr = 0x20  # the archive bit
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                archive.writestr(entry, source.read())


def main(argv):
    commands = {
        "text": (text, 6),
        "gzip": (gzip_file, 2),
        "copyright": (copyright_file, 3),
        "changelog": (changelog, 5),
    }
    if len(argv) >= 4 and argv[1] == "zip":
        zip_files(argv[2], argv[3], argv[4:])
    elif len(argv) >= 2 and argv[1] in commands and len(argv) == commands[argv[1]][1] + 2:
        commands[argv[1]][0](*argv[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
