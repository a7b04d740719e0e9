#!/usr/bin/env python3
"""Faults the game must survive.

Killed in the middle of a clip, the game leaves the terminal as it found
it and no clip shell or player behind. A player killed mid-clip, a missing
driver, missing clips or no sndout at all: the game plays on in silence and
nothing from the failed player reaches the screen or the console stream.
"""

import os
import shutil
import signal
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(__file__))
from harness import GAME_DIR, GameRun, check, wait_until, write_tone_wave  # noqa: E402

QUESTION = " Would you like to read the instructions ( Y or N )"
PLAYER_NOISE = ["SNDOUT", "sndout", "not found", "Error", "CRITICAL"]


def long_title(game):
    write_tone_wave(os.path.join(game, "tl.wav"), 8.0)


def remove(*names):
    def prepare(game):
        for name in os.listdir(game):
            if any(name == n or (n.startswith("*") and name.endswith(n[1:]))
                   for n in names):
                os.remove(os.path.join(game, name))
    return prepare


def wait_clip_playing(g):
    g.expect("Quenwick\r\n")
    wait_until(lambda: g.pid_of("sndout"), what="sndout to start")
    wait_until(lambda: g.audio.snapshot()[0] > 5000, what="the clip's audio")


def check_terminal_restored(g):
    check(g.stty("before") == g.stty("after"),
          f"terminal settings changed:\n{g.stty('before')}\n{g.stty('after')}")
    cursor, alternate = g.pane_flags()
    check(cursor, "cursor left hidden")
    check(not alternate, "alternate screen left on")


def check_no_children(g, timeout=10):
    wait_until(lambda: not g.leftovers(), timeout=timeout,
               what="the clip shell and player to end")


def check_quiet_screen(g):
    screen = g.screen()
    for noise in PLAYER_NOISE:
        check(noise not in screen, f"{noise!r} on the screen:\n{screen}")


def play_to_summary(g):
    """From the instructions question to the end of the program by Esc."""
    g.expect(QUESTION)
    g.decline_instructions_and_choose_one_deck()
    g.sleep_settle()
    g.type("100")
    g.keys("Enter")
    g.expect(" O K let's play\r\n")
    g.expect("How much is your bet ")
    g.sleep_settle()
    g.type("10")
    g.keys("Enter")
    g.expect("your 2 cards are ")
    g.expect_any(["S = Stay  D = Double downH = Hit",
                  "Press Space Bar to continue or E to Exit"])
    check_quiet_screen(g)
    g.sleep_settle()
    g.keys("Escape")
    g.expect("You played 1 hands\r\nYou started with $ 100\r\n")
    g.expect("Press Any Key")
    g.sleep_settle()
    g.keys("Space")
    rc = g.wait_exit()
    check(rc == 0, f"exit status {rc}")
    check_terminal_restored(g)
    # What a failed player printed while it had the terminal would be
    # left on the normal screen once the game's own screen is gone.
    check(g.screen().strip() == "", f"left on the screen:\n{g.screen()}")
    stream = g.console()
    for noise in PLAYER_NOISE:
        check(noise not in stream, f"{noise!r} in the console stream")
    check_no_children(g)


def killed_mid_clip(sig):
    def run():
        with GameRun(f"sig{sig}", prepare=long_title) as g:
            wait_clip_playing(g)
            felthand = g.pid_of("felthand")
            check(felthand, "felthand not found")
            os.kill(felthand, sig)
            killed = time.monotonic()
            rc = g.wait_exit(timeout=15)
            check(rc == 128 + sig, f"exit status {rc}, not death by signal {sig}")
            check_terminal_restored(g)
            # Gone at once, not at the end of the 8 s clip.
            check_no_children(g, timeout=3)
            print(f"  game and clip ended {time.monotonic() - killed:.2f} s "
                  "after the signal")
    return run


def player_killed_mid_clip():
    with GameRun("player-killed", prepare=long_title) as g:
        wait_clip_playing(g)
        os.kill(g.pid_of("sndout"), signal.SIGKILL)
        killed = time.monotonic()
        # The title clip plays again at the end; the shipped one is short.
        shutil.copy(os.path.join(GAME_DIR, "tl.wav"), g.game)
        g.expect(QUESTION, timeout=20)
        check(time.monotonic() - killed < 4, "the game waited out the clip")
        g.offset -= len(QUESTION)
        play_to_summary(g)


def plays_on_without(*names):
    def run():
        with GameRun("without-" + "-".join(n.strip("*.") for n in names),
                     prepare=remove(*names)) as g:
            g.expect("Quenwick\r\n")
            play_to_summary(g)
            if "sndout" in names or "OVWDSK.DRV" in names:
                played, _ = g.audio.snapshot()
                check(played == 0, f"{played} bytes of audio without a player")
    return run


def no_sound_output():
    """No sound server answers and ALSA has no device: every clip's sndout
    finds no output, and the game plays on in silence."""
    with tempfile.TemporaryDirectory() as empty:
        config = os.path.join(empty, "asound.conf")
        open(config, "w").close()
        env = {"PULSE_SERVER": os.path.join(empty, "no-server"),
               "ALSA_CONFIG_PATH": config}
        with GameRun("no-sound-output", env=env) as g:
            g.expect("Quenwick\r\n")
            play_to_summary(g)
            played, clips = g.audio.snapshot()
            check(played == 0 and clips == 0,
                  f"{played} bytes in {clips} streams without an output")


CASES = [
    ("SIGTERM in the middle of a clip", killed_mid_clip(signal.SIGTERM)),
    ("SIGHUP in the middle of a clip", killed_mid_clip(signal.SIGHUP)),
    ("sndout killed in the middle of a clip", player_killed_mid_clip),
    ("no driver", plays_on_without("OVWDSK.DRV")),
    ("no clips", plays_on_without("*.wav")),
    ("no sndout", plays_on_without("sndout")),
    ("no sound output", no_sound_output),
]


def main():
    only = sys.argv[1:]
    failures = []
    for name, case in CASES:
        if only and not any(o in name for o in only):
            continue
        started = time.monotonic()
        try:
            case()
            print(f"ok   {name} ({time.monotonic() - started:.1f} s)")
        except AssertionError as e:
            failures.append(name)
            print(f"FAIL {name}: {e}")
    if failures:
        sys.exit(f"{len(failures)} case(s) failed: {failures}")


if __name__ == "__main__":
    main()
