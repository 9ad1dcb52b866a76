// The page build/web/disktwin.html in Debian's Chromium, headless, driven by puppeteer-core:
// opened from disk, its file inputs and buttons used as a person uses them, keys typed as
// keyboard events; and the terminal build run with the same keys to say what the page must
// show and make.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { spawnSync } = require("child_process");
const puppeteer = require("puppeteer-core");

const { option, buildDir, workDir } = require("../../../dos/emulator/lib/setup");

// The PC's clock in both builds, and the zone its time is told in.
const EPOCH = "1700000000";
const ZONE = "UTC";

function built(file, what) {
  if (!fs.existsSync(file)) throw new Error(`${what} is missing: ${file} (build first)`);
  return file;
}

// Chromium: DISKTWIN_CHROMIUM, else `chromium` (Debian's) or `chromium-browser` on the PATH.
function chromium() {
  if (process.env.DISKTWIN_CHROMIUM) return process.env.DISKTWIN_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    for (const dir of (process.env.PATH || "").split(path.delimiter)) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch (error) {
        // not here
      }
    }
  }
  throw new Error("Chromium is missing: install Debian's chromium, or name it in DISKTWIN_CHROMIUM");
}

// A browser of its own: a fresh profile, nothing it would fetch for itself.
async function launch() {
  const profile = workDir("chromium");
  const args = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0) args.push("--no-sandbox");  // root has no sandbox of its own
  return puppeteer.launch({
    executablePath: chromium(),
    args,
    headless: true,
    env: { ...process.env, TZ: ZONE },
  });
}

// Opens the page from disk with the clock fixed. Every request the page makes is noted
// (`requests`), and what it says on its console (`errors` for errors and uncaught exceptions).
async function openPage(browser, build, { downloads } = {}) {
  const page = await browser.newPage();
  const file = built(path.join(build, "web", "disktwin.html"), "the page");
  const url = `file://${file}#epoch=${EPOCH}`;
  const seen = { requests: [], errors: [] };
  page.on("request", (request) => seen.requests.push(request.url()));
  page.on("console", (message) => {
    if (message.type() === "error") seen.errors.push(message.text());
  });
  page.on("pageerror", (error) => seen.errors.push(error.message));
  await page.setViewport({ width: 1000, height: 800 });
  if (downloads) {
    const session = await page.createCDPSession();
    await session.send("Browser.setDownloadBehavior", {
      behavior: "allow", downloadPath: downloads, eventsEnabled: true,
    });
  }
  await page.goto(url);
  await page.waitForFunction(() => window.disktwin && window.disktwin.state === "running");
  return { page, url, seen, file };
}

// The keys of a key script (README "Headless") as puppeteer presses them.
const NAMED_KEYS = {
  enter: ["Enter"], esc: ["Escape"], tab: ["Tab"], "shift-tab": ["Shift", "Tab"],
  bksp: ["Backspace"], space: [" "], up: ["ArrowUp"], down: ["ArrowDown"], left: ["ArrowLeft"],
  right: ["ArrowRight"], home: ["Home"], end: ["End"], pgup: ["PageUp"], pgdn: ["PageDown"],
  ins: ["Insert"], del: ["Delete"], lt: ["<"],
};
for (let n = 1; n <= 12; n++) NAMED_KEYS[`f${n}`] = [`F${n}`];
// The keypad with Num Lock on: puppeteer's keypad gives its digits with Shift held.
for (let n = 0; n <= 9; n++) NAMED_KEYS[`kp${n}`] = ["Shift", `Numpad${n}`];
Object.assign(NAMED_KEYS, {
  "kp.": ["Shift", "NumpadDecimal"], kpenter: ["NumpadEnter"], "kp+": ["NumpadAdd"],
  "kp-": ["NumpadSubtract"], "kp*": ["NumpadMultiply"], "kp/": ["NumpadDivide"],
});

function keysOf(script) {
  const keys = [];
  for (let i = 0; i < script.length; i++) {
    if (script[i] !== "<") {
      keys.push([script[i]]);
      continue;
    }
    const end = script.indexOf(">", i);
    const name = script.slice(i + 1, end).toLowerCase();
    const ctrl = /^(ctrl|alt)-([a-z])$/.exec(name);
    if (ctrl) keys.push([ctrl[1] === "ctrl" ? "Control" : "Alt", `Key${ctrl[2].toUpperCase()}`]);
    else if (NAMED_KEYS[name]) keys.push(NAMED_KEYS[name]);
    else throw new Error(`no key for <${name}> in the tests' table`);
    i = end;
  }
  return keys;
}

// Presses one key (with the modifiers before it held down) on the page's screen.
async function press(page, key) {
  const modifiers = key.slice(0, -1);
  for (const modifier of modifiers) await page.keyboard.down(modifier);
  await page.keyboard.press(key[key.length - 1]);
  for (const modifier of modifiers.reverse()) await page.keyboard.up(modifier);
}

async function keyWaits(page) {
  return page.evaluate(() => window.disktwin.keyWaits);
}

// Waits until the program has come to its `count`th key wait, or has exited.
async function untilKeyWait(page, count) {
  await page.waitForFunction(
    (n) => window.disktwin.keyWaits >= n || window.disktwin.state === "exited", {}, count);
}

// The terminal build, headless, with the drives, the keys and a screen log; the screen-log
// lines in order.
function runTerminal(build, { drives, keys, args = [] }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "disktwin-terminal-"));
  const log = path.join(dir, "screens.jsonl");
  const argv = [];
  for (const [letter, file] of Object.entries(drives)) argv.push(`-${letter}`, file);
  argv.push(...args);
  if (keys !== undefined) argv.push("--keys", keys, "--screen-log", log, "--log-keys");
  const run = spawnSync(built(path.join(build, "disktwin"), "the terminal build"), argv, {
    encoding: "utf8", timeout: 120000, env: { ...process.env, SOURCE_DATE_EPOCH: EPOCH, TZ: ZONE },
  });
  if (run.error) throw run.error;
  const lines = fs.existsSync(log)
    ? fs.readFileSync(log, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line))
    : [];
  fs.rmSync(dir, { recursive: true, force: true });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr, lines };
}

function mksample(build, ...args) {
  const run = spawnSync(built(path.join(build, "mksample"), "mksample"), args, { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`mksample ${args.join(" ")}: ${run.stderr}`);
}

// Waits for a download of `name` to be complete in `dir`; its bytes.
async function downloaded(dir, name) {
  const file = path.join(dir, name);
  for (;;) {
    if (fs.existsSync(file) && !fs.readdirSync(dir).some((f) => f.endsWith(".crdownload")))
      return fs.readFileSync(file);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

module.exports = {
  EPOCH, option, buildDir, workDir, launch, openPage, keysOf, press, keyWaits,
  untilKeyWait, runTerminal, mksample, downloaded,
};
