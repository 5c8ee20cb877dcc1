#!/usr/bin/env python3
"""Nothing the CI script starts outlives it, however it is stopped.

The real .ci/run, tools/test.sh, tools/sanitize.sh, tools/fuzz.sh and tools/ctest-x.sh run in a copy of
the tree in which the heavy parts are stand-ins that sleep: `cmake` (on PATH) configures nothing and
builds at once, but for the clang build, which starts two "compilers"; the ctest runs (real ctest, real
Xvfb servers) have one test each; the fuzz targets are two scripts. Each case waits until the script
has reached a phase (the clang build in the background beside the normal tests, the sanitized tests, or
the fuzz runs), stops it in one way (SIGINT to its process group as a terminal's
Ctrl+C does, SIGTERM to the script, SIGKILL to its process group) and then looks for any process that
carries this run's mark in its environment.

    ci_interrupt_test.py --root SOURCE_ROOT [--rounds N]
"""

import argparse
import concurrent.futures
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import uuid

from script_tree import make_tree, write

# The stand-ins' sleeps, told apart by their length.
COMPILER, NORMAL_TEST, SANITIZED_TEST, FUZZ_TARGET = "1001", "1002", "1003", "1004"

# The phases a case stops the script in: the stand-ins that run in the phase, and how many of each
# (the fuzz targets run one at a time, TESSEL_JOBS being 1).
PHASES = {
    "build": {COMPILER: 2, NORMAL_TEST: 1},
    "sanitized": {SANITIZED_TEST: 1},
    "fuzz": {FUZZ_TARGET: 1},
}


# The cases run in threads of one process. A process forked by one thread holds every file another
# thread has open at that moment until it executes its program, and a file held open for writing cannot
# be executed (ETXTBSY): a case that starts its copy of .ci/run just after writing it failed now and then
# while another case was starting a process. Files are written and processes started under this lock,
# so no fork sees a file open for writing; Popen returns once the child has executed its program.
files_and_forks = threading.Lock()


def make_stand_ins(tree, phase):
    """The tests and fuzz targets; each phase's own last long, the earlier phases' end at once."""
    write(os.path.join(tree, "tests/fuzz/Target.cpp"), "")
    normal = "sleep " + NORMAL_TEST if phase == "build" else "true"
    sanitized = "sleep " + SANITIZED_TEST if phase == "sanitized" else "true"
    write(os.path.join(tree, "build/CTestTestfile.cmake"), 'add_test(normal "/bin/sh" "-c" "%s")\n' % normal)
    write(os.path.join(tree, "build-fuzz/CTestTestfile.cmake"), 'add_test(sanitized "/bin/sh" "-c" "%s")\n' % sanitized)
    for name in ("fuzz_a", "fuzz_b"):
        write(os.path.join(tree, "build-fuzz/tests/fuzz", name), "#!/bin/sh\nsleep %s\n" % FUZZ_TARGET, True)


def marked_processes(mark):
    """(pid, command line) of every process whose environment holds the mark."""
    found = []
    needle = ("STAND_IN_MARK=" + mark).encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if needle not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/stat" % entry, "rb") as f:
                if f.read().rsplit(b") ", 1)[1].startswith(b"Z"):
                    continue
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                found.append((int(entry), f.read().replace(b"\0", b" ").decode(errors="replace").strip()))
        except OSError:
            continue
    return found


def reached(mark, phase):
    commands = [command for _, command in marked_processes(mark)]
    return all(sum(command == "sleep " + length for command in commands) >= count
               for length, count in PHASES[phase].items())


def run_case(root, phase, how, work):
    tree = os.path.join(work, "tree")
    with files_and_forks:
        environment = make_tree(root, tree)
        make_stand_ins(tree, phase)
    mark = uuid.uuid4().hex
    environment["STAND_IN_MARK"] = mark
    if phase == "build":
        environment["STAND_IN_SLOW_BUILD"] = "sleep %s & sleep %s & wait" % (COMPILER, COMPILER)
    with files_and_forks, open(os.path.join(work, "output.log"), "w", encoding="utf-8") as log:
        script = subprocess.Popen([os.path.join(tree, ".ci/run")], cwd=tree, env=environment,
                                  stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                  start_new_session=True)
    problem = None
    # On a loaded machine the script takes a while to reach a phase (each ctest run starts X servers).
    deadline = time.monotonic() + 300
    while not reached(mark, phase):
        if script.poll() is not None or time.monotonic() > deadline:
            problem = "the script did not reach the %s phase" % phase
            break
        time.sleep(0.05)
    if problem is None:
        if how == "SIGINT to the group":
            os.killpg(script.pid, signal.SIGINT)
        elif how == "SIGTERM to the script":
            os.kill(script.pid, signal.SIGTERM)
        else:
            os.killpg(script.pid, signal.SIGKILL)
        try:
            script.wait(timeout=30)
        except subprocess.TimeoutExpired:
            problem = "the script did not end"
    deadline = time.monotonic() + 15
    left = marked_processes(mark)
    while left and time.monotonic() < deadline:
        time.sleep(0.1)
        left = marked_processes(mark)
    if left and problem is None:
        problem = "left running: " + "; ".join("%d %s" % process for process in left)
    for pid, _ in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    if script.poll() is None:
        os.killpg(script.pid, signal.SIGKILL)
        script.wait()
    if problem is not None:
        with open(os.path.join(work, "output.log"), encoding="utf-8", errors="replace") as f:
            problem += "\n  its output:\n    " + "\n    ".join(f.read().splitlines()[-30:])
    return problem


def one_case(root, round_number, phase, how):
    with tempfile.TemporaryDirectory(prefix="tessel-ci-interrupt-") as work:
        problem = run_case(root, phase, how, work)
    return None if problem is None else "round %d, %s phase, %s: %s" % (round_number, phase, how, problem)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--at-once", type=int, default=6, help="cases run side by side (they mostly sleep)")
    arguments = parser.parse_args()
    started = time.monotonic()
    cases = [(round_number, phase, how) for round_number in range(1, arguments.rounds + 1) for phase in PHASES
             for how in ("SIGINT to the group", "SIGTERM to the script", "SIGKILL to the group")]
    with concurrent.futures.ThreadPoolExecutor(max_workers=arguments.at_once) as pool:
        problems = [problem for problem in pool.map(lambda case: one_case(arguments.root, *case), cases) if problem]
    for problem in problems:
        print(problem)
    print("%d rounds of %d cases in %.0f s, %d failed" % (arguments.rounds, 3 * len(PHASES),
                                                        time.monotonic() - started, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
