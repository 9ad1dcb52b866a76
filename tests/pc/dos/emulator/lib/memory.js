// The emulated PC's memory as the harness's programs see it: the free memory MEMFREE.COM
// notes, where DISKTWIN.COM lies (its symbols, from DISKTWIN.elf), and what TAKEMEM.COM noted
// of the runs it made: where the program ran and the diskette transfers it asked the BIOS for.
"use strict";
const path = require("path");
const { spawnSync } = require("child_process");

const DMA_PAGE = 0x10000;
const SECTOR = 512;
// The program's far block lies at 10000h in the ELF; DOS gives it right after the program's
// own memory, shrunk to __program_paragraphs, and the header of the block.
const FAR_BASE = 0x10000;

const hex = (value, digits = 4) => value.toString(16).toUpperCase().padStart(digits, "0");

// C:\MEMFREE.TXT's lines as { label: "xms TTTT largest LLLL dos PPPP given GGGG" }.
function memoryLines(bytes) {
  const out = {};
  for (const line of Buffer.from(bytes).toString("latin1").split("\r\n").filter(Boolean)) {
    const at = line.indexOf(" ");
    out[line.slice(0, at)] = line.slice(at + 1);
  }
  return out;
}

// A line of memoryLines as numbers: { xms, largest, dos, given }.
function memoryFigures(line) {
  const figures = {};
  for (const [, name, value] of line.matchAll(/(\w+) ([0-9A-F]{4})/g)) figures[name] = parseInt(value, 16);
  return figures;
}

// DISKTWIN.elf's symbols: (name) => { address, size } of the one symbol whose demangled name
// is `name` or ends in `::name`; throws when there is none or more than one.
function symbols(build) {
  const elf = path.join(build, "dos", "DISKTWIN.elf");
  const result = spawnSync("nm", ["-C", "-S", elf], { encoding: "utf8" });
  if (result.error || result.status !== 0) throw new Error(`nm ${elf}: ${result.error || result.stderr}`);
  const table = [];
  for (const line of result.stdout.split("\n")) {
    const match = /^([0-9a-f]+) (?:([0-9a-f]+) )?\w (.+)$/.exec(line);
    if (match) table.push({ address: parseInt(match[1], 16), size: match[2] ? parseInt(match[2], 16) : 0, name: match[3] });
  }
  const find = (name) => {
    const found = table.filter((s) => s.name === name || s.name.endsWith(`::${name}`));
    if (found.length !== 1) throw new Error(`DISKTWIN.elf: ${found.length} symbols named ${name}`);
    return found[0];
  };
  find.has = (name) => table.some((s) => s.name === name);
  return find;
}

// The linear address of a symbol of the program run in `segment` that takes programParagraphs
// paragraphs of its own.
function linearOf(symbol, segment, programParagraphs) {
  if (symbol.address < FAR_BASE) return segment * 16 + symbol.address;
  return (segment + programParagraphs + 1) * 16 + symbol.address - FAR_BASE;
}

// C:\TAKEMEM.TXT: a record a run, in the order of the runs: { took, at, exit, count,
// transfers }, each transfer { read, sectors, cylinder, sector, head, drive, linear, bytes,
// caller, status, carry }.
function parseLog(bytes) {
  const runs = [];
  for (const line of Buffer.from(bytes).toString("latin1").split("\r\n").filter(Boolean)) {
    const run = /^took ([0-9A-F]{4}) at ([0-9A-F]{4}) exit ([0-9A-F]{2}) transfers ([0-9A-F]{4})$/.exec(line);
    if (run) {
      const [took, at, exit, count] = run.slice(1).map((h) => parseInt(h, 16));
      runs.push({ took, at, exit, count, transfers: [] });
      continue;
    }
    const word = "([0-9A-F]{4})";
    const noted = new RegExp(`^${word} ${word} ${word} ${word}:${word} ${word} ${word} ([01])$`).exec(line);
    if (!noted || !runs.length) throw new Error(`TAKEMEM.TXT: a line of no record: ${line}`);
    const [ax, cx, dx, es, bx, caller, answer, carry] = noted.slice(1).map((h) => parseInt(h, 16));
    runs[runs.length - 1].transfers.push({
      read: ax >> 8 === 0x02, sectors: ax & 0xff, cylinder: cx >> 8 | (cx & 0xc0) << 2, sector: cx & 0x3f,
      head: dx >> 8, drive: dx & 0xff, linear: es * 16 + bx, bytes: (ax & 0xff) * SECTOR, caller,
      status: answer >> 8, carry: carry === 1,
    });
  }
  return runs;
}

// The 64 KB page boundary that the range from `linear` on, `bytes` long, crosses; null when it
// lies within one page.
function pageCrossed(linear, bytes) {
  const boundary = (Math.floor(linear / DMA_PAGE) + 1) * DMA_PAGE;
  return bytes > 0 && linear + bytes > boundary ? boundary : null;
}

module.exports = {
  DMA_PAGE, SECTOR, FAR_BASE, hex, memoryLines, memoryFigures, symbols, linearOf, parseLog, pageCrossed,
};
