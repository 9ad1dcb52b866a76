// DISKTWIN.COM started by TAKEMEM.COM (dos/takemem.asm), which moves it up in memory or leaves
// it only so much, and notes every diskette transfer it asks the BIOS for.
//
// dma144, dma12: backups of the sample onto 1.44M and 1.2M media, the program moved up in
// steps, so that in one run at least the read-back's track buffer lies across a 64 KB page,
// which the DMA controller can't cross: the diskette BIOS layer splits such a transfer there
// and moves the sector across the page through a bounce buffer. DOSBox-X's BIOS would move a
// transfer across a page all the same, so TAKEMEM's notes are what tells: no transfer may
// cross a page, and where the track buffer straddled one, a sector of it came through the
// bounce buffer. Each backup shows the host build's screens and passes fsck.fat and mtools;
// a split that puts a sector in the wrong place fails the read-back.
//
// memory: the program given only a few paragraphs less than it needs, and just enough (its own
// memory, the far block it takes from DOS, the transfer buffer of a backup in extended memory):
// too little ends at once with "Not enough memory to run DISKTWIN." and nothing else on the
// screen; just enough starts, and makes a backup. MEMFREE.COM notes the free memory before and
// after each run, and what TAKEMEM gave the program.
//
//   node loader_test.js --build-dir BUILD --group dma144|dma12|memory
"use strict";
const { describe, it, before } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");

const setup = require("./lib/setup");
setup.skipIfAsked();
const { prepareRun } = require("./lib/host");
const { runSession } = require("./lib/machine");
const images = require("./lib/images");
const memory = require("./lib/memory");

const { hex } = memory;
const group = setup.option("--group");
const build = setup.buildDir();
const disktwin = path.join(build, "disktwin");
const mksample = path.join(build, "mksample");
const programs = { ...setup.harnessPrograms(build), "DISKTWIN.COM": setup.disktwinCom(build) };
const work = setup.workDir(`loader-${group}`);
const symbol = memory.symbols(build);

const SAMPLE_LIST = ["DIAG.SYS", "DISKTWIN.DFN", "README.TXT", "EMPTY.DAT", "LARGE.DAT"];
// The sectors of a track: the read-back reads that many at a time into its track buffer.
const TRACK_SECTORS = { "1.44M": 18, "1.2M": 15 };
const BACKUP = (media) => `<Enter>SSADBM${images.MEDIA[media].hotKey}<Esc>M<Enter><Enter><Enter>QE`;
const REFUSAL = "Not enough memory to run DISKTWIN.";
// The transfer buffer a backup takes from DOS for the blocks in extended memory (README "On
// DOS"): 32 KB.
const TRANSFER_PARAGRAPHS = 0x800;
// Less than MEMFREE.COM keeps (64 KB), more than TAKEMEM's hole for the environment.
const HOLE_PROBE = 0x200;

// Nine steps of 1D0h paragraphs (7,424 bytes, less than a track of 15 sectors) move the
// program over more than 64 KB: wherever DOS loads it, the track buffer lies across a page in
// one run at least, on 1.44M and on 1.2M media alike.
const SWEEP = Array.from({ length: 9 }, (_, k) => k * 0x1d0);

const programParagraphs = symbol("__program_paragraphs").address;
const farParagraphs = symbol.has("__far_paragraphs") ? symbol("__far_paragraphs").address : 0;
// What the program needs to start: its own memory, then its far block and that block's header.
const toStart = programParagraphs + (farParagraphs ? farParagraphs + 1 : 0);

function makeImage(drive, file) {
  if (drive.sample) images.makeSample(mksample, drive.sample, file);
  else images.makeFormatted(drive.formatted, file);
}

const backupOnto = (media) => ({ drives: { a: { sample: "1.44M" }, b: { formatted: media } }, keys: BACKUP(media) });

// A run: { name, takemem (its first argument), scenario (for both builds; none where the
// program refuses to run), backup (the media, when it makes one), refused }.
const GROUPS = {
  dma144: SWEEP.map((n) => ({ name: `TAKEMEM ${hex(n)}: a backup onto 1.44M`, takemem: hex(n), n,
    scenario: backupOnto("1.44M"), backup: "1.44M" })),
  dma12: SWEEP.map((n) => ({ name: `TAKEMEM ${hex(n)}: a backup onto 1.2M`, takemem: hex(n), n,
    scenario: backupOnto("1.2M"), backup: "1.2M" })),
  memory: [
    { name: `just enough to start, ${hex(toStart)} paragraphs: the title page, the main screen, Exit`,
      given: toStart, scenario: { drives: {}, keys: "<Enter>QE" } },
    { name: `a paragraph less than its own ${hex(programParagraphs)}: refused`, given: programParagraphs - 1,
      refused: true },
    // The far block would have all the memory after the program's but for its header.
    ...(farParagraphs ? [{ name: `its own memory and ${hex(farParagraphs)} paragraphs more, short of the far ` +
      "block's header: refused", given: programParagraphs + farParagraphs, refused: true }] : []),
    { name: `just enough for a backup in extended memory, ${hex(toStart + 1 + TRANSFER_PARAGRAPHS)} paragraphs: ` +
      "the transfer buffer takes the rest", given: toStart + 1 + TRANSFER_PARAGRAPHS, scenario: backupOnto("1.44M"),
      backup: "1.44M" },
  ],
};

