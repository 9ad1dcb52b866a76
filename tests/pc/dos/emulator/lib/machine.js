// One emulator session that runs programs one after the other, each with diskettes of its
// own, and follows each run's key script screen by screen against the screens expected.
//
// The session starts DOSBox-X with C: holding the programs; GLYPHS.COM draws the glyph page
// first (the atlas that screens are read with; its blinking cells also time the blink), then
// for each run the diskettes are mounted, the program runs, SHOWMODE.COM prints the video
// mode left behind, and the diskettes are taken out again. The images are read back at the
// end.
"use strict";
const { Session, sleep } = require("./dosbox");
const screen = require("./screen");
const { parseKeys, typeKey, K } = require("./keys");
const { glyphOf } = require("./cp437");

const POLL_MS = 20;
const PAGE_TIMEOUT_MS = 60000;

// Waits for a screenshot that pleases `accept`; null after the timeout.
async function waitForShot(session, accept, timeoutMs) {
  const giveUp = Date.now() + timeoutMs;
  for (;;) {
    const shot = await session.shot();
    if (shot && accept(shot)) return shot;
    if (Date.now() > giveUp) return null;
    await sleep(POLL_MS);
  }
}

// The atlas from GLYPHS.COM's page. A screenshot may show the page before every row of it has
// reached the picture (rows 5 and 24 drawn, row 0 still the shell's banner), so the page is
// taken once two shots in a row show it whole. Throws after the timeout.
async function readAtlas(session, timeoutMs = PAGE_TIMEOUT_MS) {
  const giveUp = Date.now() + timeoutMs;
  let previous = null;
  let why = "no glyph page seen";
  for (;;) {
    const shot = await session.shot();
    if (shot && screen.isGlyphPage(shot)) {
      try {
        const atlas = new screen.Atlas(shot);
        if (previous && screen.sameScreen(previous, shot)) return atlas;
        previous = shot;
      } catch (error) {
        why = error.message;
        previous = null;
      }
    } else {
      previous = null;
    }
    if (Date.now() > giveUp) throw new Error(`GLYPHS.COM's page never showed whole (${why})`);
    await sleep(POLL_MS);
  }
}

// How long a blink phase lasts, from the glyph page's blinking blocks: the shortest time
// between two changes seen (a phase may be cut short at the start of watching).
async function measureBlinkPhase(session) {
  const changes = [];
  let last = null;
  const until = Date.now() + 1500;
  while (Date.now() < until) {
    const shot = await session.shot();
    const pixel = screen.cellPixels(shot, 7, 15)[0];
    if (last !== null && pixel !== last) changes.push(shot.at);
    last = pixel;
    await sleep(5);
  }
  if (changes.length < 3) throw new Error("the glyph page's blinking cells didn't blink");
  let phase = Infinity;
  for (let i = 1; i < changes.length; i++) phase = Math.min(phase, changes[i] - changes[i - 1]);
  return phase;
}

// How a screen is read, from the length of a blink phase: it must stay the same for longer
// than a phase (with room for an emulator slowed down by a busy machine: its blink is timed
// by emulated frames), in screenshots no further apart than half a phase, so that a
// blinking cell is seen in both phases.
function steadyTime(blinkPhaseMs) {
  return { steadyMs: Math.ceil(blinkPhaseMs * 2) + POLL_MS, maxGapMs: Math.floor(blinkPhaseMs / 2) };
}

// Report of the cells that differ between a screen and the one expected.
function report(differences, expected, atlas, shot) {
  const lines = [];
  const rows = new Set(differences.map((d) => d.row));
  const seenText = shot ? atlas.text(shot) : [];
  for (const row of [...rows].sort((a, b) => a - b)) {
    const want = expected.codes[row].map((c) => (c === 0 || c === 0xff ? " " : glyphOf(c))).join("");
    lines.push(`  row ${String(row).padStart(2)} expected |${want}|`);
    lines.push(`         seen     |${seenText[row] || ""}|`);
  }
  for (const d of differences.slice(0, 40)) {
    lines.push(`  cell (${d.row}, ${d.column}): expected ${d.expected}, seen ${d.seen}`);
  }
  if (differences.length > 40) lines.push(`  ... ${differences.length - 40} cells more`);
  return lines.join("\n");
}

