#!/usr/bin/env python3
"""Reports the tests a ctest run skipped, each with the reason it gave, and fails when a skip hides a
whole test program (every test of one folder's program skipped: nothing of that folder was tested).

    tools/test-skips.py JUNIT_XML BUILD_DIR

JUNIT_XML is what `ctest --output-junit` wrote; BUILD_DIR is the build the run used (its tests are
matched to their programs through `ctest --show-only=json-v1`). Prints one line per skipped test,
"skipped: NAME (PROGRAM): REASON", then one line per program of which every test was skipped. Exits 1
when there is such a program, 0 otherwise (also when nothing was skipped).
"""

import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree


def skip_reason(output):
    """The reason a skipped test printed: Google Test writes "FILE:LINE: Skipped", then the message,
    then "[  SKIPPED ]"; any other program's skip has only its last lines to show."""
    lines = output.splitlines()
    for index, line in enumerate(lines):
        if line.rstrip().endswith(": Skipped"):
            message = []
            for following in lines[index + 1:]:
                if following.startswith("[  SKIPPED ]"):
                    break
                message.append(following.strip())
            text = " ".join(part for part in message if part)
            return text if text else "(no reason given)"
    tail = [line.strip() for line in lines if line.strip()][-2:]
    return " / ".join(tail) if tail else "(no output)"


def programs_of_tests(build_dir):
    listing = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    programs = {}
    for test in json.loads(listing).get("tests", []):
        command = test.get("command") or []
        programs[test["name"]] = os.path.basename(command[0]) if command else test["name"]
    return programs


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2

    junit, build_dir = sys.argv[1], sys.argv[2]
    programs = programs_of_tests(build_dir)

    ran = {}      # program -> number of its tests in the run
    skipped = {}  # program -> [(test, reason)]
    for case in ElementTree.parse(junit).getroot().iter("testcase"):
        name = case.get("name")
        program = programs.get(name, name)
        ran[program] = ran.get(program, 0) + 1
        if case.find("skipped") is not None and case.get("status") == "notrun":
            output = case.findtext("system-out") or ""
            skipped.setdefault(program, []).append((name, skip_reason(output)))

    for program in sorted(skipped):
        for name, reason in skipped[program]:
            print(f"skipped: {name} ({program}): {reason}")

    hidden = [program for program in sorted(skipped) if len(skipped[program]) == ran[program]]
    for program in hidden:
        print(f"every test of {program} was skipped ({ran[program]}): nothing of its folder was tested")

    return 1 if hidden else 0


if __name__ == "__main__":
    sys.exit(main())
