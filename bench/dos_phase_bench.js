// Times the phases of DISKTWIN.COM's full 1.44M backup in DOSBox-X: the 18 files of about 80 KB
// that fill a 1.44M source (the xms tests' diskette), from A: to B:, with the emulator's XMS
// driver. The rounds run one after the other in one session of the emulator tests' machine,
// each against the host build's screens (lib/machine.js); after the Enter at the destination
// prompt the screen is watched, a few rows of it read from every frame the emulator delivers:
// the writing phase runs from the first "Writing" line of the file list to its first "Verify"
// line, the read-back from there to the success box. A figure is as fine as the time between
// two frames (some 14 ms at the VGA's 70 Hz; the emulator runs in this process, between the
// frames' handling). Each backup is judged with fsck.fat and mtools. Medians of the rounds, and
// the read-back's time over the writing's.
//
//   node bench/dos_phase_bench.js [BUILD_DIR] [ROUNDS]     (defaults: build, 5)
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");

const emulator = path.join(__dirname, "..", "tests", "pc", "dos", "emulator");
const { runSession } = require(path.join(emulator, "lib", "machine"));
const { sleep } = require(path.join(emulator, "lib", "dosbox"));
const { prepareRun } = require(path.join(emulator, "lib", "host"));
const images = require(path.join(emulator, "lib", "images"));
const screen = require(path.join(emulator, "lib", "screen"));
const setup = require(path.join(emulator, "lib", "setup"));

const build = path.resolve(process.argv[2] || "build");
const rounds = Number(process.argv[3] || 5);
const KEYS = "<Enter>SSADBM1<Esc>M<Enter><Enter><Enter>QE";
// The key wait of the success box: after the Enter at the destination prompt.
const WATCHED = 12;
const WRITING = "Writing B:";
const VERIFY = "Verify  B:";
const SUCCESS = "successfully   created";
// How often the watcher looks whether the success box has come.
const POLL_MS = 5;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const work = fs.mkdtempSync(path.join(os.tmpdir(), "disktwin-phases-"));
process.on("exit", () => fs.rmSync(work, { recursive: true, force: true }));
const files = Object.fromEntries(images.EIGHTEEN);
const scenario = {
  name: "the full 1.44M backup of 18 files",
  drives: { a: { list: Object.keys(files) }, b: {} },
  keys: KEYS,
  hostOptions: ["--log-disk"],
};
const makeImage = (drive, file) => {
  if (drive.list) images.makeListed("1.44M", file, drive.list, files);
  else images.makeFormatted("1.44M", file);
};

// The rows where the host build shows the lines watched for: its screen log, with the screens
// of the transfers (--log-disk).
function rowsWatched(index) {
  const events = fs.readFileSync(path.join(work, `${index}.host.jsonl`), "utf8").split("\n").filter(Boolean)
    .map((line) => JSON.parse(line));
  const rows = new Set();
  for (const text of [WRITING, VERIFY, SUCCESS]) {
    const event = events.find((e) => e.rows.some((row) => row.includes(text)));
    if (!event) throw new Error(`the host build never showed "${text}"`);
    rows.add(event.rows.findIndex((row) => row.includes(text)));
  }
  return [...rows];
}

// The emulator's frame (its RGB bytes) as a screenshot of which only the pixels of `rows` are
// filled in, for Atlas.text.
function frameRows(rgb, rows) {
  const pixels = new Uint32Array(screen.WIDTH * screen.HEIGHT);
  for (const row of rows) {
    for (let i = row * screen.CELL_HEIGHT * screen.WIDTH; i < (row + 1) * screen.CELL_HEIGHT * screen.WIDTH; i++)
      pixels[i] = (rgb[i * 3] << 16) | (rgb[i * 3 + 1] << 8) | rgb[i * 3 + 2];
  }
  return { width: screen.WIDTH, height: screen.HEIGHT, pixels };
}

