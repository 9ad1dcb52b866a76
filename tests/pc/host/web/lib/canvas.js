// The page's canvas read back as a screen: each cell compared with how the VGA font of
// Debian's console-data package draws the expected character in the PC's colours, by the
// emulator tests' screen reader (tests/pc/dos/emulator/lib/screen.js), whose glyph atlas is
// made here from the font file itself rather than from a screenshot.
"use strict";
const fs = require("fs");
const zlib = require("zlib");
const { Atlas, alikeByDots, compareScreen, WIDTH, HEIGHT, CELL_WIDTH, CELL_HEIGHT } =
  require("../../../dos/emulator/lib/screen");
const { codesOf } = require("../../../dos/emulator/lib/cp437");

const FONT = "/usr/share/consolefonts/default8x16.psf.gz";
// The PC's sixteen text colours.
const PALETTE = [
  0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
];

// A glyph atlas of the font (a PSF 1 font of 256 glyphs 8 dots wide, in code page 437's
// order): the ninth column of a cell blank but for the line-drawing characters C0h-DFh, which
// repeat their eighth column there, as on a VGA.
function fontAtlas() {
  const data = zlib.gunzipSync(fs.readFileSync(FONT));
  if (data[0] !== 0x36 || data[1] !== 0x04 || data[3] !== CELL_HEIGHT)
    throw new Error(`${FONT}: not a PSF 1 font of 16 lines`);
  const atlas = Object.create(Atlas.prototype);
  atlas.foreground = PALETTE.slice();
  atlas.background = PALETTE.slice(0, 8);
  atlas.masks = [];
  for (let code = 0; code < 256; code++) {
    const mask = new Uint8Array(CELL_WIDTH * CELL_HEIGHT);
    for (let y = 0; y < CELL_HEIGHT; y++) {
      const line = data[4 + code * CELL_HEIGHT + y];
      for (let x = 0; x < 8; x++) mask[y * CELL_WIDTH + x] = (line >> (7 - x)) & 1;
      if (code >= 0xC0 && code <= 0xDF) mask[y * CELL_WIDTH + 8] = line & 1;
    }
    atlas.masks.push(mask);
  }
  atlas.alike = alikeByDots(atlas.masks);
  return atlas;
}

// The canvas as a screenshot: { width, height, pixels } with each pixel 0xRRGGBB.
async function readCanvas(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let at = 0; at < data.length; at += 0x8000)
      text += String.fromCharCode(...data.subarray(at, at + 0x8000));
    return btoa(text);
  });
  const rgba = Buffer.from(base64, "base64");
  const pixels = new Uint32Array(rgba.length / 4);
  for (let i = 0; i < pixels.length; i++)
    pixels[i] = (rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2];
  if (pixels.length !== WIDTH * HEIGHT) throw new Error("the canvas is not 720 x 400");
  return { width: WIDTH, height: HEIGHT, pixels };
}

// The cells where the canvas doesn't show the screen (a screen-log line: rows and attrs),
// read until each blinking cell has been seen in both of its phases (at most `reads` times).
async function canvasDifferences(page, atlas, screen, reads = 40) {
  const expected = {
    codes: screen.rows.map(codesOf),
    attributes: screen.attrs.map((row) => row.match(/../g).map((hex) => parseInt(hex, 16))),
  };
  const shots = [];
  let differences = [];
  for (let read = 0; read < reads; read++) {
    shots.push(await readCanvas(page));
    differences = compareScreen(atlas, expected, shots);
    // Only blinking cells not yet seen in both phases call for another look.
    if (!differences.some((d) => d.seen === "steady (no blink)" || d.seen === "dark only"))
      break;
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
  }
  return differences;
}

module.exports = { fontAtlas, readCanvas, canvasDifferences };
