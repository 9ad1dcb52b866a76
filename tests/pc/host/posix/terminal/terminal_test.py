"""What a user's terminal shows: the program, and a page of known cells through the same
terminal front end, on a pseudo-terminal whose output pyte reads. Colours and glyphs are judged
by outside references: ECMA-48's colour names as pyte gives them, Python's cp437 codec, the
terminal's own description (tput), and mtools and fsck.fat for the diskettes.
"""
import hashlib
import os
import subprocess
import tempfile
import unittest

from terminal import (REFERENCE, Terminal, code_of, read_screen_log, single_line,
                      terminal_line_drawing)

DISKTWIN = os.environ.get("DISKTWIN_BINARY", "")
PAGE = os.environ.get("TERMINAL_PAGE_BINARY", "")
MKSAMPLE = os.environ.get("MKSAMPLE_BINARY", "")

# The PC's colour numbers (blue in bit 0, green in bit 1, red in bit 2) as ECMA-48 (and so
# pyte) names the colours of SGR 30-37.
PC_COLOURS = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]

UTF8 = {"LC_ALL": "C.UTF-8"}
C_LOCALE = {"LANG": "C"}

KEY_F12 = b"\x1b[24~"
KEY_UP = b"\x1b[A"
KEY_DOWN = b"\x1b[B"
KEY_ENTER = b"\r"
KEY_ESCAPE = b"\x1b"


def page_terminal(kind, adapter="vga", term="xterm", locale=UTF8):
    return Terminal([PAGE, kind, adapter], term=term, locale=locale)


