// DISKTWIN.COM against the host build: each scenario's key script and diskettes run on both,
// the host build first, headless, for the screens expected at every key wait; then every
// scenario in one emulator session.
"use strict";
const { before } = require("node:test");
const fs = require("fs");
const path = require("path");

const setup = require("./setup");
const { runHost } = require("./host");
const { runSession } = require("./machine");

// What a test of a group (--group NAME) runs: the two builds, mksample, the programs for C:,
// and a work directory of its own.
function context(prefix) {
  const group = setup.option("--group");
  const build = setup.buildDir();
  return {
    group,
    disktwin: path.join(build, "disktwin"),
    mksample: path.join(build, "mksample"),
    programs: { ...setup.harnessPrograms(build), "DISKTWIN.COM": setup.disktwinCom(build) },
    work: setup.workDir(`${prefix}-${group}`),
  };
}

// scenarios: [{ name, drives: { a: drive }, keys, hostOptions, after }], a drive being what
// makeImage(drive, file) makes (readOnly: write-protected in both builds). Returns
// { session, runs }: each run with its scenario, the images as made (original), the host's
// run (host) and the images it left (hostImages); session as runSession gives it.
async function runBoth(scenarios, { disktwin, programs, work, makeImage }, log) {
  const runs = scenarios.map((scenario, index) => {
    const run = { scenario, name: scenario.name, command: "DISKTWIN.COM", after: scenario.after,
      keys: scenario.keys, drives: {}, original: {} };
    const hostDrives = {};
    for (const [letter, drive] of Object.entries(scenario.drives)) {
      const file = path.join(work, `${index}${letter}.img`);
      makeImage(drive, file);
      run.original[letter] = fs.readFileSync(file);
      const hostFile = path.join(work, `${index}${letter}.host.img`);
      fs.copyFileSync(file, hostFile);
      hostDrives[letter] = { path: hostFile, readOnly: drive.readOnly };
      run.drives[letter] = { file: `${index}${letter}.img`, bytes: run.original[letter], readOnly: drive.readOnly };
    }
    const host = runHost({ binary: disktwin, drives: hostDrives, keys: scenario.keys, workDir: work,
      name: `${index}`, extra: scenario.hostOptions || [] });
    if (host.status !== 0 || !host.exit || host.exit.keysRead !== host.keyScreens.length)
      throw new Error(`${scenario.name}: the host build ended with ${host.status} after ` +
        `${host.exit ? host.exit.keysRead : "?"} keys (${host.stderr.trim()})`);
    run.host = host;
    run.hostImages = Object.fromEntries(Object.entries(hostDrives).map(([l, d]) => [l, fs.readFileSync(d.path)]));
    run.expected = host.keyScreens;
    return run;
  });
  const session = await runSession({ programs, runs, log });
  return { session, runs };
}

// The scenarios of the test's group in a table of groups.
function scenariosOf(table, group) {
  if (!table[group]) throw new Error(`--group: one of ${Object.keys(table).join(", ")}`);
  return table[group];
}

// Runs the scenarios on both builds in a `before` hook of the describe block it is called in;
// the object returned holds { session, runs } from then on.
function runBothBefore(scenarios, test, makeImage) {
  const both = {};
  before(async () => {
    Object.assign(both, await runBoth(scenarios, { ...test, makeImage }, (line) => console.log(`# ${line}`)));
    console.log(`# ${test.group}: ${both.session.seconds.toFixed(1)} s in the emulator`);
  });
  return both;
}

module.exports = { context, runBoth, scenariosOf, runBothBefore };
