"""disktwin.exe in a Windows console, as Wine gives one in a terminal: tmux with LANG=C.UTF-8
and no display, read back with capture-pane -e. console_host.exe (ours, built with the
program) stands in for the user's console window: it prints text of its own first, starts
the program in the same console when told, and makes the console's window another size when
told, as dragging its edge does (Wine's console doesn't follow the terminal's size).

Checked, the Linux build in an 80x25 terminal given the same keys beside it: the page at the
top left of windows of 80x25, 100x30 and 120x30 and nothing else drawn, glyph for glyph and
colour for colour as the screen log has it and as the terminal shows it, key for key through
a whole backup, which comes out the same to the byte; the window's earlier text back, whole,
at exit; a 70x20 window with the notice, F12's plain host menu, and the page once the window
is 80x25; Ctrl-C and each key of the terminal build's key table read with the terminal
build's scan codes (--log-keys); the images a run in the console holds for writing refused
(75) to another run that would write one of them, and read by one that only reads. Every run
of Wine here is made through wine_run.sh (setarch -R).

Measured in Wine's console on a terminal: a lone Escape waits there for the byte after it,
so an Escape is sent as two (the second is taken up by the next key); a light grey
foreground goes out as ESC [ m, which drops the background too; Home and End from tmux
(ESC [ 1 ~, ESC [ 4 ~) reach Wine as no key, so both builds are given them as an xterm sends
them (ESC [ H, ESC [ F); Ctrl-C, Ctrl-Z and Ctrl-\\ in the terminal are signals for Wine's
processes, Ctrl-C given to them as the console's Ctrl-C event, so the shell around the run
ignores SIGINT.

    console_test.py BUILD
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build"
EXE = os.path.join(BUILD, "windows", "disktwin.exe")
WINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wine_run.sh")
HOST = os.path.join(BUILD, "windows", "console_host.exe")
LINUX = os.path.join(BUILD, "disktwin")
MKSAMPLE = os.path.join(BUILD, "mksample")
PATIENCE_SECONDS = 20
SOCKET = "disktwin-wine-%d" % os.getpid()  # a tmux server of the tests' own

# ANSI colour numbers (red in bit 0, blue in bit 2) to the PC's (blue in bit 0, red in bit 2).
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]

NOTICE = ["DISKTWIN needs a terminal of at least 80 columns and 25 lines.",
          "Please enlarge this one, or press F12 for the host menu."]


def tmux(*args):
    return subprocess.run(["tmux", "-L", SOCKET, *args], check=True, capture_output=True,
                          text=True).stdout


def parse_pane(text):
    """The rows of a capture-pane -e: each a list of (glyph, foreground, background), the
    colours None where the terminal's own are left."""
    rows = []
    fg, bg, bold = None, None, False  # the colours run on from one line to the next
    for line in (text[:-1] if text.endswith("\n") else text).split("\n"):
        cells = []
        for token in re.findall(r"\x1b\[([0-9;]*)m|(.)", line):
            sgr, glyph = token
            if glyph:
                cells.append((glyph, fg if fg is None or not bold else fg | 8, bg))
                continue
            codes = [int(c) for c in sgr.split(";") if c] or [0]
            i = 0
            while i < len(codes):
                c = codes[i]
                if c == 0:
                    fg, bg, bold = None, None, False
                elif c == 1:
                    bold = True
                elif c == 22:
                    bold = False
                elif 30 <= c <= 37:
                    fg = ANSI_TO_PC[c - 30]
                elif 90 <= c <= 97:
                    fg = ANSI_TO_PC[c - 90] | 8
                elif 40 <= c <= 47:
                    bg = ANSI_TO_PC[c - 40]
                elif 100 <= c <= 107:
                    bg = ANSI_TO_PC[c - 100] | 8
                elif c == 39:
                    fg = None
                elif c == 49:
                    bg = None
                elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                    n = codes[i + 2]
                    value = (ANSI_TO_PC[n] if n < 8 else ANSI_TO_PC[n - 8] | 8) if n < 16 else None
                    if c == 38:
                        fg = value
                    else:
                        bg = value
                    i += 2
                i += 1
        rows.append(cells)
    return rows


def row_text(cells):
    return "".join(c[0] for c in cells).rstrip()


