#!/usr/bin/python3
"""The player on the accessibility bus, read and driven the way a screen reader does it.

Starts a desktop of its own (Xvfb, openbox), a private session bus, the accessibility bus launcher
(which brings up the AT-SPI registry) and the real player with the sdl display, then reads and
drives it with pyatspi. What the tree must show comes from the player itself: the same binary run
on a script (`dump`) gives every control with its state, the focus after each Tab and the text of
the message box a failing file raises.

Usage: atspi_test.py PLAYER
"""
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import warnings
import wave

PLAYER = None
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
SKIPPED = 77  # ctest's SKIP_RETURN_CODE
PATIENCE_S = 20

# The class (and button style) of a control to the role a screen reader is told.
ROLE_OF_CLASS = {
    "Static": "label", "Edit": "text", "ListBox": "list", "Button": "push button", "BorBtn": "push button",
    "BorRadio": "radio button", "BorCheck": "check box", "BorShade": "panel",
}
IDC_FILENAME, IDC_QUEUE, IDC_STATUS, IDC_STOP, IDC_PLAY, IDC_OPEN, IDCANCEL = 422, 428, 402, 406, 435, 438, 2
IDC_HELP = 998


def spoken(caption):
    """A caption as it is spoken: the mnemonic marker gone, the spaces around trimmed."""
    out, i = "", 0
    while i < len(caption):
        if caption[i] == "&":
            i += 1
            if i >= len(caption):
                break
        out += caption[i]
        i += 1
    return out.strip()


def write_wave(path, seconds):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(11025)
        w.writeframes(bytes([128]) * int(11025 * seconds))


