"""A copy of the test scripts in a temporary tree, for the tests of the scripts themselves: the scripts
run there as in the repository, on stand-ins for the builds (a `cmake` on PATH) and the test programs."""

import os
import shutil
import stat

SCRIPTS = [".ci/run", "tools/test.sh", "tools/sanitize.sh", "tools/fuzz.sh", "tools/ctest-x.sh",
           "tools/build-env.sh", "tools/process-tree.sh", "tools/test-skips.py",
           "tools/sanitizers/clang-build.sh", "tools/sanitizers/reports.py",
           "tools/sanitizers/lsan.supp", "tools/sanitizers/ubsan.supp"]

# Stands in for cmake: configuring makes the build folder, building is instant, but for the clang build
# while STAND_IN_SLOW_BUILD names it: then it runs the command given there (compilers that take long).
FAKE_CMAKE = """#!/bin/sh
case "$1" in
    -S) while [ "$#" -gt 0 ]; do [ "$1" = -B ] && mkdir -p "$2"; shift; done ;;
    --build) if [ "$2" = build-fuzz ] && [ -n "${STAND_IN_SLOW_BUILD:-}" ]; then sh -c "$STAND_IN_SLOW_BUILD"; fi ;;
esac
exit 0
"""


def write(path, text, executable=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    if executable:
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def make_tree(root, tree):
    """Copies the scripts (those the source root has) into tree, with a packages script that installs
    nothing and the stand-in cmake in tree/bin; returns the environment to run them in."""
    for script in SCRIPTS:
        source = os.path.join(root, script)
        if os.path.exists(source):
            os.makedirs(os.path.dirname(os.path.join(tree, script)), exist_ok=True)
            shutil.copy2(source, os.path.join(tree, script))
    write(os.path.join(tree, "tools/install-deps.sh"), "#!/bin/sh\nexit 0\n", True)
    write(os.path.join(tree, "bin/cmake"), FAKE_CMAKE, True)
    environment = dict(os.environ, TESSEL_JOBS="1", PATH=os.path.join(tree, "bin") + os.pathsep + os.environ["PATH"])
    for name in ("TESSEL_SANITIZED_SUITE", "TESSEL_FUZZ_SECONDS", "TESSEL_CLANG_BUILD_DONE", "TESSEL_PHASE_LOG",
                 "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        environment.pop(name, None)
    return environment
