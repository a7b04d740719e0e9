"""Runs the real felthand in a tmux pane, as a player would.

Each GameRun owns a temporary copy of the game folder, its own tmux server
(-L socket) and its own speech-dispatcher (tools/private-speechd), and tears
them down even when a check fails. Clips play on the private PulseAudio
daemon that CTest starts for the build (tools/private-pulse, PULSE_SERVER),
whose sink is recorded from its monitor.

Standard output of the game (the console stream that speech software reads)
goes to a file; the screen is read with capture-pane; what reached speech is
read from the dispatcher's protocol log.
"""

import glob
import math
import os
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import wave

# Generous, because the suite must pass on a loaded 2-core machine; the
# polls return as soon as the text is there.
DEFAULT_TIMEOUT = 30.0

SOURCE_DIR = os.environ.get("FELTHAND_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", ".."))
GAME_DIR = os.environ.get("FELTHAND_GAME_DIR",
                          os.path.join(SOURCE_DIR, "build", "game"))
PRIVATE_SPEECHD = os.path.join(SOURCE_DIR, "tools", "private-speechd")
QUESTION = " Would you like to read the instructions ( Y or N )"
DECISION = "S = Stay  D = Double downH = Hit"
CONTINUE = "Press Space Bar to continue or E to Exit"


class Failure(AssertionError):
    pass


def _stop_on_signal(sig, frame):
    # A test runner that gives up on us (timeout, Ctrl-C) still gets the
    # tmux server and the dispatcher torn down by the with-blocks.
    raise SystemExit(f"stopped by signal {sig}")


for _sig in (signal.SIGTERM, signal.SIGHUP):
    signal.signal(_sig, _stop_on_signal)


def check(condition, message):
    if not condition:
        raise Failure(message)


def run_cases(cases):
    """Runs each (name, case) of `cases` whose name holds a word given on the
    command line (all of them without words), then exits with the names of
    those that failed."""
    only = sys.argv[1:]
    failures = []
    for name, case in cases:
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


def wait_until(predicate, timeout=DEFAULT_TIMEOUT, interval=0.05,
               what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def write_tone_wave(path, seconds, rate=22050):
    """A mono 16-bit sine tone, in the format of the game's own clips."""
    frames = int(seconds * rate)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        chunk = bytearray()
        for i in range(frames):
            chunk += struct.pack("<h", int(8000 * math.sin(i * 2 * math.pi * 440 / rate)))
        w.writeframes(bytes(chunk))


def faketime_library():
    found = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))
    check(found, "libfaketime is missing (tools/install-deps installs faketime)")
    return found[0]


