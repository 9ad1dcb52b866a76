// DISKTWIN.COM, the DOS build, on the emulated PC against the host build: the same key
// scripts give the same screen at every key wait, character for character and attribute for
// attribute; Exit to OS gives the DOS prompt back in the video mode the host ends in; the
// backups pass fsck.fat, hold exactly the listed files byte for byte, keep the source's boot
// sector but for the ten bytes of the media, and boot under qemu; a source is never changed.
//
//   node disktwin_test.js --build-dir BUILD --group screens|backups|failures
"use strict";
const { describe, it } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");

const setup = require("./lib/setup");
setup.skipIfAsked();
const images = require("./lib/images");
const { context, scenariosOf, runBothBefore } = require("./lib/against_host");

const test = context("disktwin");
const { group, mksample, programs, work } = test;

// The listed files of the sample (its DISKTWIN.DFN): what a backup holds.
const SAMPLE_LIST = ["DIAG.SYS", "DISKTWIN.DFN", "README.TXT", "EMPTY.DAT", "LARGE.DAT"];
// DIAG.SYS's banner line for the media it boots from.
const GEOMETRY = {
  "1.44M": "Boot media F0h, 2880 sectors, 18 per track",
  "720K": "Boot media F9h, 1440 sectors, 9 per track",
  "1.2M": "Boot media F9h, 2400 sectors, 15 per track",
  "360K": "Boot media FDh, 720 sectors, 9 per track",
};
const EXIT = "QE";  // Quit, Exit to OS

// Help pages: F1, then any key closes the page.
const help = (keys) => `${keys}<F1><Space>`;

const SCENARIOS = {
  screens: [
    {
      name: "title page, main screen, every pull-down and all fifteen help pages",
      drives: { a: { sample: "1.44M" }, b: { formatted: "1.44M" } },
      unchanged: ["a", "b"],
      keys: "<Enter>" +
        help("") + help("<Right>") + help("<Right>") + "<Home>" +  // the menu bar's three
        "<Enter>" + help("") + help("<Down>") + help("<Down>") +  // Selections' three
        "<Home><Enter>" + help("") + help("<Down>") + "<Esc>" +  // Source Drive's two
        "<Down><Enter>" + help("") + help("<Down>") + "<Esc>" +  // Destination Drive's two
        "<Down><Enter>" + help("") + help("<Down>") + help("<Down>") + help("<Down>") +
        "<Esc><Esc>" +  // Destination Media's four
        "Q" + help("") + "E",  // Quit's one, then Exit to OS
    },
    {
      name: "the selection-missing box",
      drives: { a: { sample: "1.44M" }, b: { formatted: "1.44M" } },
      unchanged: ["a", "b"],
      keys: "<Enter>M<Space>SSA<Esc>M<Space>" + EXIT,
    },
  ],
  backups: [
    ...Object.keys(images.MEDIA).map((media) => ({
      name: `a backup from A: to B: onto ${media}`,
      drives: { a: { sample: "1.44M" }, b: { formatted: media } },
      backup: { from: "a", to: "b", media },
      keys: `<Enter>SSADBM${images.MEDIA[media].hotKey}<Esc>M<Enter><Enter><Enter>${EXIT}`,
    })),
    {
      name: "a backup from B: to A: onto 720K",
      drives: { a: { formatted: "720K" }, b: { sample: "720K" } },
      backup: { from: "b", to: "a", media: "720K" },
      keys: `<Enter>SSBDAM7<Esc>M<Enter><Enter><Enter>${EXIT}`,
    },
  ],
  failures: [
    {
      name: "the list-missing box",
      drives: { a: { formatted: "1.44M" }, b: { formatted: "1.44M" } },
      unchanged: ["a", "b"],
      keys: `<Enter>SSADBM1<Esc>M<Enter><Enter>${EXIT}`,
    },
    {
      name: "the file-missing box",
      drives: { a: { sample: "1.44M", remove: "README.TXT" }, b: { formatted: "1.44M" } },
      unchanged: ["a", "b"],
      keys: `<Enter>SSADBM1<Esc>M<Enter><Enter>${EXIT}`,
    },
    {
      name: "a write-protected destination",
      drives: { a: { sample: "1.44M" }, b: { formatted: "1.44M", readOnly: true } },
      unchanged: ["a", "b"],
      keys: `<Enter>SSADBM1<Esc>M<Enter><Enter><Enter>${EXIT}`,
    },
  ],
  // DOSBox-X's DOS finds a volume's sectors in a row from the image's start, its BIOS where
  // the image's own geometry has them: onto an image of 18 sectors a track, DOS writes the
  // files of a 720K volume off the volume the program laid out (the cases of
  // disktwin_cases_test.js have DOS take the new layout otherwise). Reading the backup back
  // through the BIOS must then end with a failure box, never with the success box. Its
  // screens are the host's when the host's destination is spoilt alike, by a silent write
  // fault of a FAT sector.
  verification: [
    {
      // DOS's FATs and directory entries of the files disagree with the 720K volume's.
      name: "a 720K backup onto a diskette formatted 1.44M",
      drives: { a: { sample: "1.44M" }, b: { formatted: "1.44M" } },
      unchanged: ["a"],
      hostOptions: ["--fail-diskette", "b:write:7:changed"],  // the last sector of FAT 2
      keys: `<Enter>SSADBM7<Esc>M<Enter><Enter><Enter>${EXIT}`,
    },
  ],
};

