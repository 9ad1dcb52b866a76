// DISKTWIN.COM with the files' blocks in extended memory, on the emulated PC against the host
// build: the same screens at every key wait; a full diskette backed up byte for byte as the
// host build backs it up; with the XMS driver switched off, or with too little extended
// memory, what doesn't fit ends with "file does not fit in memory" and the destination
// untouched. MEMFREE.COM notes the free extended and DOS memory just before and just after
// every run: the program gives back all it took, on every path.
//
//   node xms_test.js --build-dir BUILD --group xms|noxms|lowxms
"use strict";
const { describe, it, before } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { spawnSync } = require("child_process");

const setup = require("./lib/setup");
setup.skipIfAsked();
const { prepareRun } = require("./lib/host");
const { runSession, steadyTime } = require("./lib/machine");
const images = require("./lib/images");
const { memoryLines, memoryFigures } = require("./lib/memory");

const group = setup.option("--group");
const build = setup.buildDir();
const disktwin = path.join(build, "disktwin");
const mksample = path.join(build, "mksample");
const programs = {
  ...setup.harnessPrograms(build),
  "DISKTWIN.COM": setup.disktwinCom(build),
};
const work = setup.workDir(`xms-${group}`);


// Every cluster of a 1.44M destination's data area: 2880 sectors less the boot sector, two
// FATs of 9 and a root directory of 14.
const FULL_144 = (2880 - 1 - 18 - 14) * 512;
// The same for 1.2M (two FATs of 7, a root directory of 14), less the cluster of DISKTWIN.DFN
// (listed too), less a few bytes so that the last cluster is not whole.
const FULL_12 = (2400 - 1 - 14 - 14 - 1) * 512 - 333;
const { EIGHTEEN, content } = images;

// With 2 MB the driver's largest free block is 576 KB. The program reads a file in items of
// the fewest bytes that make fewer than 65,536 of them, into a block of whole items, and asks
// the driver for the block's bytes and one to spare in whole KB (src/backup/transfer.cpp,
// src/pc/dos/memory_block.cpp): the largest file whose request is that largest block, and a
// byte more asks for a KB more. DOS memory holds less than it, so the backup can't be made
// without extended memory.
const LOWXMS_LARGEST_KB = 576;
function requestKb(bytes) {
  const item = Math.floor(bytes / 65536) + 1;
  return Math.ceil((Math.ceil(bytes / item) * item + 1) / 1024);
}
let EXACT_XMS = LOWXMS_LARGEST_KB * 1024;
while (requestKb(EXACT_XMS) > LOWXMS_LARGEST_KB) EXACT_XMS--;

const BACKUP = (from, to, hotKey) => `<Enter>SS${from}D${to}M${hotKey}<Esc>M<Enter><Enter><Enter>QE`;
const DOES_NOT_FIT = "<Enter>SSADBM1<Esc>M<Enter><Enter>QE";

// A source diskette: formatted with mformat, a DISKTWIN.DFN listing the files (itself first
// when `listItself`), the files.
function source(media, files, { listItself = false } = {}) {
  const names = files.map(([name]) => name);
  return { media, files: Object.fromEntries(files), list: listItself ? ["DISKTWIN.DFN", ...names] : names };
}
const blank = (media) => ({ media });

