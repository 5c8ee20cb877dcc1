#!/usr/bin/env python3
"""The layer check passes on the real tree and fails on planted back-arrows.

Each case builds a small tree in a temporary folder with the real layer table's folders, one file
per layer involved, and runs the checker on it."""

import argparse
import os
import subprocess
import sys
import tempfile


def run(checker, table, root):
    return subprocess.run([sys.executable, checker, "--table", table, "--root", root],
                          capture_output=True, text=True)


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


# (files of the tree, whether the check must pass)
CASES = [
    ("downward includes pass",
     {"source/platform/Log.h": "", "source/vocabulary/Ids.h": '#include "platform/Log.h"\n',
      "source/model/Preset.h": '#include "vocabulary/Ids.h"\n#include <juce_core/juce_core.h>\n'}, True),
    ("platform including vocabulary fails",
     {"source/vocabulary/Ids.h": "", "source/platform/Log.h": '#include "vocabulary/Ids.h"\n'}, False),
    ("the ring protocol including the state vocabulary fails",
     {"source/vocabulary/Ids.h": "", "common/zerra/Record.cpp": '#include "vocabulary/Ids.h"\n'}, False),
    ("the processor including the shell fails",
     {"source/app/Window.h": "", "source/processor/Processor.cpp": '#include "app/Window.h"\n'}, False),
    ("sideways: bluetooth including the model fails",
     {"source/model/Preset.h": "", "bluetooth/Adapter.cpp": '#include "model/Preset.h"\n'}, False),
    ("views through the processor's narrow face pass",
     {"source/processor/ProcessorFace.h": "", "source/views/main/Header.cpp": '#include "processor/ProcessorFace.h"\n'}, True),
    ("views reaching past the narrow face fail",
     {"source/processor/TesselAudioProcessor.h": "",
      "source/views/main/Header.cpp": '#include "processor/TesselAudioProcessor.h"\n'}, False),
    ("an include relative to the including file is resolved",
     {"source/app/Window.h": "", "source/processor/Processor.cpp": '#include "../app/Window.h"\n'}, False),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--checker", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--root", required=True)
    arguments = parser.parse_args()
    failures = 0

    real = run(arguments.checker, arguments.table, arguments.root)
    if real.returncode != 0:
        print("the real tree does not pass:\n" + real.stderr)
        failures += 1

    for name, files, should_pass in CASES:
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                write(root, path, text)
            result = run(arguments.checker, arguments.table, root)
            passed = result.returncode == 0
            if passed != should_pass:
                print(f"{name}: expected {'pass' if should_pass else 'failure'}, got exit {result.returncode}\n{result.stderr}")
                failures += 1
            elif not should_pass and "includes" not in result.stderr:
                print(f"{name}: the failure does not name the include\n{result.stderr}")
                failures += 1

    print(f"{len(CASES) + 1 - failures} of {len(CASES) + 1} layer cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
