#!/usr/bin/env python3
"""How loud the clips sound under the voice, round by round.

A fixed session in speaking mode, heard through the real speech-dispatcher
and espeak-ng at its default rate and volume: the voice plays into one null
sink of a private PulseAudio server ("voice"), the clips into another
("clips"), and both sinks are recorded from their monitors at the real pace.
The player waits for the voice to finish before every key, as a listener
would; the shuffle is frozen at noon, so every run deals the same cards.

For each round (the setup first, then each bet to the next), it prints:
  under voice  seconds in which a clip sounds while the voice speaks
  level        the clips against the voice over those seconds, in dB
               (power over the shared 20 ms windows)
  loudest      the loudest single clip against the voice while both sound,
               in dB: the goal is -10 dB or less
and the same figures for a previous build's game folder when one is given,
both measured in one run, one after the other.

    python3 bench/voice_over_clips.py [--previous OLD/game] [--rounds N]

The game folder measured is FELTHAND_GAME_DIR, else build/game.
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..")
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
os.environ.setdefault("FELTHAND_SOURCE_DIR", SOURCE)
import harness  # noqa: E402
from harness import wait_until  # noqa: E402

RATE = harness.SINK_RATE
WINDOW = RATE // 50  # 20 ms
# A window of the voice sounds when its level is above this (dBFS): well
# below the quietest word. A clip sounds whenever it is not silent, so that
# a clip ducked far under the voice still counts as sounding under it.
SOUNDING_DB = -50.0
CLIP_SOUNDING_DB = -80.0
# --clips: each clip under the voice is listed as it is measured.
SHOW_CLIPS = False


def power_windows(recorder):
    """{window index on the monotonic clock: power (mean square)} of a
    recording, in windows of 20 ms."""
    samples, first = recorder.samples, round(recorder.started * RATE)
    power = {}
    for i in range(0, len(samples) - WINDOW + 1, WINDOW):
        chunk = samples[i:i + WINDOW]
        power[(first + i) // WINDOW] = sum(v * v for v in chunk) / WINDOW
    return power


def decibels(square):
    return 10 * math.log10(square / (32768.0 ** 2)) if square > 0 else -200.0


class Sinks:
    """Two null sinks on a private server of the benchmark's own."""

    def __init__(self, pulse_dir):
        self.server = subprocess.run(
            [os.path.join(SOURCE, "tools", "private-pulse"), "start", pulse_dir],
            check=True, capture_output=True, text=True).stdout.strip()
        os.environ["PULSE_SERVER"] = self.server
        self.dir = pulse_dir
        self.sinks = [harness.NullSink(self.server, name)
                      for name in ("clips", "voice")]

    def close(self):
        for sink in self.sinks:
            sink.close()
        subprocess.run([os.path.join(SOURCE, "tools", "private-pulse"), "stop",
                        self.dir], capture_output=True)


def play_session(game_dir, rounds):
    """Plays the fixed session; returns the two recordings and the times
    at which each round began."""
    harness.GAME_DIR = game_dir
    # speech-dispatcher, which the game run starts, inherits this sink;
    # the game is given the other.
    os.environ["PULSE_SINK"] = "voice"
    server = os.environ["PULSE_SERVER"]
    clips = harness.SinkRecorder(server, "clips.monitor")
    voice = harness.SinkRecorder(server, "voice.monitor")
    starts = []
    try:
        with harness.GameRun("voice-over-clips", args=["/D100"],
                             frozen_clock=True, voice="pulse",
                             env={"PULSE_SINK": "clips"}) as g:
            starts.append(time.monotonic())
            g.expect(harness.QUESTION, timeout=120)
            g.decline_instructions_and_choose_one_deck()
            g.answer("1000")
            for number in range(1, rounds + 1):
                g.expect("How much is your bet ", timeout=120)
                g.sleep_settle(timeout=120)
                starts.append(time.monotonic())
                ends = g.console().count(harness.CONTINUE)
                asked = g.console().count(harness.DECISION)
                g.type("10")
                g.keys("Enter")
                # The first round hits once, then every hand stays.
                moves = ["h", "s"] if number == 1 else ["s"]
                while True:
                    wait_until(lambda: g.console().count(harness.CONTINUE) > ends
                               or g.console().count(harness.DECISION) > asked,
                               timeout=120, what="the decision or the outcome")
                    if g.console().count(harness.CONTINUE) > ends:
                        break
                    asked = g.console().count(harness.DECISION)
                    g.sleep_settle(timeout=120)
                    g.keys(moves.pop(0) if moves else "s")
                g.sleep_settle(timeout=120)
                if number < rounds:
                    g.keys("Space")
            # E at the last continue prompt: the summary, then any key ends.
            starts.append(time.monotonic())
            g.keys("e")
            g.expect("Press Any Key", timeout=120)
            g.sleep_settle(timeout=120)
            g.keys("q")
            g.wait_exit(timeout=120)
            starts.append(time.monotonic())
    finally:
        clips.stop()
        voice.stop()
    return clips, voice, starts


