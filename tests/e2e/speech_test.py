#!/usr/bin/env python3
"""Speaking mode heard through a private speech-dispatcher whose voice takes
real time: tools/speech-clock "speaks" each utterance for a time in
proportion to its length and logs when it starts and ends, so an utterance
cut off shows as a start without its end.

  heard: a player who waits for the voice before every key hears the whole
         console stream, in order, every utterance to its end.
  cut:   a key pressed while the voice speaks cuts what was said before it;
         the lines the key brings (F2, F3) are heard whole.

  pause: a key typed during a pause cuts what was said before the pause,
         never what the game says after it.
  unreachable: with no speech-dispatcher to reach, the player is told once
         on standard error and with the bell, and play goes on.

  error: a failure that ends the game is heard in full before it ends.

  review: a key pressed while lines wait their turn cuts them all; F7 says
         again, in order, each of them that was not heard to its end, and
         F6 the last line; neither adds a byte to the console stream.

  note:  a voice and a module speech-dispatcher does not list are noted on
         a line of the terminal and said, and speech goes on.

Words pick the cases (heard, cut, pause, unreachable, error, review, note);
none runs them all.
"""

import os
import re
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(__file__))
from harness import GameRun, check, wait_until  # noqa: E402

# Said by the voice only, never on the console stream: the echo of the
# typed answers, the refusal beeps, and why F5 before the outcome brings
# nothing.
VOICE_ONLY = {"0", "1", "beep", "No outcome yet"}


