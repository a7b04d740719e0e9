#!/usr/bin/env python3
"""Faults the game must survive.

Killed in the middle of a clip, the game leaves the terminal as it found
it and no clip shell or player behind. A player killed mid-clip, a missing
driver, missing clips or no sndout at all: the game plays on in silence and
nothing from the failed player reaches the screen or the console stream.
A damaged driver (cut short, random, for another machine) is the same: the
game plays on in silence. What a terminal sends that is no key (control
strings, mouse reports, Alt with a cursor key) never ends the session or
starts a round. The largest bankroll never turns into Infinity or NaN. A
clip command too long, or a COMSPEC that names nothing, ends the game with
"Illegal function call" in the console stream and the cause on standard
error only.
"""

import os
import shutil
import signal
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(__file__))
from harness import (  # noqa: E402
    CONTINUE,
    DECISION,
    GAME_DIR,
    QUESTION,
    GameRun,
    check,
    run_cases,
    wait_until,
    write_tone_wave)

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
    g.expect_any([DECISION, CONTINUE])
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
    finds no output, the player is told so once, and the game plays on in
    silence."""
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
            # Said once in the whole run, with sndout's reason, though
            # every clip failed alike.
            told = [t for t in g.spoken()
                    if t.startswith("The clips make no sound")]
            check(len(told) == 1, f"no-output notice said {len(told)} times")
            check("Error SNDOUT07" in told[0] and "Hearing the clips" in told[0],
                  f"the notice lacks the reason or the way on: {told[0]!r}")


def driver_damaged(how):
    """The game folder's OVWDSK.DRV replaced by a damaged copy."""
    def prepare(game):
        path = os.path.join(game, "OVWDSK.DRV")
        with open(path, "rb") as f:
            image = f.read()
        with open(path, "wb") as f:
            f.write(how(image))
    return prepare


def plays_on_with_driver(name, how):
    def run():
        with GameRun(f"driver-{name}", prepare=driver_damaged(how)) as g:
            g.expect("Quenwick\r\n")
            play_to_summary(g)
            played, _ = g.audio.snapshot()
            check(played == 0, f"{played} bytes of audio from a damaged driver")
    return run


ESC = "1b"
# What terminals send that is no key, as hexadecimal bytes for tmux: none of
# it may read as Esc (the game would end) or as Space (the next round).
TERMINAL_NOISE = [
    ("OSC title", ESC + " 5d 30 3b 74 69 74 6c 65 07"),
    ("OSC colour reply", ESC + " 5d 31 31 3b 72 67 62 3a 30 2f 30 2f 30 " + ESC + " 5c"),
    ("APC", ESC + " 5f 47 69 3d 31 3b 4f 4b " + ESC + " 5c"),
    ("DCS", ESC + " 50 31 24 72 30 6d " + ESC + " 5c"),
    ("Alt+Up", ESC + " " + ESC + " 5b 41"),
    ("X10 mouse press", ESC + " 5b 4d 20 21 21"),
    ("SGR mouse press and release",
     ESC + " 5b 3c 30 3b 35 3b 35 4d " + ESC + " 5b 3c 30 3b 35 3b 35 6d"),
]


def terminal_noise_at_the_continue_prompt():
    with GameRun("noise") as g:
        g.expect(QUESTION)
        g.decline_instructions_and_choose_one_deck()
        g.answer("100")
        g.bet_and_stay()
        for name, hex_bytes in TERMINAL_NOISE:
            g.sleep_settle()
            consumed = len(g.console())
            g.tmux("send-keys", "-t", "game", "-H", *hex_bytes.split())
            g.sleep_settle()
            after = g.console()[consumed:]
            check("How much is your bet" not in after and "You played" not in after,
                  f"{name} was taken for a key: {after!r}")
        g.keys("e")
        g.expect("You played 1 hands\r\n")
        g.expect("Press Any Key")
        g.sleep_settle()
        g.keys("Space")
        check(g.wait_exit() == 0, "exit status")
        check_terminal_restored(g)


