#!/usr/bin/env python3
"""The clips under the voice, heard on two sinks of the private PulseAudio:
the voice (speech-dispatcher's espeak-ng, at its real pace) on the daemon's
own sink, the clips (TONEBOX OUT:) on a second null sink of the test's. Both
are recorded from their monitors, each sample placed in time by its count
from the moment the recorder started.

The title clip is replaced by a steady tone that outlasts the title's lines:
it starts while the voice still says them and goes on after the voice has
stopped, so one clip shows both levels; Esc stops it once it has sounded
a few seconds after the voice.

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
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(__file__))
from harness import (  # noqa: E402
    DEFAULT_TIMEOUT,
    QUESTION,
    GameRun,
    NullSink,
    SinkRecorder,
    check,
    private_pulse_server,
    run_cases,
    wait_until,
    write_tone_wave)

# Long enough to outlast the title's lines on any machine; Esc ends it once
# the tone has sounded this long after the voice.
TONE_SECONDS = 40.0
AFTER_VOICE_SECONDS = 4.0
TONE_AMPLITUDE = 8000  # write_tone_wave's
# The RMS level of that sine, in dB below full scale.
TONE_DB = 20 * math.log10(TONE_AMPLITUDE / math.sqrt(2) / 32768)
VOICE_FLOOR_DB = -45.0  # a window above this holds speech
DEFAULT_VOLUME = 48  # card_game/main.cc's kDefaultEffectsVolume


def cubic_db(volume):
    return 60 * math.log10(volume / 100)


def mean_db(levels):
    """The power mean of levels in dB."""
    return 10 * math.log10(sum(10 ** (d / 10) for d in levels) / len(levels))


def long_title(game):
    write_tone_wave(os.path.join(game, "tl.wav"), TONE_SECONDS)


def measure(volume):
    """Plays the title under the voice at `volume` (None: the game's
    default) and returns the levels in dB: the voice while both sound, the
    tone while the voice speaks, the tone after the voice, and the voice
    over the whole run (the same lines in every run)."""
    server = private_pulse_server()
    sink = NullSink(server, f"felthand_clips_{os.getpid()}")
    recorders = []
    try:
        env = {"TONEBOX": f"A220 I7 D1 H5 OUT:{sink.name}"}
        if volume is not None:
            env["FELTHAND_EFFECTS_VOLUME"] = str(volume)
        voice = SinkRecorder(server, "felthand.monitor")
        clips = SinkRecorder(server, f"{sink.name}.monitor")
        recorders = [voice, clips]
        with GameRun(f"duck{volume}", args=["/D20"], prepare=long_title,
                     voice="pulse", env=env) as g:
            g.expect("Quenwick\r\n")
            wait_until(lambda: g.pid_of("sndout"), what="sndout to start")

            # However long the voice takes on a loaded machine, the tone
            # outlasts it: once the voice has been silent for a while under
            # the tone, Esc stops the clip, as a player would.
            def tone_after_voice():
                spoken = [t for t, d in voice.windows() if d > VOICE_FLOOR_DB]
                sounded = [t for t, d in clips.windows() if d > TONE_DB - 80]
                return (spoken and sounded and g.voice_quiet() and
                        sounded[-1] - spoken[-1] > AFTER_VOICE_SECONDS)
            wait_until(tone_after_voice, timeout=TONE_SECONDS, interval=0.5,
                       what="the tone to sound on after the voice")
            g.keys("Escape")
            # The clip has ended when the game asks its next question.
            g.expect(QUESTION)
    finally:
        for r in recorders:
            r.stop()
        sink.close()

    tone = [(t, d) for t, d in clips.windows() if d > TONE_DB - 80]
    check(tone, "the tone never reached the clip sink")
    tone_start, tone_end = tone[0][0], tone[-1][0]
    spoken = [(t, d) for t, d in voice.windows()
              if tone_start <= t <= tone_end and d > VOICE_FLOOR_DB]
    check(spoken, "the voice did not speak while the title clip played")
    voice_end = spoken[-1][0] + 0.05
    # What the server held when the voice stopped, and the ramp, are heard
    # at the ducked gain: the tone after the voice is taken from 0.8 s on at
    # the earliest.
    spoken_at = {round(t / 0.05) for t, _ in spoken}
    under = [d for t, d in tone
             if tone_start + 0.1 < t < voice_end - 0.1
             and round(t / 0.05) in spoken_at]
    # On a loaded machine the voice's end may reach the game late: the
    # level after the voice is the one the tone settles at, over its last
    # stretch before Esc.
    after_from = max(voice_end + 0.8, tone_end - 1.6)
    after = [d for t, d in tone if after_from < t < tone_end - 0.1]
    check(under, "no stretch of the tone sounded with the voice")
    check(after and tone_end - 0.1 - after_from > 1.0,
          f"the voice spoke until {voice_end - tone_start:.1f} s into the "
          f"tone, which stopped {tone_end - voice_end:.1f} s later: too "
          "little tone after it")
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
