// The page's batch form against the terminal build's batch mode (--backup MEDIA SOURCE
// DESTINATION): for each media, the source given through the form's file input, the same
// progress lines and result as the terminal prints, and the backup downloaded from the page the
// terminal's byte for byte, from an image and from a TeleDisk archive; a source whose list names
// a file it doesn't hold ends with the same box text and no backup to download.
//
//   node batch_test.js --build-dir BUILD
"use strict";
const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { spawnSync } = require("child_process");

const web = require("./lib/page");
const images = require("../../dos/emulator/lib/images");

const build = web.buildDir();
const work = web.workDir("batch");

const lines = (text) => text.split("\n").filter(Boolean);

// The terminal's batch run of the source onto a destination it creates.
function terminalBatch(media, source, name) {
  const destination = path.join(work, `${name}.terminal.img`);
  const run = web.runTerminal(build, { drives: {}, args: ["--backup", media, source, destination] });
  return {
    status: run.status,
    stdout: lines(run.stdout),
    stderr: lines(run.stderr),
    backup: fs.existsSync(destination) ? fs.readFileSync(destination) : null,
  };
}

describe("the batch form", () => {
  let browser;
  let page;
  const downloads = path.join(work, "downloads");
  const sample = path.join(work, "sample.img");
  const broken = path.join(work, "broken.img");

  before(async () => {
    fs.mkdirSync(downloads);
    web.mksample(build, "sample", "1.44M", sample);
    web.mksample(build, "sample", "1.44M", broken);
    images.deleteFile(broken, "LARGE.DAT");
    browser = await web.launch();
    ({ page } = await web.openPage(browser, build, { downloads }));
  });
  after(async () => browser && browser.close());

  // Runs the form on the source; what it printed and said.
  async function runForm(media, source) {
    await page.select("#batch-media", media);
    const input = await page.$("#batch-source");
    await input.uploadFile(source);
    await page.click("#batch-run");
    await page.waitForFunction(() => !document.querySelector("#batch-run").disabled &&
      /^(The backup is made|No backup was made)/.test(
        document.querySelector("#batch-result").textContent));
    return page.evaluate(() => {
      const spans = [...document.querySelectorAll("#batch-output span")];
      const text = (error) => spans.filter((s) => s.classList.contains("error") === error)
        .map((s) => s.textContent.replace(/\n$/, ""));
      return {
        stdout: text(false),
        stderr: text(true),
        result: document.querySelector("#batch-result").textContent,
        download: !document.querySelector("#batch-download").hidden,
      };
    });
  }

  for (const media of Object.keys(images.MEDIA)) {
    it(`makes the terminal's backup onto ${media}`, async () => {
      const terminal = terminalBatch(media, sample, `sample-${media}`);
      assert.equal(terminal.status, 0, terminal.stderr.join("\n"));
      const form = await runForm(media, sample);
      assert.deepEqual(form.stdout, terminal.stdout);
      assert.deepEqual(form.stderr, terminal.stderr);
      const name = `sample-backup-${media}.img`;
      assert.equal(form.result, `The backup is made: ${name}`);
      assert.ok(form.download);
      await page.click("#batch-download");
      const backup = await web.downloaded(downloads, name);
      assert.ok(backup.equals(terminal.backup), "the downloaded backup");
      const file = path.join(work, name);
      fs.writeFileSync(file, backup);
      const check = images.fsck(file);
      assert.ok(check.ok, check.output);
    });
  }

  // An archive goes through the same seam: a 1.2M diskette kept as TeleDisk with advanced
  // compression (dsktrans's file, compressed by the tests' pack_teledisk).
  it("makes the terminal's backup from a TeleDisk archive", async () => {
    const raw = path.join(work, "diag.img");
    const plain = path.join(work, "diag-plain.td0");
    const archive = path.join(work, "diag.td0");
    web.mksample(build, "sample", "1.2M", raw);
    const made = spawnSync("dsktrans", ["-itype", "raw", "-otype", "tele", raw, plain]);
    assert.equal(made.status, 0, "dsktrans (Debian package libdsk-utils)");
    const packed = spawnSync(path.join(build, "pack_teledisk"), [plain, archive]);
    assert.equal(packed.status, 0, String(packed.stderr));
    const terminal = terminalBatch("1.44M", archive, "diag");
    assert.equal(terminal.status, 0, terminal.stderr.join("\n"));
    const form = await runForm("1.44M", archive);
    assert.deepEqual(form.stdout, terminal.stdout);
    assert.deepEqual(form.stderr, terminal.stderr);
    const name = "diag-backup-1.44M.img";
    assert.equal(form.result, `The backup is made: ${name}`);
    await page.click("#batch-download");
    const backup = await web.downloaded(downloads, name);
    assert.ok(backup.equals(terminal.backup), "the downloaded backup");
  });

  it("ends as the terminal does when a listed file is missing, with nothing to download",
    async () => {
      const terminal = terminalBatch("720K", broken, "broken");
      assert.equal(terminal.status, 1);
      assert.deepEqual(terminal.stderr.slice(-2), ["A:LARGE.DAT file not found",
        "Unable to make backup"]);
      assert.equal(terminal.backup, null);
      const form = await runForm("720K", broken);
      assert.deepEqual(form.stdout, terminal.stdout);
      assert.deepEqual(form.stderr, terminal.stderr);
      assert.equal(form.result, "No backup was made (status 1).");
      assert.equal(form.download, false);
    });
});
