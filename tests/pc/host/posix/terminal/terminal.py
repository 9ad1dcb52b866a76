"""A program on a pseudo-terminal, as a user's terminal shows it: the bytes it sends are read by
pyte, a terminal emulator, into a screen of cells with their characters, colours and modes.

pyte 0.8 keeps no blink, takes bright colours for bold and has no REP: BlinkScreen and
ByteStream mend that.
"""
import fcntl
import json
import os
import pty
import select
import signal
import struct
import subprocess
import sys
import termios
import time
from collections import namedtuple

import pyte
from pyte import modes

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "support"))
import cp437_reference  # noqa: E402

# Generous: a loaded two-core machine running the sanitizer build is slow, not stuck.
PATIENCE_SECONDS = 20

REFERENCE = cp437_reference.glyphs()


def single_line(glyph):
    return cp437_reference.single_line(glyph)


class ByteStream(pyte.ByteStream):
    csi = dict(pyte.ByteStream.csi, b="repeat_last_character")


class Cell(namedtuple("Cell", pyte.screens.Char._fields + ("blink",))):
    __slots__ = ()

    def __new__(cls, data, fg="default", bg="default", bold=False, italics=False,
                underscore=False, strikethrough=False, reverse=False, blink=False):
        return super().__new__(cls, data, fg, bg, bold, italics, underscore, strikethrough,
                               reverse, blink)


class BlinkScreen(pyte.Screen):
    """pyte's screen, with blink, with the bright colours of SGR 90-97 and 100-107 as colours
    of their own ("brightblue"; pyte 0.8 takes them for bold), and with REP (CSI n b: the last
    character again n times), which pyte 0.8 lacks."""

    last_character = " "

    @property
    def default_char(self):
        return Cell(data=" ", reverse=modes.DECSCNM in self.mode)

    def draw(self, data):
        super().draw(data)
        if data:
            self.last_character = data[-1]

    def repeat_last_character(self, count=1, *rest):
        self.draw(self.last_character * max(count, 1))

    def select_graphic_rendition(self, *attrs):
        values = list(attrs) or [0]
        i = 0
        while i < len(values):
            value = values[i]
            if value in (38, 48):  # an extended colour: 5;N or 2;R;G;B follow
                length = 3 if i + 1 < len(values) and values[i + 1] == 5 else 5
                super().select_graphic_rendition(*values[i:i + length])
                i += length
                continue
            if 90 <= value <= 97 or 100 <= value <= 107:
                key, first = ("fg", 90) if value < 100 else ("bg", 100)
                name = pyte.graphics.FG_ANSI[30 + value - first]
                self.cursor.attrs = self.cursor.attrs._replace(**{key: "bright" + name})
            elif value in (5, 6):
                self.cursor.attrs = self.cursor.attrs._replace(blink=True)
            elif value == 25:
                self.cursor.attrs = self.cursor.attrs._replace(blink=False)
            else:
                super().select_graphic_rendition(value)  # 0 gives the default cell: no blink
            i += 1


def terminal_line_drawing(term):
    """The glyphs of the terminal's line-drawing set, as its description (acsc) names them."""
    acsc = subprocess.run(["tput", "-T", term, "acsc"], capture_output=True, text=True).stdout
    vt100 = pyte.charsets.VT100_MAP
    return {vt100[ord(acsc[i + 1])] for i in range(0, len(acsc) - 1, 2)}


class Terminal:
    """Runs argv on a pseudo-terminal of the size with TERM=term and the locale variables."""

    def __init__(self, argv, term="xterm", locale=None, columns=80, rows=25, cwd=None):
        env = {k: v for k, v in os.environ.items()
               if k not in ("TERM", "LINES", "COLUMNS") and not k.startswith("LC_")
               and k != "LANG"}
        env["TERM"] = term
        env.update(locale or {"LC_ALL": "C.UTF-8"})
        self.columns, self.rows = columns, rows
        self.output = bytearray()
        self.screen = BlinkScreen(columns, rows)
        self.stream = ByteStream(self.screen)
        if "UTF-8" not in "".join(env.get(k, "") for k in ("LC_ALL", "LC_CTYPE", "LANG")):
            # A terminal of a locale that isn't UTF-8: bytes are characters, and the character
            # sets ESC ( and ESC ) designate (line drawing among them) are in force.
            self.stream.select_other_charset("@")
        self.status = None
        self.pid, self.master = pty.fork()
        if self.pid == 0:  # the child: its own terminal, of the size
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
                if cwd:
                    os.chdir(cwd)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            os.waitpid(self.pid, 0)
            self.status = -1
        os.close(self.master)

    def read(self, wait=0.05):
        """Reads what the program has sent so far into the screen."""
        while True:
            ready, _, _ = select.select([self.master], [], [], wait)
            if not ready:
                return
            try:
                data = os.read(self.master, 65536)
            except OSError:  # the program has ended and its side is closed
                return
            if not data:
                return
            self.output += data
            self.stream.feed(data)
            wait = 0

    def type(self, data):
        os.write(self.master, data)

    def wait_for(self, done, what):
        """Reads until done() holds; fails with the screen when patience runs out first."""
        deadline = time.monotonic() + PATIENCE_SECONDS
        while not done():
            if time.monotonic() >= deadline:
                raise AssertionError("gave up waiting for %s; the terminal shows:\n%s"
                                     % (what, "\n".join(self.screen.display)))
            self.read()

    def shows(self, text):
        return any(text in line for line in self.screen.display)

    def wait_for_text(self, text):
        self.wait_for(lambda: self.shows(text), repr(text))

    def wait_for_exit(self):
        """The exit status (128 + the signal for a signal) once the program has ended."""
        deadline = time.monotonic() + PATIENCE_SECONDS
        while self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = os.waitstatus_to_exitcode(status)
                if self.status < 0:
                    self.status = 128 - self.status
                break
            if time.monotonic() >= deadline:
                raise AssertionError("the program didn't end; the terminal shows:\n%s"
                                     % "\n".join(self.screen.display))
            self.read()
        self.read()
        return self.status

    def cell(self, row, column):
        return self.screen.buffer[row][column]


def read_screen_log(path):
    """The screen log's whole lines (a running program may be amid its last)."""
    try:
        with open(path, "rb") as log:
            data = log.read()
    except FileNotFoundError:
        return []
    # Only the whole lines are decoded: the last may end amid a glyph's bytes.
    return [json.loads(line.decode("utf-8")) for line in data.split(b"\n")[:-1] if line]


def code_of(glyph):
    """The code page 437 code of a screen-log glyph, by the reference (a blank is 20h)."""
    return REFERENCE.index(glyph, 1)
