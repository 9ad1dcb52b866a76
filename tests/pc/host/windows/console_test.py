"""disktwin.exe in a Windows console, as Wine gives one in a terminal: tmux at 80x25 with
LANG=C.UTF-8 and no display. The pane, read back with capture-pane -e, must show the glyphs
and colours of the screen log at each step; the keys must reach the program with the PC's
scan codes (--log-keys); F12 opens the host menu; a whole backup ends with Exit and the
console as it was; the images the program has open for writing are refused to another run.

Measured in Wine's console on a terminal: a lone Escape waits there for the byte after it, so
an Escape is sent as two (the second is taken up by the next key); a light grey foreground
goes out as ESC [ m, which drops the background too; Home and End from tmux reach Wine as no
key; a resize is never reported.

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
PATIENCE_SECONDS = 20

# ANSI colour numbers (red in bit 0, blue in bit 2) to the PC's (blue in bit 0, red in bit 2).
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def tmux(*args):
    return subprocess.run(["tmux", *args], check=True, capture_output=True, text=True).stdout


def parse_pane(text):
    """The rows of a capture-pane -e: each a list of (glyph, foreground, background)."""
    rows = []
    fg, bg, bold = None, None, False  # the colours run on from one line to the next
    for line in text.split("\n")[:25]:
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


class WindowsConsole(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.work = self.dir.name
        self.log = os.path.join(self.work, "screen.log")
        self.session = "disktwin-wine-%d" % os.getpid()
        for args in (["sample", "1.44M", "a.img"], ["blank", "1.44M", "b.img"],
                     ["sample", "1.44M", "linux-a.img"], ["blank", "1.44M", "linux-b.img"]):
            subprocess.run([os.path.join(BUILD, "mksample"), *args], cwd=self.work, check=True,
                           capture_output=True)
        command = ("%s %s -a a.img -b b.img --screen-log %s --log-keys; echo \"EXIT=$?\"; "
                   "sleep 600" % (WINE, EXE, self.log))
        tmux("new-session", "-d", "-s", self.session, "-x", "80", "-y", "25", "-c", self.work,
             "env", "LANG=C.UTF-8", "SOURCE_DATE_EPOCH=1700000000", "sh", "-c", command)
        tmux("set-option", "-t", self.session, "status", "off")

    def tearDown(self):
        subprocess.run(["tmux", "kill-session", "-t", self.session], capture_output=True)
        self.dir.cleanup()

    def events(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as log:
            lines = log.read().split(b"\n")
        # The program may be amid its last line: only whole lines count.
        return [json.loads(line.decode("utf-8")) for line in lines[:-1]]

    def wait_for_event(self, count):
        deadline = time.time() + PATIENCE_SECONDS
        while time.time() < deadline:
            events = self.events()
            if len(events) >= count:
                return events[count - 1]
            time.sleep(0.05)
        self.fail("no screen-log event %d; the pane shows:\n%s" % (count, self.pane_text()))

    def pane_text(self):
        return tmux("capture-pane", "-p", "-t", self.session)

    def send(self, *keys):
        tmux("send-keys", "-t", self.session, *keys)

    def assert_pane_shows(self, event):
        """The pane shows the event's screen, glyph for glyph and colour for colour."""
        deadline = time.time() + PATIENCE_SECONDS
        while True:
            rows = parse_pane(tmux("capture-pane", "-p", "-e", "-t", self.session))
            problems = []
            for r in range(25):
                text = event["rows"][r]
                attrs = event["attrs"][r]
                cells = rows[r] if r < len(rows) else []
                shown = "".join(c[0] for c in cells).ljust(80)
                if shown.rstrip() != text.rstrip():
                    problems.append("row %d shows %r, not %r" % (r, shown, text))
                    continue
                for c, (glyph, fg, bg) in enumerate(cells[:80]):
                    attr = int(attrs[2 * c:2 * c + 2], 16)
                    want_fg, want_bg = attr & 0x0F, (attr >> 4) & 0x07
                    # Wine's console gives a light grey foreground as ESC [ m, which leaves the
                    # terminal's own colours: the background is lost until Wine changes it.
                    fg_ok = fg == want_fg or fg is None and want_fg == 7 or glyph == " "
                    bg_ok = bg == want_bg or bg is None
                    if not (fg_ok and bg_ok):
                        problems.append("row %d column %d: colours %s, not %s" %
                                        (r, c, (fg, bg), (want_fg, want_bg)))
                        break
            if not problems:
                return
            if time.time() > deadline:
                self.fail("\n".join(problems[:5]))
            time.sleep(0.1)

    def step(self, keys, count, last_key):
        """Sends keys; the program's next key wait (event `count`) follows the key `last_key`."""
        self.send(*keys)
        event = self.wait_for_event(count)
        self.assertEqual(event.get("lastKey"), last_key, "after %s" % (keys,))
        self.assert_pane_shows(event)
        return event

    def test_title_menu_help_host_menu_and_a_whole_backup(self):
        title = self.wait_for_event(1)
        self.assert_pane_shows(title)
        n = 1
        for keys, ax in ((["Enter"], "1C0D"),           # the main screen
                         (["F1"], "3B00"),              # a help page
                         (["Escape", "Escape"], "011B"),
                         (["S"], "1F53"),               # the Selections pull-down
                         (["Right"], "4D00"),
                         (["Left"], "4B00"),
                         (["Down"], "5000"),
                         (["Up"], "4800"),
                         (["Escape", "Escape"], "011B")):
            n += 1
            self.step(keys, n, ax)
        # F12: the host menu over the page; the program sees no key.
        self.send("F12")
        deadline = time.time() + PATIENCE_SECONDS
        while "DISKTWIN host" not in self.pane_text():
            self.assertLess(time.time(), deadline, "no host menu:\n" + self.pane_text())
            time.sleep(0.05)
        self.assertIn("Quit now", self.pane_text())
        self.send("Down", "Escape", "Escape")
        while "DISKTWIN host" in self.pane_text():
            self.assertLess(time.time(), deadline, "the host menu stays:\n" + self.pane_text())
            time.sleep(0.05)
        self.assert_pane_shows(self.events()[-1])
        self.assertEqual(len(self.events()), n, "a key of the host menu reached the program")
        # A whole backup from A: to B: (1.44M), then Exit.
        keys = [["S"], ["S"], ["A"], ["D"], ["B"], ["M"], ["1"], ["Escape", "Escape"], ["M"],
                ["Enter"], ["Enter"]]
        for k in keys:
            n += 1
            event = self.step(k, n, self.wait_key(k))
        self.assertTrue(any("successfully   created" in row for row in event["rows"]),
                        "no success box:\n" + self.pane_text())
        self.send("Enter")
        self.send("Escape", "Escape")
        self.send("E")
        deadline = time.time() + PATIENCE_SECONDS
        while "EXIT=" not in self.pane_text():
            self.assertLess(time.time(), deadline, "no exit:\n" + self.pane_text())
            time.sleep(0.05)
        self.assertIn("EXIT=0", self.pane_text())
        self.assertEqual(self.events()[-1]["event"], "exit")
        # What the program drew is gone.
        self.assertNotIn("Disktwin/Backup", self.pane_text())
        # The backup is the Linux build's, byte for byte.
        subprocess.run([os.path.join(BUILD, "disktwin"), "-a", "linux-a.img", "-b", "linux-b.img",
                        "--keys", "<Enter>SSADBM1<Esc>M<Enter><Enter><Enter><Esc>E"],
                       cwd=self.work, check=True, capture_output=True,
                       env=dict(os.environ, SOURCE_DATE_EPOCH="1700000000"))
        with open(os.path.join(self.work, "b.img"), "rb") as wine_copy, \
                open(os.path.join(self.work, "linux-b.img"), "rb") as linux_copy:
            self.assertTrue(wine_copy.read() == linux_copy.read(), "the backups differ")
        fsck = subprocess.run(["fsck.fat", "-n", "b.img"], cwd=self.work, capture_output=True,
                              text=True)
        self.assertEqual(fsck.returncode, 0, fsck.stdout + fsck.stderr)

    def test_images_held_by_a_run_are_refused_for_writing_to_another(self):
        """The run in the console holds its images for writing: a batch run that would write
        one of them is refused with 75 before anything is written; one that only reads one of
        them makes its backup."""
        self.assert_pane_shows(self.wait_for_event(1))
        with open(os.path.join(self.work, "b.img"), "rb") as image:
            before = image.read()
        refused = subprocess.run([WINE, EXE, "--backup", "1.44M", "linux-a.img", "b.img"],
                                 cwd=self.work, capture_output=True, text=True)
        self.assertEqual(refused.returncode, 75, refused.stderr)
        self.assertIn("'b.img' for drive B: is in use", refused.stderr)
        self.assertEqual(refused.stdout, "")
        with open(os.path.join(self.work, "b.img"), "rb") as image:
            self.assertTrue(image.read() == before, "the held image was written")
        made = subprocess.run([WINE, EXE, "--quiet", "--backup", "1.44M", "a.img", "copy.img"],
                              cwd=self.work, capture_output=True, text=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        fsck = subprocess.run(["fsck.fat", "-n", "copy.img"], cwd=self.work, capture_output=True,
                              text=True)
        self.assertEqual(fsck.returncode, 0, fsck.stdout + fsck.stderr)

    @staticmethod
    def wait_key(keys):
        key = keys[0]
        named = {"Enter": "1C0D", "Escape": "011B"}
        if key in named:
            return named[key]
        scan = {"S": 0x1F, "A": 0x1E, "D": 0x20, "B": 0x30, "M": 0x32, "1": 0x02}[key]
        return "%02X%02X" % (scan, ord(key))


if __name__ == "__main__":
    unittest.main(verbosity=2)
