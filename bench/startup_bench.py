#!/usr/bin/env python3
"""Start-up to the first frame on screen, under Xvfb with Mesa's software renderer.

Times from just before the process is started to the moment its first frame has been swapped
and finished (the program prints it: carpark with CARPARK_STARTUP_PROBE set, the floor program
by itself), best of N runs, for:
  floor    startup_bench.c: SDL window, GL 3.3 core context, one clear and swap
  carpark  the game's window on its splash
and the game's time as a ratio to the floor's, measured in the same run on the same server (of
the bests, and of the medians).

  bench/startup_bench.py [--carpark PATH] [--runs N] [--content DIR]

PATH defaults to build/release/src/app/carpark. The floor program is compiled into a temporary
folder with cc and pkg-config (sdl2, epoxy).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def build_floor(folder):
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "sdl2", "epoxy"],
                           check=True, capture_output=True, text=True).stdout.split()
    out = os.path.join(folder, "startup_floor")
    subprocess.run(["cc", "-O2", os.path.join(HERE, "startup_bench.c"), "-o", out] + flags,
                   check=True)
    return out


def start_server(folder):
    """An Xvfb of its own, on the first free display it reports."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x720x24",
                               "-nolisten", "tcp"], pass_fds=(write,), cwd=folder,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        display = f.readline().strip()
    if not display:
        server.kill()
        sys.exit("startup_bench: Xvfb did not start")
    return server, ":" + display


def first_frame_ms(command, env):
    start = time.monotonic_ns()
    run = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
    for line in run.stderr.splitlines():
        if line.startswith("first frame: "):
            return (int(line.split()[-1]) - start) / 1e6
    sys.exit("startup_bench: no first frame from %s (exit %d)\n%s"
             % (command[0], run.returncode, run.stderr))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--carpark", default=os.path.join(ROOT, "build/release/src/app/carpark"))
    parser.add_argument("--content", default=os.path.join(ROOT, "content"))
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    for tool in ("Xvfb", "cc", "pkg-config"):
        if not shutil.which(tool):
            sys.exit("startup_bench: %s is needed" % tool)
    with tempfile.TemporaryDirectory() as folder:
        floor = build_floor(folder)
        server, display = start_server(folder)
        try:
            env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy",
                       CARPARK_STARTUP_PROBE="1")
            env.pop("WAYLAND_DISPLAY", None)
            game = [args.carpark, "--content", args.content,
                    "--data-dir", os.path.join(folder, "data"), "--window", "1280x720"]
            times = {"floor": [], "carpark": []}
            for _ in range(args.runs):
                # Alternating keeps a change in the machine's load from favouring one side;
                # the pause lets the server finish with the last client.
                for name, command in (("floor", [floor]), ("carpark", game)):
                    time.sleep(0.3)
                    times[name].append(first_frame_ms(command, env))
        finally:
            server.terminate()
            server.wait()
    best = {name: min(t) for name, t in times.items()}
    for name, t in times.items():
        t = sorted(t)
        print("%-8s best %6.1f ms  median %6.1f ms  (%d runs)" % (name, t[0], t[len(t) // 2], len(t)))
    print("ratio    %.2f (carpark best / floor best)" % (best["carpark"] / best["floor"]))
    # A single lucky floor run moves the ratio of the bests; the medians' ratio moves less.
    median = {name: statistics.median(t) for name, t in times.items()}
    print("medians' ratio %.2f" % (median["carpark"] / median["floor"]))


if __name__ == "__main__":
    main()
