// What the emulator tests need from the build and the machine.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");

// Exit status that tells CTest a test was skipped.
const SKIPPED = 77;

function option(name) {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : undefined;
}

// The build directory: --build-dir DIR (CTest gives it).
function buildDir() {
  const dir = option("--build-dir") || process.env.DISKTWIN_BUILD_DIR;
  if (!dir) throw new Error("give the build directory with --build-dir DIR");
  return path.resolve(dir);
}

// A developer may skip the emulator tests on purpose (DISKTWIN_SKIP_EMULATOR=1); CI never.
function skipIfAsked() {
  if (process.env.DISKTWIN_SKIP_EMULATOR === "1") {
    if (process.env.CI) {
      console.error("DISKTWIN_SKIP_EMULATOR is ignored in CI: the emulator tests always run there");
      return;
    }
    console.log("emulator tests skipped: DISKTWIN_SKIP_EMULATOR=1");
    process.exit(SKIPPED);
  }
}

function readBuilt(file, what) {
  if (!fs.existsSync(file)) throw new Error(`${what} is missing: ${file} (build first)`);
  return fs.readFileSync(file);
}

// The DOS build itself, DISKTWIN.COM.
function disktwinCom(build) {
  return readBuilt(path.join(build, "dos", "DISKTWIN.COM"), "the DOS build");
}

// The harness's DOS programs, assembled by the build.
function harnessPrograms(build) {
  const out = {};
  for (const name of ["GLYPHS.COM", "SHOWMODE.COM", "KEYS.COM", "SCREENS.COM", "MEMFREE.COM", "TAKEMEM.COM"])
    out[name] = readBuilt(path.join(build, "emulator", name), name);
  return out;
}

function workDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `disktwin-${prefix}-`));
  process.on("exit", () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

module.exports = { SKIPPED, option, buildDir, skipIfAsked, readBuilt, disktwinCom, harnessPrograms, workDir };
