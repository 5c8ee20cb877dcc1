#!/usr/bin/env python3
"""tools/fuzz.sh fails when the build made no fuzz target, also when tools/test.sh has built it
(TESSEL_CLANG_BUILD_DONE=1): no target run is no fuzzing done. Twenty runs each way, in a copy of the
scripts whose `cmake` builds nothing.

    fuzz_no_targets_test.py --root SOURCE_ROOT
"""

import argparse
import os
import subprocess
import sys
import tempfile

from script_tree import make_tree


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    arguments = parser.parse_args()
    problems = []
    with tempfile.TemporaryDirectory(prefix="tessel-fuzz-no-targets-") as work:
        tree = os.path.join(work, "tree")
        environment = make_tree(arguments.root, tree)
        os.makedirs(os.path.join(tree, "build-fuzz/tests/fuzz"))
        for built_already in ("0", "1"):
            for number in range(1, 21):
                run = subprocess.run([os.path.join(tree, "tools/fuzz.sh"), "1"], cwd=tree,
                                     env=dict(environment, TESSEL_CLANG_BUILD_DONE=built_already),
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                if run.returncode == 0 or "no fuzz targets" not in run.stdout:
                    problems.append("run %d (TESSEL_CLANG_BUILD_DONE=%s): exit %d, output: %s"
                                    % (number, built_already, run.returncode, run.stdout.strip()))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
