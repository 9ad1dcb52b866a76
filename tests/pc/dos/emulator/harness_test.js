// The harness itself, proven with programs of ours: keys arrive at interrupt 16h as the host
// build reads them, the glyph page is a VGA's, screens of the host replayed on the emulated
// PC read back cell for cell (and a changed cell is found exactly), and diskette images come
// back as DOS wrote them, a write-protected one untouched.
"use strict";
const { describe, it, before } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");

const setup = require("./lib/setup");
setup.skipIfAsked();
const { Session, sleep } = require("./lib/dosbox");
const screen = require("./lib/screen");
const { parseKeys, typeKey, K } = require("./lib/keys");
const { runHost } = require("./lib/host");
const {
  runSession, readAtlas, settle, steadyTime, waitForShot, waitForShowmode, measureBlinkPhase, QUIET,
} = require("./lib/machine");
const images = require("./lib/images");

const suite = setup.option("--suite");
const only = (name) => (suite === undefined || suite === name ? describe : describe.skip);
const build = setup.buildDir();
const programs = setup.harnessPrograms(build);
const work = setup.workDir("harness");
const disktwin = path.join(build, "disktwin");
const mksample = path.join(build, "mksample");

// Every key a key script names, and characters typed with Alt and the keypad.
const KEY_NAMES = [
  ...Array.from({ length: 95 }, (_, i) => String.fromCharCode(0x20 + i))
    .map((c) => (c === "<" ? "<lt>" : c)),
  "<Enter>", "<Esc>", "<Tab>", "<Shift-Tab>", "<Bksp>", "<Space>",
  ...Array.from({ length: 11 }, (_, i) => `<F${i + 1}>`),
  "<Up>", "<Down>", "<Left>", "<Right>", "<Home>", "<End>", "<PgUp>", "<PgDn>", "<Ins>", "<Del>",
  ...Array.from({ length: 10 }, (_, i) => `<KP${i}>`),
  "<KP.>", "<KPEnter>", "<KP+>", "<KP->", "<KP*>", "<KP/>",
  ..."AMZ".split("").flatMap((c) => [`<Alt-${c}>`, `<Ctrl-${c}>`]),
  "é", "░", "<raw:E1,00>", "<raw:b2,0>",
];

// What the host build reads for a key: the title page takes it, and the main screen's key
// wait logs it. null when the host's keyboard BIOS passes the key over.
function hostKey(name) {
  const dir = fs.mkdtempSync(path.join(work, "key-"));
  const sample = path.join(dir, "a.img");
  if (!fs.existsSync(sample)) images.makeSample(mksample, "1.44M", sample);
  const run = runHost({ binary: disktwin, drives: { a: { path: sample } }, keys: name, workDir: dir,
    name: "key", extra: ["--log-keys"] });
  fs.rmSync(dir, { recursive: true, force: true });
  const wait = run.keyScreens[1];
  return wait ? parseInt(wait.event.lastKey, 16) : null;
}

only("keys")("keys", () => {
  it("arrive at interrupt 16h as the host build reads them", async () => {
    const expected = KEY_NAMES.map((name) => ({ name, ax: hostKey(name) }));
    const arriving = expected.filter((k) => k.ax !== null);
    const session = await Session.start({
      files: { "c/KEYS.COM": programs["KEYS.COM"], "c/GLYPHS.COM": programs["GLYPHS.COM"] },
      autoexec: ["@echo off", `mount c c${QUIET}`, "c:", "GLYPHS", `KEYS ${arriving.length}`],
    });
    try {
      const atlas = await readAtlas(session);
      session.press([K.numLock]);
      await sleep(50);
      session.press([K.space]);
      const ready = await waitForShot(session,
        (shot) => screen.isTextShot(shot) && atlas.text(shot).some((row) => row.startsWith("KEYS ready")), 20000);
      assert.ok(ready, "KEYS.COM didn't start");
      const giveUp = Date.now() + 20000;
      for (const name of KEY_NAMES) {
        for (const key of parseKeys(name)) typeKey(session, key);
        await sleep(30);
      }
      let written = null;
      while (!written && Date.now() < giveUp + 10000) {
        await sleep(200);
        written = await session.readFile("c/KEYS.OUT").catch(() => null);
      }
      const shown = atlas.text(await session.shot()).filter((l) => l.trim()).join("\n");
      assert.ok(written, `KEYS.COM didn't get ${arriving.length} keys; the screen:\n${shown}`);
      const got = [];
      for (let i = 0; i + 1 < written.length; i += 2) got.push(written[i] | (written[i + 1] << 8));
      const hex = (ax) => (ax === undefined ? "none" : ax.toString(16).toUpperCase().padStart(4, "0"));
      const wrong = arriving.map((k, i) => ({ ...k, got: got[i] }))
        .filter((k) => k.got !== k.ax).map((k) => `${k.name}: host ${hex(k.ax)}, BIOS ${hex(k.got)}`);
      assert.deepEqual(wrong, []);
    } finally {
      await session.exit();
    }
  });
});

