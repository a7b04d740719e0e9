#!/usr/bin/env python3
"""Where sndout's and paplay's time goes, step by step, on a private sink.

compare_players.py times whole runs, and each run ends when the server
confirms the drain, at the end of one of the sink's 10 ms blocks: a run's
overhead moves by up to a block by chance, which takes hundreds of runs to
average out. This benchmark times the steps inside both players instead,
with a small library preloaded into each (pulse_phase_probe.c, built here
with cc) that notes the time of each libpulse step: from the start of the
process to its first frames, and from the server's confirmation of the
drain to the end of the process. Their sum is the part of the overhead the
player itself decides; what lies between is the clip and the sink's blocks.

The players run interleaved, in a new order each time, after a random pause
of up to 20 ms, on a sink in 44.1 kHz stereo (the server resamples the
clip) unless told otherwise. Medians per step are printed side by side,
then the paired median and mean (each repetition's sndout run less its
paplay run) of the two ends and their sum. Goal: the sum no more than
paplay's.

Usage: bench/player_phases.py [--game-dir DIR] [--clip NAME.wav] [--runs N]
                              [--rate HZ] [--channels N]
                              [--server pulseaudio|pipewire]
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
from player_setup import (HERE, add_player_arguments,  # noqa: E402
                          find_players, server_sinks)

# The probe's fields, in the order it writes them, then the reaping.
STEPS = ["start", "connect", "ready", "stream", "first frames",
         "drain confirmed", "exit", "reaped"]


def run_probed(argv, cwd, env, out):
    """The step times of one run, in ms from the fork."""
    env = dict(env, PHASE_PROBE_OUT=out)
    forked = time.monotonic() * 1000
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    _, status = os.waitpid(proc.pid, 0)
    reaped = time.monotonic() * 1000
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} ended with status {status}")
    with open(out) as f:
        times = [float(x) for x in f.read().split()]
    if 0 in times:
        sys.exit(f"{argv[0]}: the probe missed a step ({times})")
    return [t - forked for t in times + [reaped]]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_player_arguments(parser, runs=100)
    parser.add_argument("--rate", type=int, default=44100)
    parser.add_argument("--channels", type=int, default=2)
    parser.add_argument("--server", default="pulseaudio",
                        choices=("pulseaudio", "pipewire"))
    args = parser.parse_args()

    game_dir, sndout, clip, paplay = find_players(args, "player_phases")

    with tempfile.TemporaryDirectory(prefix="player-phases-") as d:
        probe = os.path.join(d, "probe.so")
        subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", probe,
                        os.path.join(HERE, "pulse_phase_probe.c"), "-ldl"],
                       check=True)
        with server_sinks(args.server)(os.path.join(d, "server"), args.rate,
                                       args.channels, LD_PRELOAD=probe) as env:
            players = {"sndout": [sndout, "/q", args.clip],
                       "paplay": [paplay, clip]}
            out = os.path.join(d, "phases")
            for argv in players.values():
                run_probed(argv, game_dir, env, out)  # warm the page cache
            runs = {name: [] for name in players}
            for _ in range(args.runs):
                order = list(players.items())
                random.shuffle(order)
                for name, argv in order:
                    time.sleep(random.uniform(0, 0.020))
                    runs[name].append(run_probed(argv, game_dir, env, out))

    print(f"clip {args.clip}, {args.server} sink {args.rate} Hz "
          f"{args.channels} ch, "
          f"{args.runs} runs each, interleaved; medians in ms")
    print(f"{'step':34}{'sndout':>10}{'paplay':>10}")
    previous = "fork"
    for i, step in enumerate(STEPS):
        a, b = (statistics.median(r[i] - (r[i - 1] if i else 0)
                                  for r in runs[n])
                for n in ("sndout", "paplay"))
        print(f"{previous + ' -> ' + step:34}{a:10.3f}{b:10.3f}")
        previous = step
    first, confirmed, reaped = (STEPS.index(s) for s in
                                ("first frames", "drain confirmed", "reaped"))
    ends = {
        "fork to first frames": lambda r: r[first],
        "drain confirmed to reaped": lambda r: r[reaped] - r[confirmed],
    }
    ends["sum (the player's own overhead)"] = lambda r: sum(
        f(r) for f in list(ends.values())[:2])
    print(f"{'':34}{'sndout':>10}{'paplay':>10}{'paired median (mean)':>24}")
    for label, f in ends.items():
        s, p = ([f(r) for r in runs[n]] for n in ("sndout", "paplay"))
        d = [x - y for x, y in zip(s, p)]
        print(f"{label:34}{statistics.median(s):10.3f}"
              f"{statistics.median(p):10.3f}"
              f"{statistics.median(d):+14.3f} ({statistics.mean(d):+.3f})")
    print("goal: the sum no more than paplay's (paired median <= 0)")


if __name__ == "__main__":
    main()
