#!/usr/bin/env python3
"""Prints the include graph of src/ by folder and checks that it runs one way.

Each folder under src/ is a layer; a file may include headers of its own
folder and of the folders below it, never of one above:

    page -> app -> scenes -> stage -> save -> board -> shell -> media -> platform

(page is the web page's entry point, which also talks to its backend.)

Exit status 0 when every include runs downward and no two files include each
other in a circle; 1 otherwise, with one line per fault. Run it from anywhere:

    python3 tools/check_layers.py          # the graph and the verdict
    python3 tools/check_layers.py --quiet  # only the faults
"""

import os
import re
import sys

# Bottom first. A folder may include itself and any folder before it.
LAYERS = ["platform", "media", "shell", "board", "save", "stage", "scenes", "app", "page"]
SOURCE_SUFFIXES = (".h", ".cpp", ".c", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def source_files(src):
    for folder in LAYERS:
        top = os.path.join(src, folder)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(dirpath, name)
                    yield os.path.relpath(path, src).replace(os.sep, "/")


def includes_of(src, rel):
    """The project includes of one file, as (line number, path under src/)."""
    found = []
    with open(os.path.join(src, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            if not os.path.exists(os.path.join(src, target)):
                # A header beside the file, named without its folder.
                beside = os.path.normpath(os.path.join(os.path.dirname(rel), target)).replace(os.sep, "/")
                if os.path.exists(os.path.join(src, beside)):
                    target = beside
                else:
                    continue  # not one of ours (a system or generated header)
            found.append((number, target))
    return found


def find_circle(graph):
    """One circle of the graph (a list of nodes, first == last), or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                circle = visit(nxt)
                if circle:
                    return circle
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            circle = visit(node)
            if circle:
                return circle
    return None


def main(argv):
    quiet = "--quiet" in argv[1:]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    src = os.path.join(root, "src")
    rank = {name: i for i, name in enumerate(LAYERS)}
    faults = []
    folder_edges = {}
    file_graph = {}
    for rel in source_files(src):
        own = rel.split("/")[0]
        file_graph.setdefault(rel, set())
        for number, target in includes_of(src, rel):
            other = target.split("/")[0]
            if other not in rank:
                faults.append(f"src/{rel}:{number}: includes {target}, which is in no layer")
                continue
            file_graph[rel].add(target)
            if other != own:
                folder_edges[(own, other)] = folder_edges.get((own, other), 0) + 1
            if rank[other] > rank[own]:
                faults.append(f"src/{rel}:{number}: upward include of {target} ({own} sits below {other})")

    folder_graph = {}
    for (a, b) in folder_edges:
        folder_graph.setdefault(a, set()).add(b)
    circle = find_circle(folder_graph)
    if circle:
        faults.append("circle of folders: " + " -> ".join(circle))
    circle = find_circle(file_graph)
    if circle:
        faults.append("circle of files: " + " -> ".join(circle))

    if not quiet:
        print("layers, bottom first: " + " < ".join(LAYERS))
        print("includes between folders (count of include lines):")
        for folder in reversed(LAYERS):
            below = sorted((b for (a, b) in folder_edges if a == folder), key=lambda b: -rank[b])
            text = ", ".join(f"{b} ({folder_edges[(folder, b)]})" for b in below) or "-"
            print(f"  {folder:8} -> {text}")
    for fault in faults:
        print(fault, file=sys.stderr)
    if not quiet:
        print("layers: " + ("%d fault(s)" % len(faults) if faults else "ok, every include runs downward"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
