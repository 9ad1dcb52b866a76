// DISKTWIN.COM against the host build where DOS could take a name or a drive for something
// else than the program means, and over the definition files and file sizes that the host
// build's own tests cover: the same key scripts give the same screens at every key wait, and
// what each build leaves on the diskettes is judged with fsck.fat, mtools and qemu.
//
//   node disktwin_cases_test.js --build-dir BUILD --group names|layout|lists
"use strict";
const { describe, it } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");

const setup = require("./lib/setup");
setup.skipIfAsked();
const images = require("./lib/images");
const { context, scenariosOf, runBothBefore } = require("./lib/against_host");

const test = context("cases");
const { group, mksample, programs, work } = test;

const SAMPLE_LIST = ["DIAG.SYS", "DISKTWIN.DFN", "README.TXT", "EMPTY.DAT", "LARGE.DAT"];
const EXIT = "QE";
// The title page's key, the selections for A: to B: onto the media, Make Backup and the
// source prompt's key; then the key of the box that ends the run (the file-missing box), or
// the destination prompt's and the closing box's.
const choose = (media) => `<Enter>SSADBM${images.MEDIA[media].hotKey}<Esc>M<Enter>`;
const failsReading = `${choose("1.44M")}<Enter>${EXIT}`;
const backs = (media) => `${choose(media)}<Enter><Enter>${EXIT}`;

// Bytes that tell one file from another and show any shift: a pattern of the file's own.
function pattern(bytes, seed) {
  const data = Buffer.alloc(bytes);
  for (let i = 0; i < bytes; i++) data[i] = (i * 7 + (i >> 9) + seed * 31) & 0xff;
  return data;
}

const dfn = (...lines) => Buffer.from(lines.join(""), "latin1");

// The sizes of the 18 listed files: around a sector, around 64 KB (where a file moves in
// items of 2 bytes) and beyond.
const SIZES = [0, 1, 511, 512, 513, 65535, 65536, 70001, 131071,
  2, 1023, 1025, 4096, 32767, 32769, 3000, 40000, 20000];
const SIZED = SIZES.map((bytes, i) => ({ name: `F${String(i + 1).padStart(2, "0")}.BIN`, bytes }));

