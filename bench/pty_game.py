"""Runs felthand in a pseudo-terminal for the benchmarks.

The game gets the pty as its controlling terminal (its own session), so it
draws on /dev/tty and reads keys from there; its standard output goes to a
pipe that the benchmark reads. The drawn screen is read and thrown away so
the game never blocks on a full terminal.

The game runs in a scratch folder that links every file of the ready game
folder and holds its own felthand.cfg, so the player selection never runs
and the real game folder is left as it was.
"""
import fcntl
import os
import select
import shutil
import struct
import tempfile
import termios
import time


DECISION_PROMPT = "H = Hit"
CONTINUE_PROMPT = "Press Space Bar to continue or E to Exit"


def clock_ticks_per_second():
    return os.sysconf(os.sysconf_names["SC_CLK_TCK"])


def cpu_ticks(pid):
    """utime + stime of the whole process (all its threads), in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    # The command name may hold blanks; the fields after it are plain.
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def process_state(pid):
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    return stat[stat.rindex(")") + 2]


def make_scratch_folder(game_dir, player_command):
    """A folder with links to the game's files and a felthand.cfg."""
    folder = tempfile.mkdtemp(prefix="felthand-bench-")
    for name in os.listdir(game_dir):
        if name.lower() == "felthand.cfg":
            continue
        os.symlink(os.path.join(game_dir, name), os.path.join(folder, name))
    with open(os.path.join(folder, "felthand.cfg"), "w") as f:
        f.write(player_command + "\r\n")
    return folder


def spawn_in_pty(argv, env, cwd=None, quiet_stderr=False):
    """Starts argv in a session of its own whose controlling terminal, and
    standard input, is a new 80x25 pty; its standard output goes to a pipe.
    Returns (pid, pty master, read end of the pipe)."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            os.dup2(slave, 0)
            os.dup2(write_end, 1)
            if quiet_stderr:
                devnull = os.open(os.devnull, os.O_WRONLY)
                os.dup2(devnull, 2)
            if cwd:
                os.chdir(cwd)
            os.execve(argv[0], argv, env)
        finally:
            os._exit(127)
    os.close(slave)
    os.close(write_end)
    return pid, master, read_end


class PtyGame:
    """felthand started in a pty; `out` collects its standard output."""

    def __init__(self, game_dir, player_command="true", args=("/D1",),
                 extra_env=None):
        self.folder = make_scratch_folder(game_dir, player_command)
        self.out = bytearray()
        env = dict(os.environ)
        env.update({"TERM": "xterm", "SDL_AUDIODRIVER": "dummy",
                    "LANG": "C.UTF-8"})
        env.pop("FELTHAND_SCREEN_READER", None)
        env.pop("FELTHAND_SPEECH", None)
        if extra_env:
            env.update(extra_env)
        program = os.path.join(self.folder, "felthand")
        pid, self.master, read_end = spawn_in_pty(
            [program, *args], env, cwd=self.folder, quiet_stderr=True)
        self.pid = pid
        self.stdout = read_end
        os.set_blocking(self.stdout, False)
        os.set_blocking(self.master, False)

    def pump(self, timeout):
        """Waits up to `timeout` s for output; returns the new stdout bytes."""
        new = bytearray()
        ready, _, _ = select.select([self.stdout, self.master], [], [], timeout)
        if self.master in ready:
            try:
                os.read(self.master, 65536)  # the drawn screen
            except OSError:
                pass
        if self.stdout in ready:
            try:
                data = os.read(self.stdout, 65536)
            except BlockingIOError:
                data = b""
            if not data:
                raise EOFError("felthand closed its standard output")
            new += data
            self.out += data
        return bytes(new)

    def wait_for(self, text, start=0, timeout=20.0):
        """Pumps until `text` appears in the output after `start`; returns
        the offset just past it."""
        return self.wait_for_any([text], start, timeout)[1]

    def wait_for_any(self, texts, start=0, timeout=20.0):
        """Pumps until one of `texts` appears after `start`; returns it and
        the offset just past it (the earliest one when several did)."""
        deadline = time.monotonic() + timeout
        while True:
            found = [(self.out.find(t.encode(), start), t) for t in texts]
            found = [(at, t) for at, t in found if at >= 0]
            if found:
                at, text = min(found)
                return text, at + len(text.encode())
            left = deadline - time.monotonic()
            if left <= 0:
                tail = bytes(self.out[-300:]).decode(errors="replace")
                raise TimeoutError(f"none of {texts!r}; the output ends: "
                                   f"{tail!r}")
            self.pump(min(left, 0.1))

    def settle(self, quiet=0.15, timeout=5.0):
        """Pumps until the game has written nothing for `quiet` s and sleeps."""
        deadline = time.monotonic() + timeout
        last = time.monotonic()
        while time.monotonic() < deadline:
            before = len(self.out)
            self.pump(0.02)
            now = time.monotonic()
            if len(self.out) != before:
                last = now
            elif now - last >= quiet and process_state(self.pid) == "S":
                return
        raise TimeoutError("the game did not come to rest")

    def type(self, keys):
        os.write(self.master, keys.encode() if isinstance(keys, str) else keys)

    def drive_to_instructions_question(self):
        self.wait_for("Would you like to read the instructions ( Y or N )")
        self.settle()

    def drive_to_first_bet(self, decks="1", money="1000", bet="1"):
        self.drive_to_instructions_question()
        mark = len(self.out)
        self.type("n")
        mark = self.wait_for("(1-6)", mark)
        self.settle()
        self.type(decks + "\r")
        mark = self.wait_for("How much money do you want to start with", mark)
        self.settle()
        self.type(money + "\r")
        mark = self.wait_for("How much is your bet", mark)
        self.settle()
        self.type(bet + "\r")
        return mark

    def drive_to_decision_prompt(self, mark):
        """From a typed bet at `mark`, plays on (Space, Enter for the same
        bet) until a round stops at the decision prompt; returns the offset
        after it."""
        while True:
            text, mark = self.wait_for_any([DECISION_PROMPT, CONTINUE_PROMPT],
                                           mark)
            self.settle()
            if text == DECISION_PROMPT:
                return len(self.out)
            self.type(" ")
            mark = self.wait_for("How much is your bet", mark)
            self.settle()
            self.type("\r")

    def close(self):
        try:
            os.kill(self.pid, 15)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            try:
                self.pump(0.05)
            except EOFError:
                pass
            done, _ = os.waitpid(self.pid, os.WNOHANG)
            if done:
                break
        else:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
        os.close(self.master)
        os.close(self.stdout)
        shutil.rmtree(self.folder, ignore_errors=True)
