#!/usr/bin/env python3
"""Time from a key press to the first byte of the answer on standard output.

Run from the source tree after a build:

    python3 bench/key_latency.py [--game-dir build/game] [--rounds 6]
                                 [--presses 5]

felthand runs in a pseudo-terminal with a felthand.cfg whose player command
is `true`, so every clip ends at once, and pauses cut to a hundredth (/D1).
At the decision prompt of each round the script writes a repeat key to the
pty master and times, with one monotonic clock, the moment the first new
byte can be read from the game's standard output pipe. The keys answered at
once are measured: `>` (F4, the prompt again) and the F4 key itself as the
terminal sends it (ESC O S, decoded by ncurses). Beside them, with the same timing, `cat` on a raw pty gives the floor of
the round trip on this machine. Then S stays, Space plays
on and Enter bets the same again, and the next round's prompt is measured.
Goal: under 5 ms; the median is judged, the maximum shown beside it.
"""
import argparse
import os
import statistics
import sys
import select
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_game  # noqa: E402

GOAL_MS = 5.0
KEYS = {">": b">", "F4": b"\x1bOS"}


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p / 100))]


class RawCat:
    """`cat` reading a raw pty and writing to a pipe: the floor of the
    round trip (pty, a woken process, a pipe) on this machine, timed the
    same way as the game."""

    def __init__(self):
        self.master, slave = os.openpty()
        tty.setraw(slave)
        read_end, write_end = os.pipe()
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.setsid()
                os.dup2(slave, 0)
                os.dup2(write_end, 1)
                os.execvp("cat", ["cat"])
            finally:
                os._exit(127)
        os.close(slave)
        os.close(write_end)
        self.stdout = read_end
        self.out = bytearray()

    def type(self, keys):
        os.write(self.master, keys)

    def pump(self, timeout):
        ready, _, _ = select.select([self.stdout], [], [], timeout)
        if ready:
            self.out += os.read(self.stdout, 4096)

    def settle(self):
        time.sleep(0.15)
        self.pump(0)

    def close(self):
        os.kill(self.pid, 15)
        os.waitpid(self.pid, 0)
        os.close(self.master)
        os.close(self.stdout)


def one_press(game, key, timeout=2.0):
    """Writes `key` to the terminal; returns ms until stdout has a byte."""
    before = len(game.out)
    start = time.perf_counter()
    game.type(key)
    while len(game.out) == before:
        if time.perf_counter() - start > timeout:
            raise TimeoutError("no answer to the key")
        game.pump(timeout)
    return (time.perf_counter() - start) * 1000.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game-dir", default="build/game")
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--presses", type=int, default=5,
                        help="presses of each key per prompt")
    args = parser.parse_args()

    times = {name: [] for name in KEYS}
    floor = []
    cat = RawCat()
    game = pty_game.PtyGame(os.path.abspath(args.game_dir),
                            player_command="true")
    try:
        mark = game.drive_to_first_bet()
        for _ in range(args.rounds):
            game.drive_to_decision_prompt(mark)
            for _ in range(args.presses):
                for name, key in KEYS.items():
                    times[name].append(one_press(game, key))
                    game.settle()
                floor.append(one_press(cat, b">"))
                cat.settle()
            mark = len(game.out)
            game.type("s")
            mark_continue = game.wait_for(pty_game.CONTINUE_PROMPT, mark)
            game.settle()
            game.type(" ")
            mark = game.wait_for("How much is your bet", mark_continue)
            game.settle()
            game.type("\r")
    finally:
        game.close()
        cat.close()

    print("Key press to the first byte on standard output, at the decision "
          f"prompt ({args.rounds} rounds x {args.presses} presses); "
          f"goal: under {GOAL_MS:g} ms")
    missed = False
    for name, values in times.items():
        median = statistics.median(values)
        worst = max(values)
        missed |= median >= GOAL_MS
        print(f"  key {name:<3} n={len(values):<3} median {median:6.2f} ms "
              f"({'met' if median < GOAL_MS else 'MISSED'})  "
              f"min {min(values):6.2f}  90th {percentile(values, 90):6.2f}  "
              f"max {worst:6.2f} ms "
              f"({'met' if worst < GOAL_MS else 'over'})")
    print(f"  floor: cat on a raw pty, n={len(floor):<3} median "
          f"{statistics.median(floor):6.2f} ms  min {min(floor):6.2f}  90th "
          f"{percentile(floor, 90):6.2f}  max {max(floor):6.2f} ms")
    print(f"  load average at the end: {os.getloadavg()[0]:.2f} "
          f"on {os.cpu_count()} cores (a busy machine stretches the maximum)")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
