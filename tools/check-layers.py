#!/usr/bin/env python3
"""Checks the #include edges of Tessel's sources against the layer table.

The table (written by CMake from cmake/TesselLayers.cmake, one layer a line, lowest first) reads
    layer | folders | layers it uses | narrow layer and the headers of it that may be included
A source may include headers of its own layer and of every layer it uses, directly or through the
layers those use. Anything else is a back-arrow (or a sideways one) and is reported with the file
and line; the exit status is then 1.

The layers compile as unity builds: the files of one batch share a translation unit, and with it
their unnamed namespaces. Two file-local functions (static, or in an unnamed namespace) of one name
from two files of a batch then become overloads of one function, and a call in one file may pick the
other's. With --unity (the folder of the layers' build targets), the batches CMake generated there
are read and such pairs are reported too.

    tools/check-layers.py --table build/layers.table [--root .] [--unity build/source/CMakeFiles]
"""

import argparse
import glob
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


# Comments, literals (raw strings first), preprocessor numbers, names and the punctuation that matters.
TOKEN = re.compile(r"""
    (?P<skip>//[^\n]*|/\*.*?\*/)
  | (?P<raw>R"(?P<delimiter>[^()\\\s]{0,16})\(.*?\)(?P=delimiter)")
  | (?P<string>"(?:\\.|[^"\\\n])*")
  | (?P<char>'(?:\\.|[^'\\\n])+')
  | (?P<number>\.?\d(?:[eEpP][+-]|['\w.])*)
  | (?P<name>[A-Za-z_]\w*)
  | (?P<punct>::|->|[{}()\[\];:=<>,])
  | (?P<other>\S)
""", re.VERBOSE | re.DOTALL)

PREPROCESSOR = re.compile(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.MULTILINE)

# Words before a parenthesis that are no function's name.
NOT_NAMES = {"noexcept", "decltype", "alignas", "alignof", "sizeof", "requires", "__attribute__",
             "__declspec", "static_assert", "operator", "throw"}
TYPE_KEYWORDS = {"class", "struct", "union", "enum", "using", "typedef", "concept"}


def tokens(text):
    text = PREPROCESSOR.sub(lambda match: "\n" * match.group(0).count("\n"), text)
    for match in TOKEN.finditer(text):
        kind = match.lastgroup
        if kind == "skip":
            continue
        line = text.count("\n", 0, match.start()) + 1
        value = match.group(0)
        if kind in ("raw", "string", "char"):
            value = '""'
        yield value, line


def function_name(header):
    """The name and line of what a definition's header (its tokens before the body's brace) defines
    when that is a function with a plain (unqualified) name; None for a type, an initialised variable,
    a lambda, an operator or a member defined outside its class."""
    depth = 0
    name = None
    for index, (value, line) in enumerate(header):
        if value in ("(", "["):
            if value == "(" and depth == 0 and index > 0:
                before = header[index - 1][0]
                qualified = index > 1 and header[index - 2][0] == "::"
                if before in NOT_NAMES:
                    pass  # noexcept (...), decltype (...), an attribute
                elif re.fullmatch(r"[A-Za-z_]\w*", before) and not qualified:
                    name = (before, header[index - 1][1])  # a macro before the name gives way to it
                else:
                    return None
            depth += 1
        elif value in (")", "]"):
            depth -= 1
        elif depth == 0 and value in TYPE_KEYWORDS:
            return None
        elif depth == 0 and value == "=":
            return None
        elif depth == 0 and value == ":" and name is not None:
            break  # a constructor's initialisers follow
    return name