def wait_until(done, what, show=lambda: ""):
    deadline = time.time() + PATIENCE_SECONDS
    while True:
        result = done()
        if result:
            return result
        if time.time() > deadline:
            raise AssertionError("no %s; the pane shows:\n%s" % (what, show()))
        time.sleep(0.05)


class Pane:
    """A program in a tmux window of its own, its screen log read as it grows."""

    def __init__(self, name, work, columns, rows, command, log):
        self.name, self.work, self.log = name, work, log
        tmux("new-session", "-d", "-s", name, "-x", str(columns), "-y", str(rows), "-c", work,
             "env", "LANG=C.UTF-8", "SOURCE_DATE_EPOCH=1700000000", "sh", "-c",
             "trap : INT; %s; echo \"EXIT=$?\"; sleep 600" % command)
        tmux("set-option", "-t", name, "status", "off")

    def text(self):
        return tmux("capture-pane", "-p", "-t", self.name)

    def close(self):
        subprocess.run(["tmux", "-L", SOCKET, "kill-session", "-t", self.name],
                       capture_output=True)

    def cells(self):
        return parse_pane(tmux("capture-pane", "-p", "-e", "-t", self.name))

    def send(self, *keys):
        tmux("send-keys", "-t", self.name, *keys)

    def type(self, text):
        tmux("send-keys", "-t", self.name, "-l", text)

    def resize(self, columns, rows):
        tmux("resize-window", "-t", self.name, "-x", str(columns), "-y", str(rows))

    def events(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as log:
            lines = log.read().split(b"\n")
        # The program may be amid its last line: only whole lines count.
        return [json.loads(line.decode("utf-8")) for line in lines[:-1]]

    def event(self, count):
        """The screen-log event `count` (from 1), once it is there."""
        return wait_until(lambda: self.events()[count - 1] if len(self.events()) >= count else None,
                          "screen-log event %d in %s" % (count, self.name), self.text)

    def exit_status(self):
        found = wait_until(lambda: re.search(r"EXIT=(\d+)", self.text()),
                           "exit in %s" % self.name, self.text)
        return int(found.group(1))


def page_problems(rows, event, outside_blank):
    """How the pane's cells differ from the event's screen; the page at the top left, and
    with `outside_blank` nothing but blanks in the terminal's own colours beside and below."""
    problems = []
    for r in range(25):
        cells = rows[r] if r < len(rows) else []
        shown = row_text(cells[:80])
        if shown != event["rows"][r].rstrip():
            problems.append("row %d shows %r, not %r" % (r, shown, event["rows"][r]))
            continue
        for c, (glyph, fg, bg) in enumerate(cells[:80]):
            attr = int(event["attrs"][r][2 * c:2 * c + 2], 16)
            want_fg, want_bg = attr & 0x0F, (attr >> 4) & 0x07
            # Wine's console gives a light grey foreground as ESC [ m, which leaves the
            # terminal's own colours: the background is lost until Wine changes it.
            fg_ok = fg == want_fg or fg is None and want_fg == 7 or glyph == " "
            bg_ok = bg == want_bg or bg is None
            if not (fg_ok and bg_ok):
                problems.append("row %d column %d: colours %s, not %s" %
                                (r, c, (fg, bg), (want_fg, want_bg)))
                break
        if outside_blank and any(g != " " or b is not None for g, _, b in cells[80:]):
            problems.append("row %d has more beside the page: %r" % (r, row_text(cells)))
    if outside_blank:
        for r in range(25, len(rows)):
            if any(g != " " or b is not None for g, _, b in rows[r]):
                problems.append("row %d below the page shows %r" % (r, row_text(rows[r])))
    return problems


class WindowsConsole(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.work = self.dir.name
        # Each build's diskettes of the same names in a folder of their own.
        for build in ("wine", "linux"):
            os.mkdir(self.path(build))
        self.make_diskettes()
        self.panes = 0
        self.open_panes = []

    def tearDown(self):
        subprocess.run(["tmux", "-L", SOCKET, "kill-server"], capture_output=True)
        self.dir.cleanup()

    def close_panes(self):
        for pane in self.open_panes:
            pane.close()
        self.open_panes = []

    def path(self, name):
        return os.path.join(self.work, name)

    def make_diskettes(self):
        for build in ("wine", "linux"):
            for args in (["sample", "1.44M", "a.img"], ["blank", "1.44M", "b.img"]):
                subprocess.run([MKSAMPLE, *args], cwd=self.path(build), check=True,
                               capture_output=True)

    def console(self, columns, rows, args=("-a", "a.img", "-b", "b.img")):
        """disktwin.exe in a console window of that size that shows lines of its own first;
        returns the pane and those lines as the window shows them before the run."""
        self.panes += 1
        log = self.path("wine-%d.log" % self.panes)
        commands = self.path("commands-%d" % self.panes)
        earlier = []
        with open(commands, "w") as out:
            # Every row but the last two: the shell's EXIT line goes in the next one.
            for n in range(rows - 2):
                line = ("earlier text %02d " % (n + 1)).ljust(columns - 1, "abcdefghij"[n % 10])
                earlier.append(line)
                out.write("print %s\n" % line)
        command = "%s %s %s %s %s --screen-log %s --log-keys" % (
            WINE, HOST, commands, EXE, " ".join(args), log)
        pane = Pane("wine-%d" % self.panes, self.path("wine"), columns, rows, command, log)
        self.open_panes.append(pane)
        pane.commands = commands
        wait_until(lambda: earlier[-1] in pane.text(), "earlier text", pane.text)
        before = pane.cells()
        with open(commands, "a") as out:
            out.write("go\n")
        return pane, before

    def terminal(self, columns=80, rows=25):
        """The Linux build in a terminal of that size, with the Linux images."""
        self.panes += 1
        log = self.path("linux-%d.log" % self.panes)
        command = "%s -a a.img -b b.img --screen-log %s --log-keys" % (LINUX, log)
        pane = Pane("linux-%d" % self.panes, self.path("linux"), columns, rows, command, log)
        self.open_panes.append(pane)
        return pane

    def resize_console(self, pane, columns, rows):
        pane.resize(columns, rows)
        with open(pane.commands, "a") as out:
            out.write("size %d %d\n" % (columns, rows))

    def assert_shows(self, pane, event, outside_blank=True):
        wait_until(lambda: not page_problems(pane.cells(), event, outside_blank),
                   "page of event %d in %s: %s" % (event["keysRead"], pane.name, "\n".join(
                       page_problems(pane.cells(), event, outside_blank)[:5])), pane.text)

    def assert_as_before(self, pane, before):
        """After the run the window shows what it showed before it, the shell's EXIT line
        below, and nothing else."""
        self.assertEqual(pane.exit_status(), 0)
        after = pane.cells()
        rows = len(after)
        for r in range(rows):
            if r < len(before) - 2:
                self.assertEqual(after[r], before[r], "row %d after the run" % r)
            elif r == len(before) - 2:
                self.assertEqual(row_text(after[r]), "EXIT=0")
            else:
                self.assertEqual(row_text(after[r]), "", "row %d after the run" % r)

    def walk(self, panes, wine_keys, linux_keys, count, last_key):
        """The same key for both programs; their next key wait (event `count`) follows the
        key `last_key`, and both show it alike."""
        wine, linux = panes
        wine.send(*wine_keys)
        linux.send(*linux_keys)
        events = [wine.event(count), linux.event(count)]
        for event in events:
            self.assertEqual(event.get("lastKey"), last_key, "after %s" % (wine_keys,))
        self.assertEqual(events[0]["rows"], events[1]["rows"])
        self.assertEqual(events[0]["attrs"], events[1]["attrs"])
        self.assert_shows(wine, events[0])
        self.assert_shows(linux, events[1], outside_blank=False)
        return events[0]

    def test_a_backup_by_keys_looks_as_in_an_80x25_terminal(self):
        for columns, rows in ((80, 25), (100, 30), (120, 30)):
            with self.subTest(window="%dx%d" % (columns, rows)):
                try:
                    self.backup_by_keys(columns, rows)
                finally:
                    # A window size that fails leaves no run behind holding the diskettes
                    # of the next.
                    self.close_panes()

    def backup_by_keys(self, columns, rows):
        self.make_diskettes()
        wine, before = self.console(columns, rows)
        linux = self.terminal()
        panes = (wine, linux)
        title = wine.event(1)
        self.assertEqual(title["rows"], linux.event(1)["rows"])
        self.assert_shows(wine, title)
        n = 1
        esc = (["Escape", "Escape"], ["Escape"])
        for wine_keys, linux_keys, ax in ((["C-c"], ["C-c"], "2E03"),  # Ctrl-C: the main screen
                                          (["F1"], ["F1"], "3B00"),  # a help page
                                          esc + ("011B",),
                                          (["S"], ["S"], "1F53"),  # the Selections pull-down
                                          (["Right"], ["Right"], "4D00"),
                                          (["Left"], ["Left"], "4B00"),
                                          (["Down"], ["Down"], "5000"),
                                          (["Up"], ["Up"], "4800"),
                                          esc + ("011B",)):
            n += 1
            self.walk(panes, wine_keys, linux_keys, n, ax)
        # F12: the host menu over the page, in both alike; the programs see no key.
        for pane in panes:
            pane.send("F12")
        # A pane may be caught while the menu is still being drawn: both must come to show
        # the same whole menu.
        def menus_alike():
            menus = ["\n".join(pane.text().split("\n")[:25]) for pane in panes]
            return menus if "Quit now" in menus[0] and menus[0] == menus[1] else None

        menus = wait_until(menus_alike, "the same host menu in both",
                           lambda: "\n----\n".join(pane.text() for pane in panes))
        self.assertIn("DISKTWIN host", menus[0])
        wine.send("Down", "Escape", "Escape")
        linux.send("Down", "Escape")
        for pane in panes:
            wait_until(lambda p=pane: "DISKTWIN host" not in p.text(), "host menu closed",
                       pane.text)
            self.assert_shows(pane, pane.events()[-1], outside_blank=pane is wine)
            self.assertEqual(len(pane.events()), n, "a key of the host menu reached the program")
        # A whole backup from A: to B: (1.44M); the box closed, then Exit.
        keys = ["S", "S", "A", "D", "B", "M", "1", esc, "M", "Enter", "Enter", "Enter", esc]
        for key in keys:
            n += 1
            wine_keys, linux_keys = key if isinstance(key, tuple) else ([key], [key])
            event = self.walk(panes, wine_keys, linux_keys, n, self.wait_key(linux_keys[0]))
            if n == 1 + 9 + 11:
                self.assertTrue(any("successfully   created" in row for row in event["rows"]),
                                "no success box:\n" + wine.text())
        for pane in panes:
            pane.send("E")
        self.assert_as_before(wine, before)
        self.assertEqual(linux.exit_status(), 0)
        for pane in panes:
            self.assertEqual(pane.events()[-1]["event"], "exit")
        # Both backups made by keys are alike to the byte, and sound.
        with open(self.path("wine/b.img"), "rb") as wine_copy, \
                open(self.path("linux/b.img"), "rb") as linux_copy:
            self.assertTrue(wine_copy.read() == linux_copy.read(), "the backups differ")
        fsck = subprocess.run(["fsck.fat", "-n", self.path("wine/b.img")], capture_output=True,
                              text=True)
        self.assertEqual(fsck.returncode, 0, fsck.stdout + fsck.stderr)

    def test_a_small_window_shows_the_notice_until_it_is_80x25(self):
        wine, before = self.console(70, 20)
        linux = self.terminal(70, 20)
        panes = (wine, linux)
        for pane in panes:
            wait_until(lambda p=pane: p.text().split("\n")[:2] == NOTICE, "notice", pane.text)
        self.assertEqual(wine.text(), linux.text())
        # Keys meanwhile go to nobody; F12 still opens the host menu, as plain lines.
        for pane in panes:
            pane.send("x", "F12")
        menus = [wait_until(lambda p=pane: "Back to DISKTWIN" in p.text() and p.text(),
                            "plain host menu", pane.text) for pane in panes]
        self.assertEqual(menus[0], menus[1])
        self.assertTrue(menus[0].startswith("DISKTWIN host menu (Up, Down, Enter; Escape goes"))
        self.assertEqual(wine.events()[-1]["keysRead"], 0)
        wine.send("Escape", "Escape")
        wait_until(lambda: wine.text().split("\n")[:2] == NOTICE, "notice again", wine.text)
        # The window made 80x25: the title page, which the next key ends.
        self.resize_console(wine, 80, 25)
        self.assert_shows(wine, wine.event(1))
        wine.send("x")
        self.assertEqual(wine.event(2)["lastKey"], "2D78")
        wine.send("Escape", "Escape")
        wine.event(3)
        wine.send("E")
        # The earlier text at the top of the larger window, as the console had it.
        self.assertEqual(wine.exit_status(), 0)
        after = wine.cells()
        self.assertEqual(len(after), 25)
        for r in range(18):
            self.assertEqual(row_text(after[r]), row_text(before[r]), "row %d" % r)
        self.assertEqual(row_text(after[18]), "EXIT=0")
        for r in range(19, 25):
            self.assertEqual(row_text(after[r]), "", "row %d" % r)

    def test_each_key_arrives_as_the_terminal_build_reads_it(self):
        # (tmux keys, literal bytes): typed on a help page, which any key closes, so that each
        # program reads exactly one key whatever it is.
        cases = [(["PPage"], None), (["NPage"], None), (None, "\x1b[H"), (None, "\x1b[F"),
                 (["IC"], None), (["DC"], None), (["C-@"], None), (["C-a"], None),
                 (["C-c"], None), (["C-s"], None), (["C-q"], None), (["M-a"], None),
                 (["M-x"], None), (["Tab"], None), (["BTab"], None), (["BSpace"], None),
                 (["Enter"], None), (["q"], None), (None, "\u00e9")]
        cases += [(["F%d" % n], None) for n in range(1, 11)]
        wine, before = self.console(80, 25)
        linux = self.terminal()
        panes = (wine, linux)
        for pane in panes:
            pane.event(1)
            pane.send("x")
            pane.event(2)
        n = 2
        for keys, literal in cases:
            with self.subTest(key=keys or repr(literal)):
                for pane in panes:
                    pane.send("F1")
                n += 1
                for pane in panes:
                    self.assertIn("Selection Menu", "".join(pane.event(n)["rows"]))
                for pane in panes:
                    if keys:
                        pane.send(*keys)
                    else:
                        pane.type(literal)
                n += 1
                read = [pane.event(n) for pane in panes]
                self.assertIsNotNone(read[1].get("lastKey"))
                self.assertEqual(read[0].get("lastKey"), read[1].get("lastKey"))
                self.assertEqual(read[0]["keysRead"], read[1]["keysRead"])
        # F11: the standard read passes over it, in both; the key after it is read.
        for pane in panes:
            pane.send("F11", "z")
        n += 1
        self.assertEqual([pane.event(n)["lastKey"] for pane in panes], ["2C7A", "2C7A"])
        wine.send("Escape", "Escape")
        linux.send("Escape")
        n += 1
        for pane in panes:
            pane.event(n)
            pane.send("E")
        self.assert_as_before(wine, before)

    def test_images_held_by_a_run_are_refused_for_writing_to_another(self):
        """The run in the console holds its images for writing: a batch run that would write
        one of them is refused with 75 before anything is written; one that only reads one of
        them makes its backup."""
        wine, before = self.console(80, 25)
        self.assert_shows(wine, wine.event(1))
        subprocess.run([MKSAMPLE, "sample", "1.44M", "c.img"], cwd=wine.work, check=True,
                       capture_output=True)
        with open(os.path.join(wine.work, "b.img"), "rb") as image:
            held = image.read()
        refused = subprocess.run([WINE, EXE, "--backup", "1.44M", "c.img", "b.img"],
                                 cwd=wine.work, capture_output=True, text=True)
        self.assertEqual(refused.returncode, 75, refused.stderr)
        self.assertIn("'b.img' for drive B: is in use", refused.stderr)
        self.assertEqual(refused.stdout, "")
        with open(os.path.join(wine.work, "b.img"), "rb") as image:
            self.assertTrue(image.read() == held, "the held image was written")
        made = subprocess.run([WINE, EXE, "--quiet", "--backup", "1.44M", "a.img", "copy.img"],
                              cwd=wine.work, capture_output=True, text=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        fsck = subprocess.run(["fsck.fat", "-n", "copy.img"], cwd=wine.work, capture_output=True,
                              text=True)
        self.assertEqual(fsck.returncode, 0, fsck.stdout + fsck.stderr)
        wine.send("x")
        wine.event(2)
        wine.send("Escape", "Escape")
        wine.event(3)
        wine.send("E")
        self.assert_as_before(wine, before)

    @staticmethod
    def wait_key(key):
        named = {"Enter": "1C0D", "Escape": "011B"}
        if key in named:
            return named[key]
        scan = {"S": 0x1F, "A": 0x1E, "D": 0x20, "B": 0x30, "M": 0x32, "1": 0x02}[key]
        return "%02X%02X" % (scan, ord(key))


if __name__ == "__main__":
    unittest.main(verbosity=2)
