// Finds the largest file DISKTWIN.COM holds in memory in DOSBox-X, by halving: each try is one
// session of the emulator tests' machine in which a 2.88M diskette in A: lists one file of the
// size tried, and a backup from A: to B: either gets to the destination prompt (the file was
// read whole into its block) or ends with "file does not fit in memory".
//
//   node bench/dos_memory_limit.js [BUILD_DIR] [--no-xms] [--memsize MB] [--from N --to N]
//
// Without an XMS driver the limit is what DOS memory holds; with one, what extended memory
// holds (a 2.88M diskette holds less than 16 MB, so give a small --memsize for a limit).
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { spawnSync } = require("child_process");

const emulator = path.join(__dirname, "..", "tests", "pc", "dos", "emulator");
const { Session, sleep } = require(path.join(emulator, "lib", "dosbox"));
const { readAtlas, waitForShot, QUIET } = require(path.join(emulator, "lib", "machine"));
const { parseKeys, typeKey, K } = require(path.join(emulator, "lib", "keys"));
const images = require(path.join(emulator, "lib", "images"));
const screen = require(path.join(emulator, "lib", "screen"));

const args = process.argv.slice(2);
const flag = (name) => args.indexOf(name) >= 0;
const value = (name, otherwise) => (flag(name) ? args[args.indexOf(name) + 1] : otherwise);
const build = path.resolve(args[0] && !args[0].startsWith("--") ? args[0] : "build");
const machine = { xms: !flag("--no-xms"), memsize: Number(value("--memsize", 16)) };
let low = Number(value("--from", 500000));   // taken to fit
let high = Number(value("--to", 700000));    // taken not to fit

const work = fs.mkdtempSync(path.join(os.tmpdir(), "disktwin-limit-"));
process.on("exit", () => fs.rmSync(work, { recursive: true, force: true }));
const read = (file) => fs.readFileSync(file);
const programs = {
  "GLYPHS.COM": read(path.join(build, "emulator", "GLYPHS.COM")),
  "DISKTWIN.COM": read(path.join(build, "dos", "DISKTWIN.COM")),
};

function diskette(file, format, files) {
  fs.writeFileSync(file, Buffer.alloc(format === "2880" ? 2949120 : 1474560));
  const made = spawnSync("mformat", ["-i", file, "-f", format, "::"], { encoding: "utf8" });
  if (made.status !== 0) throw new Error(`mformat: ${made.stderr}`);
  for (const [name, data] of Object.entries(files)) images.putFile(file, name, data);
  return read(file);
}

// true when a file of `bytes` bytes is read whole.
async function fits(bytes) {
  const a = diskette(path.join(work, "a.img"), "2880", {
    "DISKTWIN.DFN": Buffer.from("FILE.DAT\r\n"), "FILE.DAT": Buffer.alloc(bytes, 0x5a),
  });
  const b = diskette(path.join(work, "b.img"), "1440", {});
  const files = { "a.img": a, "b.img": b };
  for (const [name, data] of Object.entries(programs)) files[`c/${name}`] = data;
  const session = await Session.start({
    machine, files,
    autoexec: ["@echo off", `mount c c${QUIET}`, "c:", `imgmount a a.img -t floppy${QUIET}`,
      `imgmount b b.img -t floppy${QUIET}`, "GLYPHS", "DISKTWIN"],
  });
  try {
    const atlas = await readAtlas(session);
    session.press([K.space]);
    await sleep(2000);
    for (const key of parseKeys("<Enter>SSADBM1<Esc>M<Enter>")) {
      typeKey(session, key);
      await sleep(400);
    }
    const shot = await waitForShot(session, (s) => {
      if (!screen.isTextShot(s)) return false;
      const text = atlas.text(s).join("\n");
      return text.includes("Insert  the Destination") || text.includes("does not fit in memory");
    }, 60000);
    if (!shot) throw new Error(`${bytes} bytes: neither the destination prompt nor the box`);
    return atlas.text(shot).join("\n").includes("Insert  the Destination");
  } finally {
    await session.exit();
  }
}

(async () => {
  if (!(await fits(low))) throw new Error(`${low} bytes do not fit: give a smaller --from`);
  if (await fits(high)) throw new Error(`${high} bytes fit: give a larger --to`);
  while (high - low > 1) {
    const middle = Math.floor((low + high) / 2);
    if (await fits(middle)) low = middle;
    else high = middle;
    console.log(`# ${low} fits, ${high} does not`);
  }
  console.log(`${JSON.stringify(machine)}: the largest file that fits is ${low} bytes (${high} does not)`);
  process.exit(0);
})().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
