#!/usr/bin/env python3
"""Builds the Debian package from debian/ twice, from two copies of the
sources at different paths, and checks that both builds give the same bytes
and that lintian finds no error and no warning. Then, run as root (as CI
runs), it installs the package with dpkg, makes a player's account, starts
that player's own PulseAudio as a login would (the default socket in its
runtime folder, nothing set), and runs the installed `felthand` as that
player: HOME is the account's, the game runs in a terminal of its own (a
pseudo-terminal), and its standard output, the spoken stream, goes to a
file. Run as anyone else, it plays the package unpacked with dpkg -x.

Environment: FELTHAND_SOURCE_DIR.
"""

import fcntl
import os
import pwd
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

# A fixed moment of building, as a distribution's builders set it.
SOURCE_DATE_EPOCH = "1765000000"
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


def package_version():
    with open(os.path.join(SOURCE_DIR, "debian", "changelog")) as f:
        return re.match(r"\S+ \(([^)]+)\)", f.readline()).group(1)


def copy_sources(into):
    """The sources as a fresh clone has them: no build folders."""
    def ignored(folder, names):
        top = os.path.samefile(folder, SOURCE_DIR)
        return [n for n in names
                if n in (".git", "__pycache__") or
                (top and (n.startswith("build") or n.startswith("obj-"))) or
                (os.path.basename(folder) == "debian" and n in (
                    "build", "felthand", ".debhelper", "tmp"))]
    shutil.copytree(SOURCE_DIR, into, symlinks=True, ignore=ignored)


def build_package(parent, name):
    """dpkg-buildpackage -us -uc -b in `parent`/`name`; the files it made."""
    tree = os.path.join(parent, name)
    copy_sources(tree)
    env = dict(os.environ, SOURCE_DATE_EPOCH=SOURCE_DATE_EPOCH,
               DEB_BUILD_OPTIONS=f"parallel={os.cpu_count() or 1}",
               LC_ALL="C.UTF-8")
    for variable in ("CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS", "MAKEFLAGS",
                     "DEB_BUILD_PROFILES"):
        env.pop(variable, None)
    out = subprocess.run(["dpkg-buildpackage", "-us", "-uc", "-b"], cwd=tree,
                         env=env, capture_output=True, text=True,
                         stdin=subprocess.DEVNULL, timeout=1200)
    check(out.returncode == 0,
          f"dpkg-buildpackage in {tree} failed ({out.returncode}):\n"
          f"{out.stdout[-4000:]}{out.stderr[-4000:]}")
    return {f: os.path.join(parent, f) for f in os.listdir(parent)
            if f.endswith((".deb", ".changes"))}


def check_reproducible(first, second):
    debs = sorted(f for f in first if f.endswith(".deb"))
    check(debs and debs == sorted(f for f in second if f.endswith(".deb")),
          f"the two builds made {sorted(first)} and {sorted(second)}")
    for name in debs:
        with open(first[name], "rb") as a, open(second[name], "rb") as b:
            check(a.read() == b.read(),
                  f"{name} differs between two builds with the same "
                  f"SOURCE_DATE_EPOCH")


def check_lintian(changes):
    out = subprocess.run(["lintian", "--display-info", changes],
                         capture_output=True, text=True, timeout=600,
                         stdin=subprocess.DEVNULL)
    found = [line for line in out.stdout.splitlines()
             if line.startswith(("E:", "W:"))]
    check(not found and out.returncode in (0, 1),
          f"lintian ({out.returncode}):\n{out.stdout}{out.stderr}")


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
    """Its files lie where Debian keeps a game's and where desktops find a
    menu entry, and it depends on the packages of every library its
    programs and driver link; SDL, loaded only for a joystick, is only
    recommended."""
    listing = run("dpkg-deb", "-c", deb)
    paths = [line.split()[5][1:] for line in listing.splitlines()]
    allowed = ("/usr/games/", "/usr/lib/games/", "/usr/share/games/",
               "/usr/share/man/", "/usr/share/doc/felthand/",
               "/usr/share/applications/", "/usr/share/metainfo/",
               "/usr/share/icons/hicolor/", "/usr/share/lintian/")
    for path in paths:
        above = path.endswith("/") and any(a.startswith(path) for a in allowed)
        check(above or path.startswith(allowed),
              f"{path} lies outside the game's places")
    wanted = ["/usr/games/felthand", "/usr/games/sndout",
              f"/{PROGRAMS}/felthand", f"/{PROGRAMS}/sndout",
              f"/{PROGRAMS}/OVWDSK.DRV", f"/{PROGRAMS}/DRV/OVWDSK.DRV",
              f"/{SHARED}/felthand.txt", f"/{SHARED}/tl.wav",
              "/usr/share/man/man6/felthand.6.gz",
              "/usr/share/man/man6/sndout.6.gz",
              "/usr/share/doc/felthand/copyright",
              "/usr/share/applications/org.felthand.FeltHand.desktop",
              "/usr/share/metainfo/org.felthand.FeltHand.metainfo.xml",
              "/usr/share/icons/hicolor/scalable/apps/felthand.svg"]
    for path in wanted:
        check(path in paths, f"the package lacks {path}")
    clips = sorted(p for p in paths if p.endswith(".wav"))
    shipped = sorted(f for f in os.listdir(os.path.join(SOURCE_DIR, "data"))
                     if f.endswith(".wav"))
    check([os.path.basename(c) for c in clips] == shipped,
          "the package's clips are not the game's")
    with open(os.path.join(
            root, "usr/share/applications/org.felthand.FeltHand.desktop")) as f:
        entry = f.read().splitlines()
    for line in ("Exec=felthand", "Terminal=true", "Icon=felthand"):
        check(line in entry, f"the menu entry lacks {line}")
    run("desktop-file-validate", os.path.join(
        root, "usr/share/applications/org.felthand.FeltHand.desktop"))
    run("appstreamcli", "validate", "--no-net", os.path.join(
        root, "usr/share/metainfo/org.felthand.FeltHand.metainfo.xml"))

    depends = run("dpkg-deb", "-f", deb, "Depends")
    named = {d.strip().split()[0] for d in depends.split(",") if d.strip()}
    for elf in ("felthand", "sndout", "OVWDSK.DRV"):
        missing = library_packages(os.path.join(root, PROGRAMS, elf)) - named
        check(not missing, f"{elf} needs {missing}, not in Depends: {depends}")
        needed = run("readelf", "-d", os.path.join(root, PROGRAMS, elf))
        check("libSDL2" not in needed, f"{elf} links SDL")
    check(not any(n.startswith("libsdl2") for n in named),
          f"SDL is a dependency: {depends}")
    recommends = run("dpkg-deb", "-f", deb, "Recommends")
    check("libsdl2-2.0-0" in recommends, f"SDL is not recommended: {recommends}")