def figures(clips, voice, start, end):
    """(seconds under voice, level in dB, loudest clip in dB) of one span of
    the two recordings' windows."""
    clip_power, voice_power = clips, voice
    first, last = int(start * RATE) // WINDOW, int(end * RATE) // WINDOW
    both = []
    for w in range(first, last):
        c, v = clip_power.get(w, 0.0), voice_power.get(w, 0.0)
        if decibels(c) > CLIP_SOUNDING_DB and decibels(v) > SOUNDING_DB:
            both.append(w)
    if not both:
        return 0.0, None, None
    level = decibels(sum(clip_power[w] for w in both)) - decibels(
        sum(voice_power[w] for w in both))
    # A clip is a run of sounding windows; its level against the voice is
    # taken over the windows it shares with the voice.
    loudest, run = None, []

    def close_run():
        nonlocal loudest
        shared = [w for w in run if w in both_set]
        if shared:
            c = sum(clip_power[w] for w in shared)
            v = sum(voice_power[w] for w in shared)
            d = decibels(c) - decibels(v)
            loudest = d if loudest is None else max(loudest, d)
            if SHOW_CLIPS:
                print(f"  clip at {run[0] * WINDOW / RATE:10.2f} s: "
                      f"{len(run) * WINDOW / RATE:5.2f} s long, "
                      f"{len(shared) * WINDOW / RATE:5.2f} s under the voice, "
                      f"{d:6.1f} dB; clip {decibels(c / len(shared)):6.1f} "
                      f"dBFS, voice {decibels(v / len(shared)):6.1f} dBFS")

    both_set = set(both)
    for w in range(first, last):
        if decibels(clip_power.get(w, 0.0)) > CLIP_SOUNDING_DB:
            run.append(w)
        elif run:
            close_run()
            run = []
    if run:
        close_run()
    return len(both) * WINDOW / RATE, level, loudest


def measure(game_dir, rounds):
    clips, voice, starts = play_session(game_dir, rounds)
    names = ["setup"] + [f"round {i}" for i in range(1, rounds + 1)] + [
        "summary"]
    clips, voice = power_windows(clips), power_windows(voice)
    return [(names[i], figures(clips, voice, starts[i], starts[i + 1]))
            for i in range(len(starts) - 1)]


def shown(value, unit):
    return "     -" if value is None else f"{value:6.1f}{unit}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--previous", help="a previous build's game folder")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--clips", action="store_true",
                        help="list each clip under the voice")
    args = parser.parse_args()
    global SHOW_CLIPS
    SHOW_CLIPS = args.clips
    game = os.environ.get("FELTHAND_GAME_DIR",
                          os.path.join(SOURCE, "build", "game"))
    builds = [("this build", os.path.abspath(game))]
    if args.previous:
        builds.append(("previous", os.path.abspath(args.previous)))
    pulse_dir = tempfile.mkdtemp(prefix="fh-voice-over-clips-", dir="/tmp")
    sinks = Sinks(pulse_dir)
    try:
        results = [(name, measure(path, args.rounds)) for name, path in builds]
    finally:
        sinks.close()
    header = f"{'':9}" + "".join(
        f" | {name:^34}" for name, _ in results)
    print(header)
    print(f"{'':9}" + " | under voice   level  loudest" * len(results))
    for i, (span, _) in enumerate(results[0][1]):
        row = f"{span:9}"
        for _, spans in results:
            seconds, level, loudest = spans[i][1]
            row += (f" | {seconds:9.2f} s {shown(level, ' dB')}"
                    f" {shown(loudest, ' dB')}")
        print(row)
    for name, spans in results:
        worst = [s[1][2] for s in spans if s[1][2] is not None]
        total = sum(s[1][0] for s in spans)
        verdict = ("met" if not worst or max(worst) <= -10 else "missed")
        print(f"{name}: {total:.2f} s of clips under the voice; loudest clip "
              f"{shown(max(worst) if worst else None, ' dB')} against the "
              f"voice (goal -10 dB or less: {verdict})")


if __name__ == "__main__":
    main()