function makeImage(drive, file) {
  if (drive.sample) images.makeSample(mksample, drive.sample, file);
  else images.makeFormatted(drive.formatted, file);
  for (const [name, bytes] of Object.entries(drive.replace || {})) {
    const data = Buffer.alloc(bytes);
    for (let i = 0; i < bytes; i++) data[i] = (i * 7 + (i >> 9)) & 0xff;
    images.putFile(file, name, data);
  }
  if (drive.remove) images.deleteFile(file, drive.remove);
}

const scenarios = scenariosOf(SCENARIOS, group);

describe(`DISKTWIN.COM against the host build: ${group}`, () => {
  const both = runBothBefore(scenarios, test, makeImage);

  scenarios.forEach((scenario, index) => {
    it(scenario.name, async () => {
      const run = both.runs[index];
      const result = both.session.results[index];
      assert.equal(result.error, null, result.error);
      // Exit to OS: the DOS prompt back in the host's video mode, 80x25, 720x400 pixels.
      assert.equal(result.showmode.mode, run.host.exit.mode, "the video mode after Exit to OS");
      assert.deepEqual([result.showmode.columns, result.showmode.rows], [80, 25]);
      assert.deepEqual(result.exitShot, { width: 720, height: 400 });
      const imageOf = (letter) => Buffer.from(both.session.images[run.drives[letter].file]);
      for (const letter of scenario.unchanged || []) {
        assert.ok(imageOf(letter).equals(run.original[letter]), `the diskette in ${letter.toUpperCase()}: changed`);
      }
      if (!scenario.backup) return;
      const { from, to, media } = scenario.backup;
      assert.ok(imageOf(from).equals(run.original[from]), "the source changed");
      const backup = path.join(work, `${index}.backup.img`);
      const source = path.join(work, `${index}.source.img`);
      fs.writeFileSync(backup, imageOf(to));
      fs.writeFileSync(source, run.original[from]);
      const fsck = images.fsck(backup);
      assert.ok(fsck.ok, fsck.output);
      assert.deepEqual(images.rootFiles(backup), [...SAMPLE_LIST].sort());
      for (const name of SAMPLE_LIST) {
        assert.ok(images.fileBytes(backup, name).equals(images.fileBytes(source, name)), `${name} differs from the source's`);
      }
      const differ = images.bootSectorDifferences(run.original[from], imageOf(to));
      assert.deepEqual(differ.filter((offset) => !images.REWRITTEN_BOOT_BYTES.includes(offset)), [],
        "boot sector bytes other than the media's ten");
      const com1 = await images.bootUnderQemu(backup, media);
      assert.ok(com1.includes("DISKTWIN sample diagnostic 1.0\r\n"), com1);
      assert.ok(com1.includes(`${GEOMETRY[media]}\r\n`), com1);
      assert.ok(com1.includes("File check passed\r\n"), com1);
    });
  });
});
