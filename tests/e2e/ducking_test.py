#!/usr/bin/env python3
"""The clips under the voice, heard on two sinks of the private PulseAudio:
the voice (speech-dispatcher's espeak-ng, at its real pace) on the daemon's
own sink, the clips (TONEBOX OUT:) on a second null sink of the test's. Both
are recorded from their monitors, each sample placed in time by its count
from the moment the recorder started.

The title clip is replaced by a steady tone that outlasts the title's lines:
it starts while the voice still says them and goes on after the voice has
stopped, so one clip shows both levels.

  default: at the game's default effects volume, the tone sounds at least
           10 dB lower while the voice speaks than after it, and its level
           after the voice is the default volume's share of the tone.
  volume:  the same at FELTHAND_EFFECTS_VOLUME=100 and 50: after the voice
           the tone sounds as written at 100, and 18 dB lower at 50, as the
           mixer's cubic scale says.

Words pick the cases (default, volume); none runs them all.
"""

import math
import os
import struct
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(__file__))
from harness import (  # noqa: E402
    DEFAULT_TIMEOUT,
    QUESTION,
    GameRun,
    check,
    private_pulse_server,
    run_cases,
    wait_until,
    write_tone_wave)

RATE = 22050
WINDOW = RATE // 20  # 50 ms
TONE_SECONDS = 9.0
TONE_AMPLITUDE = 8000  # write_tone_wave's
# The RMS level of that sine, in dB below full scale.
TONE_DB = 20 * math.log10(TONE_AMPLITUDE / math.sqrt(2) / 32768)
VOICE_FLOOR_DB = -45.0  # a window above this holds speech
DEFAULT_VOLUME = 48  # card_game/main.cc's kDefaultEffectsVolume


def cubic_db(volume):
    return 60 * math.log10(volume / 100)


def level_db(samples):
    power = sum(v * v for v in samples) / max(1, len(samples))
    return 10 * math.log10(power / 32768 ** 2) if power > 0 else -200.0


def mean_db(levels):
    """The power mean of levels in dB."""
    return 10 * math.log10(sum(10 ** (d / 10) for d in levels) / len(levels))


class Recorder:
    """A sink's monitor, recorded from the moment the first samples come:
    sample i sounded at started + i / RATE (monotonic clock)."""

    def __init__(self, server, source):
        self.samples = []
        self.started = None
        self._lock = threading.Lock()
        self._process = subprocess.Popen(
            ["parec", "--raw", "--format=s16le", f"--rate={RATE}",
             "--channels=1", f"--device={source}", "--latency-msec=10"],
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            env=dict(os.environ, PULSE_SERVER=server))
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()
        wait_until(lambda: self.started is not None,
                   what=f"samples from {source}")

    def _read(self):
        rest = b""
        while True:
            block = self._process.stdout.read1(65536)
            if not block:
                return
            now = time.monotonic()
            block = rest + block
            whole = len(block) // 2 * 2
            values = struct.unpack(f"<{whole // 2}h", block[:whole])
            rest = block[whole:]
            with self._lock:
                if self.started is None:
                    self.started = now - len(values) / RATE
                self.samples.extend(values)

    def windows(self):
        """(start time, level in dB) of each 50 ms window so far."""
        with self._lock:
            samples = list(self.samples)
        return [(self.started + i / RATE, level_db(samples[i:i + WINDOW]))
                for i in range(0, len(samples) - WINDOW + 1, WINDOW)]

    def stop(self):
        self._process.terminate()
        try:
            self._process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self._process.kill()
        self._thread.join(timeout=2)


class ClipSink:
    """A null sink of the test's own on the private daemon, kept rendering
    in small blocks by a client playing silence, as tools/private-pulse
    keeps the daemon's own sink."""

    def __init__(self, server):
        self.server = server
        self.name = f"felthand_clips_{os.getpid()}"
        self.env = dict(os.environ, PULSE_SERVER=server)
        out = subprocess.run(
            ["pactl", "load-module", "module-null-sink",
             f"sink_name={self.name}", f"rate={RATE}", "channels=1",
             "format=s16le", "norewinds=1"],
            env=self.env, capture_output=True, text=True, check=True,
            stdin=subprocess.DEVNULL, timeout=DEFAULT_TIMEOUT)
        self.module = out.stdout.strip()
        self.silence = subprocess.Popen(
            ["pacat", "--playback", "--raw", "--format=s16le",
             f"--rate={RATE}", "--channels=1", "--latency-msec=40",
             f"--device={self.name}", "--client-name=clip-silence"],
            stdin=open("/dev/zero", "rb"), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, env=self.env)

    def close(self):
        self.silence.terminate()
        try:
            self.silence.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.silence.kill()
        subprocess.run(["pactl", "unload-module", self.module], env=self.env,
                       capture_output=True, stdin=subprocess.DEVNULL,
                       timeout=DEFAULT_TIMEOUT)


