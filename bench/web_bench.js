// The page build/web/disktwin.html in Debian's Chromium, headless (the web tests' browser and
// puppeteer-core: npm ci in tests/pc/host/web first), and the terminal build beside it:
//   - the page's size (held to at most 2 MB);
//   - the time from opening the page from disk to its title page (the first key wait);
//   - a full backup of a 1.44M diskette of 18 files, from A: to B:, in the page and by the
//     terminal build, and the ratio of the two (aimed at no more than 3).
// In the page the backup is timed by the page's own marks on its performance timeline: from the
// Enter at the source prompt to the destination prompt, and from the Enter there to the success
// box (the keys' way through the browser's input and the idle prompt left out); the terminal
// build is timed over its whole headless run of the same keys, start-up and menus included.
// Each backup is checked with fsck.fat, and the page's must be the terminal's byte for byte.
// Medians of the rounds.
//
//   node bench/web_bench.js [BUILD_DIR] [ROUNDS]     (defaults: build, 10)
"use strict";
const fs = require("fs");
const path = require("path");
const { spawnSync } = require("child_process");

const web = require("../tests/pc/host/web/lib/page");
const images = require("../tests/pc/dos/emulator/lib/images");

const build = path.resolve(process.argv[2] || "build");
const rounds = Number(process.argv[3] || 10);
// Up to the success box; the two Enters at the end answer the source and destination prompts.
const KEYS = "<Enter>SSADBM1<Esc>M<Enter><Enter>";
const LIMIT_BYTES = 2 * 1024 * 1024;

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: "utf8", ...options });
  if (result.status !== 0) throw new Error(`${command} ${args.join(" ")}: ${result.stderr}`);
  return result;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// 18 files that fill a 1.44M diskette but for a few clusters, and the list naming them.
function fullSource(work) {
  const source = path.join(work, "source.img");
  fs.writeFileSync(source, Buffer.alloc(1474560));
  run("mformat", ["-i", source, "-f", "1440", "::"]);
  const names = [];
  for (let i = 1; i <= 18; i++) {
    const name = `FILE${String(i).padStart(2, "0")}.BIN`;
    const file = path.join(work, name);
    const bytes = Buffer.alloc(80896 - 27 * i);
    for (let at = 0; at < bytes.length; at++) bytes[at] = (at * 7 + i * 131) & 0xFF;
    fs.writeFileSync(file, bytes);
    run("mcopy", ["-i", source, file, `::${name}`]);
    names.push(name);
  }
  const list = path.join(work, "DISKTWIN.DFN");
  fs.writeFileSync(list, names.map((name) => `${name}\r\n`).join(""));
  run("mcopy", ["-i", source, list, "::DISKTWIN.DFN"]);
  return source;
}

function checked(file, what) {
  const check = images.fsck(file);
  if (!check.ok) throw new Error(`${what}: fsck.fat finds faults\n${check.output}`);
}

async function main() {
  const page = path.join(build, "web", "disktwin.html");
  const bytes = fs.statSync(page).size;
  const work = web.workDir("web-bench");
  const source = fullSource(work);
  const blank = Buffer.alloc(1474560);
  const sourceBytes = fs.readFileSync(source);

  // The terminal build: the whole headless run of the keys.
  const terminalTimes = [];
  let terminalBackup = null;
  for (let round = 0; round < rounds; round++) {
    const destination = path.join(work, "terminal.img");
    fs.writeFileSync(destination, blank);
    const start = process.hrtime.bigint();
    const result = web.runTerminal(build, { drives: { a: source, b: destination }, keys: KEYS });
    terminalTimes.push(Number(process.hrtime.bigint() - start) / 1e9);
    if (result.status !== 3) throw new Error(`the terminal build ended with ${result.status}`);
    checked(destination, "the terminal's backup");
    terminalBackup = fs.readFileSync(destination);
  }

  const browser = await web.launch();
  const openTimes = [];
  const pageTimes = [];
  try {
    for (let round = 0; round < rounds; round++) {
      const tab = await browser.newPage();
      const url = `file://${page}#epoch=${web.EPOCH}`;
      const opening = process.hrtime.bigint();
      await tab.goto(url);
      await tab.waitForFunction(() => window.disktwin && window.disktwin.keyWaits >= 1,
        { polling: 1 });
      openTimes.push(Number(process.hrtime.bigint() - opening) / 1e9);

      await tab.evaluate(async (a, b) => {
        await window.disktwin.insert(0, "source.img", new Uint8Array(a));
        await window.disktwin.insert(1, "blank.img", new Uint8Array(b));
      }, [...sourceBytes], [...blank]);
      await tab.focus("#screen");
      const keys = web.keysOf(KEYS);
      for (let i = 0; i < keys.length; i++) {
        await web.press(tab, keys[i]);
        await tab.waitForFunction((n) => window.disktwin.keyWaits >= n, { polling: 1 }, i + 2);
      }
      pageTimes.push(await tab.evaluate((count) => {
        const at = (name) => performance.getEntriesByName(name).map((mark) => mark.startTime);
        const pressed = at("disktwin-key");
        const waited = (n) => at(`disktwin-key-wait-${n}`)[0];
        // The last two keys are the two Enters; key waits count from the title page's.
        return (waited(count) - pressed[count - 2] + waited(count + 1) - pressed[count - 1]) / 1000;
      }, keys.length));
      const backup = Buffer.from(await tab.evaluate(() => [...window.disktwin.image(1)]));
      if (!backup.equals(terminalBackup)) throw new Error("the page's backup is not the terminal's");
      await tab.close();
    }
  } finally {
    await browser.close();
  }
  const terminal = median(terminalTimes);
  const inPage = median(pageTimes);
  console.log(`page: ${bytes} bytes (${(bytes / 1048576).toFixed(2)} MB; at most 2 MB: ` +
    `${bytes <= LIMIT_BYTES ? "yes" : "NO"})`);
  console.log(`opening the page to its title page, median of ${rounds}: ` +
    `${median(openTimes).toFixed(3)} s`);
  console.log(`full 1.44M backup of 18 files, median of ${rounds}: page ${inPage.toFixed(4)} s ` +
    `(from the prompts' Enters), terminal build ${terminal.toFixed(4)} s (its whole run): ` +
    `${(inPage / terminal).toFixed(1)} times (aim: at most 3)`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
