#!/usr/bin/env python3
"""Checks the #include edges of Tessel's sources against the layer table.

The table (written by CMake from cmake/TesselLayers.cmake, one layer a line, lowest first) reads
    layer | folders | layers it uses | narrow layer and the headers of it that may be included
A source may include headers of its own layer and of every layer it uses, directly or through the
layers those use. Anything else is a back-arrow (or a sideways one) and is reported with the file
and line; the exit status is then 1.

    tools/check-layers.py --table build/layers.table [--root .]
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_table(path):
    layers = {}
    order = []
    with open(path, encoding="utf-8") as table:
        for line in table:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [field.strip() for field in line.split("|")]
            fields += [""] * (4 - len(fields))
            name, folders, uses, narrow = fields[:4]
            narrow = narrow.split()
            layers[name] = {
                "folders": [f.strip("/") for f in folders.split()],
                "uses": uses.split(),
                "narrow_layer": narrow[0] if narrow else None,
                "narrow_headers": set(narrow[1:]),
            }
            order.append(name)
    return layers, order


def reachable(layers):
    """Every layer's allowed set: itself and the transitive closure of what it uses."""
    result = {}

    def visit(name, seen):
        for used in layers[name]["uses"]:
            if used not in layers:
                raise SystemExit(f"layer table: {name} uses unknown layer {used}")
            if used not in seen:
                seen.add(used)
                visit(used, seen)
        return seen

    for name in layers:
        result[name] = visit(name, {name})
    return result


def layer_of(path, folders_by_layer):
    best, best_length = None, -1
    for name, folders in folders_by_layer.items():
        for folder in folders:
            if (path == folder or path.startswith(folder + "/")) and len(folder) > best_length:
                best, best_length = name, len(folder)
    return best


def resolve(include, including_file, root):
    """The root-relative path of a project header named in an include, or None for outside headers."""
    candidates = [include, os.path.join("source", include),
                  os.path.join(os.path.dirname(including_file), include)]
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def check(root, layers):
    allowed = reachable(layers)
    folders_by_layer = {name: spec["folders"] for name, spec in layers.items()}
    problems = []

    for name, spec in layers.items():
        for folder in spec["folders"]:
            base = os.path.join(root, folder)
            for directory, _, files in os.walk(base):
                for file_name in sorted(files):
                    if not file_name.endswith((".h", ".hpp", ".cpp")):
                        continue
                    path = os.path.relpath(os.path.join(directory, file_name), root).replace(os.sep, "/")
                    if layer_of(path, folders_by_layer) != name:
                        continue  # a deeper folder of another layer
                    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                        for number, line in enumerate(source, 1):
                            match = INCLUDE.match(line)
                            if not match:
                                continue
                            target = resolve(match.group(1), path, root)
                            if target is None:
                                continue
                            target_layer = layer_of(target, folders_by_layer)
                            if target_layer is None or target_layer in allowed[name]:
                                continue
                            narrow_ok = (spec["narrow_layer"] == target_layer
                                         and match.group(1) in spec["narrow_headers"])
                            if narrow_ok:
                                continue
                            why = f"{name} may not include {target_layer}"
                            if spec["narrow_layer"] == target_layer:
                                why += " beyond " + ", ".join(sorted(spec["narrow_headers"]))
                            problems.append(f"{path}:{number}: includes \"{match.group(1)}\" ({why})")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--table", required=True)
    parser.add_argument("--root", default=".")
    arguments = parser.parse_args()

    layers, _ = read_table(arguments.table)
    problems = check(arguments.root, layers)

    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"check-layers: {len(problems)} include(s) against the layer table", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
