// The page around the program: its screen on the canvas, the keyboard, the two drives with
// their images, the batch form, and window.disktwin for scripts.
"use strict";
(() => {
  const ROWS = 25;
  const COLUMNS = 80;
  const CELL_WIDTH = 9;
  const CELL_HEIGHT = 16;
  // The display styles of a cell and the cursor's shapes, as the front end gives them
  // (src/pc/host/program/full_screen.h).
  const STYLE_UNDERLINE = 0x01;
  const STYLE_BLINK = 0x02;
  const STYLE_REVERSE = 0x04;
  const CURSOR_HIDDEN = 0;
  const CURSOR_UNDERLINE = 1;
  const CURSOR_BLOCK = 2;
  // The media DISKTWIN writes, as --backup names them, and the sizes of their images.
  const MEDIA = [["1.44M", 1474560], ["720K", 737280], ["1.2M", 1228800], ["360K", 368640]];
  // The PC's sixteen text colours.
  const PALETTE = [
    [0x00, 0x00, 0x00], [0x00, 0x00, 0xAA], [0x00, 0xAA, 0x00], [0x00, 0xAA, 0xAA],
    [0xAA, 0x00, 0x00], [0xAA, 0x00, 0xAA], [0xAA, 0x55, 0x00], [0xAA, 0xAA, 0xAA],
    [0x55, 0x55, 0x55], [0x55, 0x55, 0xFF], [0x55, 0xFF, 0x55], [0x55, 0xFF, 0xFF],
    [0xFF, 0x55, 0x55], [0xFF, 0x55, 0xFF], [0xFF, 0xFF, 0x55], [0xFF, 0xFF, 0xFF],
  ];
  // A VGA at 70 frames a second: the cursor changes every 8 frames, blinking characters
  // every 16.
  const CURSOR_PHASE_MS = 8000 / 70;
  const BLINK_PHASE_MS = 16000 / 70;

  const bytesOf = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const font = bytesOf(DISKTWIN_FONT);
  const wasmBinary = bytesOf(DISKTWIN_WASM);

  // `#epoch=SECONDS`: the PC's clock, as SOURCE_DATE_EPOCH sets it.
  function epochOfUrl() {
    for (const part of location.hash.replace(/^#/, "").split("&")) {
      const match = /^epoch=(-?\d+)$/.exec(part);
      if (match) return match[1];
    }
    return null;
  }
  const epoch = epochOfUrl();
  // Before a program starts: its clock, where the URL fixes it.
  const setClock = (module) => { if (epoch !== null) module.ENV.SOURCE_DATE_EPOCH = epoch; };

  // -------------------------------------------------------------------------------------------
  // The images the page holds, by name; the program's drives read and write them in place.

  class ImageStore {
    constructor() {
      this.images = [];
      this.byPath = new Map();
      this.serial = 0;
    }
    // An image the user gave: a name of its own in the store, whatever else is called so.
    add(name, bytes, readOnly) {
      this.serial += 1;
      return this.put(`${this.serial}/${name}`, name, bytes, readOnly);
    }
    put(path, name, bytes, readOnly) {
      const image = { handle: this.images.length, path, name, bytes, readOnly: !!readOnly };
      this.images.push(image);
      this.byPath.set(path, image);
      return image;
    }
    find(path) { return this.byPath.get(path) || null; }
    byHandle(handle) { return this.images[handle] || null; }
    // A new image of `size` zero bytes; its handle, or -1 when the name is taken.
    create(path, size) {
      if (this.byPath.has(path)) return -1;
      return this.put(path, path.replace(/^.*\//, ""), new Uint8Array(size), false).handle;
    }
    // The image named `path` goes, if it is still the one of that handle.
    remove(path, handle) {
      const image = this.byPath.get(path);
      if (image && image.handle === handle) this.byPath.delete(path);
    }
  }

  // -------------------------------------------------------------------------------------------
  // The screen.

  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d");
  const picture = context.createImageData(COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT);
  // Each cell as the front end gives it: the character code in bits 0-7, the foreground in bits
  // 8-11, the background in bits 12-15, the display styles from bit 16 on.
  const shown = {
    cells: new Uint32Array(ROWS * COLUMNS).fill(0x0720),
    cursorRow: 0,
    cursorColumn: 0,
    cursorShape: CURSOR_HIDDEN,
  };
  // The cursor's scan lines of the cell's 16: an underline as a VGA in its text modes draws
  // it, a block the whole cell.
  const CURSOR_LINES = { [CURSOR_UNDERLINE]: [13, 14], [CURSOR_BLOCK]: [0, 15] };

  let cursorOn = true;
  let blinkOn = true;

  function put(data, at, colour) {
    data[at] = colour[0];
    data[at + 1] = colour[1];
    data[at + 2] = colour[2];
    data[at + 3] = 0xFF;
  }

  // How each cell was painted last: its cell, and whether it showed dark (a blinking cell's
  // off phase) and the cursor; a cell is painted again only when that changes.
  const painted = new Float64Array(ROWS * COLUMNS).fill(-1);

  function paint() {
    const data = picture.data;
    const width = COLUMNS * CELL_WIDTH;
    const [cursorFirst, cursorLast] = CURSOR_LINES[shown.cursorShape] || [1, 0];
    let top = ROWS;
    let bottom = -1;
    for (let row = 0; row < ROWS; row += 1) {
      for (let column = 0; column < COLUMNS; column += 1) {
        const index = row * COLUMNS + column;
        const cell = shown.cells[index];
        const code = cell & 0xFF;
        const style = cell >>> 16;
        const hidden = (style & STYLE_BLINK) !== 0 && !blinkOn;
        const cursorHere = cursorOn && row === shown.cursorRow && column === shown.cursorColumn &&
          cursorLast >= cursorFirst;
        const look = cell + (hidden ? 2 ** 32 : 0) + (cursorHere ? 2 ** 33 : 0);
        if (painted[index] === look) continue;
        painted[index] = look;
        top = Math.min(top, row);
        bottom = row;
        let foreground = PALETTE[(cell >> 8) & 0x0F];
        let background = PALETTE[(cell >> 12) & 0x0F];
        // Reverse video as a PC shows it: the background in the foreground's colour, without
        // its brightness.
        if (style & STYLE_REVERSE)
          [foreground, background] = [background, PALETTE[(cell >> 8) & 0x07]];
        const lineDrawing = code >= 0xC0 && code <= 0xDF;
        for (let line = 0; line < CELL_HEIGHT; line += 1) {
          const glyph = font[code * CELL_HEIGHT + line];
          let bits = glyph << 1;
          if (lineDrawing) bits |= glyph & 1;
          if (style & STYLE_UNDERLINE && line === 14) bits = 0x1FF;
          if (hidden) bits = 0;
          if (cursorHere && line >= cursorFirst && line <= cursorLast) bits = 0x1FF;
          let at = ((row * CELL_HEIGHT + line) * width + column * CELL_WIDTH) * 4;
          for (let dot = 0; dot < CELL_WIDTH; dot += 1, at += 4)
            put(data, at, bits & (0x100 >> dot) ? foreground : background);
        }
      }
    }
    if (bottom < 0) return;
    context.putImageData(picture, 0, 0, 0, top * CELL_HEIGHT, width,
      (bottom - top + 1) * CELL_HEIGHT);
  }

  // What blinks (characters with the blink bit, the cursor) is painted again at its rate.
  function blinks() {
    if (shown.cursorShape !== CURSOR_HIDDEN) return true;
    for (const cell of shown.cells) if ((cell >>> 16) & STYLE_BLINK) return true;
    return false;
  }
  setInterval(() => {
    cursorOn = !cursorOn;
    if (blinks()) paint();
  }, CURSOR_PHASE_MS);
  setInterval(() => {
    blinkOn = !blinkOn;
    if (blinks()) paint();
  }, BLINK_PHASE_MS);

  // -------------------------------------------------------------------------------------------
  // The program.

  const store = new ImageStore();
  const queues = [[], []];        // the images given to each drive, in their order
  const inserted = ["", ""];      // the store's name of the image each drive holds
  const labels = ["A: empty", "B: empty"];
  const keys = [];                // key events the program hasn't taken yet
  let driveCommands = [];         // inserts and swaps for the program's next key wait
  let wake = null;                // resolves the program's wait for an event
  let program = null;             // the running program's module
  let screenJson = null;          // the screen as the screen log has it
  let keyWaits = 0;
  let state = "running";
  let status = null;

  function wakeProgram() {
    if (!wake) return;
    const resolve = wake;
    wake = null;
    resolve();
  }

  let audio = null;
  function beep() {
    // A page may make no sound before the user has pressed a key or a button in it.
    if (!navigator.userActivation || !navigator.userActivation.hasBeenActive) return;
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator();
      const gain = audio.createGain();
      tone.type = "square";
      tone.frequency.value = 896;
      gain.gain.value = 0.05;
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.15);
    } catch (error) {
      // no sound to be had: the bell is only counted
    }
  }

  // What the program's front end calls (src/pc/host/web/page.cpp).
  const pageSide = {
    draw(cells, cursorRow, cursorColumn, cursorShape) {
      shown.cells.set(cells);
      Object.assign(shown, { cursorRow, cursorColumn, cursorShape });
      cursorOn = true;
      paint();
    },
    screen(json, waits) {
      screenJson = json;
      // Each key wait and each key (below) is marked on the page's performance timeline, for
      // those who time the program in the page (bench/web_bench.js).
      if (waits > keyWaits) performance.mark(`disktwin-key-wait-${waits}`);
      keyWaits = waits;
    },
    drives(driveLabels, paths) {
      for (let drive = 0; drive < 2; drive += 1) {
        labels[drive] = driveLabels[drive];
        inserted[drive] = paths[drive];
      }
      showDrives();
    },
    bell: beep,
    // Resolves at the next key or drive command, or after waitMs (-1: no limit; 0: at once,
    // once the browser has had its turn).
    wait(waitMs) {
      return new Promise((resolve) => {
        if (waitMs !== 0 && (keys.length || driveCommands.length)) {
          resolve();
          return;
        }
        const timer = waitMs >= 0 ? setTimeout(() => { wake = null; resolve(); }, waitMs) : null;
        if (waitMs === 0) return;
        wake = () => {
          clearTimeout(timer);
          resolve();
        };
      });
    },
    takeKey() { return keys.shift() || null; },
    runDriveCommands() {
      const commands = driveCommands;
      driveCommands = [];
      for (const command of commands) command();
      return commands.length > 0;
    },
  };

  function startProgram() {
    state = "running";
    status = null;
    keyWaits = 0;
    keys.length = 0;
    // The diskettes given so far, in their drives in their order; the screen as a screen log
    // with the keys read (--log-keys) has it.
    const args = ["--log-keys"];
    for (let drive = 0; drive < 2; drive += 1) {
      for (const image of queues[drive])
        args.push(drive === 0 ? "-a" : "-b", (image.readOnly ? "ro:" : "") + image.path);
    }
    showStatus("DISKTWIN is running: click the screen, then type. F12 opens the host menu.");
    // The module is this object, filled in as the program starts.
    const module = {
      wasmBinary,
      arguments: args,
      disktwinStore: store,
      disktwinPage: pageSide,
      preRun: [setClock],
      print: (line) => console.log(line),
      printErr: (line) => console.warn(line),
      onExit: (code) => {
        state = "exited";
        status = code;
        program = null;
        wake = null;
        showDrives();
        showStatus(`DISKTWIN has ended (status ${code}).`, "Start again", startProgram);
      },
    };
    program = module;
    DisktwinModule(module).catch((failure) => {
      state = "exited";
      showStatus(`DISKTWIN could not start: ${failure}`);
    });
  }

  // The exit of the program ends the stack it waited on; that is no error of the page.
  window.addEventListener("unhandledrejection", (event) => {
    if (event.reason && event.reason.name === "ExitStatus") event.preventDefault();
  });

  const statusLine = document.getElementById("status");
  function showStatus(text, buttonText, action) {
    statusLine.textContent = text;
    if (buttonText) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = buttonText;
      button.addEventListener("click", action);
      statusLine.append(button);
    }
  }

  // -------------------------------------------------------------------------------------------
  // The keyboard: every key event on the screen goes to the program's front end, which turns
  // it into what a PC keyboard gives.

  const MODIFIERS = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock",
    "NumLock", "ScrollLock", "OS", "Dead", "Unidentified", "Process"]);
  canvas.addEventListener("keydown", (event) => {
    if (MODIFIERS.has(event.key) || event.isComposing) return;
    event.preventDefault();
    if (state !== "running") return;
    performance.mark("disktwin-key", { startTime: event.timeStamp });
    keys.push({
      key: event.key,
      code: event.code,
      shift: event.shiftKey,
      ctrl: event.ctrlKey,
      alt: event.altKey,
      altGraph: event.getModifierState("AltGraph"),
    });
    wakeProgram();
  });
  canvas.addEventListener("mousedown", () => canvas.focus());

  // -------------------------------------------------------------------------------------------
  // The drives.

  // A panel for each drive: data-drive 0 (A:) and 1 (B:), the file inputs #file-a and #file-b.
  const template = document.getElementById("drive-panel");
  const panels = ["A:", "B:"].map((name, drive) => {
    const panel = template.content.firstElementChild.cloneNode(true);
    panel.dataset.drive = drive;
    panel.querySelector("h2").textContent = `Drive ${name}`;
    panel.querySelector('[data-role="label"]').textContent = `${name} empty`;
    const file = panel.querySelector('[data-role="file"]');
    file.id = `file-${name[0].toLowerCase()}`;
    file.setAttribute("aria-label", `Image for drive ${name}`);
    panel.querySelector('[data-role="media"]').setAttribute("aria-label",
      `Blank diskette for drive ${name}`);
    template.before(panel);
    return panel;
  });
  const part = (drive, role) => panels[drive].querySelector(`[data-role="${role}"]`);

  function showDrives() {
    for (let drive = 0; drive < 2; drive += 1) {
      part(drive, "label").textContent = labels[drive];
      const list = part(drive, "queue");
      list.replaceChildren(...queues[drive].map((image) => {
        const item = document.createElement("li");
        item.textContent = image.name + (image.readOnly ? " (write-protected)" : "");
        if (image.path === inserted[drive]) item.className = "current";
        return item;
      }));
      part(drive, "swap").disabled = queues[drive].length < 2 || state !== "running";
      part(drive, "download").disabled = !inserted[drive];
    }
  }

  // Runs `action` in the program the next time it looks for a key (at once when it waits for
  // one now), and resolves to the drive's label once the program has told what the drives
  // hold; after it has exited, the next start takes what was given.
  function inProgram(drive, action) {
    return new Promise((resolve, reject) => {
      if (state !== "running") {
        action(null);
        resolve(labels[drive]);
        return;
      }
      driveCommands.push(() => {
        try {
          action(program);
          // The program shows the drives right after its commands, before the page runs on.
          queueMicrotask(() => resolve(labels[drive]));
        } catch (error) {
          reject(error);
        }
      });
      wakeProgram();
    });
  }

  function checkDrive(drive) {
    if (drive !== 0 && drive !== 1) throw new Error("drive must be 0 (A:) or 1 (B:)");
  }

  // Puts an image in the drive's queue; resolves to the drive's label, or rejects with the
  // reason the drive refuses it.
  function insert(drive, name, bytes, { readOnly = false } = {}) {
    checkDrive(drive);
    if (!(bytes instanceof Uint8Array)) throw new Error("bytes must be a Uint8Array");
    const image = store.add(String(name), new Uint8Array(bytes), readOnly);
    return inProgram(drive, (module) => {
      if (module) {
        const message = module.ccall("disktwin_queue_diskette", "string",
          ["number", "string", "number"], [drive, image.path, readOnly ? 1 : 0]);
        if (message) throw new Error(message.split(image.path).join(image.name));
      }
      queues[drive].push(image);
      if (!module && !inserted[drive]) inserted[drive] = image.path;
      showDrives();
    });
  }

  function blank(drive, media) {
    const found = MEDIA.find(([name]) => name.toLowerCase() === String(media).toLowerCase());
    if (!found) throw new Error(`no blank of ${media}: ${MEDIA.map(([n]) => n).join(", ")}`);
    return insert(drive, `blank-${found[0]}.img`, new Uint8Array(found[1]));
  }

  function swap(drive) {
    checkDrive(drive);
    return inProgram(drive, (module) => {
      if (module) module.ccall("disktwin_swap_diskette", null, ["number"], [drive]);
    });
  }

  function image(drive) {
    checkDrive(drive);
    const held = store.find(inserted[drive]);
    return held ? new Uint8Array(held.bytes) : null;
  }

  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  async function insertFiles(drive, files) {
    const error = part(drive, "error");
    error.textContent = "";
    for (const file of files) {
      try {
        const bytes = new Uint8Array(await file.arrayBuffer());
        await insert(drive, file.name, bytes, { readOnly: part(drive, "protect").checked });
      } catch (failure) {
        error.textContent = failure.message;
      }
    }
  }

  for (let drive = 0; drive < 2; drive += 1) {
    const media = part(drive, "media");
    for (const [name] of MEDIA) media.add(new Option(`${name} blank`, name));
    const file = part(drive, "file");
    file.addEventListener("change", () => {
      insertFiles(drive, [...file.files]).then(() => { file.value = ""; });
    });
    const drop = part(drive, "drop");
    drop.addEventListener("dragover", (event) => {
      event.preventDefault();
      drop.classList.add("over");
    });
    drop.addEventListener("dragleave", () => drop.classList.remove("over"));
    drop.addEventListener("drop", (event) => {
      event.preventDefault();
      drop.classList.remove("over");
      insertFiles(drive, [...event.dataTransfer.files]);
    });
    part(drive, "blank").addEventListener("click", () => {
      part(drive, "error").textContent = "";
      blank(drive, media.value).catch((failure) => {
        part(drive, "error").textContent = failure.message;
      });
    });
    part(drive, "swap").addEventListener("click", () => swap(drive));
    part(drive, "download").addEventListener("click", () => {
      const held = store.find(inserted[drive]);
      if (held) download(held.name, held.bytes);
    });
  }
  // A file dropped beside the drop zones is not opened in place of the page.
  window.addEventListener("dragover", (event) => event.preventDefault());
  window.addEventListener("drop", (event) => event.preventDefault());

  // -------------------------------------------------------------------------------------------
  // The batch form: disktwin --backup MEDIA SOURCE DESTINATION, on a machine of its own.

  const batchMedia = document.getElementById("batch-media");
  for (const [name] of MEDIA) batchMedia.add(new Option(name, name));
  const batchSource = document.getElementById("batch-source");
  const batchRun = document.getElementById("batch-run");
  const batchDownload = document.getElementById("batch-download");
  const batchOutput = document.getElementById("batch-output");
  const batchResult = document.getElementById("batch-result");
  let batchBackup = null;

  function batchLine(text, error) {
    const line = document.createElement("span");
    if (error) line.className = "error";
    line.textContent = text + "\n";
    batchOutput.append(line);
  }

  async function runBatch() {
    const file = batchSource.files[0];
    if (!file) {
      batchResult.textContent = "Choose a source image first.";
      return;
    }
    batchRun.disabled = true;
    batchDownload.hidden = true;
    batchOutput.replaceChildren();
    batchResult.textContent = "Making the backup ...";
    batchBackup = null;
    const media = batchMedia.value;
    const batchStore = new ImageStore();
    const source = batchStore.add(file.name, new Uint8Array(await file.arrayBuffer()), false);
    const name = `${file.name.replace(/\.[^.]*$/, "")}-backup-${media}.img`;
    const destination = `backup/${name}`;
    const code = await new Promise((resolve) => {
      DisktwinModule({
        wasmBinary,
        arguments: ["--backup", media, source.path, destination],
        disktwinStore: batchStore,
        preRun: [setClock],
        print: (line) => batchLine(line, false),
        printErr: (line) => batchLine(line, true),
        onExit: resolve,
      });
    });
    const made = batchStore.find(destination);
    if (code === 0 && made) {
      batchBackup = { name, bytes: made.bytes };
      batchResult.textContent = `The backup is made: ${name}`;
      batchDownload.hidden = false;
    } else {
      batchResult.textContent = `No backup was made (status ${code}).`;
    }
    batchRun.disabled = false;
  }

  batchRun.addEventListener("click", () => {
    runBatch().catch((failure) => {
      batchResult.textContent = failure.message;
      batchRun.disabled = false;
    });
  });
  batchDownload.addEventListener("click", () => {
    if (batchBackup) download(batchBackup.name, batchBackup.bytes);
  });

  // -------------------------------------------------------------------------------------------
  // For scripts: the drives, the screen and the state of the program. Keys come only from
  // real keyboard events.

  window.disktwin = Object.freeze({
    insert,
    blank,
    image,
    // The program's screen as a line of the screen log has it (less the log's event).
    screen() {
      if (!screenJson) return null;
      const { event, ...screen } = JSON.parse(screenJson);
      return screen;
    },
    get keyWaits() { return keyWaits; },
    get state() { return state; },
    get status() { return status; },
  });

  showDrives();
  paint();
  canvas.focus();
  startProgram();
})();
