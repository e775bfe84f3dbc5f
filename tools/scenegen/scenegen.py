#!/usr/bin/env python3
"""Writes the game's content: the difficulty flow's build list, its Splash, MainMenu and GamePlay
scenes, the prefabs of cars, gates, coins, cones, barriers and bays, and the five career cars.

    tools/scenegen/scenegen.py [--content DIR]   write the files
    tools/scenegen/scenegen.py --check           fail if the committed files are stale or a
                                                 layout check fails
"""
import argparse
import json
import os
import sys

sys.dont_write_bytecode = True  # keep the tree free of __pycache__

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from sg import cars, props, menu, gameplay, splash, validate, docs  # noqa: E402
from sg import career_level, career_level_cars, career_menu  # noqa: E402

DEFAULT_CONTENT = os.path.normpath(os.path.join(HERE, "..", "..", "content"))
DEFAULT_DOC = os.path.normpath(os.path.join(HERE, "..", "..", "docs", "levels.md"))


def _fmt(v, indent):
    """Pretty JSON that keeps short values on one line, so the files read like a layout."""
    flat = json.dumps(v, ensure_ascii=False)
    if len(flat) + indent <= 100 or not isinstance(v, (dict, list)) or not v:
        return flat
    pad = " " * (indent + 1)
    if isinstance(v, list):
        items = [pad + _fmt(x, indent + 1) for x in v]
        return "[\n" + ",\n".join(items) + "\n" + " " * indent + "]"
    items = [pad + json.dumps(k) + ": " + _fmt(x, indent + 1) for k, x in v.items()]
    return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"


def dump(data):
    return _fmt(data, 0) + "\n"


def outputs():
    """Every generated file: relative path -> JSON value, plus the levels for the checks."""
    files = {}
    for c in cars.CARS:
        files[cars.prefab_path(c)] = cars.car_prefab(c)
    for c in career_level_cars.CAREER_CARS:
        files[career_level_cars.prefab_path(c)] = career_level_cars.car_prefab(c)
    for path, make in props.PREFABS.items():
        files[path] = make()
    gp, courses = gameplay.build()
    easy = [c for c in courses if c.difficulty == "easy"]
    hard = [c for c in courses if c.difficulty == "hard"]
    files["scenes/splash.json"] = splash.build()
    files["scenes/main_menu.json"] = menu.build(easy, hard)
    files["scenes/gameplay.json"] = gp
    files["scenes/career_menu.json"] = career_menu.build()
    files["builds/difficulty.json"] = {"scenes": [
        {"name": "Splash", "file": "scenes/splash.json"},
        {"name": "MainMenu", "file": "scenes/main_menu.json"},
        {"name": "GamePlay", "file": "scenes/gameplay.json"},
    ]}
    # The career flow's build list: its menu at index 0, its level at index 1.
    career_files, career_courses = career_level.outputs()
    files.update(career_files)
    return files, courses + career_courses


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--content", default=DEFAULT_CONTENT)
    ap.add_argument("--doc", default=DEFAULT_DOC)
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()

    files, courses = outputs()
    problems = validate.check_all(files, courses)
    career = [c for c in courses if c.difficulty == "career"]
    with open(os.path.join(args.content, "Resources", "Settings.json"), encoding="utf-8") as f:
        problems += career_level.check(files, career, json.load(f))
    texts = {p: dump(v) for p, v in files.items()}
    doc_text = docs.levels_md(courses) + career_level.docs_section(career)
    if args.check:
        for path, text in texts.items():
            full = os.path.join(args.content, path)
            if not os.path.exists(full) or open(full, encoding="utf-8").read() != text:
                problems.append("%s: stale, run tools/scenegen/scenegen.py" % path)
        if not os.path.exists(args.doc) or open(args.doc, encoding="utf-8").read() != doc_text:
            problems.append("docs/levels.md: stale, run tools/scenegen/scenegen.py")
    for p in problems:
        print("scenegen: " + p, file=sys.stderr)
    if problems:
        return 1
    if not args.check:
        for path, text in texts.items():
            full = os.path.join(args.content, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        with open(args.doc, "w", encoding="utf-8") as f:
            f.write(doc_text)
        print("scenegen: wrote %d files" % (len(texts) + 1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
