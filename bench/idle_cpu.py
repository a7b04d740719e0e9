#!/usr/bin/env python3
"""Processor time felthand uses while it waits for a key.

Run from the source tree after a build:

    python3 bench/idle_cpu.py [--game-dir build/game] [--seconds 10]

felthand runs in a pseudo-terminal (its controlling terminal, so it draws on
/dev/tty and reads keys there) with a felthand.cfg, so no player selection
runs. It is measured waiting at the instructions question and at the
decision prompt of a round (where it also reads the joystick). For each wait
the script reads utime + stime from /proc/PID/stat before and after, and
prints the share of one core. Goal: below 0.5 % of one core.

With --sndout it also measures `sndout /q` playing a long silent clip on a
private PulseAudio daemon (tools/private-pulse) in a pty (its wait for the
end of output, keys and the driver's status); that figure is shown for
information.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_game  # noqa: E402

GOAL_PERCENT = 0.5


def measure(pid, seconds):
    """Share of one core (percent) the process uses over `seconds`."""
    ticks = pty_game.clock_ticks_per_second()
    before = pty_game.cpu_ticks(pid)
    start = time.monotonic()
    time.sleep(seconds)
    after = pty_game.cpu_ticks(pid)
    elapsed = time.monotonic() - start
    used = (after - before) / ticks
    return used, 100.0 * used / elapsed, after - before


def report(name, used, percent, ticks, seconds, goal=True):
    verdict = ""
    if goal:
        verdict = "  met" if percent < GOAL_PERCENT else "  MISSED"
    print(f"{name:<40} {ticks:>4} ticks  {used * 1000:8.1f} ms in {seconds:g} s"
          f"  {percent:6.3f} % of a core"
          + (f"  (goal < {GOAL_PERCENT} %){verdict}" if goal else ""))


def game_waits(game_dir, seconds):
    results = []
    game = pty_game.PtyGame(game_dir, player_command="true")
    try:
        game.drive_to_instructions_question()
        used, percent, ticks = measure(game.pid, seconds)
        results.append(("felthand, instructions question", used, percent,
                        ticks))
        mark = game.drive_to_first_bet()
        game.drive_to_decision_prompt(mark)
        used, percent, ticks = measure(game.pid, seconds)
        results.append(("felthand, decision prompt", used, percent, ticks))
    finally:
        game.close()
    return results


def sndout_wait(game_dir, seconds):
    folder = pty_game.make_scratch_folder(game_dir, "true")
    clip = os.path.join(folder, "long.wav")
    with wave.open(clip, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(11025)
        w.writeframes(b"\x80" * int(11025 * (seconds + 3)))
    private_pulse = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                 "..", "tools", "private-pulse")
    pulse_dir = tempfile.mkdtemp(prefix="idle-cpu-pulse-")
    server = subprocess.run(
        [private_pulse, "start", pulse_dir, "11025", "1"], check=True,
        capture_output=True, text=True,
        stdin=subprocess.DEVNULL).stdout.split()[-1]
    master, slave = os.openpty()
    env = dict(os.environ, PULSE_SERVER=server, TERM="xterm")
    proc = subprocess.Popen(
        [os.path.join(folder, "sndout"), "/q", "long.wav"], cwd=folder,
        env=env, stdin=slave, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True,
        preexec_fn=lambda: __import__("fcntl").ioctl(
            0, __import__("termios").TIOCSCTTY, 0))
    os.close(slave)
    try:
        time.sleep(1.0)
        if proc.poll() is not None:
            raise RuntimeError(f"sndout ended early ({proc.returncode})")
        used, percent, ticks = measure(proc.pid, seconds)
    finally:
        proc.terminate()
        proc.wait()
        os.close(master)
        subprocess.run(["rm", "-rf", folder])
        subprocess.run([private_pulse, "stop", pulse_dir],
                       stdin=subprocess.DEVNULL)
        subprocess.run(["rm", "-rf", pulse_dir])
    return used, percent, ticks


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game-dir", default="build/game")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--sndout", action="store_true",
                        help="also measure sndout while it plays")
    args = parser.parse_args()
    game_dir = os.path.abspath(args.game_dir)

    print(f"Processor time while waiting {args.seconds:g} s "
          f"(clock ticks of 1/{pty_game.clock_ticks_per_second()} s); "
          f"goal: below {GOAL_PERCENT} % of one core")
    missed = False
    for name, used, percent, ticks in game_waits(game_dir, args.seconds):
        report(name, used, percent, ticks, args.seconds)
        missed |= percent >= GOAL_PERCENT
    if args.sndout:
        used, percent, ticks = sndout_wait(game_dir, args.seconds)
        report("sndout /q, playing (private PulseAudio)", used, percent, ticks,
               args.seconds, goal=False)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
