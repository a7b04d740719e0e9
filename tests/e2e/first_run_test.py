#!/usr/bin/env python3
"""A first run from the empty folder to the end, played by keys as a
player would: the player selection, the instructions question, the setup
questions, rounds that reach every settlement the keys can reach, the
repeat keys and the toggle, then E, the summary and the last key.

The wall clock of felthand is frozen at noon so the cards come out the
same on every run; the keys are still chosen from the cards announced, so
the run stays correct if the shuffle changes.
"""

import os
import re
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(__file__))
from harness import (  # noqa: E402
    CONTINUE,
    DECISION,
    GameRun,
    check,
    wait_until)

TOTAL = re.compile(r"So( (\d+) (Busted )?| Black Jack )is what you have\r\n")
COUNT = re.compile(r"(?:your 2 cards are |Your (\d+) Cards Are )")
OUTCOMES = {
    " Your Black Jack Wins": "player blackjack",
    " Dealer Has Black Jack You Lose Your Bet": "dealer blackjack",
    " busted equals loss of Bet": "bust",
    " Dealer Busted": "dealer busted",
    " You Win": "comparison",
    " Dealer Wins": "comparison",
    " A Push": "comparison",
}
MAX_ROUNDS = 30


def last_hand(text):
    """(card count, total) of the player's latest hand in the stream."""
    totals = list(TOTAL.finditer(text))
    counts = list(COUNT.finditer(text))
    check(totals and counts, "no hand announced before the decision prompt")
    total = totals[-1]
    value = 21 if total.group(2) is None else int(total.group(2))
    count = counts[-1].group(1)
    return (2 if count is None else int(count)), value


def outcome_of(text):
    line = re.findall(r"\n( [A-Za-z ]+)\r\nYou now have \$ ", text)
    check(line, "no outcome line before the new bankroll")
    check(line[-1] in OUTCOMES, f"unknown outcome line {line[-1]!r}")
    return line[-1]


def first_decision_extras(g):
    """F1 to F5 and T twice at the first decision prompt: each repeat key
    re-announces its part of the table, T confirms both ways."""
    table = [
        ("F1", "You have $ 1,000\r\nbet = $ 10\r\n"),
        ("F2", " Your 2 Cards Are "),
        ("F3", "Dealers cards are Question and "),
        ("F4", DECISION),
        ("F5", "\r\n"),
        ("t", " Speech toggled please continue"),
        ("T", " Speech toggled please continue"),
    ]
    for key, text in table:
        g.sleep_settle()
        g.keys(key)
        g.expect(text)
    # F5 during a round has no outcome yet: only its line end follows F4.
    check(f"{DECISION}\r\n Speech toggled" in g.console(),
          "F5 wrote more than a line end during the round")


def play(g):
    goals = set()
    round_no = 0
    while True:
        round_no += 1
        g.expect("How much is your bet ")
        g.sleep_settle()
        g.type("10")
        g.keys("Enter")
        g.expect("bet = $ 10\r\n")
        g.expect("Dealers cards are Question and ")
        first = True
        while True:
            which = g.expect_any([DECISION, CONTINUE])
            if which == 1:
                break
            if round_no == 1 and first:
                # The drawn table at the decision prompt.
                g.wait_screen(1, 35, "FELT-HAND")
                g.wait_screen(20, 11, "S = Stay  D = Double down")
                g.wait_screen(22, 11, "H = Hit")
                check(g.at(3, 3, "You have $ 1,000"), "bankroll line not drawn")
                first_decision_extras(g)
            count, total = last_hand(g.console())
            g.sleep_settle()
            if count == 2 and total in (10, 11) and "double" not in goals:
                g.keys("d")
                g.expect(" double down")
                g.expect("Bet = $ 20\r\n")
                goals.add("double")
            elif "refused" not in goals:
                g.keys("d")
                g.expect(" double down")
                g.expect("you can't do that\r\n")
                goals.add("refused")
            elif "bust" not in goals:
                g.keys("h")
                g.expect(f"Your {count + 1} Cards Are ")
            else:
                g.keys("s")
                g.expect(" The 2 dealers Cards Are ")
            first = False
        outcome = OUTCOMES[outcome_of(g.console())]
        goals.add(outcome)
        g.wait_screen(22, 3, CONTINUE)
        if {"double", "refused", "bust", "comparison"} <= goals:
            # F5 at the continue prompt repeats the outcome just settled.
            line = outcome_of(g.console())
            g.sleep_settle()
            before = g.offset
            g.keys("F5")
            start, _ = g.expect(f"{line}\r\n")
            check(start == before, "F5 wrote more than the outcome line")
            return round_no
        check(round_no < MAX_ROUNDS, f"settlements reached: {sorted(goals)}")
        g.sleep_settle()
        g.keys("Space")


