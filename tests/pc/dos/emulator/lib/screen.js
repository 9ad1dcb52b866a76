// Screens read back from screenshots of the emulated VGA's 80x25 text mode (720x400 pixels,
// cells of 9x16), by the emulator's own glyphs and colours: an atlas taken once per session
// from the page that GLYPHS.COM draws.
//
// A cell is compared by how it renders: the expected character and attribute are drawn with
// the atlas's glyph and colours and compared pixel for pixel, so that cells which look alike
// (a blank, 00h and FFh; a full block and a blank in its colour; any character in the same
// foreground and background colour) are equal. A cell whose attribute has bit 7 set blinks:
// in its dark phase it shows its background colour alone, and a screen read over more than a
// phase shows it in both.
"use strict";
const { glyphOf } = require("./cp437");

const ROWS = 25;
const COLUMNS = 80;
const CELL_WIDTH = 9;
const CELL_HEIGHT = 16;
const WIDTH = COLUMNS * CELL_WIDTH;
const HEIGHT = ROWS * CELL_HEIGHT;
const CELL_PIXELS = CELL_WIDTH * CELL_HEIGHT;

// The pixels of cell (row, column) of a screenshot.
function cellPixels(shot, row, column) {
  const out = new Uint32Array(CELL_PIXELS);
  for (let y = 0; y < CELL_HEIGHT; y++) {
    const from = (row * CELL_HEIGHT + y) * shot.width + column * CELL_WIDTH;
    out.set(shot.pixels.subarray(from, from + CELL_WIDTH), y * CELL_WIDTH);
  }
  return out;
}

function uniform(pixels) {
  for (let i = 1; i < pixels.length; i++) if (pixels[i] !== pixels[0]) return null;
  return pixels[0];
}

function isTextShot(shot) {
  return shot && shot.width === WIDTH && shot.height === HEIGHT;
}

// GLYPHS.COM's page: rows 5 and 24 each a full block in the 16 colours, no two alike.
function isGlyphPage(shot) {
  if (!isTextShot(shot)) return false;
  const seen = new Set();
  for (let column = 0; column < 16; column++) {
    const top = uniform(cellPixels(shot, 5, column));
    const bottom = uniform(cellPixels(shot, 24, column));
    if (top === null || top !== bottom) return false;
    seen.add(top);
  }
  return seen.size === 16;
}

function hex(value) {
  return value.toString(16).toUpperCase().padStart(2, "0");
}

// Characters that draw the same dots, by their dots: the codes of each mask.
function alikeByDots(masks) {
  const alike = new Map();
  masks.forEach((mask, code) => {
    const key = mask.join("");
    if (!alike.has(key)) alike.set(key, []);
    alike.get(key).push(code);
  });
  return alike;
}

class Atlas {
  // shot: a screenshot of GLYPHS.COM's page (isGlyphPage).
  constructor(shot) {
    if (!isGlyphPage(shot)) throw new Error("not the glyph page of GLYPHS.COM");
    this.foreground = [];
    for (let colour = 0; colour < 16; colour++)
      this.foreground.push(uniform(cellPixels(shot, 5, colour)));
    this.background = [];
    for (let colour = 0; colour < 8; colour++) {
      const pixel = uniform(cellPixels(shot, 6, colour));
      if (pixel === null) throw new Error(`glyph page: background ${colour} not uniform`);
      this.background.push(pixel);
    }
    const white = this.foreground[15];
    const black = this.background[0];
    // Each character's dots, the ninth column as the VGA draws it.
    this.masks = [];
    for (let code = 0; code < 256; code++) {
      const pixels = cellPixels(shot, code >> 6, code & 63);
      const mask = new Uint8Array(CELL_PIXELS);
      for (let i = 0; i < CELL_PIXELS; i++) {
        if (pixels[i] === white) mask[i] = 1;
        else if (pixels[i] !== black)
          throw new Error(`glyph page: character ${hex(code)}h has a dot neither white nor black ` +
            `(dot ${i % CELL_WIDTH},${Math.floor(i / CELL_WIDTH)}: ${pixels[i].toString(16).padStart(6, "0")}; ` +
            `white ${white.toString(16)}, black ${black.toString(16)})`);
      }
      this.masks.push(mask);
    }
    this.alike = alikeByDots(this.masks);
  }

  // The cell's pixels for (code, attribute): lit (the glyph) or dark (a blinking cell's off
  // phase).
  render(code, attribute, dark = false) {
    const fg = this.foreground[attribute & 0x0f];
    const bg = this.background[(attribute >> 4) & 0x07];
    const mask = this.masks[code];
    const out = new Uint32Array(CELL_PIXELS);
    for (let i = 0; i < CELL_PIXELS; i++) out[i] = !dark && mask[i] ? fg : bg;
    return out;
  }

  // Interpretations of a cell's pixels as text: [{ codes, attribute }] with every character
  // that draws them; a blinking cell can't be told from a steady one here.
  decode(pixels) {
    const colours = [...new Set(pixels)];
    const out = [];
    const index = (palette, pixel) => palette.indexOf(pixel);
    if (colours.length === 1) {
      const bg = index(this.background, colours[0]);
      if (bg >= 0) out.push({ codes: this.alike.get(this.masks[0x20].join("")), attribute: bg << 4 | 7 });
      const fg = index(this.foreground, colours[0]);
      if (fg >= 0) out.push({ codes: [0xdb], attribute: fg });
      return out;
    }
    if (colours.length !== 2) return out;
    for (const [f, b] of [[colours[0], colours[1]], [colours[1], colours[0]]]) {
      const fg = index(this.foreground, f);
      const bg = index(this.background, b);
      if (fg < 0 || bg < 0) continue;
      const key = Array.from(pixels, (p) => (p === f ? 1 : 0)).join("");
      const codes = this.alike.get(key);
      if (codes) out.push({ codes, attribute: bg << 4 | fg });
    }
    return out;
  }

