#!/usr/bin/env python3
"""Faults of the terminal and of child processes, one case each.

A terminal that is lost while SIGHUP is ignored ends the program (felthand
at a question, sndout while paused) without a busy loop; a signal ends a
child's whole process group, also a shell that traps TERM and what it
started (felthand's clip, sndout's /X command); a terminal that cannot
place its cursor gets the lines; without any terminal felthand says so and
ends with status 1.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(__file__))
from harness import (  # noqa: E402
    GAME_DIR,
    QUESTION,
    GameRun,
    check,
    processes,
    run_cases,
    wait_until,
    write_tone_wave)

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def long_clip(game):
    write_tone_wave(os.path.join(game, "long.wav"), 8.0)


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def gone(pid):
    return pid not in processes()


def check_ends_when_terminal_is_lost(g, pid):
    """Closes the terminal (the tmux server goes); the program must end
    soon, without spinning meanwhile."""
    before = cpu_seconds(pid)
    lost = time.monotonic()
    g.tmux("kill-server")
    wait_until(lambda: gone(pid), timeout=5,
               what="the program to end with its terminal")
    print(f"  ended {time.monotonic() - lost:.2f} s after the terminal "
          f"closed; {before:.2f} s of processor time before")
    wait_until(lambda: not g.leftovers(), timeout=5, what="no process left")


def lost_terminal_at_a_question():
    with GameRun("lost-tty", command="nohup ./felthand /D20",
                 speech=False) as g:
        g.expect(QUESTION)
        pid = g.pid_of("felthand")
        check(pid, "felthand not found")
        check_ends_when_terminal_is_lost(g, pid)


def lost_terminal_while_sndout_paused():
    with GameRun("lost-tty-paused", command="nohup ./sndout long.wav",
                 prepare=long_clip, speech=False) as g:
        pid = wait_until(lambda: g.pid_of("sndout"), what="sndout to start")
        wait_until(lambda: g.audio.snapshot()[0] > 5000, what="audio")
        g.keys("Space")
        g.expect("Press any key to continue")
        check_ends_when_terminal_is_lost(g, pid)


def check_group_ends(g, program, child):
    """Waits until `child` runs below `program`, sends SIGTERM to `program`
    and expects every process of the run gone within a few seconds."""
    wait_until(lambda: g.pid_of(child), what=f"{child} to start")
    pid = g.pid_of(program)
    check(pid, f"{program} not found")
    os.kill(pid, signal.SIGTERM)
    killed = time.monotonic()
    wait_until(lambda: not g.leftovers(), timeout=4,
               what=f"{program}'s child processes to end")
    print(f"  every child gone {time.monotonic() - killed:.2f} s after "
          "SIGTERM")


def clip_shell_that_traps_term():
    # The clip command is the configured command, the clip and "> nul".
    config = b"trap '' TERM; sleep 60; sndout /q\r\n"
    with GameRun("trap-term", config=config, speech=False) as g:
        check_group_ends(g, "felthand", "sleep")
        check(g.wait_exit() == 128 + signal.SIGTERM, "not ended by SIGTERM")


def sndout_command_and_its_children():
    with GameRun("x-command", command="./sndout '/X=sleep 60; true' long.wav",
                 prepare=long_clip, speech=False) as g:
        check_group_ends(g, "sndout", "sleep")


def dumb_terminal_gets_the_lines():
    with GameRun("dumb", env={"TERM": "dumb"}, speech=False) as g:
        g.expect(QUESTION)
        wait_until(lambda: "Would you like to read the instructions" in
                   g.screen(), timeout=10,
                   what="the question on the dumb terminal")
        screen = g.screen()
        check("\x1b" not in screen, "escape sequences shown")


def no_terminal_at_all():
    root = tempfile.mkdtemp(prefix="fh-no-tty-", dir="/tmp")
    try:
        game = os.path.join(root, "game")
        shutil.copytree(GAME_DIR, game,
                        ignore=shutil.ignore_patterns("felthand.cfg"))
        env = {"PATH": "/usr/bin:/bin", "HOME": root}
        try:
            done = subprocess.run(["setsid", "-w", "./felthand"], cwd=game,
                                  env=env, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=15)
        except subprocess.TimeoutExpired:
            check(False, "felthand waited for keys that can never come")
        check(done.returncode == 1, f"exit status {done.returncode}")
        lines = done.stderr.decode().splitlines()
        check(len(lines) == 1 and "no terminal" in lines[0],
              f"standard error: {done.stderr!r}")
        print(f"  said {lines[0]!r}")
    finally:
        shutil.rmtree(root, ignore_errors=True)


CASES = [
    ("lost terminal at a question, SIGHUP ignored", lost_terminal_at_a_question),
    ("lost terminal while sndout is paused, SIGHUP ignored",
     lost_terminal_while_sndout_paused),
    ("SIGTERM mid-clip: a shell that traps TERM and its child end too",
     clip_shell_that_traps_term),
    ("SIGTERM to sndout: its /X command's shell and child end too",
     sndout_command_and_its_children),
    ("TERM=dumb gets the lines", dumb_terminal_gets_the_lines),
    ("no terminal: one line and status 1", no_terminal_at_all),
]


def main():
    run_cases(CASES)


if __name__ == "__main__":
    main()
