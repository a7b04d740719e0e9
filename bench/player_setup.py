"""What compare_players.py and player_phases.py share: the two players, the
clip, and a private sink for them to play on, on PulseAudio or on PipeWire
through its PulseAudio service."""
import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PRIVATE_PULSE = os.path.join(HERE, "..", "tools", "private-pulse")


def add_player_arguments(parser: argparse.ArgumentParser, runs: int):
    parser.add_argument("--game-dir",
                        default=os.path.join(HERE, "..", "build", "game"))
    parser.add_argument("--clip", default="deal.wav")
    parser.add_argument("--runs", type=int, default=runs)


def find_players(args, program):
    """The game folder, sndout, the clip and paplay, as absolute paths; ends
    the program, naming what is missing, when one is not there."""
    game_dir = os.path.abspath(args.game_dir)
    sndout = os.path.join(game_dir, "sndout")
    clip = os.path.join(game_dir, args.clip)
    paplay = shutil.which("paplay")
    for path, what in ((sndout, "sndout"), (clip, "the clip"),
                       (paplay or "", "paplay (pulseaudio-utils)")):
        if not path or not os.path.exists(path):
            sys.exit(f"{program}: {what} not found ({path})")
    return game_dir, sndout, clip, paplay


@contextlib.contextmanager
def private_sink(folder, rate, channels, **extra_env):
    """Runs a private PulseAudio daemon in `folder` with one sink of `rate`
    Hz and `channels` channels, and yields the environment that plays on it
    (sndout's own settings left out)."""
    server = subprocess.run(
        [PRIVATE_PULSE, "start", folder, str(rate), str(channels)],
        check=True, capture_output=True, text=True,
        stdin=subprocess.DEVNULL).stdout.split()[-1]
    try:
        env = dict(os.environ, PULSE_SERVER=server, **extra_env)
        env.pop("SOUND", None)
        env.pop("TONEBOX", None)
        yield env
    finally:
        subprocess.run([PRIVATE_PULSE, "stop", folder],
                       stdin=subprocess.DEVNULL)


# The programs a private PipeWire needs (Debian: pipewire, pipewire-pulse,
# wireplumber, dbus).
PIPEWIRE_PROGRAMS = ("dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse")


def pipewire_available():
    return all(shutil.which(p) for p in PIPEWIRE_PROGRAMS)


def _wait_for(check, what, seconds=10.0):
    deadline = time.monotonic() + seconds
    while not check():
        if time.monotonic() > deadline:
            raise RuntimeError(f"{what} did not come up")
        time.sleep(0.02)


@contextlib.contextmanager
def private_pipewire(folder, rate, channels, **extra_env):
    """Runs a private PipeWire in `folder`: its own D-Bus session bus,
    pipewire, wireplumber and pipewire-pulse, nothing shared with the
    desktop's, and a null sink of `rate` Hz and `channels` channels as the
    default sink. Yields the environment that plays on it through the
    PulseAudio service, as private_sink does."""
    folder = os.path.abspath(folder)
    runtime = os.path.join(folder, "runtime")
    home = os.path.join(folder, "home")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    os.makedirs(home, exist_ok=True)
    bus = os.path.join(folder, "bus")
    server = "unix:" + os.path.join(runtime, "pulse", "native")
    base = {k: v for k, v in os.environ.items()
            if not k.startswith(("PULSE_", "PIPEWIRE_", "DBUS_"))}
    base.update(XDG_RUNTIME_DIR=runtime, HOME=home,
                DBUS_SESSION_BUS_ADDRESS="unix:path=" + bus)
    daemons = []

    def start(argv, log):
        daemons.append(subprocess.Popen(
            argv, env=base, stdin=subprocess.DEVNULL,
            stdout=open(os.path.join(folder, log), "w"),
            stderr=subprocess.STDOUT))

    def pactl(*args, check=True):
        return subprocess.run(["pactl", *args], env=dict(base, PULSE_SERVER=server),
                              capture_output=True, text=True, check=check,
                              stdin=subprocess.DEVNULL)

    try:
        start(["dbus-daemon", "--session", "--address=unix:path=" + bus,
               "--nofork", "--nopidfile"], "dbus.log")
        _wait_for(lambda: os.path.exists(bus), "dbus-daemon")
        start(["pipewire"], "pipewire.log")
        _wait_for(lambda: os.path.exists(os.path.join(runtime, "pipewire-0")),
                  "pipewire")
        start(["wireplumber"], "wireplumber.log")
        start(["pipewire-pulse"], "pipewire-pulse.log")
        _wait_for(lambda: pactl("info", check=False).returncode == 0,
                  "pipewire-pulse")
        pactl("load-module", "module-null-sink", "sink_name=felthand",
              f"rate={rate}", f"channels={channels}", "format=s16le")
        pactl("set-default-sink", "felthand")
        _wait_for(lambda: "Default Sink: felthand" in pactl("info").stdout,
                  "the null sink")
        env = dict(os.environ, PULSE_SERVER=server, **extra_env)
        env.pop("SOUND", None)
        env.pop("TONEBOX", None)
        yield env
    finally:
        for daemon in reversed(daemons):
            daemon.terminate()
        for daemon in reversed(daemons):
            try:
                daemon.wait(timeout=5)
            except subprocess.TimeoutExpired:
                daemon.kill()
                daemon.wait()


def server_sinks(kind):
    """The private-sink starter of `kind` ("pulseaudio" or "pipewire")."""
    return {"pulseaudio": private_sink, "pipewire": private_pipewire}[kind]
