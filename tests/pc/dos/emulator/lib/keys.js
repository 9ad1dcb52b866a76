// Key scripts, in the host program's language (README "Headless"), typed on the emulated PC:
// each key becomes the emulator key codes pressed together for it, so that it arrives at
// interrupt 16h with the PC's scan code and character.
"use strict";
const { codeOf } = require("./cp437");

// Key codes of the emulator's keyboard (those of GLFW).
const K = {
  space: 32, quote: 39, comma: 44, minus: 45, period: 46, slash: 47, semicolon: 59, equals: 61,
  leftBracket: 91, backslash: 92, rightBracket: 93, grave: 96,
  esc: 256, enter: 257, tab: 258, backspace: 259, insert: 260, delete: 261, right: 262, left: 263,
  down: 264, up: 265, pageUp: 266, pageDown: 267, home: 268, end: 269, numLock: 282,
  f1: 290, kp0: 320, kpPeriod: 330, kpDivide: 331, kpMultiply: 332, kpMinus: 333, kpPlus: 334,
  kpEnter: 335, shift: 340, ctrl: 341, alt: 342,
};

// The US layout: each character with the key that types it, unshifted and shifted.
const LAYOUT = [
  ["1234567890-=", "!@#$%^&*()_+", [49, 50, 51, 52, 53, 54, 55, 56, 57, 48, K.minus, K.equals]],
  ["qwertyuiop[]", "QWERTYUIOP{}", [..."QWERTYUIOP"].map((c) => c.charCodeAt(0))
    .concat([K.leftBracket, K.rightBracket])],
  ["asdfghjkl;'`", "ASDFGHJKL:\"~", [..."ASDFGHJKL"].map((c) => c.charCodeAt(0))
    .concat([K.semicolon, K.quote, K.grave])],
  ["\\zxcvbnm,./", "|ZXCVBNM<>?", [K.backslash, ..."ZXCVBNM".split("").map((c) => c.charCodeAt(0)),
    K.comma, K.period, K.slash]],
  [" ", " ", [K.space]],
];

function characterKey(character) {
  for (const [plain, shifted, codes] of LAYOUT) {
    const i = plain.indexOf(character);
    if (i >= 0) return [codes[i]];
    const j = shifted.indexOf(character);
    if (j >= 0) return [K.shift, codes[j]];
  }
  return null;
}

const NAMED = {
  enter: [K.enter], esc: [K.esc], tab: [K.tab], "shift-tab": [K.shift, K.tab],
  bksp: [K.backspace], space: [K.space],
  home: [K.home], up: [K.up], pgup: [K.pageUp], left: [K.left], right: [K.right], end: [K.end],
  down: [K.down], pgdn: [K.pageDown], ins: [K.insert], del: [K.delete],
  "kp.": [K.kpPeriod], kpenter: [K.kpEnter], "kp+": [K.kpPlus], "kp-": [K.kpMinus],
  "kp*": [K.kpMultiply], "kp/": [K.kpDivide], lt: [K.shift, K.comma],
};
for (let n = 1; n <= 11; n++) NAMED[`f${n}`] = [K.f1 + n - 1];
for (let n = 0; n <= 9; n++) NAMED[`kp${n}`] = [K.kp0 + n];

// A character code typed as a DOS user does without a key for it: Alt held, its decimal
// number on the keypad. The BIOS gives it with scan code 0.
function altKeypad(code) {
  const events = [[K.alt, true]];
  for (const digit of String(code)) {
    events.push([K.kp0 + Number(digit), true], [K.kp0 + Number(digit), false]);
  }
  events.push([K.alt, false]);
  return { events };
}

function token(name) {
  const lower = name.toLowerCase();
  if (NAMED[lower]) return { chord: NAMED[lower] };
  const letter = /^(alt|ctrl)-([a-z])$/i.exec(name);
  if (letter) {
    return { chord: [lower.startsWith("alt") ? K.alt : K.ctrl, letter[2].toUpperCase().charCodeAt(0)] };
  }
  const raw = /^raw:([0-9a-f]{1,2}),([0-9a-f]{1,2})$/i.exec(name);
  if (raw && parseInt(raw[2], 16) === 0 && parseInt(raw[1], 16) !== 0)
    return altKeypad(parseInt(raw[1], 16));
  if (raw) throw new Error(`key script: <${name}> has no key on the emulated keyboard`);
  if (/^swap-[ab]$/i.test(name))
    throw new Error(`key script: <${name}> swaps a diskette of the host, not a key`);
  throw new Error(`key script: unknown key <${name}>`);
}

// The keys of a script: { text, chord: [codes] } or { text, events: [[code, pressed]] }.
function parseKeys(script) {
  const keys = [];
  const glyphs = Array.from(script);
  for (let i = 0; i < glyphs.length; i++) {
    const glyph = glyphs[i];
    if (glyph === "\n" || glyph === "\r") continue;
    if (glyph === "<") {
      const close = glyphs.indexOf(">", i + 1);
      if (close < 0) throw new Error("key script: '<' without '>'");
      const name = glyphs.slice(i + 1, close).join("");
      keys.push({ text: `<${name}>`, ...token(name) });
      i = close;
      continue;
    }
    if (glyph === "\t") {
      keys.push({ text: "<Tab>", chord: NAMED.tab });
      continue;
    }
    const chord = characterKey(glyph);
    if (chord) {
      keys.push({ text: glyph, chord });
      continue;
    }
    const code = codeOf(glyph);
    if (code === undefined || code < 0x20 || code === 0x7f)
      throw new Error(`key script: no key types '${glyph}'`);
    keys.push({ text: glyph, ...altKeypad(code) });
  }
  return keys;
}

// Types one key of parseKeys on a session.
function typeKey(session, key) {
  if (key.chord) {
    session.ci.simulateKeyPress(...key.chord);
  } else {
    for (const [code, pressed] of key.events) session.ci.sendKeyEvent(code, pressed);
  }
}

module.exports = { parseKeys, typeKey, K };
