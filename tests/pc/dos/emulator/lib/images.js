// Diskette images: made with the project's mksample and with mtools, judged with mtools,
// fsck.fat and qemu.
"use strict";
const fs = require("fs");
const path = require("path");
const os = require("os");
const { spawnSync, spawn } = require("child_process");

const MEDIA = {
  "1.44M": { bytes: 1474560, mformat: "1440", hotKey: "1", drive35: true },
  "720K": { bytes: 737280, mformat: "720", hotKey: "7", drive35: true },
  "1.2M": { bytes: 1228800, mformat: "1200", hotKey: "2", drive35: false },
  "360K": { bytes: 368640, mformat: "360", hotKey: "3", drive35: false },
};

// What mformat makes: the four media and a 2.88M diskette, a source of more than a 1.44M
// destination holds.
const FORMATS = { ...MEDIA, "2.88M": { bytes: 2949120, mformat: "2880" } };

// Eighteen files of about 80 KB, none of whole clusters, that fill a 1.44M source beside its
// DISKTWIN.DFN: 18 x 158 of its 2846 clusters left. [name, bytes] each.
const EIGHTEEN = Array.from({ length: 18 }, (_, i) => [`PART${String(i).padStart(2, "0")}.DAT`, 80385 + 29 * i]);

// The boot-sector bytes a backup rewrites for its media: sectors per cluster, root entries,
// total sectors, media descriptor, sectors per FAT, sectors per track, and the three bytes
// of the boot program that locate the root directory and the data.
const REWRITTEN_BOOT_BYTES = [0x0d, 0x11, 0x13, 0x14, 0x15, 0x16, 0x18, 0xac, 0x148, 0x14a];

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { maxBuffer: 1 << 26, timeout: 120000, ...options });
  if (result.error) throw new Error(`${command}: ${result.error.message}`);
  return result;
}

function makeSample(mksample, media, file) {
  const result = run(mksample, ["sample", media, file]);
  if (result.status !== 0) throw new Error(`mksample sample ${media}: ${result.stderr}`);
}

// An empty formatted diskette of the media type (the emulator mounts no unformatted image).
function makeFormatted(media, file) {
  fs.writeFileSync(file, Buffer.alloc(FORMATS[media].bytes));
  const result = run("mformat", ["-i", file, "-f", FORMATS[media].mformat, "::"]);
  if (result.status !== 0) throw new Error(`mformat ${media}: ${result.stderr}`);
}

// The bytes of a test file: a pattern that differs from file to file and from cluster to
// cluster.
function content(name, bytes) {
  const data = Buffer.alloc(bytes);
  let seed = 0;
  for (const ch of name) seed = (seed * 31 + ch.charCodeAt(0)) & 0xff;
  for (let i = 0; i < bytes; i++) data[i] = (i * 7 + (i >> 9) + seed) & 0xff;
  return data;
}

// A source diskette: formatted, a DISKTWIN.DFN of the names `list` a line, and the files
// ({ name: bytes }) of content().
function makeListed(media, file, list, files) {
  makeFormatted(media, file);
  putFile(file, "DISKTWIN.DFN", Buffer.from(list.map((name) => `${name}\r\n`).join("")));
  for (const [name, bytes] of Object.entries(files)) putFile(file, name, content(name, bytes));
}

function fsck(file) {
  const result = run("fsck.fat", ["-n", file], { encoding: "utf8" });
  return { ok: result.status === 0, output: result.stdout + result.stderr };
}

// The names in the root directory.
function rootFiles(file) {
  const result = run("mdir", ["-b", "-i", file, "::"], { encoding: "utf8" });
  if (result.status !== 0) return [];
  return result.stdout.split("\n").filter(Boolean).map((l) => l.slice(l.lastIndexOf("/") + 1)).sort();
}

// Puts `data` on the image as ::NAME, over a file of that name if there is one.
function putFile(image, name, data) {
  const content = `${image}.${name}`;
  fs.writeFileSync(content, data);
  const result = run("mcopy", ["-o", "-i", image, content, `::${name}`]);
  fs.rmSync(content, { force: true });
  if (result.status !== 0) throw new Error(`mcopy ${name}: ${result.stderr}`);
}

function deleteFile(image, name) {
  const result = run("mdel", ["-i", image, `::${name}`]);
  if (result.status !== 0) throw new Error(`mdel ${name}: ${result.stderr}`);
}

function fileBytes(image, name) {
  const result = run("mcopy", ["-n", "-i", image, `::${name}`, "-"]);
  if (result.status !== 0) throw new Error(`mcopy ${name}: ${result.stderr}`);
  return result.stdout;
}

// Offsets at which two boot sectors differ.
function bootSectorDifferences(a, b) {
  const out = [];
  for (let i = 0; i < 512; i++) if (a[i] !== b[i]) out.push(i);
  return out;
}

// What makes `backup` no backup of the files `listed` of `source` (image files), as fsck.fat
// and mtools read them: fsck.fat's complaints, other files in the root directory, a file's
// bytes, boot sector bytes other than the media's. [] when there is nothing.
function backupFaults(backup, source, listed) {
  const faults = [];
  const checked = fsck(backup);
  if (!checked.ok) faults.push(`fsck.fat: ${checked.output}`);
  const found = rootFiles(backup);
  const wanted = [...new Set(listed)].sort();
  if (found.join() !== wanted.join()) faults.push(`the files ${found.join(" ")}, not ${wanted.join(" ")}`);
  for (const name of wanted.filter((n) => found.includes(n))) {
    if (!fileBytes(backup, name).equals(fileBytes(source, name))) faults.push(`${name} differs from the source's`);
  }
  const boot = bootSectorDifferences(fs.readFileSync(source), fs.readFileSync(backup))
    .filter((offset) => !REWRITTEN_BOOT_BYTES.includes(offset));
  if (boot.length) faults.push(`boot sector bytes other than the media's: ${boot.join(" ")}`);
  return faults;
}

// Boots the diskette in qemu; what the diagnostic wrote on COM1.
async function bootUnderQemu(image, media) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "disktwin-qemu-"));
  const serial = path.join(dir, "com1.txt");
  const driveType = MEDIA[media].drive35 ? "144" : "120";
  const child = spawn("qemu-system-i386", [
    "-display", "none", "-no-reboot", "-monitor", "none", "-net", "none",
    "-serial", `file:${serial}`, "-drive", `if=floppy,index=0,format=raw,file=${image}`,
    "-global", `isa-fdc.fdtypeA=${driveType}`, "-boot", "order=a,reboot-timeout=500",
  ], { stdio: "ignore" });
  let exited = false;
  child.on("exit", () => { exited = true; });
  const read = () => (fs.existsSync(serial) ? fs.readFileSync(serial, "latin1") : "");
  const giveUp = Date.now() + 60000;
  while (Date.now() < giveUp && !exited) {
    const text = read();
    const error = text.indexOf("Boot: ");
    if (text.includes("System halted.\r\n") || (error >= 0 && text.indexOf("\n", error) >= 0)) break;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  if (!exited) child.kill("SIGKILL");
  const text = read();
  fs.rmSync(dir, { recursive: true, force: true });
  return text;
}

module.exports = {
  MEDIA, FORMATS, EIGHTEEN, REWRITTEN_BOOT_BYTES, makeSample, makeFormatted, content, makeListed, fsck, rootFiles, putFile, deleteFile, fileBytes,
  bootSectorDifferences, backupFaults, bootUnderQemu,
};