class Player:
    """A player's account: a home folder, the environment of a login, and
    when made by root, a user of its own."""

    def __init__(self, work, name, account=None):
        self.home = os.path.join(work, name)
        os.makedirs(self.home)
        self.user = None
        self.env = {
            "HOME": self.home,
            "PATH": "/usr/local/bin:/usr/bin:/bin:/usr/games",
            "TERM": "xterm",
            "LANG": "C.UTF-8",
            "FELTHAND_SCREEN_READER": "1",
        }
        if account is not None:
            self.user = account.pw_uid
            self.group = account.pw_gid
            os.chown(self.home, self.user, self.group)
        # The clips sound on the server the account's own login started,
        # found with no setting but the login's runtime folder.
        self.env["XDG_RUNTIME_DIR"] = PlayerSound.runtime

    def own(self, path):
        """Hands a file the test made in the player's home to the player."""
        if self.user is not None:
            os.chown(path, self.user, self.group, follow_symlinks=False)

    def as_player(self):
        """subprocess arguments that run a program as this player."""
        if self.user is None:
            return {}
        return {"user": self.user, "group": self.group, "extra_groups": []}

    def folder(self):
        data = self.env.get("XDG_DATA_HOME", "")
        if not data.startswith("/"):
            data = os.path.join(self.home, ".local", "share")
        return os.path.join(data, "felthand")


class PlayerSound:
    """The sound server a player's login starts, listening where clients
    look without being told (the runtime folder's pulse/native): PulseAudio
    with one null sink, or PipeWire with its session manager, its PulseAudio
    service and the session bus they talk over. Every process is started
    and stopped by pid. A watcher records each stream the server gets."""

    runtime = ""

    def __init__(self, work, account, kind):
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.processes = []
        self.events = os.path.join(work, "events.txt")
        ids = {}
        if account is not None:
            os.chmod(work, 0o755)
            os.chown(runtime, account.pw_uid, account.pw_gid)
            ids = {"user": account.pw_uid, "group": account.pw_gid,
                   "extra_groups": []}
        self.env = {"HOME": runtime, "XDG_RUNTIME_DIR": runtime,
                    "PATH": "/usr/bin:/bin"}
        self.ids = ids
        PlayerSound.runtime = runtime
        try:
            if kind == "pulseaudio":
                config = os.path.join(work, "player.pa")
                with open(config, "w") as f:
                    f.write("load-module module-null-sink sink_name=player "
                            "rate=22050 channels=1\n"
                            "load-module module-native-protocol-unix\n"
                            "set-default-sink player\n")
                self.start(["pulseaudio", "-n", "--system=no",
                            "--daemonize=no", "--exit-idle-time=-1",
                            "--use-pid-file=no", "-F", config])
            else:
                bus = os.path.join(runtime, "bus")
                self.start(["dbus-daemon", "--session", "--nofork",
                            "--nopidfile", f"--address=unix:path={bus}"])
                wait_until(lambda: os.path.exists(bus), 30,
                           what="the player's session bus")
                self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bus}"
                self.start(["pipewire"])
                wait_until(lambda: os.path.exists(
                    os.path.join(runtime, "pipewire-0")), 30,
                    what="PipeWire's socket")
                self.start(["wireplumber"])
                self.start(["pipewire-pulse"])
            wait_until(self.answers, 60, what=f"the player's {kind}")
            # A sink for the streams to reach, as a sound card gives one.
            wait_until(lambda: self.pactl("list", "short", "sinks").strip(),
                       60, what=f"a sink on {kind}")
            with open(self.events, "w") as out:
                self.start(["pactl", "subscribe"], stdout=out)
            wait_until(lambda: self.pactl("list", "short", "clients").count(
                "pactl") >= 2, 30, what="the stream watcher")
        except BaseException:
            self.stop()
            raise

    def start(self, command, stdout=subprocess.DEVNULL):
        self.processes.append(subprocess.Popen(
            command, env=self.env, stdin=subprocess.DEVNULL, stdout=stdout,
            stderr=subprocess.DEVNULL, **self.ids))

    def pactl(self, *args):
        out = subprocess.run(["pactl", *args], env=self.env,
                             capture_output=True, text=True, timeout=30,
                             stdin=subprocess.DEVNULL, **self.ids)
        return out.stdout if out.returncode == 0 else ""

    def answers(self):
        for process in self.processes:
            check(process.poll() is None,
                  f"{process.args[0]} of the player's sound ended")
        return bool(self.pactl("info"))

    def streams(self):
        """The streams the server has been given so far."""
        with open(self.events, errors="replace") as f:
            return [line for line in f if "'new' on sink-input" in line]

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.processes = []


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
                preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0),
                **player.as_player())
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
                         stdin=subprocess.DEVNULL, **player.as_player())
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
    for place in (os.path.dirname(os.path.dirname(folder)),
                  os.path.dirname(folder), folder):
        player.own(place)
    for name in os.listdir(folder):
        player.own(os.path.join(folder, name))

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


