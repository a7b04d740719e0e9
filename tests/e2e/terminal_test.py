#!/usr/bin/env python3
"""The bytes that reach the terminal, as tmux's pipe-pane records them.

Drawn mode: each screen change goes out once; the banner once per screen
that shows it, and a clip neither clears nor repaints the table. Screen-
reader mode: plain lines, a new one wherever the game moves to another row,
broken at blanks to fit the terminal, no cursor addressing; standard
output (a file here) keeps the exact stream.
"""

import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(__file__))
from harness import (  # noqa: E402
    CONTINUE,
    DECISION,
    QUESTION,
    GameRun,
    check,
    run_cases,
    wait_until)

ROUNDS = 2
# The keypad mode switches (smkx, rmkx), which go out around every child of
# a drawn game and never in screen-reader mode.
KEYPAD = re.compile(rb"\x1b\[\?1[hl]\x1b[=>]")


def record(g):
    """Records the pane of a held game from its first byte, and lets the
    game start."""
    path = os.path.join(g.root, "tty.raw")
    g.tmux("pipe-pane", "-o", "-t", "game", f"cat >> {path}")
    g.release()
    return path


def play_rounds(g):
    """From the instructions question: one deck, $100, ROUNDS rounds of a
    $10 bet (staying where the game asks), Esc, the summary, the end."""
    g.expect(QUESTION)
    g.decline_instructions_and_choose_one_deck()
    g.answer("100")
    for r in range(ROUNDS):
        g.bet_and_stay()
        g.sleep_settle()
        g.keys("Space" if r + 1 < ROUNDS else "Escape")
    g.expect("Press Any Key")
    g.sleep_settle()
    g.keys("Space")
    check(g.wait_exit() == 0, "the game did not end normally")


def read(path):
    wait_until(lambda: os.path.exists(path), what="the terminal recording")
    with open(path, "rb") as f:
        return f.read()


def drawn_mode():
    with GameRun("tty-drawn", speech=False) as g:
        g.expect("Quenwick\r\n")
        path = record(g)
        play_rounds(g)
        tty = read(path)
    banners = tty.count(b"FELT-HAND")
    # The shuffle screen and every round start show the banner.
    check(banners == ROUNDS + 1,
          f"the banner went out {banners} times for {ROUNDS} rounds")
    clears = tty.count(b"\x1b[H\x1b[J") + tty.count(b"\x1b[H\x1b[2J")
    screens = banners + tty.count(b"Felt - Hand")
    # One clear for each screen the game itself clears, and the last one
    # when the game leaves; none for a clip.
    check(clears <= screens + 1,
          f"{clears} clears for {screens} screens the game cleared")
    # Each clip gets the terminal with the keypad in its normal mode, and
    # the table is not asked where the cursor is after a clip that echoes
    # nothing.
    clips = tty.count(b"\x1b[?1l\x1b>")
    check(clips >= 3 * ROUNDS, f"only {clips} clips seen")
    check(b"\x1b[6n" not in tty, "the terminal was asked where its cursor is")
    print(f"  drawn: {banners} banners for {ROUNDS} rounds and the shuffle, "
          f"{clears} clears, {clips} clips, {len(tty)} bytes")


def screen_reader_mode():
    with GameRun("tty-reader", speech=False, held=True,
                 env={"FELTHAND_SCREEN_READER": "1"}) as g:
        # Narrower than the game's longest line, so that lines break.
        g.tmux("resize-window", "-t", "game", "-x", "50")
        path = record(g)
        play_rounds(g)
        tty = read(path)
        stream = g.console()
    check(not KEYPAD.search(tty), "keypad mode switches in the lines")
    text = tty.decode("latin-1").replace("\r\r\n", "\r\n")
    check("\x1b" not in text, f"escape sequences in the lines: {text!r}")
    # The prompts on rows 20 and 22 are two lines; standard output keeps
    # them run together, as the game wrote them.
    check("\r\nS = Stay  D = Double down\r\nH = Hit\r\n" in text
          or CONTINUE in stream and "S = Stay" not in stream,
          f"the prompts are not two lines: {text!r}")
    check(DECISION in stream
          or "S = Stay" not in stream, "standard output was changed")
    # The typed answers are shown as typed, never in standard output: the
    # decks after their question, the money on a line of its own (its
    # question ends its line), the bet after its question; Enter ends the
    # line. Without them the lines are the stream (checked below).
    answers = [("(1-6) 1\r\n", "(1-6)\r\n"),
               ("start with\r\n100\r\n", "start with\r\n"),
               ("How much is your bet 10\r\n", "How much is your bet\r\n")]
    for shown, asked in answers:
        check(shown in text, f"the answer is not shown as {shown!r}: {text!r}")
        text = text.replace(shown, asked)
    check("\r\nYou have $ 100\r\nHow much is your bet\r\nbet = $ 10\r\n" in text,
          f"the bet question and the bet line run together: {text!r}")
    lines = text.split("\r\n")
    long_lines = [line for line in lines if len(line) > 50]
    check(not long_lines, f"lines wider than the terminal: {long_lines}")
    # Every character of the stream, in order, and nothing else.
    check("".join(text.split()) == "".join(stream.split()),
          f"the lines do not hold the stream in order:\n{text!r}\n{stream!r}")
    # The stream's lines wider than the terminal break between words (lines
    # that run two places of the screen together aside).
    shown = text.split()
    wide = [line.split() for line in stream.split("\r\n")
            if len(line) > 50 and all(w in shown for w in line.split())]
    check(wide, "no line of the stream is wider than the terminal")
    for words in wide:
        check(any(shown[i:i + len(words)] == words for i in range(len(shown))),
              f"{' '.join(words)!r} broken inside a word:\n{text}")
    print(f"  screen reader: {len(lines)} lines, {len(wide)} wider than the "
          "50-column terminal broken at blanks")


def small_window():
    """A window smaller than the table: the player is told so, in words on
    the terminal, from the start until the first key; then the table takes
    the rows back."""
    warning = ("felthand: this window has 60 columns and 20 rows; the table "
               "needs 80 by 25 and is cut.")
    with GameRun("small-window", held=True) as g:
        g.tmux("resize-window", "-t", "game", "-x", "60", "-y", "20")
        g.release()
        g.expect(QUESTION)
        g.sleep_settle()
        shown = " ".join(row.strip() for row in g.screen_rows()[:20])
        check(warning in shown, f"no warning on the screen:\n{g.screen()}")
        check(warning not in g.console(), "the warning reached standard output")
        g.keys("n")
        g.expect(" Please enter the number of decks")
        g.sleep_settle()
        shown = " ".join(row.strip() for row in g.screen_rows()[:20])
        check("felthand: this window" not in shown,
              f"the warning stayed after the first key:\n{g.screen()}")
    print("  small window: warned until the first key")


CASES = [
    ("drawn mode", drawn_mode),
    ("screen-reader mode", screen_reader_mode),
    ("small window", small_window),
]


def main():
    run_cases(CASES)


if __name__ == "__main__":
    main()
