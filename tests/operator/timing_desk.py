#!/usr/bin/python3
"""The timing desk under a real operator's hands: the real program on a private X server, every key
and click a real X event.

Usage: timing_desk.py KOLMARY KOLMARY_CLI [OUTDIR]

1. Before the start, the start board of an interval start lists the waiting starters in every row.
2. The race: 300 finishes typed in bursts (lap key, the start number, Enter) at 5 ms a key, with mouse
   clicks on every button of the timing tab in between, a number picked with a double click in "Na
   trati", a question box open while the lap key is pressed, the boards toggled by mouse and by F12.
   Afterwards every number typed is in the database and in the times file with its own time, and every
   lap made a row. With one screen the boards leave the main window in sight and the keyboard with it.
3. The race tab: "+" under the categories while the race grid has the keyboard; the typing goes into
   the new category, the race keeps its name.
Screenshots go to OUTDIR when given (the README's pictures of the boards on one screen).
"""
import csv
import glob
import os
import sqlite3
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession  # noqa: E402

FINISHES = 300
BURST = 10


def days_of(text):
    """A finish time text of the grid ("01:02:03,400") as days."""
    hms, _, ms = text.replace(".", ",").partition(",")
    h, m, s = (int(x) for x in hms.split(":"))
    return (h * 3600 + m * 60 + s + int(ms or 0) / 1000.0) / 86400.0


def rects_overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def frame(entry):
    return [int(v) for v in entry["frame"].split(",")]