def file_local_functions(path):
    """(namespace, name, line) of each function the file defines at namespace scope that no other file
    can call: static, or inside an unnamed namespace. The namespace is the named one around it (an
    unnamed namespace is one with its enclosing namespace, in a unity batch)."""
    with open(path, encoding="utf-8", errors="replace") as source:
        text = source.read()

    found = []
    scopes = []  # per open brace: ("namespace", name), ("unnamed",) or ("other",)
    header = []  # the tokens at namespace scope since the last declaration or brace
    nesting = 0  # the parentheses and brackets open in the header (a default argument may hold braces)
    for value, line in tokens(text):
        if scopes and scopes[-1][0] == "other":
            if value == "{":
                scopes.append(("other",))
            elif value == "}":
                scopes.pop()
            continue

        if nesting > 0 or value not in ("{", "}", ";"):
            header.append((value, line))
            nesting += (value in ("(", "[")) - (value in (")", "]"))
            continue

        words = [token for token, _ in header]
        if value == "{":
            if words[:1] == ["namespace"] or words[:2] == ["inline", "namespace"]:
                named = [word for word in words if word not in ("namespace", "inline", "::")]
                scopes.append(("namespace", "::".join(named)) if named else ("unnamed",))
            elif words == ["extern", '""']:
                scopes.append(("namespace", ""))  # extern "C" { ... }
            else:
                name = function_name(header)
                first_parenthesis = words.index("(") if "(" in words else len(words)
                static = "static" in words[:first_parenthesis]
                unnamed = any(scope[0] == "unnamed" for scope in scopes)
                if name is not None and (static or unnamed):
                    enclosing = "::".join(scope[1] for scope in scopes if scope[0] == "namespace" and scope[1])
                    found.append((enclosing, name[0], name[1]))
                scopes.append(("other",))
        elif value == "}":
            if not scopes:
                raise ValueError(f"line {line}: a closing brace without an opening one")
            scopes.pop()
        header = []

    if scopes or nesting:
        raise ValueError("braces or parentheses left open at the end")
    return found


def unity_batches(folder):
    """Each unity source CMake generated below the folder, with the files it includes."""
    batches = []
    for unit in sorted(glob.glob(os.path.join(folder, "*", "Unity", "unity_*.cxx"))):
        with open(unit, encoding="utf-8") as text:
            files = re.findall(r'^\s*#\s*include\s*"([^"]+)"', text.read(), re.MULTILINE)
        batches.append((unit, files))
    return batches


def check_unity(folder, root):
    batches = unity_batches(folder)
    if not batches:
        return [f"{folder}: no unity batches found (the layers compile as unity builds)"]

    problems = []
    for unit, files in batches:
        seen = {}  # (namespace, name) -> (file, line)
        for file in files:
            path = file if os.path.isabs(file) else os.path.join(root, file)
            shown = os.path.relpath(path, root).replace(os.sep, "/")
            try:
                functions = file_local_functions(path)
            except (OSError, ValueError) as error:
                problems.append(f"{shown}: cannot be read for file-local functions ({error})")
                continue
            for namespace, name, line in functions:
                key = (namespace, name)
                if key in seen and seen[key][0] != shown:
                    first, first_line = seen[key]
                    qualified = f"{namespace}::{name}" if namespace else name
                    problems.append(f"{shown}:{line}: file-local function \"{qualified}\" also in {first}:{first_line}, "
                                    f"of the same unity batch ({os.path.basename(unit)}): name one for its file")
                seen.setdefault(key, (shown, line))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--table", required=True)
    parser.add_argument("--root", default=".")
    parser.add_argument("--unity", help="the folder of the layers' targets, holding their unity batches")
    arguments = parser.parse_args()

    layers, _ = read_table(arguments.table)
    problems = check(arguments.root, layers)
    clashes = check_unity(arguments.unity, arguments.root) if arguments.unity else []

    for problem in problems + clashes:
        print(problem, file=sys.stderr)
    if problems:
        print(f"check-layers: {len(problems)} include(s) against the layer table", file=sys.stderr)
    if clashes:
        print(f"check-layers: {len(clashes)} file-local name(s) shared in a unity batch", file=sys.stderr)
    return 1 if problems or clashes else 0


if __name__ == "__main__":
    sys.exit(main())
