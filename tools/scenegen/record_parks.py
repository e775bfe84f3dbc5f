#!/usr/bin/env python3
"""Records how the autopilot parks each level (car 1), which the star thresholds are set from.

    tools/scenegen/record_parks.py CARPARK_BINARY

It runs `carpark playtest` for both flows and writes the seconds left on the clock and the
parking precision of every level to autopilot_parks.json; rerun the generator afterwards. The
autopilot's drive is a good one, not a perfect one: the third star asks for about that drive.
"""
import json
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the tree free of __pycache__

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.normpath(os.path.join(HERE, "..", "..", "content"))
OUT = os.path.join(HERE, "autopilot_parks.json")


def parks(binary, flow):
    r = subprocess.run([binary, "playtest", "--flow", flow, "--car", "1", "--content", CONTENT],
                       capture_output=True, text=True)
    rows = {}
    for line in r.stdout.splitlines():
        cells = line.split()
        # label level car outcome time / limit coins continues left precision stars
        if len(cells) < 12 or not cells[1].isdigit():
            continue
        key = "%s%s" % (cells[0], cells[1])
        # A drive that no longer earns its stars still counts: that is what is recorded anew.
        # One that crashed or ran out of time says nothing about a good drive.
        if cells[3] != "parked" or cells[8] != "0" or float(cells[4]) > float(cells[6]):
            sys.exit("%s: the autopilot did not park cleanly:\n%s" % (key, line))
        rows[key] = {"left": int(cells[9]), "precision": int(cells[10].rstrip("%")) / 100.0}
    if not rows:
        sys.exit("playtest of the %s flow parked nothing:\n%s" % (flow, r.stdout + r.stderr))
    return rows


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    rows = {}
    for flow in ("difficulty", "career"):
        rows.update(parks(sys.argv[1], flow))
    with open(OUT, "w") as f:
        json.dump(dict(sorted(rows.items())), f, indent=1)
        f.write("\n")
    print("%d levels written to %s" % (len(rows), OUT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