def long_title(game):
    write_tone_wave(os.path.join(game, "tl.wav"), TONE_SECONDS)


def measure(volume):
    """Plays the title under the voice at `volume` (None: the game's
    default) and returns the levels in dB: the voice while both sound, the
    tone while the voice speaks, the tone after the voice, and the voice
    over the whole run (the same lines in every run)."""
    server = private_pulse_server()
    sink = ClipSink(server)
    recorders = []
    try:
        env = {"TONEBOX": f"A220 I7 D1 H5 OUT:{sink.name}"}
        if volume is not None:
            env["FELTHAND_EFFECTS_VOLUME"] = str(volume)
        voice = Recorder(server, "felthand.monitor")
        clips = Recorder(server, f"{sink.name}.monitor")
        recorders = [voice, clips]
        with GameRun(f"duck{volume}", args=["/D20"], prepare=long_title,
                     voice="pulse", env=env) as g:
            g.expect("Quenwick\r\n")
            wait_until(lambda: g.pid_of("sndout"), what="sndout to start")
            # The clip has ended when the game asks its next question.
            g.expect(QUESTION, timeout=TONE_SECONDS + DEFAULT_TIMEOUT)
    finally:
        for r in recorders:
            r.stop()
        sink.close()

    tone = [(t, d) for t, d in clips.windows() if d > TONE_DB - 80]
    check(tone, "the tone never reached the clip sink")
    tone_start, tone_end = tone[0][0], tone[-1][0]
    check(tone_end - tone_start > TONE_SECONDS * 0.8,
          f"the tone sounded {tone_end - tone_start:.1f} s of "
          f"{TONE_SECONDS:.0f} s")
    spoken = [(t, d) for t, d in voice.windows()
              if tone_start <= t <= tone_end and d > VOICE_FLOOR_DB]
    check(spoken, "the voice did not speak while the title clip played")
    voice_end = spoken[-1][0] + 0.05
    # What the server held when the voice stopped, and the ramp, are heard
    # at the ducked gain: the tone after the voice is taken from 0.8 s on.
    spoken_at = {round(t / 0.05) for t, _ in spoken}
    under = [d for t, d in tone
             if tone_start + 0.1 < t < voice_end - 0.1
             and round(t / 0.05) in spoken_at]
    after = [d for t, d in tone if voice_end + 0.8 < t < tone_end - 0.1]
    check(under, "no stretch of the tone sounded with the voice")
    check(len(after) * 0.05 > 1.0,
          f"the voice spoke until {voice_end - tone_start:.1f} s into the "
          f"{TONE_SECONDS:.0f} s tone: too little tone after it")
    whole = [d for _, d in voice.windows() if d > VOICE_FLOOR_DB]
    return (mean_db([d for _, d in spoken]), mean_db(under), mean_db(after),
            mean_db(whole))


def report(name, voice, under, after, _=None):
    print(f"{name}: voice {voice:.1f} dBFS; tone under it {under:.1f} "
          f"({under - voice:+.1f} dB to the voice), after it {after:.1f} "
          f"(ducked by {after - under:.1f} dB)")


def default_volume():
    voice, under, after, _ = measure(None)
    report("default volume", voice, under, after)
    check(after - under >= 10,
          f"the tone was lowered by {after - under:.1f} dB under the voice")
    expected = TONE_DB + cubic_db(DEFAULT_VOLUME)
    check(abs(after - expected) < 1.5,
          f"the tone sounded at {after:.1f} dBFS after the voice, not "
          f"{expected:.1f} (the default volume)")
    check(under < voice - 10,
          f"the tone under the voice was {under - voice:+.1f} dB to it")


def two_volumes():
    for volume in (100, 50):
        voice, under, after, whole = measure(volume)
        report(f"volume {volume}", voice, under, after)
        check(after - under >= 10,
              f"at volume {volume} the tone was lowered by only "
              f"{after - under:.1f} dB under the voice")
        # The tone as recorded against the tone as written, and against
        # the voice of the same run.
        print(f"volume {volume}: the tone {after - TONE_DB:+.1f} dB to the "
              f"file, {after - whole:+.1f} dB to the voice")
        check(abs(after - TONE_DB - cubic_db(volume)) < 1.0,
              f"at volume {volume} the tone sounded "
              f"{after - TONE_DB:+.1f} dB to the file, not "
              f"{cubic_db(volume):+.1f} (the cubic scale)")


if __name__ == "__main__":
    run_cases([("default", default_volume), ("volume", two_volumes)])
