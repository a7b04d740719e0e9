#!/usr/bin/env python3
"""Builds the Debian package with CPack, unpacks it into a scratch root with
dpkg -x, and runs the installed `felthand` command there as a new player
would: HOME and XDG_DATA_HOME are temporary folders, the game runs in a
terminal of its own (a pseudo-terminal), and its standard output, the spoken
stream, goes to a file.

Environment: CPACK (the cpack program), FELTHAND_BUILD_DIR (the build folder
with CPackConfig.cmake), FELTHAND_VERSION, FELTHAND_SOURCE_DIR.
"""

import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

sys.dont_write_bytecode = True
SOURCE_DIR = os.environ["FELTHAND_SOURCE_DIR"]
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
from harness import Failure, check, wait_until  # noqa: E402

BUILD_DIR = os.environ["FELTHAND_BUILD_DIR"]
VERSION = os.environ["FELTHAND_VERSION"]
PROGRAMS = "usr/lib/games/felthand"
SHARED = "usr/share/games/felthand"
CHOOSE_PLAYER = " Please press the number of the sound player program to try"
KEEP_PLAYER = " Press y to use this sound player"
INSTRUCTIONS = " Would you like to read the instructions ( Y or N )"
# Arguments as a shell would never pass them unchanged by accident.
AWKWARD_ARGS = ["/D20", "NOKNUCKLES", "two words", "", "*", "-x", "$HOME",
                "it's", "tab\there"]


def run(*command, **kwargs):
    out = subprocess.run(command, capture_output=True, text=True,
                         stdin=subprocess.DEVNULL, timeout=120, **kwargs)
    check(out.returncode == 0,
          f"{command[0]} failed ({out.returncode}): {out.stdout}{out.stderr}")
    return out.stdout


def build_package(work):
    run(os.environ["CPACK"], "-G", "DEB", "--config",
        os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", work)
    name = f"felthand_{VERSION}_{run('dpkg', '--print-architecture').strip()}.deb"
    deb = os.path.join(work, name)
    check(os.path.isfile(deb), f"cpack made no {name}: {os.listdir(work)}")
    return deb


def library_packages(elf):
    """The packages that hold the shared libraries `elf` names itself."""
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]",
                        run("readelf", "-d", elf))
    check(needed, f"{elf} names no shared library")
    listing = run("ldd", elf)
    where = dict(re.findall(r"^\s*(\S+) => (/\S+)", listing, re.M))
    # The dynamic loader is listed by its path alone; a program linked with
    # the C++ runtime inside names it too.
    for path in re.findall(r"^\s*(/\S+) \(0x", listing, re.M):
        where.setdefault(os.path.basename(path), path)
    packages = set()
    for soname in needed:
        check(soname in where, f"{elf}: {soname} is not found")
        owner = None
        for path in (where[soname], os.path.realpath(where[soname])):
            out = subprocess.run(["dpkg", "-S", path], capture_output=True,
                                 text=True)
            if out.returncode == 0:
                owner = out.stdout.split(":")[0]
                break
        check(owner, f"no package holds {where[soname]}")
        packages.add(owner)
    return packages


def check_package(deb, root):
    """Its files lie where Debian keeps a game's, and it depends on the
    packages of every library its programs and driver load."""
    listing = run("dpkg-deb", "-c", deb)
    paths = [line.split()[5][1:] for line in listing.splitlines()]
    allowed = ("/usr/games/", "/usr/lib/games/", "/usr/share/games/",
               "/usr/share/man/")
    for path in paths:
        check(path.rstrip("/") in ("/usr", "/usr/lib", "/usr/share") or
              path.startswith(allowed), f"{path} lies outside the game's places")
    wanted = ["/usr/games/felthand", "/usr/games/sndout",
              f"/{PROGRAMS}/felthand", f"/{PROGRAMS}/sndout",
              f"/{PROGRAMS}/OVWDSK.DRV", f"/{PROGRAMS}/DRV/OVWDSK.DRV",
              f"/{SHARED}/felthand.txt", f"/{SHARED}/tl.wav",
              "/usr/share/man/man6/felthand.6.gz",
              "/usr/share/man/man1/sndout.1.gz"]
    for path in wanted:
        check(path in paths, f"the package lacks {path}")
    clips = sorted(p for p in paths if p.endswith(".wav"))
    shipped = sorted(f for f in os.listdir(os.path.join(SOURCE_DIR, "data"))
                     if f.endswith(".wav"))
    check([os.path.basename(c) for c in clips] == shipped,
          "the package's clips are not the game's")

    depends = run("dpkg-deb", "-f", deb, "Depends")
    named = {d.strip().split()[0] for d in depends.split(",") if d.strip()}
    for elf in ("felthand", "sndout", "OVWDSK.DRV"):
        missing = library_packages(os.path.join(root, PROGRAMS, elf)) - named
        check(not missing, f"{elf} needs {missing}, not in Depends: {depends}")


