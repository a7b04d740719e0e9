#!/usr/bin/env python3
"""What one clip costs the game beyond the clip's own length.

Run from the source tree after a build (the default build makes
build/bench/clip_cost_bench):

    python3 bench/clip_cost.py [--build build] [--clip deal] [--runs 15]

A private PulseAudio daemon is started for the run (tools/private-pulse: a
null sink in the clip's own format that renders in about 10 ms blocks, as a
sound card does), and both players play on it.

The game side is measured by clip_cost_bench, a small program linked with
the game's core and host services that times `felthand::playClip` from the
call to its return: /bin/sh -c 'sndout /q CLIP.wav > /dev/null', the
terminal handed to the child and taken back, sndout loading OVWDSK.DRV and
playing on the server until it confirms the drain.

The reference runs through the very same playClip call with the player
command `paplay`, that is `sh -c 'paplay CLIP.wav > /dev/null'`. The clip's
length is taken off both. A third row, the player `true`, shows the shell
and terminal hand-over alone.

To show where sndout's time goes, three more figures time sndout started
directly (no shell, no terminal), medians of the same number of runs:
`sndout /?` (the program's start alone, no driver), `sndout /q` on a missing
file (the driver loaded, connected to the server and let go, nothing
played) and `sndout /q CLIP.wav` (the same with the clip played).

clip_cost_bench runs in a pseudo-terminal that is its controlling terminal,
as the game does. The players take turns within each repetition. Medians
are compared as a ratio; goal: the game's cost no more than 1.1 times the
reference.
"""
import argparse
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time
import wave

from pty_game import spawn_in_pty

GOAL_RATIO = 1.1
PLAYERS = [("sndout /q", "game: sh -c + sndout /q"),
           ("paplay", "reference: sh -c + paplay"),
           ("true", "sh -c + true (shell and hand-over alone)")]
PRIVATE_PULSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                             "tools", "private-pulse")


def run_in_pty(argv, env):
    """Runs argv with a pty as its controlling terminal; returns stdout."""
    pid, master, read_end = spawn_in_pty(argv, env)
    out = bytearray()
    open_fds = [read_end, master]
    while read_end in open_fds:
        ready, _, _ = select.select(open_fds, [], [], 1.0)
        for fd in ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            if fd == read_end:
                out += data
            if not data:
                open_fds.remove(fd)
    _, status = os.waitpid(pid, 0)
    os.close(read_end)
    os.close(master)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{argv[0]} ended with status {code}")
    return out.decode()


def median_direct_ms(argv, cwd, env, runs):
    """Median wall time of argv started directly, in ms."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append((time.perf_counter() - start) * 1000.0)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--clip", default="deal",
                        help="clip name without .wav (from the game folder)")
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    game_dir = os.path.join(build, "game")
    program = os.path.join(build, "bench", "clip_cost_bench")

    with wave.open(os.path.join(game_dir, args.clip + ".wav")) as w:
        length_ms = 1000.0 * w.getnframes() / w.getframerate()
        rate, channels = w.getframerate(), w.getnchannels()

    with tempfile.TemporaryDirectory(prefix="clip-cost-") as pulse_dir:
        server = subprocess.run(
            [PRIVATE_PULSE, "start", pulse_dir, str(rate), str(channels)],
            check=True, capture_output=True, text=True,
            stdin=subprocess.DEVNULL).stdout.split()[-1]
        try:
            return measure(args, game_dir, program, length_ms, server)
        finally:
            subprocess.run([PRIVATE_PULSE, "stop", pulse_dir],
                           stdin=subprocess.DEVNULL)


def measure(args, game_dir, program, length_ms, server):
    env = dict(os.environ, PULSE_SERVER=server, TERM="xterm")
    env.pop("COMSPEC", None)
    env.pop("TONEBOX", None)
    out = run_in_pty([program, game_dir, args.clip, str(args.runs)]
                     + [command for command, _ in PLAYERS], env)
    times = {i: [] for i in range(len(PLAYERS))}
    for line in out.splitlines():
        index, ms = line.split("\t")
        times[int(index)].append(float(ms))

    medians = [statistics.median(times[i]) for i in range(len(PLAYERS))]
    game_cost = medians[0] - length_ms
    reference_cost = medians[1] - length_ms

    print(f"Cost of one clip ({args.clip}.wav, {length_ms:.0f} ms long), "
          f"playClip to its return, median of {args.runs} runs")
    for i, (_, name) in enumerate(PLAYERS):
        print(f"  {name:<42} median {medians[i]:8.2f} ms  "
              f"min {min(times[i]):8.2f}  max {max(times[i]):8.2f}")
    print(f"  game cost (median - clip length)           {game_cost:8.2f} ms")
    print(f"  reference cost (median - clip length)      "
          f"{reference_cost:8.2f} ms")
    # Each repetition's game run less its reference run: the machine's
    # drift from one repetition to the next cancels out.
    paired = [a - b for a, b in zip(times[0], times[1])]
    print(f"  paired difference, game less reference     "
          f"{statistics.median(paired):+8.2f} ms median, "
          f"{statistics.mean(paired):+.2f} mean")

    sndout = os.path.join(game_dir, "sndout")
    print("  where sndout's time goes (started directly, medians):")
    for name, argv in [
            ("sndout /? (start-up, no driver)", [sndout, "/?"]),
            ("sndout /q on a missing file (driver, server connection)",
             [sndout, "/q", "no-such-clip.wav"]),
            (f"sndout /q {args.clip}.wav", [sndout, "/q", args.clip + ".wav"])]:
        ms = median_direct_ms(argv, game_dir, env, args.runs)
        print(f"    {name:<68} {ms:8.2f} ms")
    ratio = game_cost / reference_cost if reference_cost > 0 else float("inf")
    ok = ratio <= GOAL_RATIO
    print(f"  ratio game / reference {ratio:.2f} "
          f"(goal <= {GOAL_RATIO:g}) {'met' if ok else 'MISSED'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
