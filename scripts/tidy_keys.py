#!/usr/bin/env python3
"""Prints a key for each source file that clang-tidy would read, one "KEY FILE" line each.

The key hashes everything clang-tidy's findings depend on: its version, .clang-tidy (and this
script and tidy.sh, which run it), the file's compile command, the file and every header the last
build read for it (from the build's ninja dependency records, the precompiled header's too).
Paths inside the clone and the build tree are hashed relative to them, so another clone of the
same commit gets the same keys. A file the build has no record of gets "-": it is always checked.

Usage: scripts/tidy_keys.py BUILD_DIR FILE...   (run from the repository's root)
"""

import hashlib
import json
import os
import shlex
import subprocess
import sys


def read_deps(build):
    """Every target's dependencies, as ninja recorded them in the last build."""
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"], check=True, capture_output=True,
                         text=True).stdout
    deps, target = {}, None
    for line in out.splitlines():
        if not line.strip():
            target = None
        elif line.startswith(" "):
            if target is not None:
                deps[target].append(os.path.normpath(os.path.join(build, line.strip())))
        else:
            target = line.split(":", 1)[0]
            deps[target] = []
    return deps


def object_of(entry):
    args = shlex.split(entry["command"])
    if "-o" not in args:
        return None
    path = os.path.join(entry["directory"], args[args.index("-o") + 1])
    return os.path.normpath(path)


class Hasher:
    def __init__(self, root, build):
        # The build tree first: it lies inside the clone.
        self.places = [(build, "@build"), (root, "@source")]
        self.memo = {}

    def relative(self, text):
        for place, name in self.places:
            text = text.replace(place, name)
        return text

    def file(self, path):
        if path not in self.memo:
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                data = b"\0missing"
            if path.startswith(self.places[1][0] + "/"):
                data = self.relative(data.decode("utf-8", "surrogateescape")).encode(
                    "utf-8", "surrogateescape")
            self.memo[path] = hashlib.sha256(data).hexdigest()
        return self.memo[path]


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: scripts/tidy_keys.py BUILD_DIR FILE...")
    root = os.getcwd()
    build = os.path.abspath(sys.argv[1])
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = {os.path.normpath(e["file"]): e for e in json.load(f)}
    deps = read_deps(build)
    hasher = Hasher(root, build)
    common = hashlib.sha256()
    common.update(subprocess.run(["clang-tidy", "--version"], check=True, capture_output=True)
                  .stdout)
    # The checks, and how the check is run and keyed.
    for own in (".clang-tidy", "scripts/tidy.sh", "scripts/tidy_keys.py"):
        common.update(hasher.file(os.path.join(root, own)).encode())

    for name in sys.argv[2:]:
        path = os.path.abspath(name)
        entry = commands.get(path)
        target = entry and object_of(entry)
        target = target and os.path.relpath(target, build)
        if target not in deps:
            print("-", name)
            continue
        inputs = set(deps[target])
        for dep in deps[target]:
            if dep.endswith("/cmake_pch.hxx"):
                inputs.update(deps.get(os.path.relpath(dep, build) + ".pch", []))
        key = common.copy()
        key.update(hasher.relative(entry["command"]).encode())
        key.update(hasher.relative(path).encode() + b"\0" + hasher.file(path).encode())
        for dep in sorted(hasher.relative(d) + "\0" + hasher.file(d) for d in inputs):
            key.update(dep.encode())
        print(key.hexdigest(), name)


if __name__ == "__main__":
    main()
