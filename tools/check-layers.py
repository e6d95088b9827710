#!/usr/bin/env python3
"""Checks that every folder of lib/src, engine/src and shell/src includes only
the folders it may.

The table is the list of clipmora_layer(...) lines in lib/CMakeLists.txt,
engine/CMakeLists.txt and shell/CMakeLists.txt, read in that order: a
folder's USES are the folders its files may include directly. A folder may
only use folders declared before it, so the layers have no cycle.
Exits 1 and lists every forbidden include when there is one.
"""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
trees = [root / name for name in ("lib", "engine", "shell") if (root / name / "CMakeLists.txt").exists()]

table = {}
source_of = {}
order = []
problems = []
for tree in trees:
    build_text = (tree / "CMakeLists.txt").read_text()
    for match in re.finditer(r"clipmora_layer\(([^)]*)\)", build_text):
        words = match.group(1).split()
        folder, uses, section = words[0], [], None
        for word in words[1:]:
            if word in ("USES", "LIBRARIES"):
                section = word
            elif section == "USES":
                uses.append(word)
        if folder in table:
            problems.append(f"{folder}: declared twice")
        table[folder] = set(uses)
        source_of[folder] = tree / "src" / folder
        order.append(folder)

for position, folder in enumerate(order):
    for used in table[folder]:
        if used not in order[:position]:
            problems.append(f"{folder}: uses {used}, which is not declared below it")

include = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/')
counts = {}
for tree in trees:
    for folder_path in sorted((tree / "src").iterdir()):
        if not folder_path.is_dir():
            continue
        folder = folder_path.name
        if source_of.get(folder) != folder_path:
            problems.append(f"{folder_path.relative_to(root)}: a folder without a clipmora_layer line")
            continue
        for source in sorted(folder_path.iterdir()):
            for number, line in enumerate(source.read_text().splitlines(), 1):
                found = include.match(line)
                if not found or found.group(1) == folder:
                    continue
                target = found.group(1)
                counts[(folder, target)] = counts.get((folder, target), 0) + 1
                if target not in table[folder]:
                    problems.append(f"{source.relative_to(root)}:{number}: {folder} may not include {target}")

if problems:
    print("layer check failed:")
    for problem in problems:
        print("  " + problem)
    sys.exit(1)
print(f"layer check passed: {len(order)} folders in {len(trees)} trees, "
      f"{sum(counts.values())} includes between folders, no cycle")