const chosen = GROUPS[group];
if (!chosen) throw new Error(`--group: one of ${Object.keys(GROUPS).join(", ")}`);

// The session's runs: each one its TAKEMEM command; in the memory group, a probe before it
// (MEMFREE run by TAKEMEM with as much memory as the program gets) and MEMFREE around it, and
// before the first one a probe given less than 64 KB, whose MEMFREE keeps it all and finds
// the largest block TAKEMEM left free besides it (MEMFREE given more keeps 64 KB of it, and
// finds the rest).
function sessionRuns() {
  return chosen.map((c, index) => {
    const takemem = c.takemem || `-${hex(c.given)}`;
    let run = { name: c.name, drives: {}, keys: "", expected: [] };
    if (c.scenario) {
      run = prepareRun({ binary: disktwin, scenario: { name: c.name, ...c.scenario }, index, workDir: work,
        makeImage });
    }
    run.command = `TAKEMEM ${takemem} DISKTWIN.COM`;
    if (group === "memory") {
      run.justBefore = [`TAKEMEM ${takemem} MEMFREE.COM probe${index}`, `MEMFREE before${index}`];
      if (index === 0) run.justBefore.unshift(`TAKEMEM -${hex(HOLE_PROBE)} MEMFREE.COM hole`);
      run.justAfter = [`MEMFREE after${index}`];
    }
    return run;
  });
}

// What is wrong with the transfers of a backup's run in `segment` (TAKEMEM's notes): a
// transfer across a 64 KB page, a read of the destination (drive 1) neither into the track
// buffer nor a sector through the bounce buffer, a track buffer whose track lay across a page
// in the middle of a sector that came not through the bounce buffer. Also says where the track
// buffer lay, whether its track straddled a page so, and how many sectors came through the
// bounce buffer.
function transferFaults(log, segment, media) {
  const faults = [];
  const trackBuffer = symbol("trackBuffer");
  const bounce = symbol("bounceArea");
  const track = memory.linearOf(trackBuffer, segment, programParagraphs);
  const bounceAt = memory.linearOf(bounce, segment, programParagraphs);
  const inside = (t, at, size) => t.linear >= at && t.linear + t.bytes <= at + size;
  let bounced = 0;
  let lowest = Infinity;
  if (log.count > log.transfers.length) faults.push(`${log.count} transfers, ${log.transfers.length} noted`);
  for (const t of log.transfers) {
    const text = `${t.read ? "read" : "write"} of ${t.sectors} at ${hex(t.linear, 5)} (drive ${t.drive}, ` +
      `C${t.cylinder} H${t.head} S${t.sector})`;
    if (t.caller !== segment) faults.push(`${text} from CS ${hex(t.caller)}`);
    const crossed = memory.pageCrossed(t.linear, t.bytes);
    if (crossed !== null) faults.push(`${text} across the page at ${hex(crossed, 5)}`);
    if (!t.read || t.drive !== 1) continue;
    if (inside(t, track, trackBuffer.size)) lowest = Math.min(lowest, t.linear);
    else if (t.sectors === 1 && inside(t, bounceAt, bounce.size)) bounced++;
    else faults.push(`${text}: neither into the track buffer at ${hex(track, 5)} nor through the bounce buffer`);
  }
  const boundary = memory.pageCrossed(track, TRACK_SECTORS[media] * memory.SECTOR);
  const straddles = boundary !== null && (boundary - track) % memory.SECTOR !== 0;
  // The first sector of the buffer itself may be the one across the page.
  if (lowest !== track && !(straddles && boundary - track < memory.SECTOR))
    faults.push(`no read into the track buffer's start, ${hex(track, 5)} (lowest ${hex(lowest, 5)})`);
  if (straddles && bounced === 0)
    faults.push(`the track lay across ${hex(boundary, 5)}, no sector came through the bounce buffer`);
  if (!straddles && bounced > 0)
    faults.push(`${bounced} sectors through the bounce buffer, the track across no page`);
  return { faults, track, boundary, straddles, bounced };
}