class Voice:
    """The voice log of a run: utterances with their start and end times."""

    def __init__(self, run):
        self.path = os.path.join(run.speech_dir, "voice.log")
        self.run = run

    def lines(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def utterances(self):
        """[text, start, end or None] in the order spoken. The voice speaks
        one utterance at a time, so a start not followed by its end was cut."""
        said = []
        for line in self.lines():
            event, stamp, text = (line.split(" ", 2) + [""])[:3]
            if event == "start":
                said.append([text, float(stamp), None])
            elif event == "end" and said and said[-1][0] == text:
                said[-1][2] = float(stamp)
        return said

    def wait_quiet(self):
        """Until the game waits for a key and the voice has said all."""
        self.run.sleep_settle()
        state = {"n": -1, "since": time.monotonic()}

        def quiet():
            lines = self.lines()
            if len(lines) != state["n"]:
                state["n"], state["since"] = len(lines), time.monotonic()
                return False
            done = not lines or lines[-1].startswith("end ")
            return done and time.monotonic() - state["since"] > 0.4
        wait_until(quiet, what="the voice to finish")

    def wait_heard(self):
        """Until the voice has said, each in full, the whole console stream
        so far, then is quiet: a player who waits for the voice before a key
        while nothing was cut. On a loaded machine the lines may reach the
        voice a while after the game wrote them, after a moment of quiet."""
        def all_said():
            heard = "".join(squeezed(u[0]) for u in self.utterances()
                            if u[2] is not None and u[0] not in VOICE_ONLY)
            return heard == squeezed(self.run.console())
        wait_until(all_said, what="the voice to say the whole stream")
        self.wait_quiet()

    def wait_start(self, text, after):
        """The utterance `text` starting at or after index `after`; returns
        its index."""
        def found():
            for i, u in enumerate(self.utterances()[after:], after):
                if squeezed(u[0]) == squeezed(text):
                    return i + 1
            return None
        return wait_until(found, what=f"{text!r} starting") - 1


def squeezed(text):
    return re.sub(r"\s+", "", text)


def start_game(g, voice):
    """Through the setup questions to the first decision prompt, waiting for
    the voice before each key."""
    g.expect(" Would you like to read the instructions ( Y or N )")
    for keys in ["n", "1", "Enter", "1", "0", "0", "0", "Enter", "1", "0",
                 "Enter"]:
        voice.wait_heard()
        g.keys(keys)
    g.expect("H = Hit")


def heard_in_full():
    with GameRun("speech-heard", args=["/D20"], frozen_clock=True,
                 voice="clock") as g:
        voice = Voice(g)
        start_game(g, voice)
        # F1 to F5, a refused double down (the frozen shuffle deals 8), a
        # hit, stay, leave, and the key after the summary.
        for key in ["F1", "F2", "F3", "F4", "F5", "d", "h", "s", "e", "q"]:
            voice.wait_heard()
            g.keys(key)
            if key == "d":
                g.expect("you can't do that\r\n")
            if key == "e":
                g.expect("Press Any Key")
                voice.wait_quiet()
        check(g.wait_exit() == 0, "the game did not end cleanly")
        said = voice.utterances()
        cut = [u[0] for u in said if u[2] is None]
        check(not cut, f"cut although the player waited: {cut}")
        seen = [u[0] for u in said]
        heard = "".join(squeezed(u[0]) for u in said if u[0] not in VOICE_ONLY)
        stream = squeezed(g.console())
        check(heard == stream,
              "what was heard is not the console stream:\n"
              f"heard  {heard}\nstream {stream}")
        for needed in ["you can't do that", "beep", "No outcome yet", "H = Hit",
                       "S = Stay  D = Double down", "Press Any Key"]:
            check(needed in seen, f"{needed!r} never heard")
        print(f"heard: {len(said)} utterances, all in full, "
              f"{len(stream)} characters of the stream")


def key_cuts_only_earlier():
    # A slow voice, so that each key surely lands while the voice speaks,
    # even on a loaded machine.
    os.environ["SPEECH_CLOCK_PACE"] = "0.06"
    try:
        cut_while_speaking()
    finally:
        del os.environ["SPEECH_CLOCK_PACE"]


def cut_while_speaking():
    with GameRun("speech-cut", args=["/D20"], frozen_clock=True,
                 voice="clock") as g:
        voice = Voice(g)
        start_game(g, voice)
        prompt = voice.wait_start("S = Stay  D = Double down", 0)
        latencies = []
        for key, brings in [("F2", ["Your 2 Cards Are Three and Five",
                                    "So 8 is what you have"]),
                            ("F3", ["Dealers cards are Question and Eight"])]:
            g.sleep_settle(voice_quiet=False)  # the key lands in speech
            sent = time.time()
            g.keys(key)
            voice.wait_start(brings[0], prompt + 1)
            voice.wait_quiet()
            said = voice.utterances()
            cut_one = said[prompt]
            check(cut_one[2] is None,
                  f"{cut_one[0]!r} was not cut by {key}")
            after = said[prompt + 1:]
            check([squeezed(u[0]) for u in after] ==
                  [squeezed(b) for b in brings],
                  f"{key} brought {[u[0] for u in after]}, "
                  f"not {brings}")
            check(all(u[2] is not None for u in after),
                  f"what {key} brought was cut: {after}")
            latencies.append(after[0][1] - sent)
            # F4 repeats the prompt; the next key comes while it is said.
            g.keys("F4")
            prompt = voice.wait_start("S = Stay  D = Double down",
                                      len(said))
        print("cut: key to start of its line " +
              ", ".join(f"{t * 1000:.0f} ms" for t in latencies))


def key_in_a_pause_spares_what_follows():
    """A key typed during the pause after the outcome line cuts what was said
    before the pause, never the bankroll and the prompt written after it.
    The clock runs (a frozen one would make pauses instant), so the cards
    vary; no clip plays after the outcome, so the key reaches the game."""
    outcomes = [" Dealer Busted", " You Win", " Dealer Wins", " A Push",
                " busted equals loss of Bet", " Your Black Jack Wins",
                " Dealer Has Black Jack You Lose Your Bet"]
    with GameRun("speech-pause", args=["/D100", "/NOQUIP", "/NOCASH",
                                       "NOSLIDE"], voice="clock") as g:
        voice = Voice(g)
        g.expect(" Would you like to read the instructions ( Y or N )")
        for keys in ["n", "1", "Enter", "1000", "Enter", "10", "Enter"]:
            g.sleep_settle()
            if keys.isdigit():
                g.type(keys)
            else:
                g.keys(keys)
        which = g.expect_any(["H = Hit"] + [o + "\r\n" for o in outcomes])
        if which == 0:
            g.sleep_settle()
            g.keys("s")
            which = g.expect_any([o + "\r\n" for o in outcomes]) + 1
        outcome = outcomes[which - 1]
        g.keys("x")  # no answer at the continue prompt: the game says nothing
        after_key = g.console()[g.offset:]
        check("You now have" not in after_key,
              f"the key came after the pause: {after_key!r}")
        g.expect("Press Space Bar to continue or E to Exit")
        voice.wait_quiet()
        said = voice.utterances()
        # On a slow voice the outcome may still wait its turn when the key
        # comes, and is then cut before it starts: the key cuts all that was
        # handed over before the pause. What follows the pause is heard.
        after_pause = [i for i, u in enumerate(said)
                       if u[0].startswith("You now have ")]
        check(after_pause, f"the bankroll after the pause was never said: "
              f"{said[-4:]}")
        rest = said[after_pause[-1]:]
        check([u[0].split("$")[0] for u in rest] ==
              ["You now have ", "Press Space Bar to continue or E to Exit"],
              f"after the pause came {rest}")
        check(all(u[2] is not None for u in rest),
              f"a key typed in the pause cut what came after it: {rest}")
    print(f"pause: a key after {outcome!r} spared what followed the pause")


def review_keys():
    # A slow voice, so that the lines of the deal still wait their turn when
    # the game waits at its prompt, even on a loaded machine.
    os.environ["SPEECH_CLOCK_PACE"] = "0.06"
    try:
        review_what_a_key_cut()
    finally:
        del os.environ["SPEECH_CLOCK_PACE"]


def review_what_a_key_cut():
    with GameRun("speech-review", args=["/D20"], frozen_clock=True,
                 voice="clock") as g:
        voice = Voice(g)
        g.expect(" Would you like to read the instructions ( Y or N )")
        for keys in ["n", "1", "Enter", "1", "0", "0", "0", "Enter", "1",
                     "0"]:
            voice.wait_heard()
            g.keys(keys)
        voice.wait_heard()
        before_deal = len(voice.utterances())
        g.keys("Enter")
        # The game waits at its prompt while the voice is still at the
        # deal; the prompt ignores x, which cuts all that was handed over.
        g.expect("H = Hit")
        g.sleep_settle(voice_quiet=False)
        stream = g.console()
        g.keys("x")
        sent = time.time()
        g.keys("F7")
        # Each line said again is heard in full; the last of them is the
        # prompt's.
        wait_until(lambda: any(u[1] >= sent and u[2] is not None and
                               squeezed(u[0]) == squeezed("H = Hit")
                               for u in voice.utterances()),
                   what="the prompt said again")
        voice.wait_quiet()
        said = voice.utterances()
        again = [u for u in said if u[1] >= sent]
        before = said[:len(said) - len(again)]
        cut = [u[0] for u in before[before_deal:] if u[2] is None]
        check(len(cut) <= 1, f"more than one line cut mid-way: {cut}")
        # The stream is every utterance in order: what was heard in full
        # before the key is its beginning, and what the key skipped is the
        # rest.
        heard = "".join(squeezed(u[0]) for u in before
                        if u[2] is not None and u[0] not in VOICE_ONLY)
        whole = squeezed(stream)
        check(whole.startswith(heard),
              f"what was heard is not the stream's beginning:\n{heard}\n"
              f"{whole}")
        skipped = whole[len(heard):]
        check(skipped, "the voice had said everything before the key: no "
              "line waited its turn")
        check("".join(squeezed(u[0]) for u in again) == skipped,
              "F7 did not say again, in order, what was skipped:\n"
              f"said again {[u[0] for u in again]}\nskipped    {skipped}")
        check(all(u[2] is not None for u in again),
              f"what F7 said was cut: {again}")
        if cut:
            check(again[0][0] == cut[0],
                  f"the line cut mid-way {cut[0]!r} was not said first")
        # F6: the last line, once more.
        count = len(said)
        g.sleep_settle()
        g.keys("F6")
        last = wait_until(lambda: voice.utterances()[count:] or None,
                          what="F6 to say something")
        voice.wait_quiet()
        check(squeezed(last[0][0]) == squeezed("H = Hit"),
              f"F6 said {last[0][0]!r}, not the last line")
        check(g.console() == stream,
              "the review keys changed the console stream: "
              f"{g.console()[len(stream):]!r}")
        # The game took neither key: the prompt still answers.
        g.keys("s")
        g.expect("Press Space Bar to continue or E to Exit")
    print(f"review: a key skipped {len(again)} utterances "
          f"({len(cut)} cut mid-way); F7 said them again in order, F6 the "
          "last line")


def settings_not_taken():
    """Standard error is the terminal here: the note is a line of its own
    between the game's lines (screen-reader mode), said by the voice in
    full, never in standard output; the game plays on, speaking."""
    env = {"FELTHAND_SCREEN_READER": "1", "FELTHAND_SPEECH_VOICE": "nosuch",
           "FELTHAND_SPEECH_MODULE": "nomodule"}
    note = ("speech-dispatcher has no output module named nomodule, its own "
            "is used; speech-dispatcher has no voice named nosuch for clock, "
            "its own is used")
    question = " Would you like to read the instructions ( Y or N )"
    with GameRun("speech-note", args=["/D20"], voice="clock", env=env) as g:
        voice = Voice(g)
        g.expect(question)
        voice.wait_quiet()
        said = [u for u in voice.utterances() if u[0] == note]
        check(len(said) == 1 and said[0][2] is not None,
              f"the note was not said once in full: {voice.utterances()}")
        wait_until(lambda: "felthand: speech-dispatcher has no output module"
                   in g.screen(), what="the note on the terminal")
        # Broken to fit the window, it stands apart from the question.
        rows = [r.rstrip() for r in g.screen_rows()]
        check(question in rows, f"the question's line was broken into:\n"
              f"{g.screen()}")
        check("felthand:" not in g.console(), "the note reached standard output")
        g.keys("n")
        g.expect(" Please enter the number of decks of cards")
        voice.wait_start(" Please enter the number of decks of cards that you "
                         "wish to play with (1-6)", 0)
    print("note: an unknown voice and module were noted on the terminal and "
          "said; speech went on")


def service_out_of_reach():
    """Told once, on a line of its own that covers nothing the player needs,
    and with the bell; play goes on. Standard error is the terminal here, so
    the terminal is where the report must be readable: in screen-reader mode
    a line between the game's lines, drawn on the bottom rows under the
    table."""
    report = "felthand: cannot reach speech-dispatcher"
    question = " Would you like to read the instructions ( Y or N )"
    for mode, extra in [("screen-reader", {"FELTHAND_SCREEN_READER": "1"}),
                        ("drawn", {})]:
        env = {"FELTHAND_SPEECH": "1",
               "SPEECHD_ADDRESS": "unix_socket:/nonexistent/speechd.sock",
               **extra}
        with GameRun("speech-unreachable", args=["/D20"], speech=False,
                     env=env) as g:
            g.expect(question)
            wait_until(lambda: report in g.screen(), what="the report")
            rows = g.screen_rows()
            at = [i for i, row in enumerate(rows) if report in row]
            check(len(at) == 1 and rows[at[0]].startswith(report),
                  f"{mode}: the report is not a line of its own:\n{g.screen()}")
            if mode == "drawn":
                check(at[0] >= 22, f"drawn: the report is on row {at[0] + 1}, "
                      "over the table")
                check(g.at(5, 14, question),
                      f"drawn: the question was covered:\n{g.screen()}")
            else:
                check(any(row.rstrip() == question for row in rows),
                      f"screen-reader: the question's line was broken into:"
                      f"\n{g.screen()}")
            g.sleep_settle()
            g.keys("n")
            g.expect(" Please enter the number of decks of cards")
            g.sleep_settle()
            if mode == "screen-reader":
                check(g.screen().count(report) == 1,
                      f"reported other than once:\n{g.screen()}")
            check(report not in g.console(), "the report reached standard output")
            bells = g.tmux("display", "-p", "-t", "game", "#{window_bell_flag}")
            check(bells.strip() == "1", f"{mode}: no bell")
    print("unreachable: told once on a line of its own, with the bell; "
          "play went on")


def error_report_heard():
    """A failure that ends the game is said in full before the game ends."""
    with GameRun("speech-error", args=["/D20"], voice="clock",
                 env={"COMSPEC": "/nonexistent/command"}) as g:
        rc = g.wait_exit()
        check(rc != 0, "the game did not fail without its command interpreter")
        reports = [line for line in g.console().split("\r\n")
                   if line.startswith("felthand: ")]
        check(len(reports) == 1, f"reports on the console: {reports}")
        said = Voice(g).utterances()
        check(said and said[-1][0] == reports[0] and said[-1][2] is not None,
              f"the report {reports[0]!r} was not heard in full: {said[-3:]}")
    print(f"error: {reports[0]!r} heard in full")


CASES = {"heard": heard_in_full, "cut": key_cuts_only_earlier,
         "pause": key_in_a_pause_spares_what_follows,
         "unreachable": service_out_of_reach, "error": error_report_heard,
         "review": review_keys, "note": settings_not_taken}


def main():
    chosen = [w for w in sys.argv[1:] if w in CASES] or list(CASES)
    for name in chosen:
        CASES[name]()


if __name__ == "__main__":
    main()
