#!/usr/bin/env python3
"""Fails when modules of game/ include each other in a cycle of more than two modules.

A module is a .h/.cpp pair (game/race/car/carload.h and .cpp are one module). Edges are the
`#include "game/..."` lines. Two modules that include each other are allowed (a header and its
neighbour's implementation often do); any larger strongly connected group is reported.

Usage: check-cycles.py [REPO] [--limit N] [--list]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"(game/[^"]+)"')


def module_of(path):
    return os.path.splitext(path)[0]


def read_graph(repo):
    graph = {}
    root = os.path.join(repo, "game")
    for folder, _, files in os.walk(root):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            # A room's testing header only declares what tests set; the room's sources include it to
            # define those calls, so it stands beside the modules, not among them.
            if name == "testing.h":
                continue
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, repo)
            mod = module_of(rel)
            edges = graph.setdefault(mod, set())
            with open(full, encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if m:
                        target = module_of(m.group(1))
                        if target != mod:
                            edges.add(target)
    for mod in list(graph):
        graph[mod] = {t for t in graph[mod] if t in graph}
    return graph


def strongly_connected(graph):
    # Tarjan's algorithm without recursion, so deep include chains cannot exhaust the stack.
    index = {}
    low = {}
    on_stack = set()
    stack = []
    groups = []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                groups.append(sorted(group))
    return groups


def main(argv):
    repo = "."
    limit = 2
    listing = False
    args = iter(argv[1:])
    for arg in args:
        if arg == "--limit":
            limit = int(next(args))
        elif arg == "--list":
            listing = True
        else:
            repo = arg
    graph = read_graph(repo)
    groups = [g for g in strongly_connected(graph) if len(g) > 1]
    groups.sort(key=lambda g: (-len(g), g))
    status = 0
    for group in groups:
        if len(group) > limit:
            status = 1
            print(f"{len(group)} modules include each other in a cycle:")
            for member in group:
                print(f"  {member}")
        elif listing:
            print(f"pair: {' <-> '.join(group)}")
    if listing or status:
        print(f"{len(graph)} modules, {sum(len(e) for e in graph.values())} include edges, "
              f"largest cycle {max((len(g) for g in groups), default=1)}")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