def where_the_folder_lies(root, work, account):
    """XDG_DATA_HOME when it is an absolute path; ~/.local/share else."""
    cases = [("absolute", lambda home: os.path.join(home, "data")),
             ("relative", lambda home: "data"),
             ("empty", lambda home: "")]
    for name, value in cases:
        player = Player(work, f"xdg-{name}", account)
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
    player.own(os.path.join(player.home, "wl.wav"))
    out = subprocess.run([os.path.join(root, "usr", "games", "sndout"), "wl"],
                         cwd=player.home, env=player.env, capture_output=True,
                         text=True, timeout=30, stdin=subprocess.DEVNULL,
                         **player.as_player())
    check(out.stdout.endswith("Wave Output ended\n"),
          f"the sndout command: {out.stdout!r}")


def make_account(work):
    """A player's account of its own, as root makes one; None otherwise."""
    if os.geteuid() != 0:
        return None
    name = f"fhplay{os.getpid()}"
    run("useradd", "--no-create-home", "--home-dir", work, "--shell",
        "/bin/sh", "--user-group", name)
    return pwd.getpwnam(name)


def install(deb):
    """Installs the package; returns how to undo it."""
    was = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "felthand"],
                         capture_output=True, text=True).stdout
    run("dpkg", "-i", deb)
    if "install ok installed" in was:
        return lambda: None
    return lambda: run("dpkg", "--purge", "felthand")


def play(root, work, account):
    """The whole first start and later starts under PulseAudio; under
    PipeWire, the first start and the sndout command. Both with no setting
    but the login's runtime folder."""
    for kind in ("pulseaudio", "pipewire"):
        players = os.path.join(work, kind)
        os.makedirs(players)
        sound = PlayerSound(os.path.join(players, "sound"), account, kind)
        try:
            first = Player(players, "first", account)
            first_start(root, first)
            if kind == "pulseaudio":
                second_start(root, first)
                older_folder(root, Player(players, "older", account))
                where_the_folder_lies(root, players, account)
            sndout_command(root, Player(players, "sndout", account))
            check(sound.streams(), f"no clip reached the player's {kind}")
        finally:
            sound.stop()


def main():
    work = tempfile.mkdtemp(prefix="fh-package-", dir="/tmp")
    os.chmod(work, 0o755)
    undo = []
    try:
        first = build_package(os.path.join(work, "one"), "felthand")
        second = build_package(os.path.join(work, "two"), "felthand-again")
        check_reproducible(first, second)
        changes = [p for f, p in first.items() if f.endswith(".changes")]
        check(len(changes) == 1, f"the build made {sorted(first)}")
        check_lintian(changes[0])
        deb = first[f"felthand_{package_version()}_"
                    f"{run('dpkg', '--print-architecture').strip()}.deb"]
        unpacked = os.path.join(work, "root")
        run("dpkg", "-x", deb, unpacked)
        check_package(deb, unpacked)
        players = os.path.join(work, "players")
        os.makedirs(players)
        account = make_account(players)
        if account is None:
            play(unpacked, players, None)
        else:
            undo.append(lambda: run("userdel", account.pw_name))
            undo.append(install(deb))
            play("/", players, account)
    finally:
        for step in reversed(undo):
            step()
        shutil.rmtree(work, ignore_errors=True)
    print("package: all checks passed")


if __name__ == "__main__":
    main()