describe(`DISKTWIN.COM started by TAKEMEM.COM: ${group}`, () => {
  let session;
  let runs;
  let logs;
  let free;
  const placed = [];

  before(async () => {
    runs = sessionRuns();
    const readBack = group === "memory" ? ["TAKEMEM.TXT", "MEMFREE.TXT"] : ["TAKEMEM.TXT"];
    session = await runSession({ programs, runs, readBack,
      log: (line) => console.log(`# ${line}`) });
    console.log(`# ${group}: ${session.seconds.toFixed(1)} s in the emulator`);
    logs = session.files["TAKEMEM.TXT"] ? memory.parseLog(session.files["TAKEMEM.TXT"]) : [];
    free = session.files["MEMFREE.TXT"] ? memory.memoryLines(session.files["MEMFREE.TXT"]) : {};
  });

  // TAKEMEM's record of run `index`: one a run, in the memory group after the probes'.
  const logOf = (index) => logs[group === "memory" ? 2 * index + 2 : index];

  // A backup that both builds ended with the success box, which fsck.fat and mtools take for
  // one of the sample's listed files.
  function checkBackup(run, index) {
    const ending = run.expected[run.expected.length - 3].event.rows.join("\n");
    assert.ok(ending.includes("A Copy/Backup has been") && ending.includes("successfully   created"),
      `the backup did not end with the success box:\n${ending}`);
    const image = (letter) => Buffer.from(session.images[run.drives[letter].file]);
    assert.ok(image("a").equals(run.original.a), "the source changed");
    const backup = path.join(work, `${index}.backup.img`);
    const source = path.join(work, `${index}.source.img`);
    fs.writeFileSync(backup, image("b"));
    fs.writeFileSync(source, run.original.a);
    assert.deepEqual(images.backupFaults(backup, source, SAMPLE_LIST), []);
  }

  chosen.forEach((c, index) => {
    it(c.name, () => {
      const run = runs[index];
      const result = session.results[index];
      assert.equal(result.error, null, result.error);
      const log = logOf(index);
      assert.ok(log, "TAKEMEM.COM left no record of the run");
      if (c.scenario) assert.equal(log.exit, run.host.status, "the exit code");
      if (c.backup) checkBackup(run, index);
      if (group !== "memory") {
        // Each step moves the program up by its paragraphs and a block header.
        const segment = logOf(0).transfers[0].caller + c.n + (c.n ? 1 : 0);
        assert.equal(log.transfers[0].caller, segment, "the program's segment");
        const seen = transferFaults(log, segment, c.backup);
        console.log(`# ${c.name}: program at ${hex(segment)}, track buffer at ${hex(seen.track, 5)}` +
          (seen.boundary === null ? "" : `, its track across ${hex(seen.boundary, 5)}; ` +
            `${seen.bounced} sectors through the bounce buffer`));
        assert.deepEqual(seen.faults, []);
        placed[index] = seen;
        return;
      }
      // TAKEMEM gives what it is asked for, and leaves no other free block that would hold the
      // far block or the transfer buffer.
      const hole = memory.memoryFigures(free.hole || "");
      assert.equal(hole.given, HOLE_PROBE, "the paragraphs TAKEMEM gave MEMFREE");
      assert.ok(hole.dos < Math.min(TRANSFER_PARAGRAPHS, farParagraphs || Infinity),
        `another free block of ${hex(hole.dos)} paragraphs`);
      const probe = memory.memoryFigures(free[`probe${index}`] || "");
      assert.equal(probe.given, c.given, "the paragraphs TAKEMEM gave MEMFREE");
      assert.ok(free[`before${index}`], "MEMFREE.COM left no line before the run");
      assert.equal(free[`after${index}`], free[`before${index}`], "free memory after the run");
      assert.equal(free[`before${index}`], free.before0, "free memory before the run");
      if (c.backup) return;
      assert.equal(log.count, 0, "diskette transfers");
      if (!c.refused) {
        assert.equal(result.showmode.mode, run.host.exit.mode, "the video mode after Exit to OS");
        return;
      }
      // The line alone, between the last run's SHOWMODE line and this one's; above it the screen
      // as the last run left it, the video mode too.
      const previous = session.results[index - 1];
      const seen = result.exitScreen.map((row) => row.trimEnd());
      const before = previous.exitScreen.map((row) => row.trimEnd());
      const mine = seen.findIndex((row) => row.startsWith(`run${index} mode `));
      assert.ok(mine > 0, `no SHOWMODE line of the run:\n${seen.filter(Boolean).join("\n")}`);
      const at = mine - 1;
      assert.equal(seen[at], REFUSAL, `the line before the run's SHOWMODE line:\n${seen.filter(Boolean).join("\n")}`);
      const last = before.findIndex((row) => row.startsWith(`run${index - 1} mode `));
      const scrolled = last + 1 - at;
      assert.ok(last >= 0 && scrolled >= 0, "the last run's SHOWMODE line");
      assert.deepEqual(seen.slice(0, at), before.slice(scrolled, last + 1), "the screen above the line");
      assert.deepEqual(result.showmode, previous.showmode, "the video mode");
    });
  });

  if (group === "memory") return;

  it("in one run at least the track lay across a DMA page, a sector of it through the bounce buffer", () => {
    assert.equal(placed.filter(Boolean).length, chosen.length, "runs whose transfers were judged");
    assert.ok(placed.some((p) => p.straddles && p.bounced > 0), "in no run");
  });
});