def largest_bankroll():
    """The largest single amount, then a Black Jack with all of it bet and
    all of it bet again: the win saturates instead of becoming Infinity, and
    nothing is ever written as Infinity or NaN. The frozen clock fixes the
    shuffle: round 1 Three and Five against 19, round 2 Ace and King
    against Jack and Ten."""
    with GameRun("largest", frozen_clock=True) as g:
        g.expect(QUESTION)
        g.decline_instructions_and_choose_one_deck()
        g.sleep_settle()
        g.type("9" * 45)  # more than the largest single amount
        g.keys("Enter")
        g.expect("You have $ %3.402823E+38\r\n")

        def bet(text):
            g.expect("How much is your bet ")
            g.sleep_settle()
            g.type(text)
            g.keys("Enter")

        bet("1")
        for key in ("h", "h", "s"):
            g.expect(DECISION)
            g.sleep_settle()
            g.keys(key)
        g.expect(CONTINUE)
        g.sleep_settle()
        g.keys("Space")
        bet("100%")
        g.expect(" Your Black Jack Wins")
        g.expect("You now have $ %3.402823E+38\r\n")
        g.expect(CONTINUE)
        g.sleep_settle()
        g.keys("Space")
        bet("100%")
        g.expect("bet = $ %3.402823E+38\r\n")
        if g.expect_any([DECISION, CONTINUE]) == 0:
            g.sleep_settle()
            g.keys("s")
            g.expect(CONTINUE)
        g.sleep_settle()
        g.keys("e")
        g.expect("Press Any Key")
        g.sleep_settle()
        g.keys("Space")
        check(g.wait_exit() == 0, "exit status")
        stream = g.console()
        for word in ("Infinity", "NaN"):
            check(word not in stream, f"{word} in the console stream")


def illegal_function_call(name, config, comspec, cause):
    """The game ends at the title clip; the console stream names only the
    error, the cause goes to standard error (here the terminal)."""
    def run():
        saved = os.environ.get("COMSPEC")
        if comspec is not None:
            os.environ["COMSPEC"] = comspec
        try:
            with GameRun(name, config=config) as g:
                rc = g.wait_exit()
                check(rc == 1, f"exit status {rc}")
                stream = g.console()
                check(stream.endswith("Quenwick\r\nfelthand: Illegal function call\r\n"),
                      f"console stream ends {stream[-80:]!r}")
                check(cause not in stream, "the cause reached the console stream")
                wait_until(lambda: cause in g.screen().replace("\n", ""),
                           what="the cause on standard error")
                check_terminal_restored(g)
        finally:
            if saved is None:
                os.environ.pop("COMSPEC", None)
            else:
                os.environ["COMSPEC"] = saved
    return run


CASES = [
    ("SIGTERM in the middle of a clip", killed_mid_clip(signal.SIGTERM)),
    ("SIGHUP in the middle of a clip", killed_mid_clip(signal.SIGHUP)),
    ("sndout killed in the middle of a clip", player_killed_mid_clip),
    ("no driver", plays_on_without("OVWDSK.DRV")),
    ("no clips", plays_on_without("*.wav")),
    ("no sndout", plays_on_without("sndout")),
    ("no sound output", no_sound_output),
    ("driver cut short", plays_on_with_driver("cut", lambda b: b[:4096])),
    ("driver of random bytes",
     plays_on_with_driver("random", lambda b: os.urandom(len(b)))),
    ("driver built for another machine",
     plays_on_with_driver("foreign", lambda b: b[:18] + bytes([0xb7, 0]) + b[20:])),
    ("terminal strings and mouse reports at the continue prompt",
     terminal_noise_at_the_continue_prompt),
    ("the largest bankroll", largest_bankroll),
    ("clip command over 124 characters",
     illegal_function_call("long-command", b"sndout /q " + b"x" * 110 + b"\r\n",
                           None, "more than 124")),
    ("COMSPEC names nothing runnable",
     illegal_function_call("comspec", b"sndout /q\r\n", "/nonexistent/shell",
                           "COMSPEC names nothing that can be run: /nonexistent/shell")),
]


def main():
    run_cases(CASES)


if __name__ == "__main__":
    main()
