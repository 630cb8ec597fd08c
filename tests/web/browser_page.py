#!/usr/bin/python3
"""Drives headless Chromium over its DevTools pipe for the live results page test.

browser_page.py URL BEFORE AFTER -- COMMAND...

Opens URL, waits until the page's text shows BEFORE, marks the page, runs COMMAND (which enters a
finish), then waits until the page's text shows AFTER and checks that the mark is still there (the
page was not reloaded). Prints the page's text at the end. Exit codes: 0 passed, 1 failed, 77 the
browser could not be started (the caller skips).
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

TIMEOUT = 20.0


class Browser:
    def __init__(self):
        exe = shutil.which("chromium") or shutil.which("chromium-browser")
        if not exe:
            raise OSError("chromium is not installed")
        self.profile = tempfile.mkdtemp(prefix="kolmary-chromium-")
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()

        def fds():
            # The pipe's ends may themselves be 3 or 4: lift them out of the way first.
            r = os.dup(to_child_r) if to_child_r in (3, 4) else to_child_r
            w = os.dup(from_child_w) if from_child_w in (3, 4) else from_child_w
            while r in (3, 4) or w in (3, 4):
                r, w = os.dup(r), os.dup(w)
            os.dup2(r, 3)
            os.dup2(w, 4)

        self.proc = subprocess.Popen(
            [exe, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-extensions", "--remote-debugging-pipe", "--user-data-dir=" + self.profile,
             "about:blank"],
            preexec_fn=fds, close_fds=False,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.next_id = 0

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.read()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})

    def read(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_child, 65536)
            if not chunk:
                raise OSError("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def close(self):
        try:
            self.send("Browser.close")
        except Exception:
            pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


def main():
    if "--" not in sys.argv:
        print(__doc__)
        return 1
    split = sys.argv.index("--")
    url, before, after = sys.argv[1:split]
    command = sys.argv[split + 1:]
    try:
        browser = Browser()
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
    except Exception as e:  # the browser cannot start here: the caller skips
        print("Chromium sa nespustil: %s" % e)
        return 77
    try:
        session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        browser.send("Page.navigate", {"url": url}, session)

        def text():
            r = browser.send("Runtime.evaluate",
                             {"expression": "document.body ? document.body.innerText : ''",
                              "returnByValue": True}, session)
            return r.get("result", {}).get("value", "")

        def wait_for(words):
            deadline = time.monotonic() + TIMEOUT
            while time.monotonic() < deadline:
                t = text()
                if words in t:
                    return t
                time.sleep(0.1)
            raise AssertionError("the page never showed %r; it shows:\n%s" % (words, text()))

        wait_for(before)
        browser.send("Runtime.evaluate", {"expression": "window.kolmaryMark = 42"}, session)
        done = subprocess.run(command, capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError("the finish was not entered: %s%s" % (done.stdout, done.stderr))
        shown = wait_for(after)
        mark = browser.send("Runtime.evaluate", {"expression": "window.kolmaryMark", "returnByValue": True},
                            session)
        if mark.get("result", {}).get("value") != 42:
            raise AssertionError("the page was loaded again instead of updated")
        print(shown)
        return 0
    except Exception as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        browser.close()


if __name__ == "__main__":
    sys.exit(main())