const SCENARIOS = {
  names: [
    {
      // A real file named NUL on the source (its directory entry edited), which DOS would
      // open as the NUL device.
      name: "a listed device name: NUL",
      drives: {
        a: { sample: "1.44M", put: { "DISKTWIN.DFN": dfn("NUL\r\n", "README.TXT\r\n"), "NULFILE": pattern(5000, 1) },
          rename: { "NULFILE": "NUL" } },
        b: { formatted: "1.44M" },
      },
      unchanged: ["a", "b"],
      keys: failsReading,
    },
    {
      name: "a listed device name: CON",
      drives: { a: { sample: "1.44M", put: { "DISKTWIN.DFN": dfn("README.TXT\r\n", "CON\r\n") } }, b: { formatted: "1.44M" } },
      unchanged: ["a", "b"],
      keys: failsReading,
    },
    {
      name: "a listed device name in small letters, with an extension: aux.dat",
      drives: { a: { sample: "1.44M", put: { "DISKTWIN.DFN": dfn("aux.dat\r\n"), "AUXFILE.DAT": pattern(300, 2) },
        rename: { "AUXFILE.DAT": "AUX.DAT" } }, b: { formatted: "1.44M" } },
      unchanged: ["a", "b"],
      keys: failsReading,
    },
    {
      name: "a listed name with a wildcard: DATA?.BIN",
      drives: {
        a: { sample: "1.44M", put: { "DISKTWIN.DFN": dfn("DATA?.BIN\r\n", "README.TXT\r\n"), "DATA1.BIN": pattern(3000, 3) } },
        b: { formatted: "1.44M" },
      },
      unchanged: ["a", "b"],
      keys: failsReading,
    },
    {
      // A name ends before a '*' (src/backup/definition.cpp): DATA is not there, though DOS
      // would open DATA1.BIN for DATA*.BIN.
      name: "a listed name with a '*' in it: DATA*.BIN, read as DATA",
      drives: {
        a: { sample: "1.44M", put: { "DISKTWIN.DFN": dfn("DIAG.SYS\r\n", "DATA*.BIN\r\n"), "DATA1.BIN": pattern(2000, 6) } },
        b: { formatted: "1.44M" },
      },
      unchanged: ["a", "b"],
      keys: failsReading,
    },
    {
      // A line that begins with a '*' names no file: it is passed over. *.TXT would find
      // README.TXT and NOTES.TXT.
      name: "a listed line that begins with a '*': *.TXT, passed over",
      drives: { a: { sample: "1.44M", put: { "DISKTWIN.DFN": dfn("DIAG.SYS\r\n", "*.TXT\r\n") } }, b: { formatted: "1.44M" } },
      backup: { of: "a", to: "b", media: "1.44M", files: ["DIAG.SYS"], boot: true },
      keys: backs("1.44M"),
    },
  ],
  layout: [
    {
      // DOS read the destination's layout when the diskette was mounted (one sector a
      // cluster, 224 root entries: the root directory in sectors 11-24); the program makes it
      // the 720K layout through the BIOS (root directory in sectors 7-13), and the files must
      // land where that layout has them.
      name: "720K media onto a 720K diskette of another layout",
      drives: { a: { sample: "1.44M" }, b: { formatted: "720K", mformat: ["-c", "1", "-r", "14"] } },
      backup: { of: "a", to: "b", media: "720K", files: SAMPLE_LIST, boot: true },
      keys: backs("720K"),
    },
    {
      // No file is created after the preparation: DOS learns of the new layout as the
      // program ends, before it copies a file there itself.
      name: "an empty list onto a 720K diskette of another layout, then a file copied there by DOS",
      drives: { a: { sample: "1.44M", put: { "DISKTWIN.DFN": Buffer.alloc(0) } },
        b: { formatted: "720K", mformat: ["-c", "1", "-r", "14"] } },
      backup: { of: "a", to: "b", media: "720K", files: [], hostOnly: true },
      after: ["COPY C:\\KEYS.COM B:\\ >NUL"],
      copied: { to: "b", media: "720K", files: ["KEYS.COM"] },
      keys: backs("720K"),
    },
    {
      name: "two backups onto one destination in one run",
      drives: { a: { sample: "1.44M" }, b: { formatted: "1.44M" } },
      backup: { of: "a", to: "b", media: "1.44M", files: SAMPLE_LIST, boot: true },
      keys: `${choose("1.44M")}<Enter><Enter>M<Enter><Enter><Enter>${EXIT}`,
    },
    {
      // The second backup's destination is the first one's source, whose FAT DOS has read.
      name: "a backup from A: to B:, then from B: to A:",
      drives: { a: { sample: "1.44M" }, b: { formatted: "1.44M" } },
      backup: [{ of: "a", to: "b", media: "1.44M", files: SAMPLE_LIST },
        { of: "a", to: "a", media: "1.44M", files: SAMPLE_LIST, boot: true }],
      keys: `${choose("1.44M")}<Enter><Enter>SSBDA<Esc>M<Enter><Enter><Enter>${EXIT}`,
    },
    {
      name: "a 360K source onto 1.44M",
      drives: { a: { sample: "360K" }, b: { formatted: "1.44M" } },
      backup: { of: "a", to: "b", media: "1.44M", files: SAMPLE_LIST, boot: true },
      keys: backs("1.44M"),
    },
  ],
  lists: [
    {
      // 20 lines: the last two name files that aren't there, and are never looked for.
      name: "18 listed files of 0 to 131071 bytes, from a list of 20 lines",
      drives: {
        a: { sample: "1.44M",
          put: { ...Object.fromEntries(SIZED.map((f, i) => [f.name, pattern(f.bytes, i)])),
            "DISKTWIN.DFN": dfn(...SIZED.map((f) => `${f.name}\r\n`), "F19.BIN\r\n", "F20.BIN\r\n") } },
        b: { formatted: "1.44M" },
      },
      backup: { of: "a", to: "b", media: "1.44M", files: SIZED.map((f) => f.name) },
      keys: backs("1.44M"),
    },
    {
      // Small letters, a blank line, a line that begins with a blank, lines of 12 to 16
      // characters (what follows a name within 14 is passed over; the rest of a longer line
      // is a piece of its own, rejected here by its first byte), a name listed twice, a name
      // with a backslash.
      name: "a list of small letters, blanks, long lines, a name twice and a backslash",
      drives: {
        a: { sample: "1.44M", put: { "ABCDEFGH.TXT": pattern(1200, 4), "DISKTWIN.DFN": dfn(
          "readme.txt\r\n", "\r\n", " EMPTY.DAT\r\n", "ABCDEFGH.TXT\r\n", "EMPTY.DAT   x\r\n",
          "README.TXT    \r\n", "LARGE.DAT     -\r\n", "DIAG.SYS      #1\r\n", "\\README.TXT\r\n") } },
        b: { formatted: "1.44M" },
      },
      backup: { of: "a", to: "b", media: "1.44M",
        files: ["README.TXT", "ABCDEFGH.TXT", "EMPTY.DAT", "LARGE.DAT", "DIAG.SYS"], boot: true },
      keys: backs("1.44M"),
    },
    {
      name: "a list of LF-only lines ended by Ctrl-Z",
      drives: { a: { sample: "1.44M", put: { "DISKTWIN.DFN": dfn("DIAG.SYS\n", "README.TXT\n", "\x1aLARGE.DAT\n") } },
        b: { formatted: "1.44M" } },
      backup: { of: "a", to: "b", media: "1.44M", files: ["DIAG.SYS", "README.TXT"], boot: true },
      keys: backs("1.44M"),
    },
    {
      name: "an empty list: an empty volume",
      drives: { a: { sample: "1.44M", put: { "DISKTWIN.DFN": Buffer.alloc(0) } }, b: { formatted: "1.44M" } },
      backup: { of: "a", to: "b", media: "1.44M", files: [] },
      keys: backs("1.44M"),
    },
    {
      // The destination has no directory SUB: the file can't be created there.
      name: "a listed name in a directory",
      drives: { a: { sample: "1.44M", mkdir: ["SUB"], put: { "SUB/IN.TXT": pattern(700, 5),
        "DISKTWIN.DFN": dfn("README.TXT\r\n", "SUB\\IN.TXT\r\n") } }, b: { formatted: "1.44M" } },
      backup: { of: "a", to: "b", media: "1.44M", files: ["README.TXT"] },
      keys: backs("1.44M"),
    },
  ],
};