only("screens")("screens", () => {
  let session;
  let atlas;
  let blinkPhaseMs;
  let host;
  const mutations = [];

  // Screens of the host replayed, then the main screen with one cell changed per screen.
  before(async () => {
    const sample = path.join(work, "screens-a.img");
    images.makeSample(mksample, "1.44M", sample);
    host = runHost({ binary: disktwin, drives: { a: { path: sample } }, workDir: work, name: "screens",
      keys: "<Enter>S<Down><Enter><Esc><Right><F1><Esc>Q" });
    const main = host.keyScreens[1];
    const find = (text, row) => ({ row, column: main.event.rows[row].indexOf(text) });
    const at = (cell, code, attribute) => ({ ...cell, code, attribute });
    const title = host.keyScreens[0];
    const promptColumn = title.event.rows[24].indexOf("PRESS");
    const blank = find("   ", 10);
    const menu = find("Selections", 1);
    mutations.push(
      { what: "another character", cells: [at(menu, 0x54, null)], differ: true },
      { what: "another foreground", cells: [at(menu, null, main.attributes[1][menu.column] ^ 0x01)], differ: true },
      { what: "another background", cells: [at(menu, null, main.attributes[1][menu.column] ^ 0x10)], differ: true },
      { what: "blinking", cells: [at(menu, null, main.attributes[1][menu.column] | 0x80)], differ: true },
      { what: "00h for a blank", cells: [at(blank, 0x00, null)], differ: false },
      { what: "FFh for a blank", cells: [at(blank, 0xff, null)], differ: false },
      { what: "a full block in the background colour for a blank",
        cells: [at(blank, 0xdb, main.attributes[10][blank.column] >> 4 & 7)], differ: false },
      { what: "a blinking blank", cells: [at(blank, null, main.attributes[10][blank.column] | 0x80)], differ: false },
    );
    const page = (s, changes = []) => {
      const bytes = Buffer.alloc(4000);
      for (let r = 0; r < 25; r++) {
        for (let c = 0; c < 80; c++) {
          bytes[(r * 80 + c) * 2] = s.codes[r][c];
          bytes[(r * 80 + c) * 2 + 1] = s.attributes[r][c];
        }
      }
      for (const { row, column, code, attribute } of changes) {
        if (code !== null) bytes[(row * 80 + column) * 2] = code;
        if (attribute !== null) bytes[(row * 80 + column) * 2 + 1] = attribute;
      }
      return bytes;
    };
    const steadyTitle = { row: 24, column: promptColumn, code: null, attribute: title.attributes[24][promptColumn] & 0x7f };
    const replay = Buffer.concat([
      ...host.keyScreens.map((s) => page(s)),
      page(title, [steadyTitle]),
      ...mutations.map((m) => page(main, m.cells)),
    ]);
    mutations.unshift({ what: "a steady prompt for the blinking one", cells: [steadyTitle], differ: true, screen: title });
    session = await Session.start({
      files: { "c/GLYPHS.COM": programs["GLYPHS.COM"], "c/SCREENS.COM": programs["SCREENS.COM"],
        "c/SCREENS.BIN": replay },
      autoexec: ["@echo off", `mount c c${QUIET}`, "c:", "GLYPHS", "SCREENS SCREENS.BIN"],
    });
    atlas = await readAtlas(session);
    blinkPhaseMs = await measureBlinkPhase(session);
    session.press([K.space]);
  });

  it("the glyph page is a VGA's: 16 colours, the ninth column of C0h-DFh the eighth", () => {
    assert.equal(new Set(atlas.foreground).size, 16);
    assert.deepEqual(atlas.background, atlas.foreground.slice(0, 8));
    const wrong = [];
    atlas.masks.forEach((mask, code) => {
      for (let y = 0; y < 16; y++) {
        const ninth = mask[y * 9 + 8];
        const want = code >= 0xc0 && code <= 0xdf ? mask[y * 9 + 7] : 0;
        if (ninth !== want) wrong.push(screen.hex(code));
      }
    });
    assert.deepEqual([...new Set(wrong)], []);
  });

  it("screens of the host replayed read back cell for cell, changed cells exactly", async () => {
    try {
      const reading = steadyTime(blinkPhaseMs);
      for (let k = 0; k < host.keyScreens.length; k++) {
        const { differences, shot } = await settle(session, atlas, host.keyScreens[k], { ...reading, timeoutMs: 15000 });
        assert.deepEqual(differences, [], `host screen ${k} (${shot ? atlas.text(shot)[1] : "none"})`);
        session.press([K.space]);
      }
      const main = host.keyScreens[1];
      for (const mutation of mutations) {
        // A changed cell is a lasting difference: a short wait will do.
        const expected = mutation.screen || main;
        const { differences } = await settle(session, atlas, expected, { ...reading, timeoutMs: 3000 });
        const cells = differences.map((d) => [d.row, d.column]);
        const want = mutation.differ ? mutation.cells.map((c) => [c.row, c.column]) : [];
        assert.deepEqual(cells, want, `${mutation.what}: ${JSON.stringify(differences)}`);
        session.press([K.space]);
      }
    } finally {
      await session.exit();
    }
  });
});

