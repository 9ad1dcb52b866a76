// The page as a person uses it: opened from disk, the sample diskette given to drive A:
// through its file input and a blank to drive B: through its blank choice, the README's key
// walk typed on the keyboard. At every key wait the page's screen is the terminal build's
// for the same keys, cell for cell and attribute for attribute; the backup downloaded from
// drive B: is the terminal build's byte for byte; nothing is fetched or sent.
//
//   node page_test.js --build-dir BUILD [--picture OUT.png]
"use strict";
const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");

const web = require("./lib/page");
const { fontAtlas, readCanvas, canvasDifferences } = require("./lib/canvas");
const images = require("../../dos/emulator/lib/images");

const build = web.buildDir();
const work = web.workDir("page");
const WALK = "<Enter>SSADBM1<Esc>M<Enter><Enter><Enter>QE";
// The screen of the success box, kept as the README's picture of the page.
const PICTURE_AFTER = "<Enter>SSADBM1<Esc>M<Enter><Enter>";

// The screen-log line (with --log-keys) the page's screen() must give: all but the event, and at
// the exit the status, which the page gives as window.disktwin.status.
const sameScreen = ({ event, status, ...line }) => line;
const atlas = fontAtlas();

// At each of the terminal's key waits, the page's screen() and its canvas show that screen.
async function typeAgainst(page, script, terminalLines, { at = {} } = {}) {
  const waits = terminalLines.filter((line) => line.event === "key");
  const keys = web.keysOf(script);
  assert.equal(waits.length, keys.length);
  for (let i = 0; i < keys.length; i++) {
    await web.untilKeyWait(page, i + 1);
    const screen = await page.evaluate(() => window.disktwin.screen());
    assert.deepEqual(sameScreen(screen), sameScreen(waits[i]), `key wait ${i + 1}`);
    assert.deepEqual(await canvasDifferences(page, atlas, waits[i]), [],
      `the canvas at key wait ${i + 1}`);
    if (at[i]) await at[i]();
    await web.press(page, keys[i]);
  }
}

// The text the canvas shows, row by row.
async function canvasText(page) {
  return atlas.text(await readCanvas(page));
}

