"""The real program on a private X server, driven with real X key and mouse events (xdotool).

XSession starts Xvfb on a free display number, starts the program there with KOLMARY_WIDGET_MAP set,
and reads that map to find the controls on the screen: one JSON line per visible named control (its
path of named windows and controls, its rectangle on the screen) and a first line with the active
window, the keyboard's control and the title of an open modal box.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77  # ctest's SKIP_RETURN_CODE


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


class XSession:
    def __init__(self, workdir, width=1400, height=900):
        for tool in ("Xvfb", "xdotool"):
            if not shutil.which(tool):
                skip(tool + " is not installed (scripts/setup.sh installs it)")
        self.workdir = workdir
        self.width, self.height = width, height
        self.display = None
        self.xvfb = None
        self.program = None
        self.map_file = os.path.join(workdir, "widgets.jsonl")
        self.log = None

    # --- the X server

    def start_display(self):
        for n in range(140, 240):
            if os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
                continue
            xvfb = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "%dx%dx24" % (self.width, self.height),
                                     "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(100):
                if os.path.exists("/tmp/.X11-unix/X%d" % n):
                    self.display, self.xvfb = ":%d" % n, xvfb
                    return
                if xvfb.poll() is not None:
                    break
                time.sleep(0.05)
            xvfb.kill()
        skip("no X server could start")

    def env(self, **extra):
        env = dict(os.environ)
        env.update(DISPLAY=self.display, QT_QPA_PLATFORM="xcb", KOLMARY_WIDGET_MAP=self.map_file)
        # A leak report at the end of a killed program says nothing about the operator's work.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        env.update(extra)
        return env

    # --- the program

    def start_program(self, args, **extra_env):
        if os.path.exists(self.map_file):
            os.remove(self.map_file)
        self.log = open(os.path.join(self.workdir, "program.log"), "w")
        self.program = subprocess.Popen(args, env=self.env(**extra_env), stdout=self.log, stderr=subprocess.STDOUT)
        self.wait_for(lambda: self.find("Kolmary1Form"), 60, "the main window to show")

    def stop(self):
        if self.program and self.program.poll() is None:
            self.program.send_signal(signal.SIGKILL)
            self.program.wait(10)
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
        if self.log:
            self.log.close()

    def alive(self):
        return self.program.poll() is None

    # --- the map of controls

    def read_map(self):
        try:
            with open(self.map_file, encoding="utf-8") as f:
                lines = [json.loads(line) for line in f if line.strip()]
        except (OSError, ValueError):
            return None, []
        return (lines[0], lines[1:]) if lines else (None, [])

    def state(self):
        return self.read_map()[0] or {}

    def find(self, names):
        """The control named by the last of names ("a/b/c"), inside controls or windows named by the
        others, in that order, with any controls between them."""
        wanted = names.split("/")
        for entry in self.read_map()[1]:
            path = entry["path"].split("/")
            if path[-1] != wanted[-1]:
                continue
            at = 0
            for name in path[:-1]:
                if at < len(wanted) - 1 and name == wanted[at]:
                    at += 1
            if at == len(wanted) - 1:
                return entry
        return None

    def control(self, suffix, timeout=20):
        return self.wait_for(lambda: self.find(suffix), timeout, "control " + suffix)

    def wait_for(self, what, timeout, description):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.program is not None and self.program.poll() is not None:
                raise AssertionError("the program ended (exit %s) while waiting for %s"
                                     % (self.program.returncode, description))
            got = what()
            if got:
                return got
            time.sleep(0.05)
        raise AssertionError("timed out waiting for " + description)

    # --- X input

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env(), check=True, timeout=60)

    def keys(self, *names, delay=5):
        self.xdotool("key", "--delay", str(delay), *names)

    def type(self, text, delay=12):
        self.xdotool("type", "--delay", str(delay), text)

    def click_at(self, x, y, double=False):
        self.xdotool("mousemove", "--sync", str(x), str(y))
        self.xdotool("click", *(["--repeat", "2", "--delay", "80"] if double else []), "1")

    def click(self, names, double=False, left=False):
        """Clicks the middle of a control, or its indicator (left) for a radio button or check box."""
        c = self.control(names)
        x = c["x"] + (min(10, c["w"] // 2) if left else c["w"] // 2)
        self.click_at(x, c["y"] + c["h"] // 2, double)

    def focus_window(self, title):
        ids = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", title], env=self.env(),
                             capture_output=True, text=True, timeout=30).stdout.split()
        if not ids:
            raise AssertionError("no window titled " + title)
        self.xdotool("windowfocus", "--sync", ids[-1])

    def screenshot(self, path, crop=None):
        """The screen as a PNG file; crop is a rectangle [x, y, w, h] of it."""
        if not shutil.which("import"):
            return
        geometry = ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1]), "+repage"] if crop else []
        subprocess.run(["import", "-window", "root", *geometry, path], env=self.env(), timeout=60)