// The host's screens as SCREENS.COM shows them: 4000 bytes each.
function screenFile(screens) {
  return Buffer.concat(screens.map((s) => {
    const bytes = Buffer.alloc(4000);
    for (let r = 0; r < 25; r++) {
      for (let c = 0; c < 80; c++) {
        bytes[(r * 80 + c) * 2] = s.codes[r][c];
        bytes[(r * 80 + c) * 2 + 1] = s.attributes[r][c];
      }
    }
    return bytes;
  }));
}

only("session")("a session of runs", () => {
  it("follows each run's screens key by key, then SHOWMODE; the diskettes come back", async () => {
    const scripts = ["<Enter>SM<Esc><Esc>Q", "<Enter><Right><F1><Space>M<Space>"];
    const sample = path.join(work, "session-a.img");
    const blank = path.join(work, "session-b.img");
    images.makeSample(mksample, "720K", sample);
    images.makeFormatted("360K", blank);
    const files = { ...programs };
    const runs = scripts.map((keys, index) => {
      const host = runHost({ binary: disktwin, drives: { a: { path: sample } }, workDir: work,
        name: `session${index}`, keys });
      files[`RUN${index}.BIN`] = screenFile(host.keyScreens);
      // SCREENS.COM takes a key for each screen and one more at the end.
      return {
        name: `run ${index}`, command: `SCREENS RUN${index}.BIN`, expected: host.keyScreens,
        keys: "<Space>".repeat(host.keyScreens.length),
        drives: {
          a: { file: `${index}a.img`, bytes: fs.readFileSync(sample), readOnly: true },
          b: { file: `${index}b.img`, bytes: fs.readFileSync(blank) },
        },
      };
    });
    const session = await runSession({ programs: files, runs });
    for (const result of session.results) {
      assert.equal(result.error, null, result.error);
      assert.deepEqual(result.showmode, { mode: 3, columns: 80, rows: 25, page: 0 });
    }
    for (const run of runs) {
      for (const drive of Object.values(run.drives))
        assert.ok(Buffer.from(session.images[drive.file]).equals(drive.bytes), `${drive.file} changed`);
    }
  });
});

only("diskettes")("diskettes", () => {
  it("come back as DOS wrote them; a write-protected one untouched", async () => {
    const a = path.join(work, "disk-a.img");
    const b = path.join(work, "disk-b.img");
    images.makeFormatted("720K", a);
    images.makeFormatted("1.44M", b);
    const aBefore = fs.readFileSync(a);
    const session = await Session.start({
      files: {
        "c/SHOWMODE.COM": programs["SHOWMODE.COM"], "c/GLYPHS.COM": programs["GLYPHS.COM"],
        "a.img": aBefore, "b.img": fs.readFileSync(b),
      },
      autoexec: ["@echo off", `mount c c${QUIET}`, "c:", "GLYPHS",
        `imgmount a a.img -t floppy -ro${QUIET}`, `imgmount b b.img -t floppy${QUIET}`,
        `copy SHOWMODE.COM A:\\${QUIET}`, `copy SHOWMODE.COM B:\\${QUIET}`,
        `imgmount -u a${QUIET}`, `imgmount -u b${QUIET}`, "SHOWMODE end"],
    });
    try {
      const atlas = await readAtlas(session);
      session.press([K.space]);
      assert.ok(await waitForShowmode(session, atlas, "end", 30000), "the shell didn't get to its end");
      fs.writeFileSync(a, await session.readFile("a.img"));
      fs.writeFileSync(b, await session.readFile("b.img"));
    } finally {
      await session.exit();
    }
    assert.ok(fs.readFileSync(a).equals(aBefore), "the write-protected diskette changed");
    assert.deepEqual(images.rootFiles(b), ["SHOWMODE.COM"]);
    assert.ok(images.fileBytes(b, "SHOWMODE.COM").equals(programs["SHOWMODE.COM"]));
    assert.ok(images.fsck(b).ok, images.fsck(b).output);
  });
});