def page_cell(terminal, code):
    return terminal.cell(code // 80, code % 80)


def glyph_problem(code, shown, utf8, line_drawing):
    """What is wrong with a cell that shows `shown` for the code, or None.

    In a UTF-8 locale the glyph itself. Elsewhere: ASCII as it is; else the glyph of the
    terminal's line-drawing set where it has that glyph, or for a box-drawing glyph the one of
    the same shape in single lines; else a character that isn't blank.
    """
    glyph = REFERENCE[code]
    if utf8 or 0x20 <= ord(glyph) < 0x7F or glyph in line_drawing:
        expected = glyph
    elif single_line(glyph) in line_drawing:
        expected = single_line(glyph)
    elif glyph.isspace():
        return None
    else:
        if shown.isspace() or not (shown in line_drawing or 0x21 <= ord(shown) < 0x7F):
            return "%02Xh %r shows %r" % (code, glyph, shown)
        return None
    return None if shown == expected else "%02Xh %r shows %r, not %r" % (code, glyph, shown,
                                                                          expected)


class TerminalColours(unittest.TestCase):
    """The attribute of each cell as the terminal shows it: the 16 colours on 8 backgrounds,
    bright and blink, and the monochrome display's attributes."""

    def colour_page(self, adapter, term):
        terminal = page_terminal("attributes", adapter, term)
        terminal.wait_for(lambda: page_cell(terminal, 0xFE).data == "X", "the cell of FEh")
        return terminal

    def end(self, terminal):
        terminal.type(b"x")
        self.assertEqual(terminal.wait_for_exit(), 0)

    @staticmethod
    def seen(cell):
        """(character, foreground, background, bright, blink) as the cell shows them: bright is
        a bright colour or bold (which an eight-colour terminal shows bright)."""
        bright = cell.bold or cell.fg.startswith("bright")
        return (cell.data, cell.fg.replace("bright", ""), cell.bg, bright, cell.blink)

    def test_each_colour_attribute(self):
        for term in ("xterm", "xterm-256color"):
            with self.subTest(term=term), self.colour_page("vga", term) as terminal:
                for attribute in range(256):
                    foreground, background = attribute & 0x0F, (attribute >> 4) & 0x07
                    cell = page_cell(terminal, attribute)
                    if foreground == background:  # the PC shows nothing but the background
                        self.assertEqual((cell.data, cell.bg, cell.reverse),
                                         (" ", PC_COLOURS[background], False),
                                         "attribute %02Xh" % attribute)
                        continue
                    expected = ("X", PC_COLOURS[foreground & 7], PC_COLOURS[background],
                                bool(foreground & 0x08), bool(attribute & 0x80))
                    self.assertEqual(self.seen(cell), expected, "attribute %02Xh" % attribute)
                    self.assertEqual((cell.reverse, cell.underscore), (False, False))
                self.end(terminal)

    def test_monochrome_attributes(self):
        # (attribute, character, foreground, background, bright, underline, blink)
        cases = [
            (0x07, "X", "white", "black", False, False, False),  # normal
            (0x0F, "X", "white", "black", True, False, False),   # bright
            (0x01, "X", "white", "black", False, True, False),   # underline
            (0x09, "X", "white", "black", True, True, False),    # bright underline
            (0x70, "X", "black", "white", False, False, False),  # reverse
            (0x87, "X", "white", "black", False, False, True),   # blinking
            (0xF0, "X", "black", "white", False, False, True),   # blinking reverse
        ]
        for term in ("xterm", "xterm-256color"):
            with self.subTest(term=term), self.colour_page("mda", term) as terminal:
                for attribute, *expected in cases:
                    cell = page_cell(terminal, attribute)
                    self.assertEqual(list(self.seen(cell)[:4]) + [cell.underscore, cell.blink],
                                     expected, "attribute %02Xh" % attribute)
                # Invisible: a blank on black.
                cell = page_cell(terminal, 0x00)
                self.assertEqual((cell.data, cell.bg, cell.reverse), (" ", "black", False))
                self.end(terminal)


class TerminalGlyphs(unittest.TestCase):
    """The 256 codes as the terminal shows them in a UTF-8 locale and in the C locale."""

    def glyph_page(self, term, locale):
        terminal = page_terminal("glyphs", "vga", term, locale)
        terminal.wait_for(lambda: not page_cell(terminal, 0xFE).data.isspace(), "code FEh")
        return terminal

    def test_utf8_locale_shows_each_glyph(self):
        for term in ("xterm", "xterm-256color"):
            with self.subTest(term=term), self.glyph_page(term, UTF8) as terminal:
                problems = [glyph_problem(code, page_cell(terminal, code).data, True, set())
                            for code in range(256)]
                self.assertEqual([p for p in problems if p], [])
                terminal.type(b"x")
                self.assertEqual(terminal.wait_for_exit(), 0)

    def test_c_locale_keeps_every_glyph_in_ascii_and_line_drawing(self):
        for term in ("xterm", "screen"):
            line_drawing = terminal_line_drawing(term)
            self.assertIn("┌", line_drawing, "the description of %s has no frames" % term)
            with self.subTest(term=term), self.glyph_page(term, C_LOCALE) as terminal:
                problems = [glyph_problem(code, page_cell(terminal, code).data, False,
                                          line_drawing) for code in range(256)]
                self.assertEqual([p for p in problems if p], [])
                terminal.type(b"x")
                self.assertEqual(terminal.wait_for_exit(), 0)
                self.assertEqual([b for b in terminal.output if b >= 0x80], [],
                                 "bytes the C locale can't show")


class TerminalLocale(unittest.TestCase):
    """The program's title page, main screen and a pull-down in the C locale and in UTF-8:
    each cell of the screen log as the terminal shows it."""

    def check_screens(self, term, locale):
        utf8 = locale is UTF8
        line_drawing = set() if utf8 else terminal_line_drawing(term)
        with tempfile.TemporaryDirectory() as directory:
            log = os.path.join(directory, "screen.jsonl")
            with Terminal([DISKTWIN, "--screen-log", log], term, locale) as terminal:
                # The title page; any key: the main screen; S: the Selections pull-down.
                for keys_read, key, what in ((0, b"x", "title page"), (1, b"s", "main screen"),
                                             (2, None, "Selections pull-down")):
                    terminal.wait_for(lambda: len(read_screen_log(log)) > keys_read, what)
                    event = read_screen_log(log)[keys_read]
                    self.assertEqual(event["keysRead"], keys_read)

                    def problems():
                        found = []
                        for row, text in enumerate(event["rows"]):
                            for column, glyph in enumerate(text):
                                problem = glyph_problem(code_of(glyph),
                                                        terminal.cell(row, column).data, utf8,
                                                        line_drawing)
                                if problem:
                                    found.append("(%d, %d) %s" % (row, column, problem))
                        return found

                    try:
                        terminal.wait_for(lambda: not problems(), what)
                    except AssertionError as gave_up:
                        self.fail("%s\n%s" % (gave_up, "\n".join(problems()[:20])))
                    if key:
                        terminal.type(key)
                if not utf8:
                    self.assertEqual([b for b in terminal.output if b >= 0x80], [],
                                     "bytes the C locale can't show")

    def test_c_locale_shows_frames_and_blocks(self):
        for term in ("xterm", "screen"):
            with self.subTest(term=term):
                self.check_screens(term, C_LOCALE)

    def test_utf8_locale_shows_each_glyph(self):
        self.check_screens("xterm", UTF8)


class TerminalHostMenu(unittest.TestCase):
    """The host menu (F12) in a full-size terminal."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.log = self.path("screen.jsonl")

    def tearDown(self):
        self.directory.cleanup()

    def path(self, name):
        return os.path.join(self.directory.name, name)

    def make(self, kind, image):
        subprocess.run([MKSAMPLE, kind, "1.44M", self.path(image)], check=True)

    def events(self):
        return read_screen_log(self.log)

    def keys_read(self):
        events = self.events()
        return events[-1]["keysRead"] if events else -1

    def press(self, terminal, key):
        """Types a key for the program and waits for its next key wait."""
        before = self.keys_read()
        terminal.type(key)
        terminal.wait_for(lambda: self.keys_read() > before, "the key wait after %r" % key)

    @staticmethod
    def selected(terminal):
        """The host menu item shown highlighted (reverse), or None."""
        for row, line in enumerate(terminal.screen.display):
            for item in ("Swap diskette in A:", "Swap diskette in B:", "Quit now",
                         "Back to DISKTWIN"):
                column = line.find(item)
                if column >= 0 and all(terminal.cell(row, column + i).reverse
                                       for i in range(len(item))):
                    return item
        return None

    def open_menu(self, terminal):
        terminal.type(KEY_F12)
        terminal.wait_for(lambda: terminal.shows("DISKTWIN host") and self.selected(terminal),
                          "the host menu")

    def move(self, terminal, key, to):
        terminal.type(key)
        terminal.wait_for(lambda: self.selected(terminal) == to, "%s highlighted" % to)

    def start(self, *drives):
        terminal = Terminal([DISKTWIN, "--screen-log", self.log] + list(drives))
        terminal.wait_for(lambda: self.keys_read() == 0 and terminal.shows("PRESS (ANY KEY)"),
                          "the title page")
        return terminal

    def test_up_and_down_wrap_around_and_escape_and_f12_close(self):
        self.make("sample", "a.img")
        self.make("blank", "b.img")
        with self.start("-a", self.path("a.img"), "-b", self.path("b.img")) as terminal:
            self.open_menu(terminal)
            self.assertEqual(self.selected(terminal), "Swap diskette in A:")
            self.assertTrue(terminal.shows("Swap diskette in A: a.img (1.44M)"))
            self.assertTrue(terminal.shows("Swap diskette in B: b.img (1.44M)"))
            self.move(terminal, KEY_UP, "Back to DISKTWIN")
            self.move(terminal, KEY_DOWN, "Swap diskette in A:")
            for item in ("Swap diskette in B:", "Quit now", "Back to DISKTWIN",
                         "Swap diskette in A:"):
                self.move(terminal, KEY_DOWN, item)
            for close in (KEY_ESCAPE, KEY_F12):
                terminal.type(close)
                terminal.wait_for(lambda: not terminal.shows("DISKTWIN host")
                                  and terminal.shows("PRESS (ANY KEY)"), "the title page again")
                self.open_menu(terminal)
            # Enter on Back to DISKTWIN goes back too.
            self.move(terminal, KEY_UP, "Back to DISKTWIN")
            terminal.type(KEY_ENTER)
            terminal.wait_for(lambda: not terminal.shows("DISKTWIN host"), "the menu closed")
            # None of the host menu's keys reached the program: the title page takes the next.
            self.assertEqual(self.keys_read(), 0)
            self.press(terminal, b"x")
            self.assertEqual(self.keys_read(), 1)
            self.assertIn("Selections", self.events()[-1]["rows"][1])
            self.press(terminal, KEY_ESCAPE)  # Quit
            terminal.type(b"e")               # Exit to OS
            self.assertEqual(terminal.wait_for_exit(), 0)

    def test_quit_now_ends_with_status_130(self):
        self.make("sample", "a.img")
        with self.start("-a", self.path("a.img")) as terminal:
            self.open_menu(terminal)
            self.move(terminal, KEY_DOWN, "Swap diskette in B:")
            self.move(terminal, KEY_DOWN, "Quit now")
            terminal.type(KEY_ENTER)
            self.assertEqual(terminal.wait_for_exit(), 130)
            self.assertEqual(self.events()[-1]["event"], "exit")
            self.assertEqual(self.events()[-1]["status"], 130)

    def test_one_drive_backup_with_the_swap(self):
        # As the README does it: the source write-protected and a blank queued in A:, A: both
        # source and destination, the swap at "Insert the Destination Disk".
        self.make("sample", "source.img")
        self.make("blank", "blank.img")
        with open(self.path("source.img"), "rb") as f:
            source_before = hashlib.sha256(f.read()).hexdigest()
        with self.start("-a", "ro:" + self.path("source.img"), "-a",
                        self.path("blank.img")) as terminal:
            for key in (b"x", b"s", b"s", b"a", b"d", b"a", b"m", b"1", KEY_ESCAPE, b"m",
                        KEY_ENTER):
                self.press(terminal, key)
            screen = "".join(self.events()[-1]["rows"])
            self.assertIn("Insert  the Destination  Disk", screen)
            self.open_menu(terminal)
            self.assertTrue(terminal.shows(
                "Swap diskette in A: source.img (1.44M, write-protected, 1 of 2)"))
            self.assertEqual(self.selected(terminal), "Swap diskette in A:")
            terminal.type(KEY_ENTER)
            terminal.wait_for(lambda: not terminal.shows("DISKTWIN host"), "the menu closed")
            self.open_menu(terminal)
            self.assertTrue(terminal.shows("Swap diskette in A: blank.img (1.44M, 2 of 2)"))
            terminal.type(KEY_ESCAPE)
            terminal.wait_for(lambda: not terminal.shows("DISKTWIN host"), "the menu closed")
            self.press(terminal, KEY_ENTER)
            screen = "".join(self.events()[-1]["rows"])
            self.assertIn("successfully   created", screen)
            self.press(terminal, KEY_ENTER)
            self.press(terminal, KEY_ESCAPE)
            terminal.type(b"e")
            self.assertEqual(terminal.wait_for_exit(), 0)

        tools = dict(os.environ, MTOOLSRC="/dev/null", MTOOLS_SKIP_CHECK="1")
        listing = subprocess.run(["mdir", "-b", "-i", self.path("blank.img"), "::"], env=tools,
                                 capture_output=True, text=True)
        self.assertEqual(listing.returncode, 0, listing.stderr)
        self.assertEqual(listing.stdout.split(), ["::/DIAG.SYS", "::/DISKTWIN.DFN",
                                                  "::/README.TXT", "::/EMPTY.DAT",
                                                  "::/LARGE.DAT"])
        fsck = subprocess.run(["fsck.fat", "-n", self.path("blank.img")], capture_output=True,
                              text=True)
        self.assertEqual(fsck.returncode, 0, fsck.stdout + fsck.stderr)
        with open(self.path("source.img"), "rb") as f:
            self.assertEqual(hashlib.sha256(f.read()).hexdigest(), source_before)


if __name__ == "__main__":
    unittest.main()