const GROUPS = {
  // The emulator's XMS driver with 15 MB of extended memory: every block lies there.
  xms: {
    machine: {},
    scenarios: [
      {
        name: "the largest backup: one file of 1,457,664 bytes from a 2.88M source onto 1.44M",
        drives: { a: source("2.88M", [["FULL.DAT", FULL_144]]), b: blank("1.44M") },
        keys: BACKUP("A", "B", "1"),
        backup: { from: "a", to: "b", full: true, sameAsHost: true },
        timed: true,
      },
      {
        name: "eighteen files of about 80 KB filling a 1.44M source, onto 1.44M",
        drives: { a: source("1.44M", EIGHTEEN), b: blank("1.44M") },
        keys: BACKUP("A", "B", "1"),
        backup: { from: "a", to: "b", sameAsHost: true },
        timed: true,
      },
      {
        name: "a full 1.2M source onto 1.2M",
        drives: { a: source("1.2M", [["FULL.DAT", FULL_12]], { listItself: true }), b: blank("1.2M") },
        keys: BACKUP("A", "B", "2"),
        backup: { from: "a", to: "b", full: true, sameAsHost: true },
      },
      {
        name: "a write-protected destination after the blocks were taken",
        drives: { a: source("1.44M", EIGHTEEN.slice(0, 6)), b: { ...blank("1.44M"), readOnly: true } },
        keys: "<Enter>SSADBM1<Esc>M<Enter><Enter><Enter>QE",
        unchanged: ["a", "b"],
      },
      {
        name: "a listed file missing after five blocks were taken",
        drives: { a: { ...source("1.44M", EIGHTEEN.slice(0, 6)), remove: "PART05.DAT" }, b: blank("1.44M") },
        keys: DOES_NOT_FIT,
        unchanged: ["a", "b"],
      },
    ],
  },
  // No XMS driver: the blocks are in DOS memory, which holds half a diskette's files.
  noxms: {
    machine: { xms: false },
    scenarios: [
      {
        name: "the largest backup without XMS: the file does not fit in memory",
        drives: { a: source("2.88M", [["FULL.DAT", FULL_144]]), b: blank("1.44M") },
        keys: DOES_NOT_FIT,
        hostOptions: ["--fail-alloc", "1"],
        unchanged: ["a", "b"],
      },
      {
        // The host build has no 640 KB to run out of: it is told that the fourth large block
        // (LARGE.DAT's, after DIAG.SYS, DISKTWIN.DFN and README.TXT; EMPTY.DAT takes none)
        // can't be had, which DOS answers for a file of 700,000 bytes by itself.
        name: "the sample with a file that does not fit in DOS memory",
        drives: { a: { sample: "1.44M", replace: { "LARGE.DAT": 700000 } }, b: blank("1.44M") },
        keys: DOES_NOT_FIT,
        hostOptions: ["--fail-alloc", "4"],
        unchanged: ["a", "b"],
      },
      {
        name: "half of the eighteen files without XMS, onto 1.44M",
        drives: { a: source("1.44M", EIGHTEEN.slice(0, 6)), b: blank("1.44M") },
        keys: BACKUP("A", "B", "1"),
        backup: { from: "a", to: "b", sameAsHost: true },
        timed: true,
      },
    ],
  },
  // 1 MB of extended memory, of which the driver has 576 KB free: it runs out halfway.
  lowxms: {
    machine: { memsize: 2 },
    scenarios: [
      {
        // Seven blocks of 79 KB in extended memory, the other five in DOS memory.
        name: "twelve files of about 80 KB, the last five of them in DOS memory",
        drives: { a: source("1.44M", EIGHTEEN.slice(0, 12)), b: blank("1.44M") },
        keys: BACKUP("A", "B", "1"),
        backup: { from: "a", to: "b", sameAsHost: true },
      },
      {
        name: "a file whose block is exactly the largest free block of extended memory",
        drives: { a: source("1.44M", [["EXACT.DAT", EXACT_XMS]]), b: blank("1.44M") },
        keys: BACKUP("A", "B", "1"),
        backup: { from: "a", to: "b", sameAsHost: true },
        needsExtended: true,
      },
      {
        // A byte more asks for a KB more than the largest free block, and DOS memory can't hold
        // the file either; the host build is told that the one block can't be had.
        name: "a file one byte larger than the largest free block of extended memory: it does not fit",
        drives: { a: source("1.44M", [["EXACT.DAT", EXACT_XMS + 1]]), b: blank("1.44M") },
        keys: DOES_NOT_FIT,
        hostOptions: ["--fail-alloc", "1"],
        unchanged: ["a", "b"],
        needsExtended: true,
      },
      {
        // 500,000 bytes in extended memory, then 600,000 bytes fit neither there nor in DOS
        // memory; the host build is told that the second block can't be had.
        name: "extended memory run out, then DOS memory: the file does not fit in memory",
        drives: { a: source("2.88M", [["FIRST.DAT", 500000], ["SECOND.DAT", 600000]]), b: blank("1.44M") },
        keys: DOES_NOT_FIT,
        hostOptions: ["--fail-alloc", "2"],
        unchanged: ["a", "b"],
      },
      {
        name: "the largest backup with too little extended memory: the file does not fit in memory",
        drives: { a: source("2.88M", [["FULL.DAT", FULL_144]]), b: blank("1.44M") },
        keys: DOES_NOT_FIT,
        hostOptions: ["--fail-alloc", "1"],
        unchanged: ["a", "b"],
      },
    ],
  },
};

function makeImage(drive, file) {
  if (drive.sample) {
    images.makeSample(mksample, drive.sample, file);
    for (const [name, size] of Object.entries(drive.replace || {})) images.putFile(file, name, content(name, size));
    return;
  }
  if (!drive.list) return images.makeFormatted(drive.media, file);
  images.makeListed(drive.media, file, drive.list, drive.files);
  if (drive.remove) images.deleteFile(file, drive.remove);
}

// Free clusters on a FAT12 diskette, as mtools counts them.
function bytesFree(image) {
  const result = spawnSync("mdir", ["-i", image, "::"], { encoding: "utf8" });
  const match = /([\d ]+) bytes free/.exec(result.stdout);
  if (!match) throw new Error(`mdir: ${result.stdout}${result.stderr}`);
  return Number(match[1].replace(/ /g, ""));
}

// Where two diskette images differ, but for the time and date of the root directory's entries
// (each build's clock stamps them) and their attributes (the emulator's DOS leaves a created
// file's archive bit clear, where MS-DOS and the host build set it): the first such offset,
// or -1.
function firstDifference(a, b) {
  const word = (offset) => a[offset] | (a[offset + 1] << 8);
  const rootStart = (word(0x0e) + a[0x10] * word(0x16)) * 512;
  const rootEnd = rootStart + word(0x11) * 32;
  if (a.length !== b.length) return Math.min(a.length, b.length);
  for (let i = 0; i < a.length; i++) {
    const field = (i - rootStart) % 32;
    const stamp = i >= rootStart && i < rootEnd && (field === 11 || (field >= 22 && field < 26));
    if (a[i] !== b[i] && !stamp) return i;
  }
  return -1;
}

