#!/usr/bin/env python3
"""Reads what each test of a sanitized ctest run printed, every run of it, and fails on any sanitizer
report in it: in a case that failed, in a case that failed once and passed when run again, and in one
that passed (a report from a process the test started, whose exit the test did not look at).

    tools/sanitizers/reports.py LAST_TEST_LOG

LAST_TEST_LOG is ctest's record of the run (Testing/Temporary/LastTest.log in the build folder), which
holds each run of each case with all it printed (ctest must keep that whole: --test-output-size-passed
and --test-output-size-failed). Prints the reports, one line each ("CASE, run N: SUMMARY LINE"), then
the cases that were run again, each with the first line its first run failed on. Exits 1 when there
is a report, 0 otherwise.
"""

import re
import sys

# The first line of each kind of report, and the summary a report ends with.
REPORT_LINE = re.compile(r"ERROR: \w*Sanitizer|WARNING: ThreadSanitizer:|: runtime error: |SUMMARY: \w*Sanitizer")
SUMMARY_LINE = re.compile(r"SUMMARY: \w*Sanitizer")
TEST_FAILURE = re.compile(r": Failure$")
RUN_HEADER = re.compile(r"^\d+/\d+ Test: (.*)$")


def runs_of(log_text):
    """[case, output lines, passed] for each run, in the order the runs ended."""
    runs = []
    name, output, in_output = None, [], False
    for line in log_text.splitlines():
        if in_output:
            if line == "<end of output>":
                in_output = False
                runs.append([name, output, False])
                name = None
            elif output or set(line) != {"-"}:  # not the rule under "Output:"
                output.append(line)
            continue
        header = RUN_HEADER.match(line)
        if header:
            name = header.group(1)
        elif line == "Output:" and name is not None:
            in_output, output = True, []
        elif line == "Test Passed." and runs:
            runs[-1][2] = True
    return runs


def report_summary(lines):
    """The line that names the first report in this output, or None: UBSan's "runtime error" line (its
    summary holds less), else the report's summary line, else its first line."""
    first = next((line for line in lines if REPORT_LINE.search(line)), None)
    if first is None:
        return None
    if ": runtime error: " in first:
        return first.strip()
    return next((line for line in lines if SUMMARY_LINE.search(line)), first).strip()


def first_failure(lines):
    """The first line that tells why a run failed: a test's failure (with the line after it, what
    failed) or a sanitizer report's summary."""
    for index, line in enumerate(lines):
        if TEST_FAILURE.search(line):
            following = lines[index + 1].strip() if index + 1 < len(lines) else ""
            return (line.strip() + " " + following).strip()
        if REPORT_LINE.search(line):
            return report_summary(lines[index:])
    tail = [line.strip() for line in lines if line.strip()]
    return "(no failure line; its last line: %s)" % tail[-1] if tail else "(no output)"


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[0])
        return 2
    with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
        runs = runs_of(f.read())

    run_number = {}
    reports = []
    runs_by_case = {}
    for case, lines, passed in runs:
        run_number[case] = run_number.get(case, 0) + 1
        runs_by_case.setdefault(case, []).append((lines, passed))
        summary = report_summary(lines)
        if summary is not None:
            reports.append("%s, run %d: %s" % (case, run_number[case], summary))

    again = [(case, case_runs) for case, case_runs in runs_by_case.items() if len(case_runs) > 1]
    if reports:
        print("sanitizer reports (each fails the run, also where the case passed or passed when run again):")
        for report in reports:
            print("  " + report)
    if again:
        print("cases run again (a second chance for a wall-clock wait, which a report does not get), with the"
              " line their first run failed on:")
        for case, case_runs in again:
            last = "passed" if case_runs[-1][1] else "failed"
            print("  %s: first run: %s; run %d %s" % (case, first_failure(case_runs[0][0]), len(case_runs), last))
    return 1 if reports else 0


if __name__ == "__main__":
    sys.exit(main())
