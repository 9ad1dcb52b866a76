// DISKTWIN.COM's start on a PC it can't run on: an 8086 or an 80286 (the program's 16-bit code
// uses the 386's 32-bit registers), or a DOS older than 3.1. Each ends at once with its line,
// back at the DOS prompt in the mode it was started in, before anything else runs.
//
//   node start_test.js --build-dir BUILD
"use strict";
const { describe, it } = require("node:test");
const assert = require("node:assert/strict");

const setup = require("./lib/setup");
setup.skipIfAsked();
const { Session } = require("./lib/dosbox");
const { readAtlas, waitForShowmode, QUIET } = require("./lib/machine");
const { K } = require("./lib/keys");

const build = setup.buildDir();
const programs = {
  ...setup.harnessPrograms(build),
  "DISKTWIN.COM": setup.disktwinCom(build),
};

const CASES = [
  { name: "an 8086", machine: { cputype: "8086" }, line: "DISKTWIN needs an 80386 processor or later." },
  { name: "an 80286", machine: { cputype: "286" }, line: "DISKTWIN needs an 80386 processor or later." },
  { name: "DOS 3.0", machine: { dosVersion: "3.0" }, line: "DISKTWIN needs DOS 3.1 or later." },
];

describe("DISKTWIN.COM where it can't run", () => {
  for (const c of CASES) {
    it(`on ${c.name}: "${c.line}" and back to DOS`, async () => {
      const session = await Session.start({
        machine: c.machine,
        files: {
          "c/GLYPHS.COM": programs["GLYPHS.COM"], "c/SHOWMODE.COM": programs["SHOWMODE.COM"],
          "c/DISKTWIN.COM": programs["DISKTWIN.COM"],
        },
        autoexec: ["@echo off", `mount c c${QUIET}`, "c:", "GLYPHS", "SHOWMODE before", "DISKTWIN", "SHOWMODE after"],
      });
      try {
        const atlas = await readAtlas(session);
        session.press([K.space]);
        const before = await waitForShowmode(session, atlas, "before", 20000);
        assert.ok(before, "SHOWMODE didn't run before DISKTWIN");
        session.press([K.space]);
        const after = await waitForShowmode(session, atlas, "after", 20000);
        assert.ok(after, "the shell didn't go on after DISKTWIN (did it wait for a key?)");
        const text = atlas.text(after.shot).map((row) => row.trimEnd());
        const at = text.indexOf(c.line);
        assert.ok(at >= 0, `no line "${c.line}" on the screen:\n${text.filter(Boolean).join("\n")}`);
        assert.match(text[at + 1], /^after mode /, "more than the one line between the two SHOWMODEs");
        assert.deepEqual(after.line, before.line, "the video mode changed");
      } finally {
        await session.exit();
      }
    });
  }
});