// The root directory entry named `from` (as mtools wrote it) gets the name `to`, which mtools
// would not write.
function renameEntry(file, from, to) {
  const image = fs.readFileSync(file);
  const word = (at) => image.readUInt16LE(at);
  const root = (word(0x0e) + image[0x10] * word(0x16)) * 512;
  const entry = (name) => {
    const [base, extension = ""] = name.split(".");
    return Buffer.from(base.padEnd(8) + extension.padEnd(3), "latin1");
  };
  const wanted = entry(from);
  for (let at = root; at < root + word(0x11) * 32; at += 32) {
    if (image.subarray(at, at + 11).equals(wanted)) {
      entry(to).copy(image, at);
      fs.writeFileSync(file, image);
      return;
    }
  }
  throw new Error(`${from}: not in the root directory`);
}

function mtools(command, args) {
  const { spawnSync } = require("child_process");
  const result = spawnSync(command, args, { encoding: "utf8" });
  if (result.status !== 0) throw new Error(`${command} ${args.join(" ")}: ${result.stderr}`);
}

function makeImage(drive, file) {
  if (drive.sample) images.makeSample(mksample, drive.sample, file);
  else images.makeFormatted(drive.formatted, file);
  if (drive.mformat) mtools("mformat", ["-i", file, "-f", images.MEDIA[drive.formatted].mformat, ...drive.mformat, "::"]);
  for (const directory of drive.mkdir || []) mtools("mmd", ["-i", file, `::${directory}`]);
  for (const [name, data] of Object.entries(drive.put || {})) {
    if (!name.includes("/")) {
      images.putFile(file, name, data);
      continue;
    }
    const content = `${file}.put`;
    fs.writeFileSync(content, data);
    mtools("mcopy", ["-o", "-i", file, content, `::${name}`]);
    fs.rmSync(content);
  }
  for (const [from, to] of Object.entries(drive.rename || {})) renameEntry(file, from, to);
}