// Waits until the screen stays the same long enough (steadyTime) and matches the expected
// screen. Returns { differences: [] } or the differences of the last steady screen once the
// time is out.
async function settle(session, atlas, expected, { steadyMs, maxGapMs, timeoutMs }) {
  const giveUp = Date.now() + timeoutMs;
  let window = [];
  let last = { differences: [{ row: 0, column: 0, expected: "a text screen", seen: "none" }], shot: null };
  for (;;) {
    const shot = await session.shot();
    if (shot && screen.isTextShot(shot)) {
      const previous = window[window.length - 1];
      if (previous && (shot.at - previous.at > maxGapMs || !screen.sameScreen(previous, shot))) window = [];
      window.push(shot);
      while (window.length > 2 && window[window.length - 1].at - window[1].at >= steadyMs) window.shift();
      if (window[window.length - 1].at - window[0].at >= steadyMs) {
        const differences = screen.compareScreen(atlas, expected, window);
        if (differences.length === 0) return { differences, shot };
        last = { differences, shot };
      }
    } else if (shot) {
      last = { differences: [{ row: 0, column: 0, expected: "80x25 text (720x400)", seen: `${shot.width}x${shot.height}` }], shot: null };
    }
    if (Date.now() > giveUp) return last;
    await sleep(POLL_MS);
  }
}

// SHOWMODE.COM's line with the label given: { mode, columns, rows, page } as numbers; null
// until it shows.
function showmodeLine(text, label) {
  const pattern = new RegExp(`^${label} mode ([0-9A-F]{2}) columns ([0-9A-F]{2}) rows ([0-9A-F]{2}) page ([0-9A-F]{2})`);
  for (const line of text) {
    const match = pattern.exec(line);
    if (match) {
      const [mode, columns, rows, page] = match.slice(1).map((h) => parseInt(h, 16));
      return { mode, columns, rows, page };
    }
  }
  return null;
}

// Waits until SHOWMODE.COM has printed the line with the label; the line or null.
async function waitForShowmode(session, atlas, label, timeoutMs) {
  const shot = await waitForShot(session,
    (s) => screen.isTextShot(s) && showmodeLine(atlas.text(s), label) !== null, timeoutMs);
  return shot ? { line: showmodeLine(atlas.text(shot), label), shot } : null;
}

// The shell's own messages (the echo of commands, what MOUNT and IMGMOUNT say) stay off the
// screen: this build's console device dies now and then while a program of the shell writes
// to it ("RuntimeError: unreachable" under DOS_WriteFile), the more often the busier the
// machine. Our programs write through the BIOS.
const QUIET = " >NUL";

