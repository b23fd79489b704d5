#!/usr/bin/env python3
"""Reads the #include lines of src/ and fails on a wrong arrow between the layers, or on two files
that include each other.

The layers, from the bottom: the records (and the small helpers they read with), the backend
client and stores, printing and the card reader, pictures (photos decoded for the screens, the
barcode read back from a picture), the card on its way out (to the printer, a saved file, the
screen's pictures of its PDF), the framework a screen's C++ stands on (the controller base,
registry, navigator, toasts, QML helpers), the controllers and the QML-facing items, the
program's start-up and routes. A file may include its own layer and the ones below.
"""

import os
import re
import sys

LAYERS = [
    ("records", ["data", "core/utils"]),
    ("backend", ["core/network", "core/storage"]),
    ("printing and reader", ["printing", "reader"]),
    ("pictures", ["pictures"]),
    ("printout", ["printout"]),
    ("framework", ["framework"]),
    ("controllers and items", ["controllers", "items"]),
    ("program", ["app", "main.cpp"]),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    """The rank of a path relative to src/, or None for a path in no layer."""
    for rank, (_, folders) in enumerate(LAYERS):
        for folder in folders:
            if path == folder or path.startswith(folder + "/"):
                return rank
    return None


def unit_of(path):
    """A header and its source are one unit: foo.h and foo.cpp both say "foo"."""
    return os.path.splitext(path)[0]


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    root = os.path.normpath(root)
    problems = []
    uses = {}  # unit -> the units it includes
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            rank = layer_of(path)
            if rank is None:
                problems.append(f"{path}: in no layer; add its folder to scripts/check-layers.py")
                continue
            with open(os.path.join(root, path), encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match or "/" not in match.group(1):
                        continue
                    target = match.group(1)
                    if not os.path.exists(os.path.join(root, target)):
                        continue
                    target_rank = layer_of(target)
                    if target_rank is not None and target_rank > rank:
                        problems.append(f"{path}:{number}: includes {target}, of the layer "
                                        f"\"{LAYERS[target_rank][0]}\" above its own \"{LAYERS[rank][0]}\"")
                    if unit_of(target) != unit_of(path):
                        uses.setdefault(unit_of(path), set()).add(unit_of(target))
    for unit, used in sorted(uses.items()):
        for other in sorted(used):
            if other > unit and unit in uses.get(other, set()):
                problems.append(f"{unit} and {other} include each other")
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-layers: {len(problems)} problem(s)", file=sys.stderr)
        # The test command's summary names what failed in each stage.
        if os.environ.get("TESSEL_FAILED_LIST"):
            with open(os.environ["TESSEL_FAILED_LIST"], "a", encoding="utf-8") as failed:
                failed.writelines(problem + "\n" for problem in problems)
        return 1
    print("check-layers: every include points to its own layer or one below, and no two files include each other")
    return 0


if __name__ == "__main__":
    sys.exit(main())