class Desktop:
    """Xvfb, openbox, a session bus and the accessibility bus, each ended with the desktop."""

    def __init__(self, root):
        self.processes = []
        self.env = dict(os.environ, HOME=root, XDG_RUNTIME_DIR=root)
        for key in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY"):
            self.env.pop(key, None)
        read, write = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                   pass_fds=(write,))
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        self.start([BUS_LAUNCHER, "--launch-immediately"])
        if shutil.which("openbox"):
            self.start(["openbox"])

    def start(self, argv, **options):
        # Each in a process group of its own, so that what it starts (the launcher's bus) ends with it.
        process = subprocess.Popen(argv, env=self.env, stderr=subprocess.DEVNULL, start_new_session=True, **options)
        self.processes.append(process)
        return process

    def close(self):
        # Asked first (the launcher then ends the bus it started), then made to.
        for process in reversed(self.processes):
            os.killpg(process.pid, signal.SIGTERM)
        deadline = time.monotonic() + 2
        for process in reversed(self.processes):
            try:
                process.wait(max(0.0, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                pass
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()


def pump(until, what, limit_s=PATIENCE_S):
    """Runs the GLib main context (which delivers AT-SPI events) until `until()` is true."""
    from gi.repository import GLib
    deadline = time.monotonic() + limit_s
    context = GLib.MainContext.default()
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        result = until()
        if result:
            return result
        context.iteration(False)
        time.sleep(0.01)
    raise AssertionError("timed out waiting for " + what)


def tab():
    import pyatspi
    pyatspi.Registry.generateKeyboardEvent(0xff09, None, pyatspi.KEY_SYM)


def wait_briefly(until):
    """`until()` within a second, else None."""
    try:
        return pump(until, "", 1)
    except AssertionError:
        return None


class AccessibilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="tonlark-atspi-")
        cls.drive = os.path.join(cls.root, "c")
        os.makedirs(cls.drive)
        write_wave(os.path.join(cls.drive, "song.wav"), 30)
        with open(os.path.join(cls.drive, "bad.wav"), "wb") as f:
            f.write(b"RIFF\x04\x00\x00\x00JUNK")
        cls.desktop = Desktop(cls.root)
        # pyatspi finds the accessibility bus through the session bus it is given here.
        os.environ.update({k: cls.desktop.env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")})
        warnings.simplefilter("ignore", DeprecationWarning)  # pyatspi's own calls into libatspi
        import pyatspi
        cls.pyatspi = pyatspi

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()
        shutil.rmtree(cls.root, ignore_errors=True)

    def player_env(self, name):
        windir = os.path.join(self.root, name + "-windows")
        os.makedirs(windir, exist_ok=True)
        return dict(self.desktop.env, TONLARK_AUDIO="null", TONLARK_SCALE="1", TONLARK_MPRIS="off",
                    TONLARK_WINDIR=windir, TONLARK_DRIVES="C=" + self.drive + ";Z=/")

    def scripted(self, script):
        """The event log of the player run headless on `script`."""
        env = self.player_env("scripted")
        env["TONLARK_SCRIPT"] = "-"
        out = subprocess.run([PLAYER], input=script.encode(), env=env, cwd=self.drive, capture_output=True,
                             timeout=60).stdout
        return [json.loads(line) for line in out.decode().splitlines() if line.startswith("{")]

    def events(self, *types):
        seen = []
        listener = lambda event: seen.append((event.type, event.source, event.detail1, event.any_data))
        for kind in types:
            self.pyatspi.Registry.registerEventListener(listener, kind)
        self.addCleanup(lambda: [self.pyatspi.Registry.deregisterEventListener(listener, k) for k in types])
        return seen

    def tonlark(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        return next((app for app in desktop if app is not None and app.name == "Tonlark"), None)

    def x_geometry(self, title):
        """The window named `title` as the X server shows it: (x, y, width, height) on the screen."""
        out = subprocess.run(["xwininfo", "-name", title], env=self.desktop.env, capture_output=True,
                             text=True, timeout=10).stdout
        fields = dict(line.strip().split(": ", 1) for line in out.splitlines() if ": " in line)
        if "Absolute upper-left X" not in fields:
            return None  # not there (yet)
        return tuple(int(fields[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def extents(self, node):
        """Where a node is on the screen: (x, y, width, height)."""
        return tuple(node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS))

    def start_player(self, title, **env_changes):
        env = dict(self.player_env("interactive"), **env_changes)
        process = subprocess.Popen([PLAYER], env=env, cwd=self.drive, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        app = pump(self.tonlark, "Tonlark on the accessibility bus")
        # The splash goes with Esc (else after its three seconds).
        pump(lambda: any(w.getState().contains(self.pyatspi.STATE_ACTIVE) for w in app), "the splash")
        if not any(w.name == title for w in app):
            self.pyatspi.Registry.generateKeyboardEvent(0xff1b, None, self.pyatspi.KEY_SYM)
        frame = pump(lambda: next((w for w in app if w.name == title and w.childCount), None),
                     "the player's window")
        return process, app, frame

    @staticmethod
    def controls_by_id(frame, dump):
        return {c["id"]: frame[i] for i, c in enumerate(dump["controls"]) if c["id"] != -1}

    def states(self, node):
        return node.getState()

    def test_the_player_read_and_driven_as_a_screen_reader_does(self):
        p = self.pyatspi
        logs = self.scripted("key ESC\ndump\nkey TAB\ndump\nkey TAB\ndump\n"
                             "focus 422\ntype \"bad.wav\"\nclick 438\nclick 435\n")
        dumps = [e for e in logs if e["event"] == "dump"]
        box = next(e for e in logs if e["event"] == "msgbox")
        dump = dumps[0]
        process, app, frame = self.start_player(dump["title"])

        # The tree: every control of the dump, in template order, with its role, name and state.
        self.assertEqual(frame.getRole(), p.ROLE_FRAME)
        self.assertEqual(frame.childCount, len(dump["controls"]))
        label = None
        for i, (control, node) in enumerate(zip(dump["controls"], frame)):
            where = "control %d (%s %r)" % (control["id"], control["class"], control.get("text"))
            role = ROLE_OF_CLASS[control["class"]]
            self.assertEqual(node.getRoleName(), role, where)
            if role in ("label", "push button", "radio button", "check box"):
                self.assertEqual(node.name, spoken(control["text"]), where)
            if role in ("text", "list"):
                self.assertIsNotNone(label, where)
                self.assertEqual(node.name, label.name, where)
                targets = [r.getTarget(0) for r in node.getRelationSet() if r.getRelationType() == p.RELATION_LABELLED_BY]
                self.assertEqual(targets, [label], where)
            label = node if role == "label" else label
            state = node.getState()
            self.assertEqual(state.contains(p.STATE_ENABLED), control["enabled"], where)
            self.assertEqual(state.contains(p.STATE_VISIBLE), control["visible"], where)
            self.assertEqual(state.contains(p.STATE_FOCUSED), control["id"] == dump["focus"], where)
            if "checked" in control:
                self.assertEqual(state.contains(p.STATE_CHECKED), bool(control["checked"]), where)
            if role == "list":
                self.assertEqual([item.name for item in node], control["items"], where)
                self.assertEqual([i for i, item in enumerate(node) if item.getState().contains(p.STATE_SELECTED)],
                                 [control["sel"]] if control["sel"] >= 0 else [], where)
            if role == "text":
                self.assertEqual(node.queryText().getText(0, -1), control["text"], where)
        by_id = self.controls_by_id(frame, dump)
        self.assertTrue(by_id[IDC_OPEN].getState().contains(p.STATE_IS_DEFAULT))

        # Tab moves the focus as on the scripted run, each move a loss and then a gain.
        focus = self.events("object:state-changed:focused")
        order = [d["focus"] for d in dumps]
        pump(lambda: frame.getState().contains(p.STATE_ACTIVE), "the player to be active")
        # A key goes to the X server's focus, which the window manager hands to the player once
        # it has mapped it: the first Tab is pressed again until the player has the keyboard.
        pump(lambda: tab() or wait_briefly(lambda: focus), "the player to take the keyboard")
        tab()
        pump(lambda: len(focus) >= 4, "the second focus move")
        expected = []
        for before, after in zip(order, order[1:]):
            expected += [(by_id[before], 0), (by_id[after], 1)]
        self.assertEqual([(source, detail) for _, source, detail, _ in focus], expected)

        # The name field set through EditableText, then "click" on Open: the file joins the queue.
        children = self.events("object:children-changed")
        name = by_id[IDC_FILENAME]
        self.assertTrue(name.queryEditableText().setTextContents("song.wav"))
        self.assertEqual(name.queryText().getText(0, -1), "song.wav")
        self.assertTrue(by_id[IDC_OPEN].queryAction().doAction(0))
        queue = by_id[IDC_QUEUE]
        pump(lambda: any(t.startswith("object:children-changed:add") and s == queue for t, s, _, _ in children),
             "children-changed on the queue")
        entries = [item.name for item in queue]
        self.assertEqual([entry.upper() for entry in entries], ["C:\\SONG.WAV"])

        # "click" on Play: the status line's name changes and Stop becomes enabled.
        names = self.events("object:property-change:accessible-name", "object:state-changed:enabled")
        status, stop = by_id[IDC_STATUS], by_id[IDC_STOP]
        self.assertTrue(by_id[IDC_PLAY].queryAction().doAction(0))
        pump(lambda: any(t == "object:property-change:accessible-name" and s == status for t, s, _, _ in names),
             "the status line's new name")
        self.assertEqual(status.name, entries[0])
        pump(lambda: any(t == "object:state-changed:enabled" and s == stop and d == 1 for t, s, d, _ in names),
             "Stop to become enabled")
        self.assertTrue(stop.queryAction().doAction(0))

        # A failing file: its message box arrives as an alert with its text.
        windows = self.events("window:create")
        self.assertTrue(name.queryEditableText().setTextContents("bad.wav"))
        self.assertTrue(by_id[IDC_OPEN].queryAction().doAction(0))
        by_id[IDC_PLAY].queryAction().doAction(0)
        alert = pump(lambda: next((s for t, s, _, _ in windows if s.getRole() == p.ROLE_ALERT), None),
                     "the message box as an alert")
        self.assertEqual(alert.name, box["caption"])
        self.assertIn(box["text"], [node.name for node in alert])
        self.assertEqual(alert.description, box["text"])
        ok = next(node for node in alert if node.getRole() == p.ROLE_PUSH_BUTTON)
        self.assertTrue(ok.queryAction().doAction(0))
        pump(lambda: frame.getState().contains(p.STATE_ACTIVE), "the player to be active again")

        # Closing the player takes the application off the bus.
        self.assertTrue(by_id[IDCANCEL].queryAction().doAction(0))
        self.assertEqual(process.wait(PATIENCE_S), 0)
        pump(lambda: self.tonlark() is None, "Tonlark to leave the desktop")

    def test_extents_are_where_the_x_server_shows_the_window_and_help_is_read(self):
        p = self.pyatspi
        dump = next(e for e in self.scripted("key ESC\ndump\n") if e["event"] == "dump")
        # Twice the pixels, as on a dense screen: the extents follow the display, not the window model.
        process, app, frame = self.start_player(dump["title"], TONLARK_SCALE="2")
        pump(lambda: frame.getState().contains(p.STATE_ACTIVE), "the player to be active")

        # Read again each time: the X window may still be on its way to its size and place.
        geometry = pump(lambda: self.extents(frame) == self.x_geometry(dump["title"]) and self.extents(frame),
                        "the frame's extents to be the X window's")
        help_button = self.controls_by_id(frame, dump)[IDC_HELP]
        x, y, w, h = self.extents(help_button)
        gx, gy, gw, gh = geometry
        self.assertTrue(gx < x and x + w < gx + gw and gy < y and y + h < gy + gh, (x, y, w, h))

        # A real click at the middle of the button's extents, through the X server, opens Help.
        windows = self.events("window:create")
        p.Registry.generateMouseEvent(x + w // 2, y + h // 2, "b1c")
        help_frame = pump(lambda: next((s for t, s, _, _ in windows if s.name == "Tonlark Help"), None),
                          "the help window")
        self.assertEqual(help_frame.getRole(), p.ROLE_FRAME)
        lines = pump(lambda: [node.queryText().getText(0, -1) for node in help_frame
                              if node.getRole() == p.ROLE_LABEL], "the help window's text")
        self.assertEqual(lines[0], "Tonlark Help Index")
        self.assertTrue(any(line.startswith("Tonlark plays sound files") for line in lines), lines)
        pump(lambda: self.extents(help_frame) == self.x_geometry("Tonlark Help"),
             "the help window's extents %s to be its X window's" % (self.extents(help_frame),))
        self.assertIn(p.ROLE_SCROLL_BAR, [node.getRole() for node in help_frame])

        self.assertTrue(self.controls_by_id(frame, dump)[IDCANCEL].queryAction().doAction(0))
        self.assertEqual(process.wait(PATIENCE_S), 0)


if __name__ == "__main__":
    PLAYER = os.path.abspath(sys.argv.pop(1))
    missing = [tool for tool in ("Xvfb", "dbus-daemon", BUS_LAUNCHER) if not shutil.which(tool)]
    try:
        import pyatspi  # noqa: F401 (only whether it is there)
    except ImportError:
        missing.append("pyatspi")
    if missing:
        print("skipped: missing " + ", ".join(missing))
        sys.exit(SKIPPED)
    unittest.main()
