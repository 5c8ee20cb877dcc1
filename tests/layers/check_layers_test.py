#!/usr/bin/env python3
"""The layer check passes on the real tree and fails on planted back-arrows, and on two file-local
functions of one name in one unity batch.

Each case builds a small tree in a temporary folder with the real layer table's folders, one file
per layer involved (and, for the batches, unity sources as CMake writes them), and runs the checker
on it."""

import argparse
import os
import subprocess
import sys
import tempfile


def run(checker, table, root, unity=None):
    command = [sys.executable, checker, "--table", table, "--root", root]
    if unity is not None:
        command += ["--unity", unity]
    return subprocess.run(command, capture_output=True, text=True)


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


HELPER_A = "namespace\n{\nconst Element* findChild (const Element& parent, const char* name)\n{\n    return nullptr;\n}\n} // namespace\n"
HELPER_B = "namespace\n{\nconst Element* findChild (const Element& parent, const Identifier& tag)\n{\n    return nullptr;\n}\n} // namespace\n"
STATIC_A = "static int parseCount (const String& text) { return text.length(); }\n"
STATIC_B = "static int parseCount (const char* text)\n{\n    return text != nullptr ? 1 : 0;\n}\n"

# (files of the tree, the unity batches as lists of those files, whether the check must pass)
UNITY_CASES = [
    ("two unnamed-namespace helpers of one name in one batch fail",
     {"source/update/Feed.cpp": HELPER_A, "source/analytics/Events.cpp": HELPER_B},
     [["source/analytics/Events.cpp", "source/update/Feed.cpp"]], False),
    ("two static helpers of one name in one batch fail",
     {"source/model/A.cpp": STATIC_A, "source/model/B.cpp": STATIC_B},
     [["source/model/A.cpp", "source/model/B.cpp"]], False),
    ("a static and an unnamed-namespace helper of one name in one batch fail",
     {"source/model/A.cpp": STATIC_A, "source/model/B.cpp": "namespace\n{\nint parseCount (int n) { return n; }\n}\n"},
     [["source/model/A.cpp", "source/model/B.cpp"]], False),
    ("unnamed namespaces inside one named namespace are one namespace",
     {"source/model/A.cpp": "namespace Browser\n{\n" + HELPER_A + "}\n",
      "source/model/B.cpp": "namespace Browser\n{\n" + HELPER_B + "}\n"},
     [["source/model/A.cpp", "source/model/B.cpp"]], False),
    ("helpers of different names pass",
     {"source/update/Feed.cpp": HELPER_A, "source/analytics/Events.cpp": HELPER_B.replace("findChild", "findTag")},
     [["source/analytics/Events.cpp", "source/update/Feed.cpp"]], True),
    ("one name in two batches passes",
     {"source/update/Feed.cpp": HELPER_A, "source/analytics/Events.cpp": HELPER_B},
     [["source/analytics/Events.cpp"], ["source/update/Feed.cpp"]], True),
    ("overloads in one file, members, functions of other files and the named namespaces pass",
     {"source/model/A.cpp": STATIC_A + STATIC_B + "int Parser::parseCount (int n) { return n; }\n",
      "source/model/B.cpp": "struct Parser\n{\n    static int parseCount (double) { return 0; }\n};\n"
                            "int parseCount (long n) { return (int) n; }\n"
                            "namespace Other\n{\nnamespace\n{\nint parseCount (int n) { return n; }\n}\n}\n"},
     [["source/model/A.cpp", "source/model/B.cpp"]], True),
]


def write_batches(root, batches):
    """Unity sources as CMake writes them: one per batch, including its files by absolute path."""
    folder = os.path.join(root, "build", "CMakeFiles")
    for number, files in enumerate(batches):
        text = "/* generated by CMake */\n\n" + "".join(
            f'#include "{os.path.join(root, path)}"\n\n' for path in files)
        write(folder, os.path.join("tessel_layer.dir", "Unity", f"unity_{number}_cxx.cxx"), text)
    return folder


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--checker", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--unity", required=True)
    arguments = parser.parse_args()
    failures = 0

    real = run(arguments.checker, arguments.table, arguments.root, arguments.unity)
    if real.returncode != 0:
        print("the real tree does not pass:\n" + real.stderr)
        failures += 1

    def check_case(name, files, batches, should_pass, named):
        """Runs the checker on a tree of the files (with the unity batches, if any); 1 when it went wrong."""
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                write(root, path, text)
            unity = write_batches(root, batches) if batches is not None else None
            result = run(arguments.checker, arguments.table, root, unity)
            if (result.returncode == 0) != should_pass:
                print(f"{name}: expected {'pass' if should_pass else 'failure'}, got exit {result.returncode}\n{result.stderr}")
                return 1
            if not should_pass and named not in result.stderr:
                print(f"{name}: the failure does not say \"{named}\"\n{result.stderr}")
                return 1
            return 0

    for name, files, should_pass in CASES:
        failures += check_case(name, files, None, should_pass, "includes")
    for name, files, batches, should_pass in UNITY_CASES:
        failures += check_case(name, files, batches, should_pass, "same unity batch")

    with tempfile.TemporaryDirectory() as root:
        if run(arguments.checker, arguments.table, root, os.path.join(root, "build")).returncode == 0:
            print("a folder without unity batches passes")
            failures += 1

    total = len(CASES) + len(UNITY_CASES) + 2
    print(f"{total - failures} of {total} layer cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