class Desk:
    def __init__(self, program, cli, out):
        self.program, self.cli, self.out = program, cli, out
        self.tmp = tempfile.mkdtemp(prefix="kolmary-operator-")
        self.data = os.path.join(self.tmp, "data")
        self.temp = os.path.join(self.tmp, "temp")
        os.makedirs(self.data)
        os.makedirs(self.temp)
        self.db = os.path.join(self.data, "Kolmary.sqlite")
        import subprocess
        subprocess.run([cli, "--db", self.db, "demo", "--competitors", "500"], check=True,
                       capture_output=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), timeout=300)
        self.x = XSession(self.tmp)
        self.shots = 0

    def query(self, sql, *args):
        con = sqlite3.connect("file:%s?mode=ro" % self.db, uri=True, timeout=10)
        try:
            return con.execute(sql, args).fetchall()
        finally:
            con.close()

    def shot(self, name, window=None):
        """A screenshot into OUTDIR: the whole screen, or only the named window."""
        if self.out:
            os.makedirs(self.out, exist_ok=True)
            crop = frame(self.x.control(window)) if window else None
            self.x.screenshot(os.path.join(self.out, name + ".png"), crop)

    def start(self):
        self.x.start_display()
        self.x.start_program([self.program, "--data", self.data], TEMP=self.temp, TMP=self.temp)
        self.x.focus_window("Kolmary")
        self.x.wait_for(lambda: self.x.state().get("active") == "Kolmary1Form", 20, "the main window active")

    def typing_in_grid(self):
        st = self.x.state()
        return st.get("active") == "Kolmary1Form" and st.get("focus", "").endswith("sgVysledky")

    # --- 1. the start board before the start

    def start_board_before_the_start(self):
        self.x.keys("ctrl+i")
        self.x.wait_for(lambda: self.x.find("Kolmary2Form/rbIntervalovyStart") or self.select_settings_page(),
                        20, "the race type in the race settings")
        self.x.click("rbIntervalovyStart", left=True)
        self.x.wait_for(lambda: self.x.find("rbIntervalovyStart").get("checked"), 10, "interval start chosen")
        self.x.keys("Escape")
        self.x.wait_for(lambda: not self.x.find("Kolmary2Form"), 10, "the race settings closed")
        self.select_tab(2)
        self.x.wait_for(lambda: self.x.find("btnStartTabula") and self.x.find("btnStartTabula")["enabled"], 10,
                        "the start board's button enabled")
        self.x.click("btnStartTabula")
        grid = self.x.control("StartTabForm/sgPretekari")
        waiting = self.query("SELECT count(*) FROM startlist WHERE start_cislo>0 AND cas_start IS NOT NULL")[0][0]
        if waiting == 0:
            waiting = self.query("SELECT count(*) FROM startlist WHERE start_cislo>0")[0][0]
        self.x.wait_for(lambda: self.x.find("StartTabForm/sgPretekari")["filled"] ==
                        min(waiting, self.x.find("StartTabForm/sgPretekari")["rows"]), 10,
                        "the start board's rows filled")
        grid = self.x.find("StartTabForm/sgPretekari")
        assert grid["rows"] > 6, grid  # more rows than the board had before it got its size
        self.check_main_window_in_sight("StartTabForm")
        self.shot("start-board-before-start")
        self.x.click("btnStartTabula")
        self.x.wait_for(lambda: not self.x.find("StartTabForm"), 10, "the start board hidden")
        print("start board before the start: %d of %d rows filled" % (grid["filled"], grid["rows"]))

    def select_settings_page(self):
        pages = [e for e in self.x.read_map()[1] if "Kolmary2Form" in e["path"].split("/") and "tabs" in e]
        for page in pages:
            for tab in page["tabs"]:
                if tab[2] <= 0:
                    continue  # a page not shown
                self.x.click_at(tab[0] + tab[2] // 2, tab[1] + tab[3] // 2)
                time.sleep(0.3)
                if self.x.find("rbIntervalovyStart"):
                    return True
        return False

    def select_tab(self, index):
        tabs = self.x.control("pcKolmary")["tabs"]
        t = tabs[index]
        self.x.click_at(t[0] + t[2] // 2, t[1] + t[3] // 2)

    def check_main_window_in_sight(self, *boards):
        main = frame(self.x.find("Kolmary1Form"))
        screen = [0, 0, self.x.width, self.x.height]
        assert main[0] >= 0 and main[1] >= 0 and main[0] + main[2] <= screen[2] and main[1] + main[3] <= screen[3], main
        for name in boards:
            board = frame(self.x.control(name))
            assert not rects_overlap(main, board), (name, board, main)
        assert self.x.state().get("active") == "Kolmary1Form", self.x.state()

    # --- 2. the race

    def race(self):
        numbers = [n for (n,) in self.query(
            "SELECT start_cislo FROM startlist WHERE start_cislo>0 AND (poznamka IS NULL OR poznamka NOT LIKE 'DNS%')"
            " ORDER BY start_cislo DESC")]
        assert len(numbers) >= FINISHES + 20, len(numbers)
        self.x.keys("shift+F1")
        self.x.wait_for(lambda: self.x.state().get("modal"), 10, "the start prompt")
        self.x.keys("ctrl+a")
        self.x.type("+5:00:00")
        self.x.keys("Return")
        self.x.wait_for(lambda: self.x.find("btnLap") and self.x.find("btnLap")["enabled"], 10, "the stopwatch running")
        self.x.wait_for(self.typing_in_grid, 10, "the keyboard in the times grid")

        expected = []  # per lap row: the number typed, None for a number picked from "Na trati"
        unused = list(numbers)
        picked = []

        def burst(count):
            keys = []
            for _ in range(count):
                n = unused.pop()
                expected.append(n)
                keys += ["F1", *str(n), "Return"]
            self.x.keys(*keys)

        def number_only(n):
            expected.append(n)
            self.x.keys(*str(n), "Return")

        step = 0
        while len(expected) < FINISHES:
            burst(min(BURST, FINISHES - len(expected)))
            step += 1
            action = step % 8
            if action == 1:  # the lap button, then the number typed at once
                self.x.click("btnLap")
                number_only(unused.pop())
            elif action == 2:  # the results board by mouse: it stays beside the main window
                self.x.click("btnVyslTabula")
                self.x.control("VyslTabForm")
                self.x.wait_for(self.typing_in_grid, 10, "the keyboard back in the grid")
                self.check_main_window_in_sight("VyslTabForm")
                self.shot("results-board-one-screen")
            elif action == 3:  # and off again by F12
                self.x.keys("F12")
                self.x.wait_for(lambda: not self.x.find("VyslTabForm"), 10, "the results board hidden")
            elif action == 4:  # Stop without its keys, Start while running: nothing changes
                self.x.click("btnStop")
                self.x.click("btnStart")
                # A number that is not in the start list: refused where it is seen, the row keeps its
                # time, and the right number typed into the same row afterwards.
                self.settle(len(expected), numbered=len(expected))
                self.x.keys("F1", "9", "9", "9", "9", "Return")
                self.x.wait_for(lambda: "9999" in self.x.state().get("status", ""), 20, "the refusal in the status line")
                self.settle(len(expected) + 1, numbered=len(expected))
                if step == 4:
                    self.shot("timing", "Kolmary1Form")
                self.x.keys("Up")
                number_only(unused.pop())
            elif action == 5:  # a number picked by a double click in "Na trati"
                self.settle(len(expected))
                self.x.keys("F1")
                self.settle(len(expected) + 1, numbered=len(expected))
                # The list follows the finishes at the next tick of the stopwatch.
                on_course = self.x.wait_for(
                    lambda: (lambda e: e if e and e.get("first") and int(e["first"]) not in expected else None)(
                        self.x.find("lvNaTrati")), 10, "the on-course list up to date")
                picked_number = int(on_course["first"])
                if picked_number in unused:
                    unused.remove(picked_number)
                expected.append(picked_number)
                picked.append(picked_number)
                self.x.click_at(on_course["firstX"], on_course["firstY"], double=True)
            elif action == 6:  # both boards by mouse and F12
                self.x.click("btnStartTabula")
                self.x.keys("F12")
                self.x.control("StartTabForm")
                self.x.control("VyslTabForm")
                self.x.wait_for(self.typing_in_grid, 10, "the keyboard back in the grid")
                self.check_main_window_in_sight("StartTabForm", "VyslTabForm")
                self.shot("boards-one-screen")
                self.x.click("btnStartTabula")
                self.x.keys("F12")
            elif action == 7:  # the lap key while the change question is open
                # First as the question appears, before the keyboard has moved to it (the lap key
                # comes to the main window the box blocks), then once the box has the keyboard.
                self.settle(len(expected))
                self.x.keys("Up", *str(unused[0]), "Return", "F1")
                self.x.wait_for(lambda: self.x.state().get("modal"), 20, "the change question")
                self.settle(len(expected) + 1, numbered=len(expected))
                self.x.wait_for(lambda: "qt_msgbox" in self.x.state().get("focus", ""), 20,
                                "the keyboard in the question box")
                self.x.keys("F1")
                self.settle(len(expected) + 2, numbered=len(expected))
                assert self.x.state().get("modal"), "the question box closed by the lap key"
                self.x.keys("Escape")  # No: the number stays
                self.x.wait_for(lambda: not self.x.state().get("modal"), 10, "the question answered")
                self.x.wait_for(self.typing_in_grid, 10, "the keyboard back in the grid")
                # The typing goes on in the last lap's row; Enter takes it to the next row, and the first
                # lap's row is two up from there.
                last, first = unused.pop(), unused.pop()
                self.x.keys(*str(last), "Return", "Up", "Up", *str(first), "Return")
                expected += [first, last]
        self.settle(len(expected), numbered=len(expected))
        self.check_race(expected)
        print("race: %d laps, %d numbers typed, %d picked in \"Na trati\"" %
              (len(expected), len(expected) - len(picked), len(picked)))

    def grid_rows(self):
        files = glob.glob(os.path.join(self.data, "stopky_*.csv"))
        if not files:
            return []
        with open(max(files, key=os.path.getmtime), encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        return [r for r in rows[1:] if len(r) >= 4 and r[1]]

    def settle(self, laps, numbered=None, timeout=120):
        """Waits until the times file holds this many laps and, when asked, the database this many finishes."""
        def done():
            rows = self.grid_rows()
            if len(rows) != laps:
                return False
            if numbered is None:
                return True
            return self.query("SELECT count(*) FROM vysllist")[0][0] == numbered
        self.x.wait_for(done, timeout, "%d laps and %s finishes" % (laps, numbered))

    def check_race(self, expected):
        rows = self.grid_rows()
        assert len(rows) == len(expected), (len(rows), len(expected))
        stored = {n: t for n, t in self.query("SELECT start_cislo, cas_ciel - 2415018.5 FROM vysllist")}
        assert len(stored) == len(expected), (len(stored), len(expected))
        for i, (row, number) in enumerate(zip(rows, expected), start=1):
            assert row[0] == str(i), (i, row)
            assert row[2] == str(number), ("row %d" % i, row, number)
            assert number in stored, ("not stored", number)
            assert abs(stored[number] - days_of(row[1])) * 86400 < 0.002, (number, row[1], stored[number])

    # --- 3. the race tab

    def race_tab(self):
        self.select_tab(0)
        races = self.x.control("DBgKOLMARY")
        before = self.query("SELECT kolmary, nazov FROM kolmary ORDER BY rowid")
        self.x.click_at(races["x"] + 80, races["y"] + 36)  # a race's name
        self.x.wait_for(lambda: self.x.state().get("focus", "").endswith("DBgKOLMARY"), 10, "the race grid focused")
        self.x.click("DBnavKATEGORIE/nbInsert")
        self.x.wait_for(lambda: self.x.state().get("focus", "").endswith("DBgKATEGORIE"), 10,
                        "the category grid focused")
        self.x.type("Q7")
        self.x.keys("Tab")
        self.x.type("M")
        self.x.keys("Return")
        self.x.click("DBnavKATEGORIE/nbPost")
        self.x.wait_for(lambda: self.query("SELECT count(*) FROM kategorie WHERE kategoria='Q7' AND pohlavie='M'")[0][0],
                        20, "the new category stored")
        after = self.query("SELECT kolmary, nazov FROM kolmary ORDER BY rowid")
        assert after == before, (before, after)
        print("race tab: the new category stored, %d races unchanged" % len(after))


def main():
    program, cli = sys.argv[1], sys.argv[2]
    out = sys.argv[3] if len(sys.argv) > 3 else None
    desk = Desk(program, cli, out)
    try:
        desk.start()
        desk.start_board_before_the_start()
        desk.race()
        assert desk.x.alive(), "the program ended"
        desk.race_tab()
        assert desk.x.alive(), "the program ended"
    finally:
        desk.x.stop()
    print("timing desk: ok")


if __name__ == "__main__":
    main()
