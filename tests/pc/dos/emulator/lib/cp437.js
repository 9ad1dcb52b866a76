// Code page 437 by Unicode glyph, from the Unicode table of the VGA console font in Debian's
// console-data package: the screen log writes the PC's characters as the glyphs they show.
"use strict";
const fs = require("fs");
const zlib = require("zlib");

const FONT = "/usr/share/consolefonts/default8x16.psf.gz";

let byGlyph = null;

function load() {
  if (byGlyph) return byGlyph;
  let data;
  try {
    data = zlib.gunzipSync(fs.readFileSync(FONT));
  } catch (error) {
    throw new Error(`can't read ${FONT} (Debian package console-data): ${error.message}`);
  }
  if (data[0] !== 0x36 || data[1] !== 0x04 || !(data[2] & 2))
    throw new Error(`${FONT}: not a PSF 1 font with a Unicode table`);
  const count = data[2] & 1 ? 512 : 256;
  let at = 4 + count * data[3];
  byGlyph = new Map();
  for (let code = 0; code < count && at + 1 < data.length; code++) {
    for (;;) {
      const unit = data.readUInt16LE(at);
      at += 2;
      if (unit === 0xffff) break;
      if (unit === 0xfffe) continue;  // sequences: none for the first 256
      if (code < 256 && !byGlyph.has(unit)) byGlyph.set(unit, code);
    }
  }
  return byGlyph;
}

// The character code that shows `glyph` (a one-character string); undefined when none does.
function codeOf(glyph) {
  const point = glyph.codePointAt(0);
  if (point >= 0x20 && point < 0x7f) return point;
  return load().get(point);
}

// The glyph that code page 437 shows for a code, as a one-character string.
let glyphs = null;
function glyphOf(code) {
  if (code >= 0x20 && code < 0x7f) return String.fromCharCode(code);
  if (!glyphs) {
    glyphs = new Array(256).fill("?");
    for (const [point, c] of load()) if (glyphs[c] === "?") glyphs[c] = String.fromCodePoint(point);
  }
  return glyphs[code];
}

// The codes of a screen-log row.
function codesOf(text) {
  return Array.from(text, (glyph) => {
    const code = codeOf(glyph);
    if (code === undefined) throw new Error(`no code page 437 character shows '${glyph}'`);
    return code;
  });
}

module.exports = { codeOf, codesOf, glyphOf };
