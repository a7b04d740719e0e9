#!/usr/bin/env python3
"""While a clip plays its keys belong to sndout, and the player hears what
they did: the pause and the command shell are told at once, with the way
back, and keys the clip took are named once it ends. Each case plays a long
title clip and presses its keys once the clip's audio flows.

  shell:     S opens the shell; speaking mode says so (the voice log), and
             `exit` and Enter bring the game back to its first question.
  pause:     Space pauses; screen-reader mode writes it on the terminal, and
             any key goes on.
  pause-drawn: the same on the drawn table's bottom row.
  keys:      a bet typed over the clip (2, 0, Enter); screen-reader mode
             names the keys after the clip, and the game never got them.
  keys-spoken: the same, said by the voice.

Words pick the cases; none runs them all.
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(__file__))
from harness import (  # noqa: E402
    QUESTION,
    GameRun,
    check,
    processes,
    run_cases,
    wait_until,
    write_tone_wave)

CLIP_SECONDS = 10.0
BYTES_PER_SECOND = 22050 * 2  # mono 16-bit, as the sink renders it
NOTICE_SECONDS = 2.0  # the longest a player may wait for the notice

PAUSED = "The sound is paused. Press any key to go on."
SHELL = ("The sound player opened a command shell. Type exit and Enter to "
         "come back to the game.")
TAKEN = "The sound took the keys 2, 0, Enter. Type them again."


def long_title(game):
    write_tone_wave(os.path.join(game, "tl.wav"), CLIP_SECONDS)


def clip_playing(g):
    g.expect("Quenwick\r\n")
    wait_until(lambda: g.pid_of("sndout"), what="sndout to start")
    wait_until(lambda: g.audio.snapshot()[0] > BYTES_PER_SECOND // 4,
               what="the title clip's audio")
    check(QUESTION not in g.console(), "the game did not wait for its clip")


def joined_screen(g):
    """The terminal's text with its lines joined, as a reader follows it
    across the breaks of a narrow window."""
    return " ".join(" ".join(line.split()) for line in g.screen().split("\n"))


def within(seconds, predicate, what):
    """Waits for `predicate` and checks that it came within `seconds`."""
    begun = time.monotonic()
    wait_until(predicate, timeout=seconds * 10, what=what)
    took = time.monotonic() - begun
    check(took <= seconds, f"{what} took {took:.1f} s")
    return took


def shell_case():
    with GameRun("news-shell", prepare=long_title, voice="clock") as g:
        clip_playing(g)
        g.keys("s")
        took = within(NOTICE_SECONDS, lambda: SHELL in g.spoken(),
                      "the shell notice spoken")
        # The shell holds the terminal: typing exit brings the game back.
        player = g.pid_of("sndout")
        wait_until(lambda: any(ppid == player
                               for ppid, _, _ in processes().values()),
                   what="the shell to start")
        g.type("exit")
        g.keys("Enter")
        g.expect(QUESTION, timeout=CLIP_SECONDS * 3)
        check(SHELL not in g.console(), "the notice reached standard output")
        g.decline_instructions_and_choose_one_deck()
    print(f"shell: said after {took:.2f} s; exit brought the game back")


def pause_case():
    with GameRun("news-pause", prepare=long_title, speech=False,
                 env={"FELTHAND_SCREEN_READER": "1"}) as g:
        clip_playing(g)
        g.keys("Space")
        took = within(NOTICE_SECONDS, lambda: PAUSED in joined_screen(g),
                      "the pause notice on the terminal")
        # Paused: nothing more plays until the key that goes on.
        check(g.pid_of("sndout"), "sndout ended during its pause")
        g.keys("x")
        # The rest of the clip, then the game's question.
        g.expect(QUESTION, timeout=CLIP_SECONDS * 3)
        check(PAUSED not in g.console(), "the notice reached standard output")
        g.decline_instructions_and_choose_one_deck()
    print(f"pause: written after {took:.2f} s; a key went on")


def pause_drawn_case():
    with GameRun("news-pause-drawn", prepare=long_title, speech=False) as g:
        clip_playing(g)
        g.keys("Space")
        # The drawn table keeps its place; the notice takes the bottom row
        # while sndout holds the terminal.
        took = within(NOTICE_SECONDS,
                      lambda: g.screen_rows()[24].strip() == PAUSED,
                      "the pause notice on the bottom row")
        g.keys("x")
        g.expect(QUESTION, timeout=CLIP_SECONDS * 3)
        # The game still reads its keys in its own modes.
        g.decline_instructions_and_choose_one_deck()
    print(f"pause drawn: on the bottom row after {took:.2f} s")


def keys_case(spoken):
    if spoken:
        run = GameRun("news-keys-spoken", prepare=long_title, voice="clock")
    else:
        run = GameRun("news-keys", prepare=long_title, speech=False,
                      env={"FELTHAND_SCREEN_READER": "1"})
    with run as g:
        clip_playing(g)
        g.type("20")
        g.keys("Enter")
        # Then the clip ends by itself (Esc would end it sooner, but adds
        # no key of its own to the report).
        g.expect(QUESTION, timeout=CLIP_SECONDS * 3)
        ended = time.monotonic()
        if spoken:
            wait_until(lambda: TAKEN in g.spoken(), timeout=NOTICE_SECONDS * 5,
                       what="the taken keys spoken")
        else:
            wait_until(lambda: TAKEN in joined_screen(g),
                       timeout=NOTICE_SECONDS * 5,
                       what="the taken keys on the terminal")
        took = time.monotonic() - ended
        check(TAKEN not in g.console(), "the notice reached standard output")
        g.decline_instructions_and_choose_one_deck()
    print(f"keys{' spoken' if spoken else ''}: named {took:.2f} s after "
          "the question")


if __name__ == "__main__":
    run_cases([
        ("shell", shell_case),
        ("pause", pause_case),
        ("pause-drawn", pause_drawn_case),
        ("keys", lambda: keys_case(False)),
        ("keys-spoken", lambda: keys_case(True)),
    ])
