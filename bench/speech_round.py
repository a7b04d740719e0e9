#!/usr/bin/env python3
"""A whole round heard through speech-dispatcher and espeak-ng at its default
rate, at the real pace of speech: espeak-ng plays into a null sink of a
private PulseAudio server, which takes the sound no faster than it would be
heard. The player waits for the voice to finish before every key, as a
listener would.

The round: the setup questions, a bet, F1 to F4, a refused double down (the
shuffle is frozen at noon, so the first hand is 8), a hit, stay, F5 at the
continue prompt (the outcome again), E, the summary and the last key. What speech-dispatcher did with each utterance is
read from its own protocol log: queued (225), begun (701), ended (702) or
cancelled (703).

Prints: utterances handed to the voice, begun, heard in full, cut; whether
the utterances heard, in order, are exactly the console stream (plus the
voice-only echo of typed answers and beeps); and for each key the time from
the key to the start of the speech it brings.

    python3 bench/speech_round.py
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
os.environ.setdefault("FELTHAND_SOURCE_DIR", os.path.join(HERE, ".."))
from harness import GameRun, wait_until  # noqa: E402

VOICE_ONLY = {"0", "1", "beep"}
STAMP = re.compile(r"^\[(\w{3} \w{3} +\d+ [\d:]+ \d{4}) : (\d+)\] speechd: +"
                   r"\d+:(DATA|REPLY):\|(.*)$")


class PrivatePulse:
    """A PulseAudio server of our own with a null sink, stopped by its pid."""

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="fh-pulse-", dir="/tmp")
        self.socket = os.path.join(self.dir, "pulse.sock")
        env = dict(os.environ, HOME=self.dir, XDG_RUNTIME_DIR=self.dir)
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
             "--disable-shm=yes", "-L", "module-null-sink sink_name=null",
             "-L", f"module-native-protocol-unix socket={self.socket} "
             "auth-anonymous=1", "--log-target=file:" +
             os.path.join(self.dir, "log")],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists(self.socket), 20,
                   what="PulseAudio to start")
        os.environ["PULSE_SERVER"] = "unix:" + self.socket
        return self

    def __exit__(self, *exc):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        shutil.rmtree(self.dir, ignore_errors=True)
        return False


def protocol(run):
    """Messages in the order queued: dicts of text, queued, begun, ended,
    cancelled (epoch seconds or None)."""
    path = os.path.join(run.speech_dir, "protocol.log")
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
    except FileNotFoundError:
        return []
    messages, by_id, text, speaking = [], {}, None, False
    for line in lines:
        m = STAMP.match(line)
        if not m:
            continue
        when = time.mktime(time.strptime(m.group(1), "%a %b %d %H:%M:%S %Y"))
        when += int(m.group(2)) / 1e6
        kind, body = m.group(3), m.group(4)
        if kind == "DATA":
            if body == "speak":
                speaking, text = True, ""
            elif speaking and body == ".":
                speaking = False
            elif speaking:
                text = body if not text else text + " " + body
            elif body.startswith("CHAR ") or body.startswith("KEY "):
                text = body.split(" ", 1)[1]
            continue
        code = re.match(r"(\d{3})-(\d+)", body)
        if not code:
            continue
        event, ident = code.group(1), int(code.group(2))
        if event == "225":
            message = {"text": text, "queued": when, "begun": None,
                       "ended": None, "cancelled": None}
            by_id[ident] = message
            messages.append(message)
        elif ident in by_id:
            field = {"701": "begun", "702": "ended", "703": "cancelled"}.get(event)
            if field:
                by_id[ident][field] = when
    return messages


def quiet(run):
    """Until the game waits for a key and the voice has finished."""
    run.sleep_settle()
    state = {"n": -1, "since": time.monotonic()}

    def done():
        msgs = protocol(run)
        over = all(m["ended"] or m["cancelled"] for m in msgs)
        if len(msgs) != state["n"] or not over:
            state["n"], state["since"] = len(msgs), time.monotonic()
            return False
        return time.monotonic() - state["since"] > 0.5
    wait_until(done, timeout=120, what="the voice to finish")


def squeezed(text):
    return re.sub(r"\s+", "", text)


def main():
    setup = ["n", "1", "Enter", "1", "0", "0", "0", "Enter", "1", "0", "Enter"]
    # F5 repeats the outcome, so it comes at the continue prompt.
    play = ["F1", "F2", "F3", "F4", "d", "h", "s", "F5", "e", "q"]
    latencies = []
    started = time.monotonic()
    with PrivatePulse(), GameRun("speech-round", args=["/D100"],
                                  frozen_clock=True, voice="pulse") as g:
        g.expect(" Would you like to read the instructions ( Y or N )")
        for key in setup + play:
            quiet(g)
            before = len(protocol(g))
            sent = time.time()
            g.keys(key)
            if key in play and key != "q":
                wait_until(lambda: any(m["begun"] for m in protocol(g)[before:]),
                           timeout=60, what=f"speech after {key}")
                begun = next(m["begun"] for m in protocol(g)[before:]
                             if m["begun"])
                latencies.append((key, begun - sent))
        g.wait_exit(timeout=60)
        msgs = protocol(g)
        stream = g.console()
    elapsed = time.monotonic() - started
    handed = len(msgs)
    begun = sum(1 for m in msgs if m["begun"])
    full = sum(1 for m in msgs if m["ended"] and not m["cancelled"])
    cut = [m["text"] for m in msgs if m["cancelled"]]
    heard = "".join(squeezed(m["text"]) for m in msgs
                    if m["ended"] and m["text"] not in VOICE_ONLY)
    spoken = sum(m["ended"] - m["begun"] for m in msgs
                 if m["begun"] and m["ended"])
    print(f"utterances handed to the voice: {handed}; begun {begun}; "
          f"heard in full {full}; cut {len(cut)} {cut if cut else ''}")
    print(f"time spent speaking {spoken:.1f} s of a {elapsed:.1f} s run")
    print("heard, in order, is the console stream exactly: "
          f"{'yes' if heard == squeezed(stream) else 'NO'} "
          f"({len(squeezed(stream))} characters without blanks)")
    for key, seconds in latencies:
        print(f"  key {key:3} -> start of speech {seconds * 1000:6.0f} ms")
    values = sorted(s for _, s in latencies)
    print(f"key -> start of speech: median {values[len(values) // 2] * 1000:.0f} ms, "
          f"max {values[-1] * 1000:.0f} ms")


if __name__ == "__main__":
    main()