class Player:
    """A player's account: a home folder and the environment of a login."""

    def __init__(self, work, name):
        self.home = os.path.join(work, name)
        os.makedirs(self.home)
        self.env = {
            "HOME": self.home,
            "PATH": "/usr/bin:/bin",
            "TERM": "xterm",
            "LANG": "C.UTF-8",
            "FELTHAND_SCREEN_READER": "1",
        }
        # The clips sound on the server the tests were given.
        if "PULSE_SERVER" in os.environ:
            self.env["PULSE_SERVER"] = os.environ["PULSE_SERVER"]

    def folder(self):
        data = self.env.get("XDG_DATA_HOME", "")
        if not data.startswith("/"):
            data = os.path.join(self.home, ".local", "share")
        return os.path.join(data, "felthand")


class Game:
    """The installed command started in a terminal of its own."""

    def __init__(self, command, args, player):
        self.console_path = os.path.join(player.home, "console.out")
        master, slave = os.openpty()
        self.master = master
        with open(self.console_path, "wb") as out:
            self.process = subprocess.Popen(
                [command, *args], stdin=slave, stdout=out, stderr=slave,
                env=player.env, cwd=player.home, start_new_session=True,
                preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        os.set_blocking(master, False)
        self.pid = self.process.pid

    def console(self):
        self.drain()
        with open(self.console_path, "rb") as f:
            return f.read().decode("latin-1")

    def drain(self):
        try:
            while os.read(self.master, 4096):
                pass
        except OSError:
            pass

    def expect(self, text, timeout=30):
        wait_until(lambda: text in self.console(), timeout,
                   what=f"{text!r} in the console stream")

    def key(self, text):
        """Types once the game sits in its key wait: keys typed earlier are
        thrown away by it."""
        quiet = 0
        deadline = time.monotonic() + 30
        while quiet < 3:
            check(time.monotonic() < deadline, "the game never waited for a key")
            try:
                with open(f"/proc/{self.pid}/wchan") as f:
                    quiet = quiet + 1 if "poll" in f.read() else 0
            except OSError:
                raise Failure("the game has ended")
            time.sleep(0.02)
        os.write(self.master, text.encode())

    def stop(self):
        if self.process.poll() is None:
            os.kill(self.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.kill(self.pid, signal.SIGKILL)
                self.process.wait()
        os.close(self.master)


def links(folder):
    return {n: os.readlink(os.path.join(folder, n))
            for n in os.listdir(folder)
            if os.path.islink(os.path.join(folder, n))}


def expected_links(root):
    wanted = {n: os.path.join(root, PROGRAMS, n)
              for n in ("felthand", "sndout", "OVWDSK.DRV")}
    for n in os.listdir(os.path.join(root, SHARED)):
        wanted[n] = os.path.join(root, SHARED, n)
    return wanted


def sndout_children(pid):
    """(exe, cwd) of the sndout processes below `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            exe = os.readlink(f"/proc/{entry}/exe")
            if os.path.basename(exe) != "sndout":
                continue
            ancestor = int(entry)
            while ancestor > 1 and ancestor != pid:
                with open(f"/proc/{ancestor}/stat") as f:
                    stat = f.read()
                ancestor = int(stat[stat.rindex(")") + 2:].split()[1])
            if ancestor == pid:
                found.append((exe, os.readlink(f"/proc/{entry}/cwd")))
        except (OSError, ValueError):
            continue
    return found


def first_start(root, player):
    """No game folder yet: it is made, the game starts in it with every
    argument as given, asks for a sound player, plays the test clips from
    the installed programs, and keeps the choice."""
    command = os.path.join(root, "usr", "games", "felthand")
    game = Game(command, AWKWARD_ARGS, player)
    try:
        game.expect(CHOOSE_PLAYER)
        folder = player.folder()
        check(os.path.isdir(folder), f"no game folder {folder}")
        check(links(folder) == expected_links(root),
              f"the game folder's links: {links(folder)}")
        with open(f"/proc/{game.pid}/cmdline", "rb") as f:
            argv = f.read().split(b"\0")[:-1]
        check([a.decode() for a in argv[1:]] == AWKWARD_ARGS,
              f"the game was given {argv[1:]}")
        check(os.readlink(f"/proc/{game.pid}/exe") ==
              os.path.join(root, PROGRAMS, "felthand"), "not the installed game")
        check(os.readlink(f"/proc/{game.pid}/cwd") == folder,
              "the game does not run in the player's folder")

        game.key("1")
        seen = []
        def clip_played():
            seen.extend(sndout_children(game.pid))
            return KEEP_PLAYER in game.console()
        wait_until(clip_played, 30, interval=0.01, what="the test clips")
        check((os.path.join(root, PROGRAMS, "sndout"), folder) in seen,
              f"no installed sndout played in the game folder: {seen}")
        game.key("y")
        game.expect(INSTRUCTIONS)
        with open(os.path.join(folder, "felthand.cfg"), "rb") as f:
            check(f.read() == b"sndout /q\r\n", "the choice was not kept")
    finally:
        game.stop()

    # The clips sound from the game folder through the links: the installed
    # sndout finds the installed driver and clip there.
    out = subprocess.run(["./sndout", "wl"], cwd=folder, env=player.env,
                         capture_output=True, text=True, timeout=30,
                         stdin=subprocess.DEVNULL)
    check(out.stdout.endswith("Wave Output ended\n"),
          f"sndout in the game folder: {out.stdout!r}")


def second_start(root, player):
    """The choice made at the first start is kept: no player question."""
    folder = player.folder()
    with open(os.path.join(folder, "felthand.cfg"), "rb") as f:
        config = f.read()
    game = Game(os.path.join(root, "usr", "games", "felthand"), ["/D20"],
                player)
    try:
        game.expect(INSTRUCTIONS)
        check(CHOOSE_PLAYER not in game.console(),
              "the player was asked again for a sound player")
    finally:
        game.stop()
    with open(os.path.join(folder, "felthand.cfg"), "rb") as f:
        check(f.read() == config, "felthand.cfg changed")


def older_folder(root, player):
    """A folder left by an older installation: links of ours to old places
    are mended, ours that lead nowhere go, the player's own files stay."""
    folder = player.folder()
    os.makedirs(folder)
    old = "/opt/felthand-0.9/share/games/felthand"
    own = {"felthand.cfg": b"plany\r\n", "mine.wav": b"RIFF",
           "felthand.txt": b"my own rules\r\n"}
    for name, data in own.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    os.symlink(f"{old}/tl.wav", os.path.join(folder, "tl.wav"))
    os.symlink(f"{old}/gone.wav", os.path.join(folder, "gone.wav"))
    os.symlink(os.path.join(root, SHARED, "old.wav"),
               os.path.join(folder, "old.wav"))
    os.symlink("/media/stick/rules.txt", os.path.join(folder, "stick.txt"))

    game = Game(os.path.join(root, "usr", "games", "felthand"), ["/D20"],
                player)
    try:
        game.expect(INSTRUCTIONS)
    finally:
        game.stop()
    wanted = expected_links(root)
    del wanted["felthand.txt"]
    wanted["stick.txt"] = "/media/stick/rules.txt"
    check(links(folder) == wanted, f"the mended folder's links: {links(folder)}")
    for name, data in own.items():
        with open(os.path.join(folder, name), "rb") as f:
            check(f.read() == data, f"the player's {name} changed")


def where_the_folder_lies(root, work):
    """XDG_DATA_HOME when it is an absolute path; ~/.local/share else."""
    cases = [("absolute", lambda home: os.path.join(home, "data")),
             ("relative", lambda home: "data"),
             ("empty", lambda home: "")]
    for name, value in cases:
        player = Player(work, f"xdg-{name}")
        player.env["XDG_DATA_HOME"] = value(player.home)
        game = Game(os.path.join(root, "usr", "games", "felthand"), ["/D20"],
                    player)
        try:
            game.expect(CHOOSE_PLAYER)
            cwd = os.readlink(f"/proc/{game.pid}/cwd")
        finally:
            game.stop()
        check(cwd == player.folder(), f"XDG_DATA_HOME {name}: played in {cwd}")


def sndout_command(root, player):
    """The installed sndout plays in any folder: it is pointed at the
    installed driver."""
    shutil.copy(os.path.join(root, SHARED, "wl.wav"), player.home)
    out = subprocess.run([os.path.join(root, "usr", "games", "sndout"), "wl"],
                         cwd=player.home, env=player.env, capture_output=True,
                         text=True, timeout=30, stdin=subprocess.DEVNULL)
    check(out.stdout.endswith("Wave Output ended\n"),
          f"the sndout command: {out.stdout!r}")


def main():
    work = tempfile.mkdtemp(prefix="fh-package-", dir="/tmp")
    try:
        deb = build_package(os.path.join(work, "out"))
        root = os.path.join(work, "root")
        run("dpkg", "-x", deb, root)
        check_package(deb, root)
        first = Player(work, "first")
        first_start(root, first)
        second_start(root, first)
        older_folder(root, Player(work, "older"))
        where_the_folder_lies(root, work)
        sndout_command(root, Player(work, "sndout"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("package: all checks passed")


if __name__ == "__main__":
    main()