def main():
    started = time.monotonic()
    with GameRun("first-run", args=["/D20"], config=None, frozen_clock=True) as g:
        # Title, then the player selection (no felthand.cfg yet).
        g.expect("Felt - Hand\r\n")
        g.expect(" Please press the number of the sound player program to try\r\n"
                 " 1 = sndout\r\n 2 = plany\r\n 3 = playwav\r\n")
        g.wait_screen(8, 1, " Please press the number of the sound player")
        check(g.at(1, 33, "Felt - Hand"), "title not drawn under the selection")
        g.sleep_settle()
        g.keys("1")
        g.expect(" Press y to use this sound player\r\n"
                 " or if you didn't hear anything then press n to try a "
                 "different player\r\n")
        played, clips = g.audio.snapshot()
        check(played > 20000 and clips >= 1,
              f"the test clips wrote no audio ({played} bytes)")
        g.sleep_settle()
        g.keys("y")

        question = " Would you like to read the instructions ( Y or N )"
        g.expect(question)
        g.wait_screen(5, 14, question)
        with open(os.path.join(g.game, "felthand.cfg"), "rb") as f:
            check(f.read() == b"sndout /q\r\n", "felthand.cfg does not hold the choice")
        g.wait_spoken(question)  # a prompt without a line end is spoken too
        g.sleep_settle()
        g.keys("x")  # any other key asks again
        g.expect(question)
        g.sleep_settle()
        g.keys("n")

        g.expect(" Please enter the number of decks of cards that you wish to "
                 "play with (1-6)")
        g.wait_screen(12, 1, " Please enter the number of decks")
        g.sleep_settle()
        g.type("1")
        g.keys("Enter")
        g.expect(" There is a one dollar bet minimum\r\n"
                 " How much money do you want to start with\r\n")
        g.sleep_settle()
        g.type("1000")
        g.keys("Enter")
        g.expect(" please wait while I shuffle the cards\r\n")
        g.expect(" O K let's play\r\n")

        rounds = play(g)

        g.sleep_settle()
        g.keys("e")
        g.expect("Felt - Hand\r\n")
        summary = g.expect(r"You played (\d+) hands\r\nYou started with \$ 1,000\r\n"
                           r" *You (now have|owe) \$ [0-9.,]+\r\n", regex=True)
        check(int(summary.group(1)) == rounds,
              f"summary counts {summary.group(1)} hands, {rounds} were played")
        g.expect("Thank you for playing come back soon!\r\nPress Any Key")
        g.wait_screen(23, 3, "Press Any Key")
        g.wait_spoken("Press Any Key")
        g.sleep_settle()
        g.keys("q")
        rc = g.wait_exit()
        check(rc == 0, f"exit status {rc}")

        stream = g.console()
        check(re.search(r"(?<!\r)\n", stream) is None, "a line end without CR")
        check(re.search(r"\r(?!\n)", stream) is None, "a CR without LF")
        check("How much is your bet " in stream, "bet question not spoken")
        check(re.search(r"So \d+ is what you have\r\n", stream),
              "no total line of the form 'So N is what you have'")
        spoken = g.spoken()
        for text in ["Felt - Hand", " Please press the number of the sound "
                     "player program to try", question,
                     " Speech toggled please continue", "Press Any Key",
                     "Thank you for playing come back soon!"]:
            check(text in spoken, f"{text!r} never reached speech")
        check(g.stty("before") == g.stty("after"), "terminal settings changed")
        cursor, alternate = g.pane_flags()
        check(cursor and not alternate, "cursor hidden or screen not restored")
        check(g.screen().strip() == "",
              f"the clips left text on the screen:\n{g.screen()}")
        played, clips = g.audio.snapshot()
        check(clips >= 10, f"only {clips} clips wrote audio")
        check(not g.leftovers(), "processes left behind")
    print(f"first run: {rounds} rounds, {played} audio bytes, "
          f"{time.monotonic() - started:.1f} s")


if __name__ == "__main__":
    main()