// The volume a drive of the image's own geometry shows for a layout of `media`: where the
// two differ in sectors per track, the sectors are where the drive puts cylinder, head and
// sector, not where the image would have them in a row.
function volumeThroughDrive(image, media) {
  const spt = { 1474560: 18, 737280: 9, 1228800: 15, 368640: 9 };
  const physical = spt[image.length];
  const logical = spt[images.MEDIA[media].bytes];
  if (physical === logical) return image.subarray(0, images.MEDIA[media].bytes);
  const out = Buffer.alloc(images.MEDIA[media].bytes);
  for (let lba = 0; lba < out.length / 512; lba++) {
    const track = Math.floor(lba / logical);
    const at = track * physical + (lba % logical);
    image.copy(out, lba * 512, at * 512, at * 512 + 512);
  }
  return out;
}

const scenarios = scenariosOf(SCENARIOS, group);

describe(`DISKTWIN.COM against the host build: ${group}`, () => {
  const both = runBothBefore(scenarios, test, makeImage);

  // What a build left in drive `to` is a backup of exactly the files listed, as the diskette
  // first in drive `of` held them.
  async function checkBackup(build, run, imageOf, { of, to, media, files, boot }) {
    const index = both.runs.indexOf(run);
    const backup = path.join(work, `${index}${to}.${build}.backup.img`);
    const source = path.join(work, `${index}${to}.${build}.source.img`);
    fs.writeFileSync(backup, volumeThroughDrive(imageOf(to), media));
    fs.writeFileSync(source, run.original[of]);
    const fsck = images.fsck(backup);
    assert.ok(fsck.ok, `${build}: ${fsck.output}`);
    assert.deepEqual(images.rootFiles(backup), [...new Set(files)].sort(), `${build}: the files of the backup`);
    for (const name of files) {
      assert.ok(images.fileBytes(backup, name).equals(images.fileBytes(source, name)), `${build}: ${name} differs from the source's`);
    }
    const differ = images.bootSectorDifferences(run.original[of], imageOf(to));
    assert.deepEqual(differ.filter((offset) => !images.REWRITTEN_BOOT_BYTES.includes(offset)), [],
      `${build}: boot sector bytes other than the media's ten`);
    if (!boot) return;
    const com1 = await images.bootUnderQemu(backup, media);
    assert.ok(com1.includes("File check passed\r\n"), `${build}: ${com1}`);
  }

  scenarios.forEach((scenario, index) => {
    it(scenario.name, async () => {
      const run = both.runs[index];
      const result = both.session.results[index];
      assert.equal(result.error, null, result.error);
      assert.equal(result.showmode.mode, run.host.exit.mode, "the video mode after Exit to OS");
      const dosImage = (letter) => Buffer.from(both.session.images[run.drives[letter].file]);
      const hostImage = (letter) => run.hostImages[letter];
      for (const letter of scenario.unchanged || []) {
        assert.ok(hostImage(letter).equals(run.original[letter]), `host build: the diskette in ${letter.toUpperCase()} changed`);
        assert.ok(dosImage(letter).equals(run.original[letter]), `DOS build: the diskette in ${letter.toUpperCase()} changed`);
      }
      const backups = [scenario.backup || []].flat();
      const written = backups.map((b) => b.to);
      for (const backup of backups) {
        if (!written.includes(backup.of)) {
          assert.ok(hostImage(backup.of).equals(run.original[backup.of]), "host build: the source changed");
          assert.ok(dosImage(backup.of).equals(run.original[backup.of]), "DOS build: the source changed");
        }
        await checkBackup("host build", run, hostImage, backup);
        if (backup.hostOnly) console.log(`# ${scenario.name}: the DOS build's backup is not judged as a backup`);
        else await checkBackup("DOS build", run, dosImage, backup);
      }
      if (!scenario.copied) return;
      // What DOS copied after the program is on the volume as mtools reads it.
      const { to, media, files } = scenario.copied;
      const volume = path.join(work, `${index}${to}.copied.img`);
      fs.writeFileSync(volume, volumeThroughDrive(dosImage(to), media));
      const fsck = images.fsck(volume);
      assert.ok(fsck.ok, `DOS build: ${fsck.output}`);
      assert.deepEqual(images.rootFiles(volume), [...files].sort(), "DOS build: the files DOS copied");
      for (const name of files) assert.ok(images.fileBytes(volume, name).equals(Buffer.from(programs[name])), `${name} as copied`);
    });
  });
});
