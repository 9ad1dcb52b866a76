// DOSBox-X, the WebAssembly build of the npm package `emulators`, run inside this Node.js
// process without a display: a session starts it with a configuration of ours and the files
// it needs, types keys, takes screenshots and reads files back.
"use strict";
const path = require("path");

let emulators = null;

function loadEmulators() {
  if (emulators) return emulators;
  try {
    require("emulators");
  } catch (error) {
    throw new Error(
      "the npm package 'emulators' is missing: run `npm ci` in tests/pc/dos/emulator (" +
        error.message + ")");
  }
  emulators = global.emulators;
  emulators.pathPrefix = path.dirname(require.resolve("emulators")) + "/";
  // The package's screenshot() builds a browser ImageData; Node has none.
  if (typeof globalThis.ImageData === "undefined") {
    globalThis.ImageData = class ImageData {
      constructor(data, width, height) {
        this.data = data;
        this.width = width;
        this.height = height;
      }
    };
  }
  return emulators;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The machine: a VGA, a 386-class CPU at full speed, DOS 5.0, no sound. The C: directory and
// the diskettes are given by the autoexec lines. The shell's start banner stays: without it
// (startbanner=false) the shell of this build dies at start now and then ("RuntimeError:
// unreachable" in DOS_Shell::Prepare), the more often the busier the machine.
// machine: { cputype, dosVersion } to run another processor or DOS version than these;
// { memsize } for another size of memory in MB (what lies above the first MB is extended
// memory), { xms: false } for a DOS without its XMS driver.
function configuration(autoexec, machine = {}) {
  return [
    "[sdl]", "autolock=false",
    "[dosbox]", "machine=svga_s3", `memsize=${machine.memsize || 16}`,
    "[cpu]", "core=normal", `cputype=${machine.cputype || "auto"}`, "cycles=max",
    "[dos]", `ver=${machine.dosVersion || "5.0"}`, `xms=${machine.xms === false ? "false" : "true"}`,
    "[mixer]", "nosound=true",
    "[speaker]", "pcspeaker=false",
    "[autoexec]", ...autoexec, "",
  ].join("\n");
}

class Session {
  // files: { path: bytes } relative to the emulator's home directory ("c/X.COM", "a.img");
  // autoexec: DOS commands run after start; machine: as for configuration().
  static async start({ files, autoexec, machine }) {
    const dosbox = loadEmulators();
    const init = [{ dosboxConf: configuration(autoexec, machine), jsdosConf: { version: dosbox.version } }];
    for (const [name, bytes] of Object.entries(files)) {
      // A fresh copy: a Buffer may be a view into a larger pool, which the emulator would
      // take whole.
      init.push({ path: name, contents: Uint8Array.from(bytes) });
    }
    const session = new Session();
    session.ci = await dosbox.dosboxXNode(init);
    session.ci.events().onStdout((text) => { session.console += text; });
    session.ci.events().onMessage((type, ...args) => {
      if (type === "error") session.errors.push(args.join(" "));
    });
    return session;
  }

  constructor() {
    this.ci = null;
    this.console = "";  // what the DOS shell printed (not what programs print)
    this.errors = [];
    this.started = Date.now();
  }

  // The screen now: { width, height, pixels } with one 0xRRGGBB number per pixel; null
  // before the first frame.
  async shot() {
    let image;
    try {
      image = await this.ci.screenshot();
    } catch (error) {
      return null;
    }
    const { width, height, data } = image;
    const pixels = new Uint32Array(width * height);
    for (let i = 0; i < pixels.length; i++)
      pixels[i] = (data[i * 4] << 16) | (data[i * 4 + 1] << 8) | data[i * 4 + 2];
    return { width, height, pixels, at: Date.now() };
  }

  // Presses the keys (emulator key codes) together, in order, and lets them go.
  press(codes) {
    this.ci.simulateKeyPress(...codes);
  }

  async readFile(name) {
    return Uint8Array.from(await this.ci.fsReadFile(name));
  }

  async exit() {
    if (this.ci) await this.ci.exit();
    this.ci = null;
  }
}

module.exports = { Session, sleep, configuration };
