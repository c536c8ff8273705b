#!/usr/bin/env python3
"""Finds circles of calls between the game's source files in a built tree.

An include graph without circles can still hide two files that call each
other (one declares what the other defines through a shared header). This
reads the object files of the game's layers (shell, board, save, stage,
scenes, app) with nm: file A calls file B when A uses a symbol that B
defines. Calls through a pointer (a behaviour, a hook the program
registers) are not seen, which is what hooks are for.

    python3 tools/check_calls.py build/release

Prints each circle as its files, with the names that tie them, and exits 1
when there is one; 0 and "calls: ok, no circle between the game's files"
otherwise.
"""

import os
import re
import subprocess
import sys

GAME_LIBRARIES = ["qm_shell", "qm_board", "qm_save", "qm_stage", "qm_scenes", "qm_app"]
OBJECT = re.compile(r"^build (src/CMakeFiles/(%s)\.dir/[^:]+\.o):" % "|".join(GAME_LIBRARIES))


def objects(build):
    with open(os.path.join(build, "build.ninja")) as f:
        found = sorted({m.group(1) for m in map(OBJECT.match, f) if m})
    if not found:
        sys.exit("check_calls: no object files of the game's layers listed in %s/build.ninja" % build)
    return found


def symbols(build, obj):
    def nm(*args):
        out = subprocess.run(["nm", *args, os.path.join(build, obj)], capture_output=True, text=True, check=True)
        return out.stdout.splitlines()

    defined = {p[2] for p in (line.split() for line in nm("--defined-only")) if len(p) == 3 and p[1] in "TWBDRV"}
    used = {line.split()[-1] for line in nm("-u") if line.strip()}
    return defined, used


def circles(graph):
    """Strongly connected components of more than one file (Tarjan)."""
    index, low, stack, on, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on.discard(w)
                part.append(w)
                if w == v:
                    break
            if len(part) > 1:
                found.append(sorted(part))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    objs = objects(build)
    defined, used = {}, {}
    for obj in objs:
        defined[obj], used[obj] = symbols(build, obj)
    owner = {}
    for obj in objs:
        for name in defined[obj]:
            owner.setdefault(name, set()).add(obj)
    ties = {a: {} for a in objs}
    for a in objs:
        for name in used[a]:
            for b in owner.get(name, ()):
                if b != a:
                    ties[a].setdefault(b, []).append(name)
    graph = {a: set(ties[a]) for a in objs}

    def short(obj):
        return obj.split(".dir/", 1)[1][: -len(".o")]

    def demangle(names):
        out = subprocess.run(["c++filt"], input="\n".join(sorted(names)), capture_output=True, text=True).stdout
        return ", ".join(line.split("(")[0] for line in out.splitlines() if line)

    found = circles(graph)
    for part in found:
        print("circle of calls: " + ", ".join(short(o) for o in part))
        for a in part:
            for b in part:
                if b in ties[a]:
                    print("  %s -> %s: %s" % (short(a), short(b), demangle(ties[a][b])))
    if found:
        return 1
    print("calls: ok, no circle between the game's %d files" % len(objs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
