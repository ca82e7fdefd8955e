#!/usr/bin/env python3
"""The Win32 window under wine, in wine's virtual desktop on an Xvfb screen,
driven by xdotool with real input; the window's state log (FLOPDEX_STATE_LOG)
is the oracle.

  window-test.py CASE FLOPDEX_EXE SEND_ARRIVAL_EXE FIXTURES LINUX_CLI SCRIPTS

CASE is one of
  edits    the stick on V: shows both lists as the Linux build's scan and
           table say; a key adds an image, a drag adds one, a drag takes a
           slot out, undo brings it back, Alt+Down moves it; Save writes the
           bytes the Linux flopdex-cli writes for the same list; the context
           menu (Shift+F10) adds an image, F2 edits a shown name; an edit left
           unsaved asks Save / Discard / Cancel when the window is closed
           (Cancel keeps it open, Discard closes it and writes nothing)
  arrival  U: holds no slot file when the window starts; the stick's files
           come and a second process tells the window that the volume
           arrived: its entry is added to the drive box

The prefix (WINEPREFIX), its fonts and the drive letters are made by
prepare-wine.sh. Wine keeps its server running between the programs.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
IMAGES = ["Alpha.adf", "Beta Two.adf", "Gamma.adf"]


class Failure(Exception):
    pass


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, **kwargs)


def make_stick(folder, scripts, with_slot_file=True):
    """A FAT32 image with three images in GAMES and an HXCSDFE.CFG (version 1)
    whose one slot is Alpha.adf. The root folder (the drive as the system
    shows it) holds the same files: the window reads the volume raw from the
    image and the files' sizes and the slot file through the drive."""
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    image = os.path.join(folder, "stick.img")
    root = os.path.join(folder, "root")
    for name in os.listdir(root):
        path = os.path.join(root, name)
        if os.path.isdir(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    with open(image, "wb") as f:
        f.truncate(40 << 20)
    run("mkfs.fat", "-F", "32", "-s", "1", "-n", "GOTEK", image, env=env)
    run("mmd", "-i", image, "::GAMES", env=env)
    work = tempfile.mkdtemp()
    try:
        blank = os.path.join(work, "blank.adf")
        with open(blank, "wb") as f:
            f.truncate(901120)
        listing = ""
        for name in IMAGES:
            run("mcopy", "-i", image, blank, "::GAMES/" + name, env=env)
        for name in IMAGES:
            chain = run("mshowfat", "-i", image, "::GAMES/" + name, env=env).stdout.decode()
            cluster = chain.split("<", 1)[1].split("-", 1)[0].split(">", 1)[0]
            short = ""
            for line in run("mdir", "-i", image, "::GAMES", env=env).stdout.decode().splitlines():
                if line.endswith("  " + name):
                    short = line[0:8] + line[9:12]
            listing += f"{cluster}\t901120\t{name}\t{short}\n"
        run(sys.executable, os.path.join(scripts, "demo-slotfiles.py"), work, "0", "0", "1", input=listing.encode())
        cfg = os.path.join(work, "HXCSDFE.CFG")
        run("mcopy", "-i", image, cfg, "::HXCSDFE.CFG", env=env)
        run("mcopy", "-s", "-n", "-i", image, "::GAMES", root, env=env)
        kept = os.path.join(folder, "slotfile.cfg")
        shutil.copy(cfg, kept)
        if with_slot_file:
            shutil.copy(cfg, os.path.join(root, "HXCSDFE.CFG"))
        return kept
    finally:
        shutil.rmtree(work)


class Window:
    """flopdex.exe in a virtual desktop of its own on an Xvfb screen of its own."""

    def __init__(self, exe, fixtures, name, env=None):
        self.fixtures = fixtures
        self.state_path = os.path.join(fixtures, f"state-{name}.txt")
        for path in (self.state_path, self.state_path + ".events"):
            if os.path.exists(path):
                os.remove(path)
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten",
                                      "tcp"], pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        display = b""
        while not display.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise Failure("Xvfb did not start")
            display += chunk
        os.close(read)
        self.env = dict(os.environ, DISPLAY=":" + display.decode().strip(), WINEDEBUG="-all",
                        FLOPDEX_STATE_LOG="Y:\\" + os.path.basename(self.state_path))
        self.env.update(env or {})
        self.desktop = "flopdex-" + name
        self.process = subprocess.Popen([WINE, "explorer", f"/desktop={self.desktop},1600x1000", exe], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = None

    def state(self):
        values = {}
        try:
            with open(self.state_path, encoding="utf-8") as f:
                for line in f:
                    key, _, value = line.rstrip("\n").partition("=")
                    values[key] = value
        except FileNotFoundError:
            pass
        return values

    def events(self):
        try:
            with open(self.state_path + ".events", encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait(self, what, predicate, timeout=20):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            state = self.state()
            if state and predicate(state):
                return state
            time.sleep(0.05)
        shot = self.state_path[:-4] + "-failed.png"
        if shutil.which("import"):
            subprocess.run(["import", "-window", "root", shot], env=self.env, capture_output=True)
        raise Failure(f"{what}: not reached in {timeout} s (the screen: {shot}); the window shows:\n" +
                      "\n".join(f"  {k}={v}" for k, v in self.state().items() if not k.startswith("rect")))

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, capture_output=True)

    def focus(self):
        if self.window is None:
            out = subprocess.run(["xdotool", "search", "--sync", "--name", "Wine desktop"], env=self.env, check=True,
                                 capture_output=True, timeout=20).stdout.decode().split()
            self.window = out[0]
        self.xdotool("windowfocus", "--sync", self.window)

    def key(self, *keys):
        self.focus()
        self.xdotool("key", "--delay", "40", *keys)

    def click(self, point, button="1"):
        self.xdotool("mousemove", "--sync", str(point[0]), str(point[1]), "click", button)

    def drag(self, start, end):
        self.xdotool("mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1")
        # Past the system's drag distance in small steps, as a hand moves.
        steps = 12
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.xdotool("mousemove", "--sync", str(x), str(y))
            time.sleep(0.02)
        time.sleep(0.1)
        self.xdotool("mouseup", "1")

    def ended(self, timeout=15):
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return "closed" in self.events()
        return True

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.xvfb.terminate()
        self.xvfb.wait()


def point(state, key):
    x, y = state[key].split(",")
    return int(x), int(y)


def rect(state, key):
    return [int(v) for v in state[key].split(",")]


def rows(state, name):
    return [state[f"{name} {i}"] for i in range(int(state.get(name + "s", "0")))]


def check(condition, what):
    if not condition:
        raise Failure(what)


def linux_lines(cli, *args):
    out = subprocess.run([cli, *args], check=True, capture_output=True).stdout.decode()
    return [line for line in out.splitlines() if line and "\t" in line]


def case_edits(exe, arrival, fixtures, cli, scripts):
    stick = os.path.join(fixtures, "window-v")
    make_stick(stick, scripts)
    image = os.path.join(stick, "stick.img")
    original = os.path.join(stick, "original.img")
    shutil.copy(image, original)
    window = Window(exe, fixtures, "edits")
    try:
        s = window.wait("the stick is loaded", lambda s: s.get("table") == "loaded" and s.get("adfs") == "3")
        check(s["title"] == "Flopdex v0.2", f"title {s['title']!r}")
        check(s[f"entry {s['drive']}"].startswith("V:\\HXCSDFE.CFG"), f"the loaded entry {s['entry 0']!r}")
        # Both lists as the Linux build reads the same stick and table.
        scan = [line.split("\t")[:3] for line in linux_lines(cli, "scan", image)]
        check([r.split("|") for r in rows(s, "adf")] == scan, f"ADF rows {rows(s, 'adf')} against the scan {scan}")
        # The stored cells; the view's own columns (the images on the stick, the shown names) follow them.
        headings = s["slot-columns"].split("|")
        columns = next((i for i, h in enumerate(headings) if h.startswith("Image")), len(headings))
        table = [line.split("\t")[:columns] for line in linux_lines(cli, "slots", os.path.join(stick, "root",
                                                                                            "HXCSDFE.CFG"))[0:]]
        table = [t for t in table if t[0].isdigit()]
        check([r.split("|")[:columns] for r in rows(s, "slot")] == table, f"slot rows {rows(s, 'slot')} against {table}")
        check(s["save-enabled"] == "0", "Save is enabled before any edit")

        # A key: Beta Two selected in the ADF list, Enter adds it.
        window.focus()
        window.click(point(s, "adf-at 1"))
        s = window.wait("Beta Two selected", lambda s: s.get("adf-selected") == "1")
        window.key("Return")
        s = window.wait("Enter adds the selected image", lambda s: s.get("slots") == "2")
        check(s["slot 1"].split("|")[6] == "Beta Two.adf", f"new slot {s['slot 1']!r}")
        check(s["modified"] == "1" and s["title"] == "Flopdex v0.2*" and s["save-enabled"] == "1",
              "the edit marks the window modified")

        # A drag in: Gamma onto the slot list below its rows.
        slots = rect(s, "rect slots")
        below = (slots[0] + 60, slots[3] - 30)
        window.drag(point(s, "adf-at 2"), below)
        s = window.wait("the drag adds Gamma", lambda s: s.get("slots") == "3" and s.get("dragging") == "0")
        check(s["slot 2"].split("|")[6] == "Gamma.adf", f"dropped slot {s['slot 2']!r}")
        check(s["slot-insertmark"] == "-1", "the insertion line stays after the drop")

        # A drag out: Alpha (slot 1) onto the ADF list.
        adfs = rect(s, "rect adfs")
        window.drag(point(s, "slot-at 0"), (adfs[0] + 80, adfs[3] - 40))
        s = window.wait("the drag out removes Alpha", lambda s: s.get("slots") == "2" and s.get("dragging") == "0")
        check([r.split("|")[6] for r in rows(s, "slot")] == ["Beta Two.adf", "Gamma.adf"], f"{rows(s, 'slot')}")

        # Undo brings Alpha back where it was.
        window.key("ctrl+z")
        s = window.wait("undo", lambda s: s.get("slots") == "3")
        check([r.split("|")[6] for r in rows(s, "slot")] == ["Alpha.adf", "Beta Two.adf", "Gamma.adf"],
              f"after undo {rows(s, 'slot')}")

        # Alt+Down moves the selected slot (Alpha) one row down.
        window.click(point(s, "slot-at 0"))
        window.wait("Alpha selected", lambda s: s.get("slot-selected") == "0")
        window.key("alt+Down")
        s = window.wait("Alt+Down", lambda s: s.get("slot 1", "").split("|")[6:7] == ["Alpha.adf"])
        order = [r.split("|")[6] for r in rows(s, "slot")]
        check(order == ["Beta Two.adf", "Alpha.adf", "Gamma.adf"], f"after the move {order}")

        # Save: the question, Yes (Enter), the message, OK (Enter).
        window.key("ctrl+s")
        window.wait("the save question", lambda s: s.get("box", "").startswith("yesno:"))
        window.key("Return")
        window.wait("the saved message", lambda s: s.get("box", "").startswith("info:") or
                    s.get("box", "").startswith("ok:"))
        s = window.state()
        check("Changes saved" in s["box"], f"after Save: {s['box']!r}")
        window.key("Return")
        s = window.wait("saved", lambda s: s.get("box") == "" and s.get("modified") == "0")

        # The same list applied by the Linux build to the stick as it was.
        listing = "".join(f"GAMES/{name}\n" for name in order)
        subprocess.run([cli, "apply", original, "-"], input=listing.encode(), check=True, capture_output=True)
        expected = os.path.join(stick, "expected.cfg")
        if os.path.exists(expected):
            os.remove(expected)
        run("mcopy", "-n", "-i", original, "::HXCSDFE.CFG", expected, env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
        saved = os.path.join(stick, "root", "HXCSDFE.CFG")
        with open(saved, "rb") as a, open(expected, "rb") as b:
            mine, theirs = a.read(), b.read()
        if mine != theirs:
            first = next(i for i in range(min(len(mine), len(theirs))) if mine[i] != theirs[i]) \
                if len(mine) == len(theirs) else min(len(mine), len(theirs))
            raise Failure(f"the window's save differs from the Linux build's at byte {first} "
                          f"({len(mine)} and {len(theirs)} bytes)")

        # The ADF list's context menu from the keyboard (Shift+F10): "&Add to
        # Slot List" by its letter.
        s = window.state()
        window.click(point(s, "adf-at 2"))
        window.wait("Gamma selected", lambda s: s.get("adf-selected") == "2")
        window.key("shift+F10")
        end = time.monotonic() + 10
        while "menu" not in window.events() and time.monotonic() < end:
            time.sleep(0.05)
        check("menu" in window.events(), "Shift+F10 opened no menu")
        time.sleep(0.3)
        window.key("a")
        s = window.wait("the menu adds Gamma", lambda s: s.get("slots") == "4")
        check(s["slot 3"].split("|")[6] == "Gamma.adf", f"added by the menu {s['slot 3']!r}")

        # F2 edits the name the emulator shows (version 1: the description).
        window.click(point(s, "slot-at 0"))
        window.wait("slot 1 selected", lambda s: s.get("slot-selected") == "0")
        window.key("F2")
        time.sleep(0.3)
        window.key("ctrl+a")
        window.xdotool("type", "--delay", "30", "Renamed")
        window.key("Return")
        s = window.wait("the shown name edited", lambda s: s.get("slot 0", "").split("|")[6:7] == ["Renamed"])
        check(s["modified"] == "1", "the name's edit marks the window modified")

        # An unsaved edit: Delete in the slot list, then Close asks.
        s = window.state()
        window.click(point(s, "slot-at 0"))
        window.wait("a slot selected", lambda s: s.get("slot-selected") == "0")
        window.key("Delete")
        window.wait("Delete removes it", lambda s: s.get("slots") == "3" and s.get("modified") == "1")
        window.key("Escape")
        window.wait("the unsaved-edits question", lambda s: s.get("box", "").startswith("savediscardcancel:"))
        window.key("Escape")  # Cancel
        s = window.wait("Cancel keeps the window", lambda s: s.get("box") == "")
        check(s["slots"] == "3" and s["modified"] == "1", "Cancel kept the edit")
        window.click(_centre(rect(s, "rect 2")))  # Close
        window.wait("the question again", lambda s: s.get("box", "").startswith("savediscardcancel:"))
        window.key("alt+d")  # Discard
        check(window.ended(), "Discard closes the window")
        with open(saved, "rb") as a:
            check(a.read() == theirs, "Discard wrote the slot file")
    finally:
        window.close()


def _centre(r):
    return ((r[0] + r[2]) // 2, (r[1] + r[3]) // 2)


def case_arrival(exe, arrival, fixtures, cli, scripts):
    stick = os.path.join(fixtures, "window-u")
    cfg = make_stick(stick, scripts, with_slot_file=False)
    window = Window(exe, fixtures, "arrival")
    try:
        def entries(s):
            return [v for k, v in s.items() if k.startswith("entry ")]

        # The first scan has run when the drive box or the hint says so.
        s = window.wait("the first scan", lambda s: s.get("busy") == "0" and s.get("scanned") == "1")
        check(not any(e.startswith("U:") for e in entries(s)), f"an entry without a slot file: {entries(s)}")
        shutil.copy(cfg, os.path.join(stick, "root", "HXCSDFE.CFG"))
        # The second process runs on the window's desktop, where FindWindow sees it.
        # (Wine's own programs may keep pipes open: nothing is read from them.)
        subprocess.run([WINE, "explorer", f"/desktop={window.desktop},1600x1000", arrival, "U"], env=window.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        s = window.wait("the arrived stick's entry", lambda s: any(e.startswith("U:\\HXCSDFE.CFG") for e in entries(s)))
        check("volume arrived" in window.events(), "the window did not hear of the volume")
        window.key("Escape")
        check(window.ended(), "Escape closes an unedited window")
    finally:
        window.close()
        # The stick goes again, so that the other window tests find V: alone.
        placed = os.path.join(stick, "root", "HXCSDFE.CFG")
        if os.path.exists(placed):
            os.remove(placed)


def set_dpi(env, dpi):
    subprocess.run([WINE, "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d",
                    str(dpi), "/f"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def case_shots(exe, arrival, fixtures, cli, scripts):
    """Pictures of the window (not a test): the default look, German, and at
    144 DPI, with an image added and one selected, in FLOPDEX_SHOTS."""
    out = os.environ.get("FLOPDEX_SHOTS", os.path.join(fixtures, "shots"))
    os.makedirs(out, exist_ok=True)
    stick = os.path.join(fixtures, "window-v")
    for name, extra, dpi in (("default", {}, 96), ("german", {"FLOPDEX_LANG": "de"}, 96), ("dpi144", {}, 144)):
        make_stick(stick, scripts)
        set_dpi(dict(os.environ), dpi)
        window = Window(exe, fixtures, "shot-" + name, extra)
        try:
            s = window.wait("the stick is loaded", lambda s: s.get("table") == "loaded" and s.get("adfs") == "3")
            window.focus()
            window.click(point(s, "adf-at 1"))
            window.wait("an image selected", lambda s: s.get("adf-selected") == "1")
            window.key("Return")
            s = window.wait("an image added", lambda s: s.get("slots") == "2")
            window.click(point(s, "adf-at 2"))
            time.sleep(0.5)
            subprocess.run(["import", "-window", "root", os.path.join(out, name + ".png")], env=window.env, check=True)
            # The about box over the window.
            window.click(_centre(rect(s, "rect 1008")))
            time.sleep(1.0)
            subprocess.run(["import", "-window", "root", os.path.join(out, name + "-about.png")], env=window.env,
                           check=True)
            window.key("Return")
        finally:
            window.close()
            set_dpi(dict(os.environ), 96)
    print(f"pictures in {out}")


CASES = {"edits": case_edits, "arrival": case_arrival, "shots": case_shots}


def main(argv):
    if len(argv) != 7 or argv[1] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    if shutil.which("xdotool") is None or shutil.which("Xvfb") is None:
        print("xdotool and Xvfb are needed (scripts/install-deps.sh test)", file=sys.stderr)
        return 1
    # Kept running between the programs; it keeps no pipe of this script open.
    subprocess.run([WINESERVER, "-p"], env=os.environ, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        CASES[argv[1]](*[os.path.abspath(a) for a in argv[2:]])
    except Failure as failure:
        print(f"{argv[1]}: {failure}", file=sys.stderr)
        return 1
    print(f"{argv[1]}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