  // A short text of what a cell shows, for reports: e.g. "41h/1Fh", "20h=00h=FFh/17h".
  describe(pixels) {
    const readings = this.decode(pixels);
    if (readings.length === 0) return "unreadable";
    return readings.map((r) => r.codes.map((c) => hex(c) + "h").join("=") + "/" + hex(r.attribute) + "h")
      .join(" or ");
  }

  // The text of a screenshot: per row the glyph of each cell when it reads as one (the first
  // of those alike, with a blank for blank cells), else '?'. Given `only` (row numbers), the
  // other rows are left empty, for a quicker look.
  text(shot, only = null) {
    const rows = [];
    for (let row = 0; row < ROWS; row++) {
      let line = "";
      if (only && !only.includes(row)) {
        rows.push(line);
        continue;
      }
      for (let column = 0; column < COLUMNS; column++) {
        const readings = this.decode(cellPixels(shot, row, column));
        const code = readings.length ? readings[0].codes[0] : null;
        line += code === null ? "?" : code === 0 || code === 0xff ? " " : glyphOf(code);
      }
      rows.push(line);
    }
    return rows;
  }
}

function sameCell(a, b) {
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// How a cell of a screenshot shows against a rendering: 0 when it is (code, attribute) lit,
// 1 when it is the background alone, 2 otherwise.
function cellShows(atlas, shot, row, column, code, attribute) {
  const fg = atlas.foreground[attribute & 0x0f];
  const bg = atlas.background[(attribute >> 4) & 0x07];
  const mask = atlas.masks[code];
  let lit = true;
  let dark = true;
  for (let y = 0; y < CELL_HEIGHT; y++) {
    const from = (row * CELL_HEIGHT + y) * shot.width + column * CELL_WIDTH;
    for (let x = 0; x < CELL_WIDTH; x++) {
      const pixel = shot.pixels[from + x];
      if (pixel !== bg) dark = false;
      if (pixel !== (mask[y * CELL_WIDTH + x] ? fg : bg)) lit = false;
      if (!lit && !dark) return 2;
    }
  }
  return lit ? 0 : 1;
}

// An expected screen: codes[row][column] and attributes[row][column].
// Compares the screenshots of one steady screen, taken over more than a blink phase, with it.
// Returns the cells that differ: [{ row, column, expected, seen }] (texts for the report);
// a blinking cell must show both phases, a steady one never the dark one.
function compareScreen(atlas, expected, shots) {
  const differences = [];
  for (let row = 0; row < ROWS; row++) {
    for (let column = 0; column < COLUMNS; column++) {
      const code = expected.codes[row][column];
      const attribute = expected.attributes[row][column];
      const blinks = (attribute & 0x80) !== 0 &&
        !sameCell(atlas.render(code, attribute), atlas.render(code, attribute, true));
      let sawLit = false;
      let sawDark = false;
      let wrong = null;
      for (const shot of shots) {
        const shows = cellShows(atlas, shot, row, column, code, attribute);
        if (shows === 0) sawLit = true;
        else if (shows === 1) sawDark = true;
        else {
          wrong = cellPixels(shot, row, column);
          break;
        }
      }
      let seen = null;
      if (wrong) seen = atlas.describe(wrong);
      else if (!blinks && sawDark && !sawLit) seen = atlas.describe(cellPixels(shots[0], row, column));
      else if (!blinks && sawDark) seen = "blinking";
      else if (blinks && !(sawLit && sawDark)) seen = sawLit ? "steady (no blink)" : "dark only";
      if (seen !== null) {
        differences.push({
          row, column, seen,
          expected: `${hex(code)}h/${hex(attribute)}h`,
        });
      }
    }
  }
  return differences;
}

// Two screenshots show the same screen, blinking cells in either phase.
function sameScreen(a, b) {
  if (a.width !== b.width || a.height !== b.height) return false;
  let identical = true;
  for (let i = 0; i < a.pixels.length && identical; i++) if (a.pixels[i] !== b.pixels[i]) identical = false;
  if (identical) return true;
  if (!isTextShot(a)) return false;
  for (let row = 0; row < ROWS; row++) {
    for (let column = 0; column < COLUMNS; column++) {
      const p = cellPixels(a, row, column);
      const q = cellPixels(b, row, column);
      if (sameCell(p, q)) continue;
      const pu = uniform(p);
      const qu = uniform(q);
      if (pu !== null && q.includes(pu)) continue;  // p is q's dark phase
      if (qu !== null && p.includes(qu)) continue;
      return false;
    }
  }
  return true;
}

module.exports = {
  Atlas, alikeByDots, compareScreen, sameScreen, isGlyphPage, isTextShot, cellPixels, hex,
  ROWS, COLUMNS, CELL_WIDTH, CELL_HEIGHT, WIDTH, HEIGHT,
};
