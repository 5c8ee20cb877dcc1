#!/usr/bin/env python3
"""A sanitizer report fails the sanitized run, also when it shows once only.

The real tools/sanitize.sh (with tools/ctest-x.sh and ctest) runs, in a copy of the tree, cases of a
small program built with the sanitized build's sanitizers (faults.cpp): each of its faults shows on the
case's first run only, as one that depends on timing does, and the case passes when run again; five
cases of each of the four kinds of report (twenty reports that show once). A run with any report fails and names every case that made one; a run whose cases only
failed once with no report passes, and names those cases, run again, with the line they failed on.

    sanitizer_reports_test.py --root SOURCE_ROOT --compiler CLANG++
"""

import argparse
import os
import subprocess
import sys
import tempfile

from script_tree import make_tree, write

COPIES = 5  # cases of each kind
REPORTING = ["use-after-free", "overflow", "leak", "child"]


def run_sanitized(tree, environment, cases, *ctest_arguments):
    lines = ["add_test(Faults.%s.%d %s %s %s)" % (mode, number, os.path.join(tree, "faults"), mode,
                                                  os.path.join(tree, "marks", "%s.%d" % (mode, number)))
             for mode in cases for number in range(1, COPIES + 1)]
    write(os.path.join(tree, "build-fuzz/CTestTestfile.cmake"), "\n".join(lines) + "\n")
    os.makedirs(os.path.join(tree, "marks"), exist_ok=True)
    for mark in os.listdir(os.path.join(tree, "marks")):
        os.remove(os.path.join(tree, "marks", mark))
    run = subprocess.run([os.path.join(tree, "tools/sanitize.sh")] + list(ctest_arguments), cwd=tree,
                         env=dict(environment, TESSEL_CLANG_BUILD_DONE="1", TESSEL_JOBS="4"),
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    # What the run names at its end, after ctest's own output.
    tail = run.stdout[run.stdout.rfind("Total Test time"):]
    return run.returncode, tail, run.stdout


def named(tail, section, case):
    """The line of the section that names the case ("  CASE..." under the section's heading)."""
    part = tail[tail.find(section):] if section in tail else ""
    for line in part.splitlines()[1:]:
        if not line.startswith("  "):
            break
        if line.startswith("  %s:" % case) or line.startswith("  %s," % case):
            return line
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--compiler", required=True)
    arguments = parser.parse_args()
    problems = []
    with tempfile.TemporaryDirectory(prefix="tessel-sanitizer-reports-") as work:
        tree = os.path.join(work, "tree")
        environment = make_tree(arguments.root, tree)
        subprocess.run([arguments.compiler, "-std=c++17", "-O0", "-g", "-fsanitize=address,undefined",
                        "-fno-omit-frame-pointer", os.path.join(os.path.dirname(os.path.abspath(__file__)), "faults.cpp"),
                        "-o", os.path.join(tree, "faults")], check=True)

        status, tail, output = run_sanitized(tree, environment, REPORTING + ["failure", "pass"])
        if status == 0:
            problems.append("a run with reports passed")
        for mode in REPORTING + ["failure", "pass"]:
            for number in range(1, COPIES + 1):
                case = "Faults.%s.%d" % (mode, number)
                report = named(tail, "sanitizer reports", case)
                again = named(tail, "cases run again", case)
                if mode in REPORTING and (report is None or not ("Sanitizer" in report or "runtime error" in report)):
                    problems.append("%s: its report is not named: %s" % (case, report))
                if mode not in REPORTING and report is not None:
                    problems.append("%s: named as a report: %s" % (case, report))
                if mode == "child" and again is not None:
                    problems.append("%s: passed, but named as run again" % case)
                if mode in ("use-after-free", "overflow", "leak", "failure") and again is None:
                    problems.append("%s: not named as run again" % case)
                if mode == "failure" and again is not None and "faults.cpp:1: Failure" not in again:
                    problems.append("%s: run again without its failure's line: %s" % (case, again))
                if mode == "pass" and again is not None:
                    problems.append("%s: named as run again" % case)

        status, tail, output_without = run_sanitized(tree, environment, ["failure", "pass"])
        if status != 0:
            problems.append("a run whose cases failed once with no report failed")
        if sum(1 for number in range(1, COPIES + 1) if named(tail, "cases run again", "Faults.failure.%d" % number)) != COPIES:
            problems.append("the run without reports does not name each case run again")

    for problem in problems:
        print(problem)
    if problems:
        print("the run's output:\n" + output[-6000:] + "\nthe run without reports:\n" + output_without[-3000:])
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
