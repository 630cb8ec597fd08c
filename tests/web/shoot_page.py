#!/usr/bin/python3
"""Takes a screenshot of a page as a phone shows it, with headless Chromium (browser_page.Browser).

shoot_page.py URL WORDS OUT.png [WIDTH]

Opens URL at WIDTH css pixels (default 412), waits until the page's text shows WORDS and writes the
screenshot of the whole page into OUT.png. Exit codes: 0 written, 1 failed, 77 no browser.
"""
import base64
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_page import Browser  # noqa: E402


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 1
    url, words, out = sys.argv[1:4]
    width = int(sys.argv[4]) if len(sys.argv) > 4 else 412
    try:
        browser = Browser()
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
    except Exception as e:
        print("Chromium sa nespustil: %s" % e)
        return 77
    try:
        session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        browser.send("Emulation.setDeviceMetricsOverride",
                     {"width": width, "height": 800, "deviceScaleFactor": 1, "mobile": True}, session)
        browser.send("Page.navigate", {"url": url}, session)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            r = browser.send("Runtime.evaluate", {"expression": "document.body ? document.body.innerText : ''",
                                                  "returnByValue": True}, session)
            if words in r.get("result", {}).get("value", ""):
                break
            time.sleep(0.1)
        else:
            raise AssertionError("the page never showed %r" % words)
        height = browser.send("Runtime.evaluate", {"expression": "document.documentElement.scrollHeight",
                                                   "returnByValue": True}, session)["result"]["value"]
        browser.send("Emulation.setDeviceMetricsOverride",
                     {"width": width, "height": int(height), "deviceScaleFactor": 1, "mobile": True}, session)
        shot = browser.send("Page.captureScreenshot", {"format": "png"}, session)
        with open(out, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        return 0
    except Exception as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        browser.close()


if __name__ == "__main__":
    sys.exit(main())
