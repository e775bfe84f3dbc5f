#!/usr/bin/env python3
"""Drives every level with the engine's autopilot, headless, and prints how each one ended.

    tools/scenegen/drive_levels.py CARPARK_BINARY [easy|hard] [LEVEL ...] [--car=N] [--record]

It copies the content to a temporary folder, switches on each level's autopilot hint (the
"Autopilot" child of every level, off in the shipped scene) aimed at the car the level shows,
then plays the level through the menus as a player would and waits for the complete panel.
Exit status 1 when any level is not completed within its time limit. --record writes the
times (of car 1) to autopilot_times.json, which docs/levels.md quotes; --car=N drives car N.
"""
import json
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the tree free of __pycache__
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.normpath(os.path.join(HERE, "..", "..", "content"))


def prepared_content(tmp, car):
    dst = os.path.join(tmp, "content")
    shutil.copytree(CONTENT, dst)
    path = os.path.join(dst, "scenes", "gameplay.json")
    scene = json.load(open(path, encoding="utf-8"))
    limits = {}
    for holder in scene["objects"]:
        if holder["name"] not in ("EasyLevels", "HardLevels"):
            continue
        for level in holder["children"]:
            stat = next(c for c in level["components"] if c["type"] == "LevelStat")
            limits[(holder["name"], level["name"])] = stat["leveltime"]
            hint = next(ch for ch in level["children"] if ch["name"] == "Autopilot")
            pilot = hint["components"][0]
            pilot["enabled"] = True
            pilot["car"] = "/Cars/Car%d" % car
    if car != 1:
        # The store shows car 1 first; swap the controller's first and chosen cars so the
        # level puts the chosen one on the road.
        manager = next(o for o in scene["objects"] if o["name"] == "GameManager")
        ctl = manager["components"][0]
        key = "car%d" % car
        ctl["car1"], ctl[key] = ctl[key], ctl["car1"]
        ctl["activecar"] = ctl["car1"]
    json.dump(scene, open(path, "w", encoding="utf-8"))
    return dst, limits


def script(difficulty, n, limit):
    page = 1 if n <= 5 else 2
    panel = "EasyLevelPanel" if difficulty == "easy" else "HardLevelPanel"
    lines = [
        "wait 3.5",
        "press /Canvas/WelcomePanel/Box/OkButton",
        "press /Canvas/MainPanel/PlayButton", "frames 2",
        "press /Canvas/CarPanel/SelectButton", "frames 2",
        "press /Canvas/ModePanel/%sButton" % difficulty.capitalize(), "frames 2",
    ]
    if page == 2:
        lines += ["press /Canvas/%s/NextPage" % panel, "frames 2"]
    lines += [
        "press /Canvas/%s/Page%d/Level%d" % (panel, page, n), "frames 2",
        "press /Canvas/ControlPanel/Box/ButtonsButton",
        "wait 3",
        "expect-scene GamePlay",
        "expect-inactive /HUD/CompletePanel",
    ]
    first = len(lines) + 1  # line number of the first one-second check below
    # One check a second: the first that fails tells when the complete panel came up. The
    # countdown keeps running behind that panel, so stop looking before the time is up.
    for _ in range(limit - 4):
        lines += ["wait 1", "expect-inactive /HUD/CrashPanel", "expect-inactive /HUD/CompletePanel"]
    lines += ["expect-active /HUD/CompletePanel"]
    return "\n".join(lines) + "\n", first


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    binary = sys.argv[1]
    diffs = [a for a in sys.argv[2:] if a in ("easy", "hard")] or ["easy", "hard"]
    numbers = [int(a) for a in sys.argv[2:] if a.isdigit()] or list(range(1, 10))
    car = next((int(a[6:]) for a in sys.argv[2:] if a.startswith("--car=")), 1)
    failed = 0
    times = {}
    with tempfile.TemporaryDirectory() as tmp:
        content, limits = prepared_content(tmp, car)
        for diff in diffs:
            holder = "EasyLevels" if diff == "easy" else "HardLevels"
            for n in numbers:
                limit = limits[(holder, "Level%d" % n)]
                data = tempfile.mkdtemp(dir=tmp)
                path = os.path.join(data, "run.txt")
                text, first = script(diff, n, limit)
                with open(path, "w") as f:
                    f.write(text)
                r = subprocess.run([binary, "--headless", "--script", path, "--data-dir", data,
                                    "--content", content], capture_output=True, text=True)
                errors = [l for l in (r.stdout + r.stderr).splitlines() if "error" in l]
                done = [l for l in errors if "/HUD/CompletePanel is active" in l]
                if len(errors) == 1 and done:
                    line = int(done[0].split(path + ":")[1].split(":")[0])
                    seconds = (line - first) // 3 + 1
                    times["%s%d" % (diff, n)] = seconds
                    print("%-4s %d  limit %3d s  completed in about %d s" % (diff, n, limit,
                                                                          seconds))
                else:
                    failed += 1
                    print("%-4s %d  limit %3d s  FAILED %s" % (diff, n, limit, "; ".join(errors)))
    if "--record" in sys.argv and not failed and car == 1:
        out = os.path.join(HERE, "autopilot_times.json")
        old = json.load(open(out)) if os.path.exists(out) else {}
        old.update(times)
        with open(out, "w") as f:
            json.dump(dict(sorted(old.items())), f, indent=1)
            f.write("\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