// Watches the frames the emulator delivers from the Enter at the destination prompt to the
// success box: the times at which each line was first seen.
function watcher(marks, rows) {
  return async (k, session, atlas) => {
    if (k !== WATCHED) return;
    marks.enter = Date.now();
    marks.frames = [];
    session.onFrame = (rgb) => {
      if (!rgb || rgb.length !== screen.WIDTH * screen.HEIGHT * 3) return;
      const at = Date.now();
      marks.frames.push(at);
      const text = atlas.text(frameRows(rgb, rows), rows).join("\n");
      if (marks.writing === undefined && text.includes(WRITING)) marks.writing = at;
      if (marks.verify === undefined && text.includes(VERIFY)) marks.verify = at;
      if (text.includes(SUCCESS)) marks.success = at;
    };
    if (!session.watchingFrames) {
      session.watchingFrames = true;
      session.ci.events().onFrame((rgb) => session.onFrame && session.onFrame(rgb));
    }
    const giveUp = marks.enter + 120000;
    while (marks.success === undefined) {
      if (Date.now() > giveUp) throw new Error("no success box within two minutes");
      await sleep(POLL_MS);
    }
    session.onFrame = null;
  };
}

(async () => {
  const disktwin = path.join(build, "disktwin");
  const programs = { ...setup.harnessPrograms(build), "DISKTWIN.COM": setup.disktwinCom(build) };
  const marks = [];
  const runs = Array.from({ length: rounds }, (_, index) => {
    const run = prepareRun({ binary: disktwin, scenario, index, workDir: work, makeImage });
    marks.push({});
    return { ...run, name: `round ${index + 1}`, watch: watcher(marks[index], rowsWatched(index)) };
  });
  const session = await runSession({ programs, runs, keyTimeoutMs: 120000 });
  const failed = session.results.find((r) => r.error);
  if (failed) throw new Error(failed.error);
  const writing = [];
  const readBack = [];
  const untilVerify = [];
  const gaps = [];
  let unsplit = 0;
  runs.forEach((run, index) => {
    const m = marks[index];
    if (m.writing === undefined) throw new Error(`${run.name}: the Writing lines were never seen`);
    const backup = path.join(work, `${index}.backup.img`);
    const source = path.join(work, `${index}.source.img`);
    fs.writeFileSync(backup, Buffer.from(session.images[run.drives.b.file]));
    fs.writeFileSync(source, run.original.a);
    const faults = images.backupFaults(backup, source, Object.keys(files));
    if (faults.length) throw new Error(`${run.name}: ${faults.join("; ")}`);
    if (m.verify === undefined) {
      // The last of the writing and the whole read-back fell between two frames: no frame
      // showed a Verify line, so the round can't be split.
      ++unsplit;
      console.log(`${run.name}: no frame showed a Verify line; from the first Writing line to the ` +
        `success box ${((m.success - m.writing) / 1000).toFixed(3)} s, left out of the medians`);
      return;
    }
    writing.push((m.verify - m.writing) / 1000);
    readBack.push((m.success - m.verify) / 1000);
    untilVerify.push((m.verify - m.enter) / 1000);
    for (let i = 1; i < m.frames.length; i++) gaps.push(m.frames[i] - m.frames[i - 1]);
    console.log(`${run.name}: Enter to the first Writing line ${((m.writing - m.enter) / 1000).toFixed(3)} s, ` +
      `writing ${writing[writing.length - 1].toFixed(3)} s, read-back ${readBack[readBack.length - 1].toFixed(3)} s ` +
      `(${m.frames.length} frames)`);
  });
  if (writing.length === 0) throw new Error("no round could be split into its phases");
  const w = median(writing);
  const r = median(readBack);
  const v = median(untilVerify);
  const bytes = Object.values(files).reduce((a, b) => a + b, 0);
  console.log(`${bytes} bytes in 18 files, medians of ${writing.length} rounds` +
    `${unsplit ? ` (${unsplit} not split)` : ""}: writing ${w.toFixed(3)} s, ` +
    `read-back ${r.toFixed(3)} s, read-back/writing ${(r / w).toFixed(2)}`);
  // Where the writing takes no more than a frame or two, the Enter at the destination prompt
  // is the surer start: the destination prepared and the files written, to the first Verify.
  console.log(`from the Enter to the first Verify line ${v.toFixed(3)} s, read-back/that ${(r / v).toFixed(2)}; ` +
    `a frame every ${median(gaps).toFixed(0)} ms (median)`);
  process.exit(0);
})().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
