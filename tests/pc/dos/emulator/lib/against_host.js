// DISKTWIN.COM against the host build: each scenario's key script and diskettes run on both,
// the host build first, headless, for the screens expected at every key wait; then every
// scenario in one emulator session.
"use strict";
const { before } = require("node:test");
const path = require("path");

const setup = require("./setup");
const { prepareRun } = require("./host");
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
  const runs = scenarios.map((scenario, index) =>
    prepareRun({ binary: disktwin, scenario, index, workDir: work, makeImage }));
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