def processes():
    """pid -> (ppid, comm, cwd) of every process we may look at."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            comm = stat[stat.index("(") + 1:stat.rindex(")")]
            fields = stat[stat.rindex(")") + 2:].split()
            if fields[0] == "Z":
                continue
            try:
                cwd = os.readlink(f"/proc/{entry}/cwd")
            except OSError:
                cwd = ""
            table[int(entry)] = (int(fields[1]), comm, cwd)
        except (OSError, ValueError):
            continue
    return table


class AudioWatch:
    """Records the private daemon's sink from its monitor and counts what
    was sounded: the nonzero samples (bytes of 16-bit mono), and the clips,
    each a stream of its own on the server."""

    def __init__(self, server):
        self.total = 0
        self.clips = 0
        self._lock = threading.Lock()
        env = dict(os.environ, PULSE_SERVER=server)
        self._recorder = subprocess.Popen(
            ["parec", "--raw", "--format=s16le", "--rate=22050",
             "--channels=1", "--device=felthand.monitor", "--latency-msec=10"],
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, env=env)
        self._events = subprocess.Popen(
            ["pactl", "subscribe"], stdout=subprocess.PIPE,
            stdin=subprocess.DEVNULL, text=True, env=env)
        self._recording = threading.Event()
        self._threads = [threading.Thread(target=f, daemon=True)
                         for f in (self._record, self._count_streams)]
        for t in self._threads:
            t.start()
        # The daemon's silence client keeps the sink busy: samples arrive as
        # soon as the recorder is connected.
        check(self._recording.wait(timeout=DEFAULT_TIMEOUT),
              "the sink's monitor could not be recorded")

    def _record(self):
        while True:
            block = self._recorder.stdout.read1(65536)
            if not block:
                return
            self._recording.set()
            samples = struct.unpack(f"<{len(block) // 2}h",
                                    block[:len(block) // 2 * 2])
            sounded = sum(1 for v in samples if v != 0)
            with self._lock:
                self.total += 2 * sounded

    def _count_streams(self):
        for line in self._events.stdout:
            if "'new' on sink-input" in line:
                with self._lock:
                    self.clips += 1

    def snapshot(self):
        with self._lock:
            return self.total, self.clips

    def stop(self):
        for p in (self._recorder, self._events):
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
        for t in self._threads:
            t.join(timeout=2)


# The rate of the private daemon's sinks and of their recordings.
SINK_RATE = 22050


def level_db(samples):
    """The RMS level of 16-bit samples in dB below full scale."""
    power = sum(v * v for v in samples) / max(1, len(samples))
    return 10 * math.log10(power / 32768 ** 2) if power > 0 else -200.0



class SinkRecorder:
    """A sink's monitor, recorded from the moment the first samples come:
    sample i sounded at started + i / SINK_RATE (monotonic clock)."""

    def __init__(self, server, source):
        self.samples = []
        self.started = None
        self._lock = threading.Lock()
        self._process = subprocess.Popen(
            ["parec", "--raw", "--format=s16le", f"--rate={SINK_RATE}",
             "--channels=1", f"--device={source}", "--latency-msec=10"],
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            env=dict(os.environ, PULSE_SERVER=server))
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()
        wait_until(lambda: self.started is not None,
                   what=f"samples from {source}")

    def _read(self):
        rest = b""
        while True:
            block = self._process.stdout.read1(65536)
            if not block:
                return
            now = time.monotonic()
            block = rest + block
            whole = len(block) // 2 * 2
            values = struct.unpack(f"<{whole // 2}h", block[:whole])
            rest = block[whole:]
            with self._lock:
                if self.started is None:
                    self.started = now - len(values) / SINK_RATE
                self.samples.extend(values)

    def windows(self, window=SINK_RATE // 20):
        """(start time, level in dB) of each window of `window` samples
        (50 ms unless told) so far."""
        with self._lock:
            samples = list(self.samples)
        return [(self.started + i / SINK_RATE,
                 level_db(samples[i:i + window]))
                for i in range(0, len(samples) - window + 1, window)]

    def stop(self):
        self._process.terminate()
        try:
            self._process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self._process.kill()
        self._thread.join(timeout=2)


class NullSink:
    """A null sink of the test's own on the private daemon, kept rendering
    in small blocks by a client playing silence, as tools/private-pulse
    keeps the daemon's own sink."""

    def __init__(self, server, name):
        self.server = server
        self.name = name
        self.env = dict(os.environ, PULSE_SERVER=server)
        out = subprocess.run(
            ["pactl", "load-module", "module-null-sink",
             f"sink_name={self.name}", f"rate={SINK_RATE}", "channels=1",
             "format=s16le", "norewinds=1"],
            env=self.env, capture_output=True, text=True, check=True,
            stdin=subprocess.DEVNULL, timeout=DEFAULT_TIMEOUT)
        self.module = out.stdout.strip()
        self.silence = subprocess.Popen(
            ["pacat", "--playback", "--raw", "--format=s16le",
             f"--rate={SINK_RATE}", "--channels=1", "--latency-msec=40",
             f"--device={self.name}", f"--client-name={name}-silence"],
            stdin=open("/dev/zero", "rb"), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, env=self.env)

    def close(self):
        self.silence.terminate()
        try:
            self.silence.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.silence.kill()
        subprocess.run(["pactl", "unload-module", self.module], env=self.env,
                       capture_output=True, stdin=subprocess.DEVNULL,
                       timeout=DEFAULT_TIMEOUT)


def private_pulse_server():
    server = os.environ.get("PULSE_SERVER")
    check(server, "PULSE_SERVER is not set: run through ctest, or start "
          "tools/private-pulse and export what it prints")
    return server


