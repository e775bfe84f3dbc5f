#!/usr/bin/env python3
"""The drawn frame of the real game: Easy 1 in play in a 1280x720 window under Xvfb (Mesa's
software renderer), not the capture path. Each run plays the level for --frames frames and reads
the game's own --stats (frame ms and CPU ms: the whole process, every rasterising thread).
Configurations take turns within each round, so a busy machine weighs on all of them alike.

  bench/drawn_frame.py --carpark build/release/src/app/carpark --runs 5 \
      --config default= --config msaa=aa=msaa,shadow-taps=4 \
      [--config LABEL=QUALITY[@BINARY[@CONTENT[@SCRIPT]]]]

Prints, per configuration, the median over the runs of each run's median frame and CPU time,
with the spread (lowest-highest), and the load average seen during the runs.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def run_once(binary, quality, frames, content, script, width, height):
    data = tempfile.mkdtemp(prefix="drawn_frame_")
    try:
        cmd = ["xvfb-run", "-a", "-s", f"-screen 0 {width}x{height}x24", binary,
               "--content", content, "--data-dir", data, "--window", f"{width}x{height}",
               "--script", script, "--frames", str(frames), "--stats"]
        if quality:
            cmd += ["--quality", quality]
        env = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1", SDL_AUDIODRIVER="dummy")
        load_before = os.getloadavg()[0]
        out = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=600)
        load_after = os.getloadavg()[0]
        frame = re.search(r"frame ms: median ([\d.]+), p99 ([\d.]+), worst ([\d.]+)", out.stdout)
        cpu = re.search(r"CPU ms:\s+median ([\d.]+), p99 ([\d.]+), worst ([\d.]+)", out.stdout)
        if out.returncode != 0 or not frame or not cpu:
            sys.exit(f"drawn_frame: {' '.join(cmd)} failed ({out.returncode}):\n"
                     f"{out.stdout}\n{out.stderr}")
        return {"frame": [float(x) for x in frame.groups()],
                "cpu": [float(x) for x in cpu.groups()],
                "load": (load_before, load_after)}
    finally:
        shutil.rmtree(data, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--carpark", required=True)
    ap.add_argument("--content", default=os.path.join(HERE, "..", "content"))
    ap.add_argument("--script", default=os.path.join(HERE, "easy1_in_play.script"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--frames", type=int, default=600)
    ap.add_argument("--window", default="1280x720")
    ap.add_argument("--config", action="append", default=[],
                    help="LABEL=QUALITY[@BINARY[@CONTENT[@SCRIPT]]]; an empty QUALITY is the "
                         "renderer's default (an older build needs the content, and the script, "
                         "of its own commit)")
    args = ap.parse_args()
    width, height = (int(v) for v in args.window.split("x"))
    configs = []
    for c in args.config or ["default="]:
        label, _, rest = c.partition("=")
        quality, _, rest = rest.partition("@")
        binary, _, rest = rest.partition("@")
        content, _, script = rest.partition("@")
        configs.append((label, quality, binary or args.carpark, content or args.content,
                        script or args.script))
    results = {label: [] for label, *_ in configs}
    for r in range(args.runs):
        for label, quality, binary, content, script in configs:
            res = run_once(binary, quality, args.frames, os.path.abspath(content),
                           os.path.abspath(script), width, height)
            results[label].append(res)
            print(f"round {r + 1} {label}: frame {res['frame'][0]:.2f} ms, "
                  f"CPU {res['cpu'][0]:.1f} ms, load {res['load'][0]:.1f}-{res['load'][1]:.1f}",
                  file=sys.stderr)
    print(f"Easy 1 in play, {args.window}, {args.frames} frames a run, {args.runs} runs, "
          f"{os.cpu_count()} cores")
    for label, quality, binary, *_ in configs:
        rs = results[label]
        frame = [x["frame"][0] for x in rs]
        cpu = [x["cpu"][0] for x in rs]
        p99 = [x["frame"][1] for x in rs]
        worst = [x["frame"][2] for x in rs]
        loads = [v for x in rs for v in x["load"]]
        fm = statistics.median(frame)
        print(f"{label:>10}: frame {fm:.2f} ms ({min(frame):.2f}-{max(frame):.2f}), "
              f"{1000 / fm:.1f} fps; CPU {statistics.median(cpu):.1f} ms "
              f"({min(cpu):.1f}-{max(cpu):.1f}); p99 {statistics.median(p99):.1f} ms, "
              f"worst {statistics.median(worst):.1f} ms; load {min(loads):.1f}-{max(loads):.1f}"
              f"  [{quality or 'default'}{'' if binary == args.carpark else ' @' + binary}]")


if __name__ == "__main__":
    main()