describe("the README's key walk in the page", () => {
  let browser;
  let opened;
  let terminal;
  const downloads = path.join(work, "downloads");
  const sample = path.join(work, "sample.img");

  before(async () => {
    fs.mkdirSync(downloads);
    web.mksample(build, "sample", "1.44M", sample);
    const blank = path.join(work, "blank.img");
    web.mksample(build, "blank", "1.44M", blank);
    const source = path.join(work, "terminal-sample.img");
    fs.copyFileSync(sample, source);
    terminal = web.runTerminal(build, { drives: { a: source, b: blank }, keys: WALK });
    terminal.backup = fs.readFileSync(blank);
    assert.equal(terminal.status, 0, terminal.stderr);
    browser = await web.launch();
    opened = await web.openPage(browser, build, { downloads });
  });
  after(async () => browser && browser.close());

  it("takes the sample through drive A:'s file input and a blank through drive B:'s choice",
    async () => {
      const { page } = opened;
      const input = await page.$("#file-a");
      await input.uploadFile(sample);
      await page.waitForFunction(() => document.querySelector(
        '[data-drive="0"] [data-role="label"]').textContent === "A: sample.img (1.44M)");
      await page.select('[data-drive="1"] [data-role="media"]', "1.44M");
      await page.click('[data-drive="1"] [data-role="blank"]');
      await page.waitForFunction(() => document.querySelector(
        '[data-drive="1"] [data-role="label"]').textContent === "B: blank-1.44M.img (1.44M)");
    });

  it("shows the terminal build's screen at every key wait, and exits as it does", async () => {
    const { page } = opened;
    await page.focus("#screen");
    await typeAgainst(page, WALK, terminal.lines,
      { at: { [web.keysOf(PICTURE_AFTER).length]: () => keepPicture(page) } });
    const waits = terminal.lines.filter((line) => line.event === "key");
    await page.waitForFunction(() => window.disktwin.state === "exited");
    const end = await page.evaluate(() => ({
      status: window.disktwin.status, keyWaits: window.disktwin.keyWaits,
      screen: window.disktwin.screen(),
    }));
    const exit = terminal.lines.find((line) => line.event === "exit");
    assert.equal(end.status, exit.status);
    assert.equal(end.keyWaits, waits.length);
    assert.deepEqual(sameScreen(end.screen), sameScreen(exit));
  });

  it("gives the terminal build's backup for drive B:, also after the program has ended",
    async () => {
      const { page } = opened;
      const held = Buffer.from(await page.evaluate(() => [...window.disktwin.image(1)]));
      assert.ok(held.equals(terminal.backup), "window.disktwin.image(1)");
      await page.click('[data-drive="1"] [data-role="download"]');
      const backup = await web.downloaded(downloads, "blank-1.44M.img");
      assert.ok(backup.equals(terminal.backup), "the downloaded backup");
      const file = path.join(work, "downloaded.img");
      fs.writeFileSync(file, backup);
      const check = images.fsck(file);
      assert.ok(check.ok, check.output);
      assert.deepEqual(images.rootFiles(file),
        ["DIAG.SYS", "DISKTWIN.DFN", "EMPTY.DAT", "LARGE.DAT", "README.TXT"]);
      const source = Buffer.from(await page.evaluate(() => [...window.disktwin.image(0)]));
      assert.ok(source.equals(fs.readFileSync(sample)), "the source is left as it was");
    });

  it("starts again with the diskettes as they are now", async () => {
    const { page } = opened;
    await page.click("#status button");
    await page.waitForFunction(() => window.disktwin.state === "running" &&
      window.disktwin.keyWaits === 1);
    assert.equal(await page.$eval('[data-drive="1"] [data-role="label"]', (e) => e.textContent),
      "B: blank-1.44M.img (1.44M)");
    const held = Buffer.from(await page.evaluate(() => [...window.disktwin.image(1)]));
    assert.ok(held.equals(terminal.backup), "the backup is still in B:");
    assert.deepEqual(sameScreen(await page.evaluate(() => window.disktwin.screen())),
      sameScreen(terminal.lines[0]));
  });

  it("fetches and sends nothing: the page itself is its only request", () => {
    const { seen, url } = opened;
    const page = url.replace(/#.*/, "");
    const others = seen.requests.filter((request) => request.replace(/#.*/, "") !== page);
    assert.deepEqual(others, []);
    assert.deepEqual(seen.errors, []);
  });

  // The picture of the page with the success box, for the README (docs/pictures/web.png).
  async function keepPicture(page) {
    const out = web.option("--picture") || path.join(build, "web", "page.png");
    await page.screenshot({ path: out, fullPage: true });
  }
});

// The keys of the terminal build's key table typed on the page's keyboard: each arrives with the
// terminal build's scan code and character (the screen log's lastKey) and does what it does
// there.
describe("the keyboard in the page", () => {
  let browser;
  let opened;
  const SCRIPT = "<Enter><F1><Space><Right><Left><End><Home><PgDn><PgUp><Tab><Shift-Tab><Bksp>" +
    "<Ins><Del><Ctrl-A><Ctrl-C><Alt-X><Alt-S><Esc>x?5<KP5><KP+><KP/><KP.><F2><F10><Esc><Esc>QE";

  before(async () => {
    browser = await web.launch();
    opened = await web.openPage(browser, build);
  });
  after(async () => browser && browser.close());

  it("takes images from scripts too: insert and blank resolve to the drive's label", async () => {
    const { page } = opened;
    const labels = await page.evaluate(async () => [
      await window.disktwin.insert(1, "small.img", new Uint8Array(368640)),
      await window.disktwin.blank(1, "720K"),
      await window.disktwin.insert(0, "odd.img", new Uint8Array(1000)).catch((e) => e.message),
    ]);
    assert.deepEqual(labels, ["B: small.img (360K)", "B: small.img (360K, 1 of 2)",
      "disktwin: diskette image 'odd.img' for drive A: has a size of 1000 bytes, which no " +
      "diskette has; the sizes accepted are 163840 (160K), 184320 (180K), 327680 (320K), " +
      "368640 (360K), 737280 (720K), 1228800 (1.2M), 1474560 (1.44M), 2949120 (2.88M)"]);
  });

  it("gives the terminal build's keystroke for every key", async () => {
    const terminal = web.runTerminal(build, { drives: {}, keys: SCRIPT });
    assert.equal(terminal.status, 0, terminal.stderr);
    const { page } = opened;
    await page.focus("#screen");
    await typeAgainst(page, SCRIPT, terminal.lines);
    await page.waitForFunction(() => window.disktwin.state === "exited");
    const exit = terminal.lines.find((line) => line.event === "exit");
    assert.equal(await page.evaluate(() => window.disktwin.screen().lastKey), exit.lastKey);
  });
});

// One drive, as the README's "One drive" has it: the source write-protected and a blank queued
// in A:, swapped at the destination prompt through the host menu (F12) as a person does it.
describe("one drive and the host menu in the page", () => {
  let browser;
  let opened;
  let terminal;
  const sample = path.join(work, "one-sample.img");
  const SCRIPT = "<Enter>SSADAM1<Esc>M<Enter><swap-a><Enter><Enter>QE";
  const swapAt = web.keysOf("<Enter>SSADAM1<Esc>M<Enter>").length;

  before(async () => {
    web.mksample(build, "sample", "1.44M", sample);
    const source = path.join(work, "one-terminal-sample.img");
    const blank = path.join(work, "one-blank.img");
    fs.copyFileSync(sample, source);
    web.mksample(build, "blank", "1.44M", blank);
    terminal = web.runTerminal(build, { drives: {}, args: ["-a", `ro:${source}`, "-a", blank],
      keys: SCRIPT });
    assert.equal(terminal.status, 0, terminal.stderr);
    terminal.backup = fs.readFileSync(blank);
    browser = await web.launch();
    opened = await web.openPage(browser, build);
  });
  after(async () => browser && browser.close());

  it("refuses an image of no diskette's size, by its name", async () => {
    const { page } = opened;
    const odd = path.join(work, "odd.img");
    fs.writeFileSync(odd, Buffer.alloc(1000));
    await (await page.$("#file-a")).uploadFile(odd);
    await page.waitForFunction(() =>
      document.querySelector('[data-drive="0"] [data-role="error"]').textContent !== "");
    const error = await page.$eval('[data-drive="0"] [data-role="error"]', (e) => e.textContent);
    assert.match(error, /^disktwin: diskette image 'odd\.img' for drive A: has a size of 1000 bytes/);
    assert.equal(await page.$eval('[data-drive="0"] [data-role="label"]', (e) => e.textContent),
      "A: empty");
  });

  it("queues the write-protected source and a blank in A:", async () => {
    const { page } = opened;
    await page.click('[data-drive="0"] [data-role="protect"]');
    await (await page.$("#file-a")).uploadFile(sample);
    await page.waitForFunction(() => document.querySelector('[data-drive="0"] [data-role="label"]')
      .textContent === "A: one-sample.img (1.44M, write-protected)");
    await page.click('[data-drive="0"] [data-role="protect"]');
    await page.click('[data-drive="0"] [data-role="blank"]');
    await page.waitForFunction(() => document.querySelector('[data-drive="0"] [data-role="label"]')
      .textContent === "A: one-sample.img (1.44M, write-protected, 1 of 2)");
  });

  it("swaps through the host menu and makes the terminal's backup", async () => {
    const { page } = opened;
    await page.focus("#screen");
    const swap = async () => {
      await web.press(page, ["F12"]);
      const menu = await waitForCanvas(page, (rows) => rows.some((row) => row.includes(
        "Swap diskette in A: one-sample.img (1.44M, write-protected, 1 of 2)")));
      assert.ok(menu.some((row) => row.includes(" DISKTWIN host ")), menu.join("\n"));
      assert.ok(menu.some((row) => row.includes("Swap diskette in B: empty")), menu.join("\n"));
      assert.ok(menu.some((row) => row.includes("Quit now")), menu.join("\n"));
      await web.press(page, ["Enter"]);  // the first line: the swap of A:
      await page.waitForFunction(() => document.querySelector('[data-drive="0"] [data-role="label"]')
        .textContent === "A: blank-1.44M.img (1.44M, 2 of 2)");
      await waitForCanvas(page, (rows) => !rows.some((row) => row.includes(" DISKTWIN host ")));
    };
    await typeAgainst(page, SCRIPT.replace("<swap-a>", ""), terminal.lines, { at: { [swapAt]: swap } });
    await page.waitForFunction(() => window.disktwin.state === "exited");
    assert.equal(await page.evaluate(() => window.disktwin.status), 0);
    const backup = Buffer.from(await page.evaluate(() => [...window.disktwin.image(0)]));
    assert.ok(backup.equals(terminal.backup), "the backup in A:");
  });
});

// Reads the canvas until its text satisfies `test` (giving up, as puppeteer's waits do, after
// 30 seconds); the text.
async function waitForCanvas(page, test) {
  const giveUp = Date.now() + 30000;
  for (;;) {
    const rows = await canvasText(page);
    if (test(rows)) return rows;
    if (Date.now() > giveUp) assert.fail(`the canvas never showed what was waited for:\n${rows.join("\n")}`);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
  }
}