class GameRun:
    """One game in its own folder, tmux server and speech-dispatcher."""

    def __init__(self, name, args=("/D20",), config=b"sndout /q\r\n",
                 frozen_clock=False, prepare=None, speech=True,
                 voice="espeak-ng", env=None, command=None, held=False):
        """env: more variables for the program; command: a shell command
        run in place of felthand (its standard output is still kept); held:
        the program waits in its pane until release() (to attach something
        to the pane before its first byte)."""
        self.name = name
        self.args = list(args)
        self.root = tempfile.mkdtemp(prefix=f"fh-{name}-", dir="/tmp")
        self.game = os.path.join(self.root, "game")
        # The release folder as shipped: a configuration left there by
        # someone playing in build/game is not part of it.
        shutil.copytree(GAME_DIR, self.game,
                        ignore=shutil.ignore_patterns("felthand.cfg"))
        if config is not None:
            with open(os.path.join(self.game, "felthand.cfg"), "wb") as f:
                f.write(config)
        if prepare:
            prepare(self.game)
        self.console_path = os.path.join(self.root, "console.out")
        self.speech_dir = os.path.join(self.root, "sd")
        self.socket = f"fh-e2e-{os.getpid()}-{name}"
        self.frozen_clock = frozen_clock
        self.speech = speech
        self.voice = voice  # tools/private-speechd's VOICE
        # Replaces entries of the game's environment (PULSE_SERVER ...).
        self.extra_env = dict(env or {})
        self.command = command
        self.held = held
        self.offset = 0
        self.audio = None
        self.speechd_address = None

    # -- lifetime ---------------------------------------------------------

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close(failed=True)
            raise
        return self

    def __exit__(self, kind, value, tb):
        self.close(failed=kind is not None)
        return False

    def _start(self):
        if self.speech:
            out = subprocess.run([PRIVATE_SPEECHD, "start", self.speech_dir,
                                  self.voice],
                                 check=True, capture_output=True, text=True,
                                 stdin=subprocess.DEVNULL, timeout=60)
            self.speechd_address = out.stdout.strip().splitlines()[-1]
        env = {
            "PATH": "/usr/bin:/bin",
            "HOME": self.root,
            "PULSE_SERVER": private_pulse_server(),
            "FELTHAND_SPEECH": "1" if self.speech else "0",
            "TZ": "UTC",
            "LANG": "C.UTF-8",
        }
        if self.speechd_address:
            env["SPEECHD_ADDRESS"] = self.speechd_address
        env.update(self.extra_env)
        felthand_env = {}
        if self.frozen_clock:
            # Only felthand sees the frozen wall clock (the shuffle is seeded
            # from the time of day); its clip shell drops it again.
            felthand_env = {
                "LD_PRELOAD": faketime_library(),
                "FAKETIME": "2026-01-01 12:00:00",
                "FAKETIME_DONT_FAKE_MONOTONIC": "1",
            }
            clean_shell = os.path.join(self.root, "clip-shell")
            with open(clean_shell, "w") as f:
                f.write("#!/bin/sh\nunset LD_PRELOAD FAKETIME "
                        "FAKETIME_DONT_FAKE_MONOTONIC\nexec /bin/sh \"$@\"\n")
            os.chmod(clean_shell, 0o755)
            env["COMSPEC"] = clean_shell
        script = os.path.join(self.root, "run.sh")
        exports = "".join(f"export {k}={shlex.quote(v)}\n" for k, v in env.items())
        game_env = " ".join(f"{k}={shlex.quote(v)}" for k, v in felthand_env.items())
        r = shlex.quote(self.root)
        with open(script, "w") as f:
            f.write(exports)
            f.write(f"cd {shlex.quote(self.game)} || exit 1\n")
            f.write(f"stty -g > {r}/stty.before\n")
            if self.held:
                f.write(f"while [ ! -e {r}/go ]; do sleep 0.01; done\n")
            program = self.command or (
                f"{game_env} ./felthand {' '.join(map(shlex.quote, self.args))}")
            f.write(f"{program} > {shlex.quote(self.console_path)}\n")
            f.write(f"echo $? > {r}/rc.tmp\n")
            f.write(f"stty -g > {r}/stty.after\n")
            f.write(f"mv {r}/rc.tmp {r}/rc\n")
            f.write("exec sleep 100000\n")
        self.audio = AudioWatch(private_pulse_server())
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "game",
                  f"sh {shlex.quote(script)}")
        self.pane_pid = int(self.tmux("display", "-p", "-t", "game",
                                      "#{pane_pid}").strip())

    def release(self):
        """Lets a held program start."""
        open(os.path.join(self.root, "go"), "w").close()

    def close(self, failed=False):
        if self.audio:
            self.audio.stop()
        if failed:
            try:
                print(f"--- {self.name}: screen at failure ---")
                print(self.screen())
            except Exception:
                pass
            print(f"--- {self.name}: console stream tail ---")
            print(repr(self.console()[-1500:]))
        subprocess.run(["tmux", "-L", self.socket, "kill-server"],
                       stdin=subprocess.DEVNULL, capture_output=True)
        # Whatever the game left in its folder dies with the test.
        for pid in self.leftovers():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        if self.speech:
            subprocess.run([PRIVATE_SPEECHD, "stop", self.speech_dir],
                           stdin=subprocess.DEVNULL, capture_output=True)
        if failed and os.environ.get("FELTHAND_E2E_KEEP"):
            print(f"kept {self.root}")
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    # -- tmux -------------------------------------------------------------

    def tmux(self, *args):
        out = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                             stdin=subprocess.DEVNULL, capture_output=True,
                             text=True, timeout=30)
        check(out.returncode == 0, f"tmux {args} failed: {out.stderr}")
        return out.stdout

    def keys(self, *keys):
        """tmux key names: Enter, Escape, Space, F1..."""
        self.tmux("send-keys", "-t", "game", *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", "game", "-l", text)

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "game")

    def screen_rows(self):
        rows = self.screen().split("\n")
        return (rows + [""] * 25)[:25]

    def at(self, row, column, text):
        """The screen shows text at 1-based row and column."""
        line = self.screen_rows()[row - 1]
        return line[column - 1:column - 1 + len(text)] == text

    def wait_screen(self, row, column, text, timeout=DEFAULT_TIMEOUT):
        wait_until(lambda: self.at(row, column, text), timeout,
                   what=f"{text!r} at row {row}, column {column}")

    def pane_flags(self):
        cursor, alternate = self.tmux("display", "-p", "-t", "game",
                                      "#{cursor_flag} #{alternate_on}").split()
        return cursor == "1", alternate == "1"

    # -- console stream -------------------------------------------------------

    def console(self):
        try:
            with open(self.console_path, "rb") as f:
                return f.read().decode("latin-1")
        except FileNotFoundError:
            return ""

    def expect(self, pattern, timeout=DEFAULT_TIMEOUT, regex=False):
        """Waits for text in the console stream after what was consumed so far;
        consumes up to its end and returns the match."""
        def find():
            text = self.console()
            if regex:
                return re.compile(pattern).search(text, self.offset)
            i = text.find(pattern, self.offset)
            return (i, i + len(pattern)) if i >= 0 else None
        found = wait_until(find, timeout, what=f"{pattern!r} in the console stream")
        end = found.end() if regex else found[1]
        self.offset = end
        return found

    def expect_any(self, patterns, timeout=DEFAULT_TIMEOUT):
        """The first of several texts to appear; returns its index."""
        def find():
            text = self.console()
            hits = [(text.find(p, self.offset), n) for n, p in enumerate(patterns)]
            hits = [(i, n) for i, n in hits if i >= 0]
            return min(hits) if hits else None
        i, n = wait_until(find, timeout, what=f"one of {patterns!r}")
        self.offset = i + len(patterns[n])
        return n

    # -- speech -----------------------------------------------------------

    def spoken(self):
        """The texts that reached speech-dispatcher, in order."""
        try:
            with open(os.path.join(self.speech_dir, "protocol.log"),
                      encoding="utf-8", errors="replace") as f:
                log = f.read()
        except FileNotFoundError:
            return []
        texts = []
        for line in log.split("\n"):
            i = line.find("DATA:|")
            if i >= 0:
                texts.append(line[i + len("DATA:|"):])
        return texts

    def wait_spoken(self, text, timeout=DEFAULT_TIMEOUT):
        wait_until(lambda: text in self.spoken(), timeout,
                   what=f"{text!r} spoken")

    def voice_quiet(self):
        """The voice has nothing left to say: speech-dispatcher reported
        the end or the cancel of every message it queued. Its protocol log
        holds each reply it sent, the message's id first: 225-ID queued,
        702-ID end, 703-ID cancel. True without a dispatcher of our own."""
        if not self.speech:
            return True
        try:
            with open(os.path.join(self.speech_dir, "protocol.log"),
                      encoding="utf-8", errors="replace") as f:
                log = f.read()
        except FileNotFoundError:
            return True
        queued = set(re.findall(r"REPLY:\|225-(\d+)", log))
        over = set(re.findall(r"REPLY:\|70[23]-(\d+)", log))
        return queued <= over

    # -- processes --------------------------------------------------------

    def descendants(self):
        table = processes()
        found, frontier = {}, [self.pane_pid]
        while frontier:
            parent = frontier.pop()
            for pid, (ppid, comm, _) in table.items():
                if ppid == parent and pid not in found:
                    found[pid] = comm
                    frontier.append(pid)
        return found

    def pid_of(self, comm):
        for pid, name in self.descendants().items():
            if name == comm:
                return pid
        return None

    def leftovers(self):
        """Processes still working in this run's game folder, apart from the
        pane's own shell, which waits there once the game has ended."""
        real = os.path.realpath(self.game)
        return [pid for pid, (_, comm, cwd) in processes().items()
                if cwd == real and pid != getattr(self, "pane_pid", None)]

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        path = os.path.join(self.root, "rc")
        wait_until(lambda: os.path.exists(path), timeout, what="the game to end")
        with open(path) as f:
            return int(f.read().strip())

    def stty(self, which):
        with open(os.path.join(self.root, f"stty.{which}")) as f:
            return f.read().strip()

    def decline_instructions_and_choose_one_deck(self):
        """At the instructions question: "n", then one deck; returns once the
        money question has been asked."""
        self.sleep_settle()
        self.keys("n")
        self.expect(" Please enter the number of decks of cards")
        self.sleep_settle()
        self.type("1")
        self.keys("Enter")
        self.expect(" How much money do you want to start with\r\n")

    def answer(self, text):
        """Types a typed answer (money, a bet) once the game waits for it."""
        self.sleep_settle()
        self.type(text)
        self.keys("Enter")

    def bet_and_stay(self, bet="10"):
        """At the bet question: bets, stays if the game asks, and returns at
        the continue prompt."""
        self.expect("How much is your bet ")
        self.answer(bet)
        if self.expect_any([DECISION, CONTINUE]) == 0:
            self.sleep_settle()
            self.keys("s")
            self.expect(CONTINUE)

    def sleep_settle(self, timeout=DEFAULT_TIMEOUT, voice_quiet=True):
        """Waits as a player waits before a key: until the game sits in a
        key wait and, in speaking mode, the voice has said everything. A key
        wait first throws away the keys typed before it (during a pause, a
        clip or the lines before the prompt), so a key sent earlier would be
        lost; and a key cuts what the voice still has to say, so a key sent
        while it speaks would drop lines a test then looks for. The game
        waits for keys in poll(2) and pauses in nanosleep, so its kernel
        wait channel tells the two apart. With voice_quiet=False, only the
        key wait is waited for (a key meant to cut the voice)."""
        pid = self.pid_of("felthand")
        if pid is None:
            return
        def waiting():
            try:
                with open(f"/proc/{pid}/wchan") as f:
                    return "poll" in f.read()
            except OSError:
                return None
        if waiting() is None:
            time.sleep(0.5)  # no wait channel to read: allow for a pause
            return
        deadline = time.monotonic() + timeout
        quiet, length = 0, -1
        while quiet < 3:
            check(time.monotonic() < deadline,
                  "the game never waited for a key with the voice quiet")
            now = len(self.console())
            settled = (waiting() and now == length and
                       (not voice_quiet or self.voice_quiet()))
            quiet = quiet + 1 if settled else 0
            length = now
            time.sleep(0.02)
