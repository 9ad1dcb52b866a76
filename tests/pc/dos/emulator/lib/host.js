// The host build: a key script run headless, its screen log read back as expected screens.
"use strict";
const fs = require("fs");
const path = require("path");
const { spawnSync } = require("child_process");
const { codesOf } = require("./cp437");

// A screen-log line as an expected screen: codes[row][column], attributes[row][column].
function screenOf(event) {
  return {
    codes: event.rows.map(codesOf),
    attributes: event.attrs.map((row) => {
      const out = [];
      for (let i = 0; i < row.length; i += 2) out.push(parseInt(row.slice(i, i + 2), 16));
      return out;
    }),
    event,
  };
}

// Runs build/disktwin with the drives ({ a: { path, readOnly } }), the key script and the
// program's own arguments; returns { status, keyScreens, exit, stderr }: the screens of the
// key waits in order and the screen-log line of the exit, if any.
function runHost({ binary, drives, keys, args = [], workDir, name, extra = [] }) {
  const log = path.join(workDir, `${name}.host.jsonl`);
  const argv = [];
  for (const [letter, drive] of Object.entries(drives)) {
    if (drive) argv.push(`-${letter}`, (drive.readOnly ? "ro:" : "") + drive.path);
  }
  argv.push(...extra, "--keys", keys, "--screen-log", log, "--", ...args);
  const run = spawnSync(binary, argv, { encoding: "utf8", timeout: 60000 });
  if (run.error) throw new Error(`${binary}: ${run.error.message}`);
  const events = fs.readFileSync(log, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
  return {
    status: run.status,
    stderr: run.stderr,
    keyScreens: events.filter((e) => e.event === "key").map(screenOf),
    exit: events.find((e) => e.event === "exit") || null,
  };
}

// A scenario of the emulator tests ({ name, keys, drives: { a: drive }, hostOptions, after })
// made ready for runSession (lib/machine.js): each drive's image made by makeImage(drive, file)
// in workDir, a copy of it run through the host build, whose key-wait screens are the screens
// expected. The run also keeps the images as made (`original`), the host's run (`host`) and
// the images it left (`hostImages`).
function prepareRun({ binary, scenario, index, workDir, makeImage }) {
  const run = { scenario, name: scenario.name, command: "DISKTWIN.COM", after: scenario.after,
    keys: scenario.keys, drives: {}, original: {} };
  const hostDrives = {};
  for (const [letter, drive] of Object.entries(scenario.drives)) {
    const file = path.join(workDir, `${index}${letter}.img`);
    makeImage(drive, file);
    run.original[letter] = fs.readFileSync(file);
    const hostFile = path.join(workDir, `${index}${letter}.host.img`);
    fs.copyFileSync(file, hostFile);
    hostDrives[letter] = { path: hostFile, readOnly: drive.readOnly };
    run.drives[letter] = { file: `${index}${letter}.img`, bytes: run.original[letter], readOnly: drive.readOnly };
  }
  const host = runHost({ binary, drives: hostDrives, keys: scenario.keys, workDir, name: `${index}`,
    extra: scenario.hostOptions || [] });
  if (host.status !== 0 || !host.exit || host.exit.keysRead !== host.keyScreens.length)
    throw new Error(`${scenario.name}: the host build ended with ${host.status} after ` +
      `${host.exit ? host.exit.keysRead : "?"} keys (${host.stderr.trim()})`);
  run.host = host;
  run.hostImages = Object.fromEntries(Object.entries(hostDrives).map(([l, d]) => [l, fs.readFileSync(d.path)]));
  run.expected = host.keyScreens;
  return run;
}

module.exports = { runHost, screenOf, prepareRun };
