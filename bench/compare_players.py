#!/usr/bin/env python3
"""Whole-process cost of `sndout /q CLIP` against `aplay -q -D null CLIP`.

Both players run the same clip, one after the other, RUNS times each
(alternating, so that a busy machine slows both alike). sndout plays through
SDL's "dummy" output, which keeps real-time pace; aplay writes to ALSA's null
device, which takes samples as fast as they come. Wall time therefore holds
the clip's length for sndout and not for aplay: the CPU time and the peak
memory are the fairer figures, and all three are shown.

Usage: bench/compare_players.py [--game-dir DIR] [--clip NAME.wav] [--runs N]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GNU_TIME = "/usr/bin/time"  # Debian package "time"


def run_once(argv, cwd, env):
    """Runs argv under GNU time; returns (wall s, cpu s, peak RSS in KiB).

    The peak memory comes from GNU time, which starts the player from its
    own small process: a child forked straight from this Python would carry
    Python's own peak into the figure.
    """
    with tempfile.NamedTemporaryFile("r", suffix=".time") as report:
        start = time.perf_counter()
        proc = subprocess.Popen(
            [GNU_TIME, "-f", "%M", "-o", report.name] + argv, cwd=cwd,
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        # The usage of GNU time includes the player it waited for, to the
        # microsecond (its own text report rounds to 10 ms).
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            sys.exit(f"{argv[0]} ended with status {proc.returncode}")
        rss = int(report.read().split()[-1])
    return wall, usage.ru_utime + usage.ru_stime, rss


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game-dir",
                        default=os.path.join(here, "..", "build", "game"))
    parser.add_argument("--clip", default="deal.wav")
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()

    game_dir = os.path.abspath(args.game_dir)
    sndout = os.path.join(game_dir, "sndout")
    clip = os.path.join(game_dir, args.clip)
    aplay = shutil.which("aplay")
    for path, what in ((sndout, "sndout"), (clip, "the clip"),
                       (aplay or "", "aplay (alsa-utils)"),
                       (GNU_TIME, "GNU time (package time)")):
        if not path or not os.path.exists(path):
            sys.exit(f"compare_players: {what} not found ({path})")

    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    env.pop("SOUND", None)
    players = {
        "sndout": ([sndout, "/q", args.clip], game_dir),
        "aplay": ([aplay, "-q", "-D", "null", clip], game_dir),
    }
    samples = {name: [] for name in players}
    for _ in range(args.runs):
        for name, (argv, cwd) in players.items():
            samples[name].append(run_once(argv, cwd, env))

    def median(name, index):
        return statistics.median(s[index] for s in samples[name])

    print(f"clip {args.clip}, {args.runs} runs each, medians")
    print(f"{'':14}{'sndout':>12}{'aplay':>12}{'ratio':>10}")
    rows = (("wall ms", 0, 1000.0), ("cpu ms", 1, 1000.0),
            ("peak RSS KiB", 2, 1.0))
    for label, index, scale in rows:
        a = median("sndout", index) * scale
        b = median("aplay", index) * scale
        ratio = a / b if b > 0 else float("inf")
        print(f"{label:14}{a:12.1f}{b:12.1f}{ratio:10.2f}")


if __name__ == "__main__":
    main()