// runs: [{ name, command (the DOS command line), drives: { a: { file, bytes, readOnly } },
//          keys (a key script; empty for a program that ends without reading a key),
//          expected: [screens of the key waits],
//          justBefore, justAfter (DOS commands of programs that wait for no key, run just
//          before and just after the command; none by default),
//          after (DOS commands run once the program has ended, optional),
//          watch (optional: async (k, session, atlas) called once the key before key wait k is
//          typed, before that wait's screen is awaited) }]
// programs: { "NAME.COM": bytes } for C:, GLYPHS.COM and SHOWMODE.COM among them.
// machine: as for the configuration (lib/dosbox.js); readBack: names of files on C: that the
// programs write, read back at the end.
// Returns { atlas, blinkPhaseMs, results: [{ name, error, keyIndex, showmode, seconds, keyTimes
//           (when each key wait's screen was seen steady, in ms) }],
//           images: { file: bytes }, files: { name: bytes } } and never throws for a run's fault.
async function runSession({ programs, runs, keyTimeoutMs = 30000, log = () => {}, machine, readBack = [] }) {
  const files = {};
  for (const [name, bytes] of Object.entries(programs)) files[`c/${name}`] = bytes;
  const autoexec = ["@echo off", `mount c c${QUIET}`, "c:", "GLYPHS"];
  runs.forEach((run, index) => {
    for (const [letter, drive] of Object.entries(run.drives || {})) {
      files[drive.file] = drive.bytes;
      autoexec.push(`imgmount ${letter} ${drive.file} -t floppy${drive.readOnly ? " -ro" : ""}${QUIET}`);
    }
    autoexec.push(...(run.justBefore || []), run.command, ...(run.justAfter || []), `SHOWMODE run${index}`,
      ...(run.after || []));
    for (const letter of Object.keys(run.drives || {})) autoexec.push(`imgmount -u ${letter}${QUIET}`);
  });
  autoexec.push("SHOWMODE end");
  const started = Date.now();
  const session = await Session.start({ files, autoexec, machine });
  const out = { results: [], images: {}, files: {}, atlas: null, blinkPhaseMs: null };
  try {
    out.atlas = await readAtlas(session);
    out.blinkPhaseMs = await measureBlinkPhase(session);
    const reading = steadyTime(out.blinkPhaseMs);
    log(`glyph page read after ${Date.now() - started} ms; blink phase ${out.blinkPhaseMs} ms`);
    session.press([K.numLock]);  // the keypad types digits, as the host's keypad keys do
    await sleep(50);
    session.press([K.space]);  // ends GLYPHS
    let failed = false;
    for (const [index, run] of runs.entries()) {
      const result = { name: run.name, error: null, keyIndex: null, showmode: null, seconds: 0, keyTimes: [] };
      out.results.push(result);
      if (failed) {
        result.error = "not run: an earlier run of the session failed";
        continue;
      }
      const runStarted = Date.now();
      try {
        const keys = parseKeys(run.keys);
        if (keys.length !== run.expected.length)
          throw new Error(`${keys.length} keys for ${run.expected.length} key waits`);
        for (let k = 0; k < run.expected.length; k++) {
          if (k > 0) typeKey(session, keys[k - 1]);
          if (k > 0 && run.watch) await run.watch(k, session, out.atlas);
          const settled = await settle(session, out.atlas, run.expected[k],
            { ...reading, timeoutMs: keyTimeoutMs });
          if (settled.differences.length) {
            result.keyIndex = k;
            const after = k === 0 ? "at the first key wait" : `after key ${k} (${keys[k - 1].text})`;
            throw new Error(`${run.name}: screen ${after} differs:\n` +
              report(settled.differences, run.expected[k], out.atlas, settled.shot));
          }
          result.keyTimes.push(Date.now());
        }
        // The last key ends the program: the shell goes on with SHOWMODE.COM.
        if (keys.length) typeKey(session, keys[keys.length - 1]);
        const shown = await waitForShowmode(session, out.atlas, `run${index}`, keyTimeoutMs);
        if (!shown) {
          const last = await session.shot();
          const text = last && screen.isTextShot(last) ? out.atlas.text(last).filter((l) => l.trim()) : [];
          throw new Error(`${run.name}: the shell didn't go on to SHOWMODE after the last key; ` +
            `the screen:\n${text.join("\n")}`);
        }
        result.showmode = shown.line;
        result.exitScreen = out.atlas.text(shown.shot);
        result.exitShot = { width: shown.shot.width, height: shown.shot.height };
        session.press([K.space]);  // SHOWMODE.COM ends, the shell goes on
      } catch (error) {
        result.error = error.message;
        failed = true;
      }
      result.seconds = (Date.now() - runStarted) / 1000;
      log(`${run.name}: ${result.error ? "failed" : "done"} in ${result.seconds.toFixed(1)} s`);
    }
    if (!failed) {
      // Every diskette is out (and its image written) once the last line shows.
      if (!(await waitForShowmode(session, out.atlas, "end", keyTimeoutMs)))
        throw new Error("the shell didn't get to the end of its commands");
      for (const run of runs) {
        for (const drive of Object.values(run.drives || {})) out.images[drive.file] = await session.readFile(drive.file);
      }
      for (const name of readBack) out.files[name] = await session.readFile(`c/${name}`);
    }
  } finally {
    await session.exit();
  }
  out.seconds = (Date.now() - started) / 1000;
  return out;
}

module.exports = {
  runSession, readAtlas, settle, steadyTime, showmodeLine, waitForShowmode, report, waitForShot,
  measureBlinkPhase, QUIET,
};
