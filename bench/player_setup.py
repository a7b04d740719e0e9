"""What compare_players.py and player_phases.py share: the two players, the
clip, and a private PulseAudio sink for them to play on."""
import argparse
import contextlib
import os
import shutil
import subprocess
import sys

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
