#!/usr/bin/env python3
"""The clip player owns the terminal while a clip plays: Esc typed during a
long title clip stops it, and the game goes on well before the clip's end."""

import os
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(__file__))
from harness import (  # noqa: E402
    QUESTION,
    GameRun,
    check,
    wait_until,
    write_tone_wave)

CLIP_SECONDS = 8.0
BYTES_PER_SECOND = 22050 * 2  # mono 16-bit, as the sink renders it


def long_title(game):
    write_tone_wave(os.path.join(game, "tl.wav"), CLIP_SECONDS)


def main():
    with GameRun("esc", args=["/D20"], prepare=long_title) as g:
        g.expect("Quenwick\r\n")
        # The title clip is playing once sndout runs and audio flows.
        wait_until(lambda: g.pid_of("sndout"), what="sndout to start")
        wait_until(lambda: g.audio.snapshot()[0] > BYTES_PER_SECOND // 4,
                   what="the title clip's audio")
        check(QUESTION not in g.console(), "the game did not wait for its clip")
        pressed = time.monotonic()
        g.keys("Escape")
        g.expect(QUESTION, timeout=CLIP_SECONDS * 3)
        waited = time.monotonic() - pressed
        check(waited < CLIP_SECONDS / 2,
              f"the game went on {waited:.1f} s after Esc; the clip was not stopped")
        played, _ = g.audio.snapshot()
        check(played < CLIP_SECONDS * BYTES_PER_SECOND * 0.75,
              f"{played} bytes of audio: the whole clip played")
        check(g.pid_of("sndout") is None, "sndout still running")

        # The game has its keys back: the Esc went to the player only.
        g.decline_instructions_and_choose_one_deck()
    print(f"Esc stopped an {CLIP_SECONDS:.0f} s clip; the game went on "
          f"after {waited:.2f} s")


if __name__ == "__main__":
    main()