const chosen = GROUPS[group];
if (!chosen) throw new Error(`--group: one of ${Object.keys(GROUPS).join(", ")}`);
const { scenarios, machine } = chosen;

describe(`DISKTWIN.COM and extended memory against the host build: ${group}`, () => {
  let session;
  let memory;
  const runs = [];

  before(async () => {
    scenarios.forEach((scenario, index) => {
      const run = prepareRun({ binary: disktwin, scenario, index, workDir: work, makeImage });
      runs.push({ ...run, justBefore: [`MEMFREE before${index}`], justAfter: [`MEMFREE after${index}`] });
    });
    session = await runSession({ programs, runs, machine, readBack: ["MEMFREE.TXT"],
      log: (line) => console.log(`# ${line}`) });
    console.log(`# ${group}: ${session.seconds.toFixed(1)} s in the emulator`);
    memory = session.files["MEMFREE.TXT"] ? memoryLines(session.files["MEMFREE.TXT"]) : {};
    console.log(`# free memory (KB of XMS, paragraphs of DOS memory, hex): ${JSON.stringify(memory)}`);
    // The time a backup takes, less the wait for a steady screen after each of its two keys:
    // from the Enter at the source prompt to the destination prompt (the files read), and from
    // the Enter there to the success box (the destination prepared and the files written).
    // bench/xms_bench.sh compares these figures between the groups.
    const { steadyMs } = steadyTime(session.blinkPhaseMs);
    session.results.forEach((result, index) => {
      if (!scenarios[index].timed || result.error) return;
      const t = result.keyTimes;
      const seconds = (t[t.length - 3] - t[t.length - 5] - 2 * steadyMs) / 1000;
      const bytes = Object.values(scenarios[index].drives.a.files).reduce((a, b) => a + b, 0);
      console.log(`# timing: ${group} | ${scenarios[index].name} | ${bytes} bytes | ${seconds.toFixed(3)} s`);
    });
  });

  scenarios.forEach((scenario, index) => {
    it(scenario.name, async () => {
      const run = runs[index];
      const result = session.results[index];
      assert.equal(result.error, null, result.error);
      // Everything the run took is given back: the same free memory after it as before it,
      // and as before the first run of the session.
      assert.ok(memory[`before${index}`], "MEMFREE.COM left no line before the run");
      assert.equal(memory[`after${index}`], memory[`before${index}`], "free memory after the run");
      assert.equal(memory[`before${index}`], memory.before0, "free memory before the run");
      if (machine.xms !== false) assert.doesNotMatch(memory.before0, /^xms 0000/, "no extended memory free");
      if (scenario.needsExtended) {
        // The file is as large as the largest free block allows, and too large for DOS memory.
        assert.deepEqual([requestKb(EXACT_XMS), requestKb(EXACT_XMS + 1)], [LOWXMS_LARGEST_KB, LOWXMS_LARGEST_KB + 1]);
        const free = memoryFigures(memory[`before${index}`]);
        assert.equal(free.largest, LOWXMS_LARGEST_KB, "the largest free block of extended memory, in KB");
        assert.ok(free.dos * 16 < EXACT_XMS, `DOS memory holds ${free.dos * 16} bytes`);
      }
      const imageOf = (letter) => Buffer.from(session.images[run.drives[letter].file]);
      for (const letter of scenario.unchanged || []) {
        assert.ok(imageOf(letter).equals(run.original[letter]), `the diskette in ${letter.toUpperCase()}: changed`);
      }
      if (!scenario.backup) return;
      // The box the backup ends with, as both builds show it (their screens are the same).
      const ending = run.expected[run.expected.length - 3].event.rows.join("\n");
      assert.ok(ending.includes("A Copy/Backup has been") && ending.includes("successfully   created"),
        `the backup did not end with the success box:\n${ending}`);
      const { from, to, full, sameAsHost } = scenario.backup;
      assert.ok(imageOf(from).equals(run.original[from]), "the source changed");
      const backup = path.join(work, `${index}.backup.img`);
      const original = path.join(work, `${index}.source.img`);
      fs.writeFileSync(backup, imageOf(to));
      fs.writeFileSync(original, run.original[from]);
      const fsck = images.fsck(backup);
      assert.ok(fsck.ok, fsck.output);
      const listed = scenario.drives[from].list;
      assert.deepEqual(images.rootFiles(backup), [...listed].sort());
      for (const name of listed) {
        assert.ok(images.fileBytes(backup, name).equals(images.fileBytes(original, name)), `${name} differs from the source's`);
      }
      if (full) assert.ok(bytesFree(backup) < 512, `${bytesFree(backup)} bytes free on the backup`);
      if (sameAsHost) {
        const at = firstDifference(imageOf(to), run.hostImages[to]);
        assert.equal(at, -1, `the backup differs from the host build's at byte ${at}: ${imageOf(to)[at]} here, ${run.hostImages[to][at]} there`);
      }
    });
  });
});
