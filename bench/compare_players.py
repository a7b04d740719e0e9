#!/usr/bin/env python3
"""sndout against paplay on the same clip, on private PulseAudio and PipeWire.

For each of two sink configurations (44.1 kHz stereo, so the server
resamples the clip; and the clip's own format) a private PulseAudio daemon
is started (tools/private-pulse: a null sink that renders in about 10 ms
blocks, as a sound card does), and then a private PipeWire beside it
(pipewire, wireplumber and pipewire-pulse with a D-Bus session bus of their
own, and a null sink of the same format), where it is installed. On each,
`sndout /q CLIP` and `paplay CLIP` run interleaved, RUNS times each, so
that a busy machine slows both alike.

Overhead is a run's whole wall time, from the start of the process to its
end, less the clip's length. Each timed run starts after a random pause of
up to 20 ms: the sink renders in blocks of about 10 ms and the server
confirms a drain at the end of a block, so runs started back to back lock
to the sink's clock, and every run of one player would land on the same
side of a block's end (a whole block more or less, by chance of the
machine's timing, not of the player's). Peak PSS (proportional set size: shared
libraries count by the share the process has of them) is sampled from
/proc/PID/smaps_rollup in separate runs, so that sampling does not slow
the timed ones. Medians are printed side by side with the goals: overhead
no more than paplay's, peak PSS no more than 1.5 times paplay's.

Usage: bench/compare_players.py [--game-dir DIR] [--clip NAME.wav] [--runs N]
                                [--server pulseaudio|pipewire|both]
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
import wave

sys.dont_write_bytecode = True  # nothing written into the source tree
from player_setup import (add_player_arguments, find_players,  # noqa: E402
                          pipewire_available, server_sinks)


def timed_run(argv, cwd, env):
    """Wall seconds of one run, from the fork to the reaping."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    _, status = os.waitpid(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} ended with status {status}")
    return wall


def peak_pss_kib(argv, cwd, env):
    """Highest PSS of one run, sampled about every millisecond."""
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    peak = 0
    path = f"/proc/{proc.pid}/smaps_rollup"
    while proc.poll() is None:
        try:
            with open(path) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        peak = max(peak, int(line.split()[1]))
                        break
        except (OSError, ValueError):
            pass
        time.sleep(0.001)
    return peak


def clip_format(path):
    with wave.open(path) as w:
        return (w.getframerate(), w.getnchannels(),
                w.getnframes() / w.getframerate())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_player_arguments(parser, runs=10)
    parser.add_argument("--server", default="both",
                        choices=("pulseaudio", "pipewire", "both"))
    args = parser.parse_args()

    game_dir, sndout, clip, paplay = find_players(args, "compare_players")
    rate, channels, seconds = clip_format(clip)

    servers = (["pulseaudio", "pipewire"] if args.server == "both"
               else [args.server])
    if "pipewire" in servers and not pipewire_available():
        print("PipeWire is not installed (pipewire, pipewire-pulse, "
              "wireplumber, dbus): PulseAudio only")
        servers.remove("pipewire")
    sinks = [(f"{server}, {label}", server, sink_rate, sink_channels)
             for server in servers
             for label, sink_rate, sink_channels in (
                 ("44.1 kHz stereo", 44100, 2),
                 (f"clip's own ({rate} Hz {channels} ch)", rate, channels))]
    print(f"clip {args.clip} ({seconds * 1000:.0f} ms), {args.runs} runs "
          f"each, interleaved; medians (min-max)")
    print(f"{'server, sink':40}{'sndout /q ms':>18}{'paplay ms':>16}{'ratio':>7}"
          f"{'diff':>7}{'paired':>16}{'PSS KiB sndout':>16}{'paplay':>8}"
          f"{'ratio':>7}")
    for label, server, sink_rate, sink_channels in sinks:
        with tempfile.TemporaryDirectory(prefix="compare-players-") as d, \
                server_sinks(server)(d, sink_rate, sink_channels) as env:
            players = {
                "sndout": ([sndout, "/q", args.clip], game_dir),
                "paplay": ([paplay, clip], game_dir),
            }
            over = {name: [] for name in players}
            pss = {name: [] for name in players}
            for name, (argv, cwd) in players.items():
                timed_run(argv, cwd, env)  # warm the page cache
            for _ in range(args.runs):
                # In a new order each time, so that neither player always
                # runs first after the sampled runs below.
                order = list(players.items())
                random.shuffle(order)
                for name, (argv, cwd) in order:
                    time.sleep(random.uniform(0, 0.020))
                    over[name].append(
                        (timed_run(argv, cwd, env) - seconds) * 1000)
                for name, (argv, cwd) in players.items():
                    pss[name].append(peak_pss_kib(argv, cwd, env))

        def cell(values):
            return (f"{statistics.median(values):.1f} "
                    f"({min(values):.0f}-{max(values):.0f})")

        o_s, o_p = (statistics.median(over[n]) for n in ("sndout", "paplay"))
        # Each repetition's sndout run less its paplay run: the machine's
        # drift from one repetition to the next cancels out.
        paired = [a - b for a, b in zip(over["sndout"], over["paplay"])]
        m_s, m_p = (statistics.median(pss[n]) for n in ("sndout", "paplay"))
        # Below a millisecond, paplay's overhead makes no ratio: see the
        # README.
        ratio = f"{o_s / o_p:7.2f}" if o_p >= 1 else f"{'-':>7}"
        paired_cell = (f"{statistics.median(paired):+.2f} "
                       f"({statistics.mean(paired):+.2f})")
        print(f"{label:40}{cell(over['sndout']):>18}{cell(over['paplay']):>16}"
              f"{ratio}{o_s - o_p:7.1f}{paired_cell:>16}{m_s:16.0f}{m_p:8.0f}"
              f"{m_s / m_p:7.2f}")
    print("goals: overhead ratio <= 1.00 (diff <= 0 ms); PSS ratio <= 1.50")
    print("paired: median (mean) of each repetition's sndout run less its "
          "paplay run, ms")


if __name__ == "__main__":
    main()
