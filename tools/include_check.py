#!/usr/bin/env python3
"""Fails on an include in src/ that crosses an edge docs/architecture.md does not allow.

The allowed edges are the table between the include-edges markers of that document: one row
per folder, naming the folders its files may include. A file may always include its own folder.
Game folders and the engine layer's public headers also may not include the third-party
libraries the engine layer wraps.

    tools/include_check.py [REPO]
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
# Libraries that stay inside platform/*.cpp and platform/detail/.
WRAPPED = re.compile(r'^(SDL|bt[A-Z]|Bullet|LinearMath|sqlite3|nlohmann/|epoxy/|GL/|stb_|ft2build)')


def read_edges(doc):
    if not doc.is_file():
        sys.exit(f"include check: {doc} is missing")
    text = doc.read_text(encoding="utf-8")
    m = re.search(r"<!-- include-edges -->(.*?)<!-- /include-edges -->", text, re.S)
    if not m:
        sys.exit(f"{doc}: no include-edges table")
    edges = {}
    for line in m.group(1).splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 2 or not cells[0].startswith("`"):
            continue
        folder = cells[0].strip("`")
        allowed = set(re.findall(r"`([a-z_/]+)`", cells[1]))
        if "everything" in cells[1]:
            allowed.add("*")
        edges[folder] = allowed
    return edges


def folder_of(path, folders):
    """Longest folder of the table that path lies in ('app/desktop' before 'app')."""
    best = None
    for f in folders:
        if path == f or path.startswith(f + "/"):
            if best is None or len(f) > len(best):
                best = f
    return best


def main():
    repo = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[1])
    src = repo / "src"
    edges = read_edges(repo / "docs" / "architecture.md")
    problems = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp"):
            continue
        rel = file.relative_to(src).as_posix()
        here = folder_of(rel, edges)
        if here is None:
            problems.append(f"src/{rel}: its folder is not in docs/architecture.md's table")
            continue
        public_platform = here == "platform" and file.suffix == ".h" and "/detail/" not in rel
        for m in INCLUDE.finditer(file.read_text(encoding="utf-8", errors="replace")):
            kind, target = m.group(1), m.group(2)
            line = file.read_text(encoding="utf-8", errors="replace").count("\n", 0, m.start()) + 1
            where = f"src/{rel}:{line}"
            if kind == "<":
                if WRAPPED.match(target) and (here != "platform" or public_platform) and \
                        not here.startswith("app"):
                    problems.append(f"{where}: <{target}> belongs inside the engine layer's "
                                    f".cpp files or platform/detail/")
                continue
            there = folder_of(target, edges)
            if there is None:
                if "/" in target and (src / target).exists():
                    problems.append(f"{where}: \"{target}\" is in a folder the table lacks")
                continue
            allowed = edges[here]
            if there != here and "*" not in allowed and there not in allowed:
                problems.append(f"{where}: {here} may not include {there} (\"{target}\")")
    for p in problems:
        print(p)
    if problems:
        print(f"include check: {len(problems)} forbidden include(s); see docs/architecture.md")
        return 1
    print(f"include check: every include of src/ follows docs/architecture.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
