#!/usr/bin/env python3
"""The README's own examples, run as a reader runs them, show what the README says they show.

    readme_test.py SOURCE_DIR BUILD_DIR

The indented code blocks of the README's "Headless" section are run in order, each command
with bash in one fresh directory where `build` stands for BUILD_DIR. What the README says of
them is judged with mtools and the screen logs the runs write:
- every command succeeds, but a `disktwin` run, which ends with the status that the paragraph
  after its block gives ("ends with status N");
- a command whose comment is a list of file names (`mdir -b ... # A.TXT B.SYS`) lists exactly
  those files, in that order (mdir's is the directory's);
- every text the paragraph after a block quotes is on a screen of the block's screen log.
The blocks of the "Archived diskettes" section run the same way in a directory of their own
(the archives made by libdsk's dsktrans), their `disktwin` runs in batch mode without a
screen log: each ends with status 0 unless the paragraph after it gives another, and what that
paragraph quotes is in what the run printed.
The manual page's headless example types the same keys as the README's first one.
"""

import json
import os
import re
import subprocess
import sys
import tempfile

FILE_NAME = re.compile(r"^[A-Z0-9_~-]{1,8}(\.[A-Z0-9_~-]{1,3})?$")


def section(lines, heading):
    """The lines under a heading, up to the next heading of that level or above."""
    start = lines.index(heading) + 1
    level = heading.split(" ")[0]
    for end in range(start, len(lines)):
        mark = lines[end].split(" ")[0]
        if mark and set(mark) == {"#"} and len(mark) <= len(level):
            return lines[start:end]
    return lines[start:]


def examples(lines):
    """(commands, paragraph) for each indented code block: its commands with their
    continuation lines joined, and the paragraph after it as one line."""
    found = []
    i = 0
    while i < len(lines):
        if not lines[i].startswith("    ") or (i > 0 and lines[i - 1].strip()):
            i += 1
            continue
        commands, current = [], ""
        while i < len(lines) and lines[i].startswith("    "):
            current += lines[i][4:]
            if current.endswith("\\"):
                current = current[:-1]
            else:
                commands.append(current)
                current = ""
            i += 1
        while i < len(lines) and not lines[i].strip():
            i += 1
        paragraph = []
        while i < len(lines) and lines[i].strip() and not lines[i].startswith("    "):
            paragraph.append(lines[i].strip())
            i += 1
        found.append((commands, " ".join(paragraph)))
    return found


def screens(path):
    with open(path, "rb") as log:
        return [json.loads(line.decode("utf-8")) for line in log.read().split(b"\n") if line]


def run_command(command, work, env):
    """The command run with bash in `work`, and what to say of it."""
    run = subprocess.run(["bash", "-c", command], cwd=work, env=env,
                         capture_output=True, text=True, timeout=120)
    return run, "%s: status %d, %s%s" % (command, run.returncode, run.stdout, run.stderr)


def check_listing(command, run, failures):
    """A command whose comment is a list of file names lists exactly those files, in that
    order (mdir's is the directory's)."""
    comment = command.split("#", 1)[1].split() if "#" in command else []
    if comment and all(FILE_NAME.match(name) for name in comment):
        listed = [line.strip().split("/")[-1] for line in run.stdout.split("\n") if line.strip()]
        if listed != comment:
            failures.append("%s lists %s" % (command, listed))


def main():
    source, build = sys.argv[1], os.path.abspath(sys.argv[2])
    with open(os.path.join(source, "README.md"), encoding="utf-8") as readme:
        lines = readme.read().split("\n")
    failures = []
    headless = examples(section(lines, "### Headless"))
    if len(headless) < 3:
        failures.append("the Headless section has %d examples" % len(headless))
    env = dict(os.environ, MTOOLSRC="/dev/null", MTOOLS_SKIP_CHECK="1")
    with tempfile.TemporaryDirectory(prefix="disktwin-readme-") as work:
        os.symlink(build, os.path.join(work, "build"))
        for commands, paragraph in headless:
            for command in commands:
                run, said = run_command(command, work, env)
                words = command.split()
                if words[0] == "build/disktwin":
                    status = re.findall(r"ends with status (\d+)", paragraph)
                    if len(status) != 1:
                        failures.append("%s: the README gives no exit status" % command)
                    elif run.returncode != int(status[0]):
                        failures.append("%s, not %s" % (said, status[0]))
                    if "--screen-log" not in words:
                        failures.append("%s: no screen log to judge it by" % command)
                        continue
                    log = words[words.index("--screen-log") + 1]
                    shown = [row for event in screens(os.path.join(work, log))
                             for row in event["rows"]]
                    quoted = re.findall(r'"([^"]+)"', paragraph)
                    if not quoted:
                        failures.append("%s: the README quotes no text it shows" % command)
                    for text in quoted:
                        if not any(text in row for row in shown):
                            failures.append('%s: no screen shows "%s"' % (command, text))
                elif run.returncode != 0:
                    failures.append(said)
                check_listing(command, run, failures)

    archived = examples(section(lines, "### Archived diskettes"))
    if len(archived) < 5:
        failures.append("the Archived diskettes section has %d examples" % len(archived))
    with tempfile.TemporaryDirectory(prefix="disktwin-readme-") as work:
        os.symlink(build, os.path.join(work, "build"))
        for commands, paragraph in archived:
            for command in commands:
                run, said = run_command(command, work, env)
                status = [int(n) for n in re.findall(r"ends with status (\d+)", paragraph)]
                expected = status[0] if status and command.startswith("build/disktwin") else 0
                if run.returncode != expected:
                    failures.append("%s, not %d" % (said, expected))
                if command.startswith("build/disktwin"):
                    for text in re.findall(r'"([^"]+)"', paragraph):
                        if text not in run.stdout + run.stderr:
                            failures.append('%s: does not print "%s"' % (said, text))
                check_listing(command, run, failures)

    first = headless[0][0] if headless else []
    readme_keys = [re.search(r"--keys '([^']*)'", c) for c in first]
    readme_keys = [m.group(1) for m in readme_keys if m]
    with open(os.path.join(source, "docs", "disktwin.1.in"), encoding="utf-8") as page:
        page_keys = re.findall(r"\\-\\-keys \\\(aq(.*?)\\\(aq", page.read())
    if not readme_keys or readme_keys[0] not in page_keys:
        failures.append("the manual page's key scripts %s are not the README's %s"
                        % (page_keys, readme_keys))

    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    if failures:
        return 1
    print("readme: %d examples of the Headless section and %d of the Archived diskettes section"
          " show what the README says" % (len(headless), len(archived)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
