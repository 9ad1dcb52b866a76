// A picture of DISKTWIN.COM running on the emulated PC: the emulator's own screenshot after a
// key script, as a PNG.
//
//   node picture.js --build-dir BUILD --keys SCRIPT --expect TEXT --out FILE.png
// The screen must show TEXT (read back with the emulator's glyphs) or no picture is made.
"use strict";
const fs = require("fs");
const path = require("path");
const os = require("os");
const setup = require("./lib/setup");
const { Session, sleep } = require("./lib/dosbox");
const screen = require("./lib/screen");
const { parseKeys, typeKey, K } = require("./lib/keys");
const { readAtlas, waitForShot, QUIET } = require("./lib/machine");
const images = require("./lib/images");
const { encodePng } = require("./lib/png");

async function main() {
  const build = setup.buildDir();
  const keys = parseKeys(setup.option("--keys") || "");
  const expect = setup.option("--expect");
  const out = setup.option("--out");
  if (!expect || !out) throw new Error("usage: picture.js --build-dir BUILD --keys SCRIPT --expect TEXT --out FILE.png");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "disktwin-picture-"));
  try {
    images.makeSample(path.join(build, "mksample"), "1.44M", path.join(dir, "a.img"));
    images.makeFormatted("1.44M", path.join(dir, "b.img"));
    const programs = setup.harnessPrograms(build);
    const session = await Session.start({
      files: {
        "c/GLYPHS.COM": programs["GLYPHS.COM"],
        "c/DISKTWIN.COM": setup.disktwinCom(build),
        "a.img": fs.readFileSync(path.join(dir, "a.img")),
        "b.img": fs.readFileSync(path.join(dir, "b.img")),
      },
      autoexec: ["@echo off", `mount c c${QUIET}`, "c:", "GLYPHS", `imgmount a a.img -t floppy${QUIET}`,
        `imgmount b b.img -t floppy${QUIET}`, "DISKTWIN.COM"],
    });
    try {
      const atlas = await readAtlas(session);
      session.press([K.space]);
      // The title page first, then each key once the screen has settled.
      const shows = (text) => (shot) => screen.isTextShot(shot) && atlas.text(shot).some((row) => row.includes(text));
      if (!(await waitForShot(session, shows("PRESS (ANY KEY) TO CONTINUE"), 60000))) throw new Error("no title page");
      for (const key of keys) {
        await sleep(400);
        typeKey(session, key);
      }
      const shot = await waitForShot(session, shows(expect), 30000);
      if (!shot) throw new Error(`the screen never showed "${expect}"`);
      fs.writeFileSync(out, encodePng(shot.pixels, shot.width, shot.height));
    } finally {
      await session.exit();
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().then(() => process.exit(0), (error) => {
  console.error(`picture.js: ${error.message}`);
  process.exit(1);
});
