#!/usr/bin/env python3
"""The page that `traced-grid-diagram --html` writes, driven in a headless Chromium.

Each check opens the page of one trace and compares what a reader sees there with what the tool
says on its other outputs: the marked line and its sentence with `--explain`, the picture with
`--json --at N`. At every step a check looks at, it asks for:
  - one line of the list marked with aria-current="step", the step's own, in view, showing that
    line of the trace; the sentence under it as --explain words it; the slider standing there;
  - the picture holding every grid, row and block of the state with its data-id, data-kind,
    address, state and whether it is assumed (the middle of a long group may be elided), the
    stop where there is one, nothing else, and no address in its words that the state does not
    know by then;
  - the class "changed" on every object the line changed, and on nothing it does not touch.
The three checks, chosen with --check:
  open     the page opened afresh at each #N, without a fragment (the default moment), and with
           fragments that name no line; the page made with --at K opened without a fragment
  steps    each way of moving (the arrow keys, Home and End, with nothing, a button or the slider
           focused; the four buttons; the slider; a click on a line; the browser's Back), the
           fragment following every move, and the edges of the trace
  walk     the whole trace stepped through with Right and back with Left: besides the above,
           objects keep their place from one step to the next, and each step looks as it does
           when the page is opened there
Every check also fails on an error in the console and on any request for something that is not
in the page itself (any URL other than file: or data:).

  page_test.py --tool TRACED_GRID_DIAGRAM (--trace FILE | --program DRIVER) --check CHECK
               [--utf8] [--chromium PATH] [--chromedriver PATH] [--keep]

(--program runs DRIVER for its trace; --utf8 converts that trace from EUC-KR to UTF-8 first.)

Chromium and ChromeDriver are found on PATH, or given by --chromium and --chromedriver, or by the
environment variables CHROME_BIN and CHROMEDRIVER.
"""

import argparse
import base64
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

from selenium import webdriver
from selenium.common.exceptions import TimeoutException, WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

# How long the page may take to open before the check gives up on it. (A step may take 5 s.)
OPEN_TIMEOUT = 20.0
# How far (in the picture's own units) an object may drift between steps: rounding, no more.
POSITION_TOLERANCE = 0.5
# A group of objects larger than this may be drawn by its ends, with the middle elided.
ELISION_THRESHOLD = 8
# How many faults to report before stopping: enough to see a pattern.
MOST_FAULTS = 25
# The exit status that tells CTest a check was skipped.
SKIPPED = 77

BUTTONS = {
    "first": "First line",
    "back": "Previous line",
    "forward": "Next line",
    "last": "Last line",
}


class Abort(Exception):
    """A fault after which the check cannot go on."""


class Faults:
    def __init__(self):
        self.found = []

    def add(self, message):
        self.found.append(message)
        print("FAULT: " + message, flush=True)
        if len(self.found) >= MOST_FAULTS:
            raise Abort("too many faults, stopping here")

    def check(self, condition, message):
        if not condition:
            self.add(message)
        return condition


# ---------------------------------------------------------------------------------------------
# The tool's other outputs: what the page must agree with.


class Tool:
    """The tool's outputs for one trace, or, given `driver`, for the recorded run of that driver:
    the recorder's facts change what the tool knows, so they are asked of a recording too (gdb
    turns address randomisation off, so every recording of a driver has the same addresses)."""

    def __init__(self, executable, trace_path, driver=None):
        self.executable = executable
        self.trace = trace_path
        self.driver = driver
        self._states = {}

    def run(self, *arguments):
        command = ([self.executable, "--run", self.driver, *arguments] if self.driver
                   else [self.executable, *arguments, str(self.trace)])
        done = subprocess.run(command, capture_output=True, check=False)
        if done.returncode != 0:
            raise Abort("traced-grid-diagram %s exited with %d: %s"
                        % (" ".join(arguments), done.returncode,
                           done.stderr.decode("utf-8", "replace").strip()))
        return done.stdout

    def state(self, moment=None):
        """The state `--json [--at N]` gives, as parsed JSON."""
        if moment not in self._states:
            arguments = ["--json"] if moment is None else ["--json", "--at", str(moment)]
            self._states[moment] = json.loads(self.run(*arguments).decode("utf-8"))
        return self._states[moment]

    def without_source(self, sentence):
        """A recorded run's sentence without the driver's line that --explain puts before it
        (the page shows that line in its source pane)."""
        if self.driver:
            prefix = re.match(r"%s:\d+ `.*?`: " % re.escape(self.driver), sentence)
            if prefix:
                return sentence[prefix.end():]
        return sentence

    def explained(self):
        """`--explain`: each trace line (after its number and two spaces), then its sentence
        indented four spaces. Returns the lines and the sentences, both indexed from 1."""
        text = self.run("--explain").decode("utf-8")
        lines, sentences = [None], [None]
        for row in text.split("\n"):
            if row.startswith("    "):
                if len(lines) == 1:
                    raise Abort("--explain starts with a sentence, not a line: %r" % row)
                sentence = self.without_source(row[4:])
                sentences[-1] = sentence if not sentences[-1] else sentences[-1] + " " + sentence
            else:
                number = "%d  " % len(lines)
                lines.append(row[len(number):] if row.startswith(number) else row)
                sentences.append("")
        # The text ends with a line end, which leaves one empty "line" behind.
        if len(lines) > 1 and lines[-1] == "" and sentences[-1] == "":
            lines.pop()
            sentences.pop()
        return lines, sentences


def collapse(text):
    return " ".join(text.split())


# ---------------------------------------------------------------------------------------------
# What the picture must show at a moment, from the JSON state.


class Expected:
    """One object of the state: what its <g> must say."""

    def __init__(self, ident, kind, address, state, made, group, fields, raw, owner=None):
        self.ident = ident
        self.owner = owner  # the data-id of the grid or row it belongs to, if any
        self.raw = raw  # all that the state says of it
        self.kind = kind
        self.address = address
        self.state = state
        self.made = made
        self.group = group  # the objects drawn together, of which the middle may be elided
        self.fields = fields  # what the object is, to tell whether a line changed it


def expected_objects(state):
    objects = {}
    grids = state["grids"]
    rows = state["rows"]
    for i, grid in enumerate(grids):
        objects["grid-%d" % i] = Expected(
            "grid-%d" % i, "grid", grid["address"] or "", grid["state"], grid["made"], ("grids",),
            (grid["address"], grid["state"], grid["rows"], grid["row_array_state"]), grid)
    for i, row in enumerate(rows):
        owner = None if row["grid"] is None else "grid-%d" % row["grid"]
        group = ("rows of", owner) if owner else ("rows on their own",)
        objects["row-%d" % i] = Expected(
            "row-%d" % i, "row", row["address"] or "", row["state"], row["made"], group,
            (row["address"], row["state"], row["length"]), row, owner)
    for i, block in enumerate(state["blocks"]):
        owner = "row-%d" % block["row"]
        objects["block-%d" % i] = Expected(
            "block-%d" % i, "block", block["address"] or "", block["state"], block["made"],
            ("blocks of", owner),
            (block["address"], block["state"], block["length"],
             tuple(sorted(block["values"].items()))), block, owner)
    return objects


def groups_of(objects):
    groups = {}
    for item in objects.values():
        groups.setdefault(item.group, []).append(item.ident)
    return groups


# ---------------------------------------------------------------------------------------------
# The browser.


def find_program(given, variable, names):
    for candidate in [given, os.environ.get(variable)] + [shutil.which(n) for n in names]:
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    raise Abort("cannot find %s (give --%s or set %s)" % (names[0], names[0], variable))


def start_browser(chromium, chromedriver, profile):
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for argument in ["--headless=new", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-quic", "--window-size=1400,900",
                     "--user-data-dir=" + str(profile)]:
        options.add_argument(argument)
    # Chromium refuses to start its sandbox as root; as anyone else the sandbox stays on.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    return webdriver.Chrome(service=Service(chromedriver), options=options)


class Watch:
    """The console and the network, read from the browser's logs."""

    INTERNAL = ("chrome:", "chrome-untrusted:", "devtools:", "chrome-extension:")

    def __init__(self, driver, faults):
        self.driver = driver
        self.faults = faults
        self.requests = 0
        self.drain()

    def drain(self):
        """Forgets what happened so far: the browser's own start-up pages."""
        self.driver.get_log("browser")
        self.driver.get_log("performance")

    def check(self, where):
        for entry in self.driver.get_log("browser"):
            if entry.get("level") == "SEVERE":
                self.faults.add("console error %s: %s" % (where, entry.get("message")))
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            method = message.get("method")
            params = message.get("params", {})
            if method == "Network.requestWillBeSent":
                url = params.get("request", {}).get("url", "")
                document = params.get("documentURL", "")
                if document.startswith(self.INTERNAL):
                    continue  # the browser's own pages, not this one
                self.requests += 1
                if not url.startswith(("file:", "data:")):
                    self.faults.add("request %s for %s (from %s)" % (where, url, document))
            elif method == "Network.webSocketCreated":
                self.faults.add("web socket %s to %s" % (where, params.get("url")))


# Whether an element is drawn at all, and whether a reader can see it: inside the window and inside
# every scrolling box around it. `wholly` asks for all of it, not just a part.
VISIBILITY = r"""
function seen(element) {
  // It takes up room, and neither it nor what holds it is display:none, hidden or fully
  // transparent. (checkVisibility() would not do: it calls SVG content visible when it is not.)
  const rect = element.getBoundingClientRect();
  if (rect.width === 0 && rect.height === 0) return false;
  if (getComputedStyle(element).visibility !== 'visible') return false;
  for (let e = element; e; e = e.parentElement) {
    const style = getComputedStyle(e);
    if (style.display === 'none' || Number(style.opacity) === 0) return false;
  }
  return true;
}
function inView(element, wholly) {
  const rect = element.getBoundingClientRect();
  if (rect.height === 0 || !seen(element)) return false;
  const inside = (outer) => wholly
      ? rect.top >= outer.top - 0.5 && rect.bottom <= outer.bottom + 0.5
      : rect.bottom > outer.top && rect.top < outer.bottom;
  for (let box = element.parentElement; box; box = box.parentElement) {
    if (/(auto|scroll|hidden)/.test(getComputedStyle(box).overflowY) &&
        box !== document.documentElement && box !== document.body &&
        !inside(box.getBoundingClientRect())) return false;
  }
  return inside({top: 0, bottom: window.innerHeight});
}
"""

# What a reader sees of the page now, as one object.
SNAPSHOT_FUNCTION = r"""
function snapshot() {
const picture = document.getElementById('picture');
const list = document.getElementById('trace');
const step = document.getElementById('step');
const sentence = document.getElementById('sentence');
const current = list ? [...list.querySelectorAll('li[aria-current]')] : [];
const anywhere = document.querySelectorAll('[aria-current="step"]').length;
const objects = [];
let elided = 0, counted = null;
const marks = [];
if (picture) {
  const toPicture = picture.getScreenCTM().inverse();
  for (const g of picture.querySelectorAll('g.object')) {
    const item = {
      id: g.getAttribute('data-id'), kind: g.getAttribute('data-kind'),
      address: g.getAttribute('data-address'), state: g.getAttribute('data-state'),
      assumed: g.getAttribute('data-assumed'),
      changed: g.classList.contains('changed'), shown: g.classList.contains('first-shown'),
      drawn: seen(g), x: null, y: null};
    if (item.drawn) {
      // The top left corner of what it draws, in the picture's own coordinates, whatever
      // transforms and view box lie between.
      const box = g.getBBox();
      const m = toPicture.multiply(g.getScreenCTM());
      item.x = m.a * box.x + m.c * box.y + m.e;
      item.y = m.b * box.x + m.d * box.y + m.f;
    }
    objects.push(item);
  }
  const runs = [...picture.querySelectorAll('g.elided')].filter(seen);
  for (const g of runs) {
    const box = g.getBBox();
    const m = toPicture.multiply(g.getScreenCTM());
    marks.push({from: g.getAttribute('data-from'), to: g.getAttribute('data-to'),
                x: m.a * box.x + m.c * box.y + m.e, y: m.b * box.x + m.d * box.y + m.f});
  }
  elided = runs.length;
  counted = runs.every(g => g.hasAttribute('data-count'))
      ? runs.reduce((sum, g) => sum + Number(g.getAttribute('data-count')), 0) : null;
}
const words = picture ? [...picture.querySelectorAll('text')].filter(seen)
                                .map(t => t.textContent) : [];
const arrays = picture ? [...picture.querySelectorAll('g.row-array')].filter(seen)
                                .map(g => ({grid: g.getAttribute('data-grid'),
                                            address: g.getAttribute('data-address')})) : [];
return {
  arrays: arrays,
  ready: document.body ? document.body.dataset.ready || null : null,
  hash: location.hash,
  current: current.map(li => ({line: li.getAttribute('data-line'),
                               value: li.getAttribute('aria-current'),
                               text: li.textContent, inView: inView(li)})),
  anywhere: anywhere,
  lines: list ? [...list.querySelectorAll('li')].map(li => li.getAttribute('data-line')) : null,
  sentence: sentence ? sentence.textContent : null,
  sentenceLive: sentence ? sentence.getAttribute('aria-live') : null,
  slider: step ? {value: step.value, min: step.getAttribute('min'), max: step.getAttribute('max'),
                  type: step.getAttribute('type'), label: step.getAttribute('aria-label')} : null,
  objects: objects,
  elided: elided,
  counted: counted,
  marks: marks,
  state: (document.getElementById('state') || {}).textContent || null,
  cells: picture ? [...picture.querySelectorAll('g.object[data-kind="block"]')].filter(seen).map(g => ({
    id: g.getAttribute('data-id'),
    cells: [...g.querySelectorAll('g.element')].map(c => ({
      element: Number(c.getAttribute('data-element')),
      words: [...c.querySelectorAll('text')].map(t => t.textContent)}))})) : [],
  words: words,
};
}
"""
SNAPSHOT = VISIBILITY + SNAPSHOT_FUNCTION + "return snapshot();"

# Waits, frame by frame, until the page marks line arguments[0] (or 5 s have passed), then two
# frames more, and returns what the page shows then, with whether the line came.
WAIT_AND_SNAPSHOT = VISIBILITY + SNAPSHOT_FUNCTION + r"""
const line = String(arguments[0]);
const done = arguments[arguments.length - 1];
const began = performance.now();
function marked() {
  const li = document.querySelectorAll('#trace li[aria-current]');
  return li.length === 1 && li[0].getAttribute('data-line') === line;
}
(function look() {
  const came = marked();
  if (came || performance.now() - began > 5000) {
    requestAnimationFrame(() => requestAnimationFrame(() => done([came, snapshot()])));
  } else {
    requestAnimationFrame(look);
  }
})();
"""

# Resolves after two frames: whatever the page does on a frame after a change has been done.
TWO_FRAMES = """
const done = arguments[arguments.length - 1];
requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
"""


class Page:
    def __init__(self, driver, url, faults, watch, scratch):
        self.driver = driver
        self.scratch = scratch
        self.url = url
        self.faults = faults
        self.watch = watch
        self.opened = 0

    def open(self, fragment=""):
        """Opens the page afresh: a query of its own makes each opening a new document, where the
        same URL with another fragment would only move within the old one."""
        self.opened += 1
        self.driver.get("%s?%d%s" % (self.url, self.opened, fragment))
        try:
            WebDriverWait(self.driver, OPEN_TIMEOUT, poll_frequency=0.02).until(
                lambda d: d.execute_script(
                    "return document.body && document.body.dataset.ready === 'yes'"))
        except TimeoutException as error:
            self.watch.check("while opening " + fragment)
            raise Abort("the page opened at '%s' never set body[data-ready=yes]" % fragment) \
                from error
        self.settle()

    def settle(self):
        self.driver.execute_async_script(TWO_FRAMES)

    def snapshot(self):
        return self.driver.execute_script(SNAPSHOT)

    def current_line(self):
        return self.driver.execute_script(
            "const li = document.querySelectorAll('#trace li[aria-current]');"
            "return li.length === 1 ? Number(li[0].getAttribute('data-line')) : null;")

    def wait_for(self, line, how):
        """Waits until the page marks `line`, after a move made by `how`."""
        came, shot = self.driver.execute_async_script(WAIT_AND_SNAPSHOT, line)
        if not came:
            self.faults.add("%s: expected line %d to be marked, the page marks %s"
                            % (how, line, [li["line"] for li in shot["current"]]))
        return shot

    def stays(self, line, how):
        """After a move that must not move (at an edge): the page still marks `line`."""
        self.settle()
        time.sleep(0.05)
        self.settle()
        shot = self.snapshot()
        self.faults.check(self.current_line() == line,
                          "%s: the page should stay at line %d, it marks %s"
                          % (how, line, self.current_line()))
        return shot

    def blur(self):
        self.driver.execute_script(
            "if (document.activeElement && document.activeElement !== document.body)"
            " document.activeElement.blur();")

    def key(self, key):
        ActionChains(self.driver).send_keys(key).perform()

    def button(self, ident):
        return self.driver.find_element(By.ID, ident)

    def click_line(self, line):
        """Clicks the middle of the line's li where it is, as a reader's mouse would. (Selenium's
        own element click scrolls first, and a list that is drawn afresh on every scroll would
        replace the li under it.)"""
        x, y = self.driver.execute_script(
            "const r = document.querySelector(`#trace li[data-line='${arguments[0]}']`)"
            ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];",
            str(line))
        actions = ActionBuilder(self.driver)
        actions.pointer_action.move_to_location(int(x), int(y))
        actions.pointer_action.click()
        actions.perform()

    def slide_to(self, value):
        """Moves the slider as dragging it does: its value changes, then input and change."""
        self.driver.execute_script(
            "const s = document.getElementById('step'); s.value = String(arguments[0]);"
            "s.dispatchEvent(new Event('input', {bubbles: true}));"
            "s.dispatchEvent(new Event('change', {bubbles: true}));", value)


# ---------------------------------------------------------------------------------------------
# What is checked at one step.


class Checker:
    def __init__(self, tool, faults):
        self.tool = tool
        self.faults = faults
        self.lines, self.sentences = tool.explained()
        self.total = tool.state()["lines"]
        self.default = tool.state()["line"]
        faults.check(len(self.lines) - 1 == self.total,
                     "--explain gives %d lines, --json counts %d"
                     % (len(self.lines) - 1, self.total))
        if self.total < 2:
            raise Abort("the trace is too short to step through")

    def marked(self, shot, line, where, hash_expected=True):
        """The marked line, its sentence, the slider and the fragment, at step `line`."""
        f = self.faults
        f.check(shot["ready"] == "yes", "%s: body[data-ready] is %r" % (where, shot["ready"]))
        if not f.check(len(shot["current"]) == 1,
                       "%s: %d lines carry aria-current, not one"
                       % (where, len(shot["current"]))):
            return
        li = shot["current"][0]
        f.check(shot["anywhere"] == 1,
                "%s: %d elements carry aria-current" % (where, shot["anywhere"]))
        f.check(li["line"] == str(line),
                "%s: the marked line is %s, not %d" % (where, li["line"], line))
        f.check(li["value"] == "step",
                "%s: aria-current is %r, not 'step'" % (where, li["value"]))
        f.check(li["inView"], "%s: the marked line %s is not in view" % (where, li["line"]))
        if 1 <= line <= self.total:
            # The line's text, perhaps after its number.
            f.check(collapse(li["text"]).endswith(collapse(self.lines[line])),
                    "%s: the marked line shows %r, --explain's line %d is %r"
                    % (where, li["text"], line, self.lines[line]))
            f.check(shot["sentence"] is not None and
                    shot["sentence"].strip() == self.sentences[line].strip(),
                    "%s: the sentence is %r, --explain's for line %d is %r"
                    % (where, shot["sentence"], line, self.sentences[line]))
        f.check(shot["sentenceLive"] == "polite",
                "%s: #sentence has aria-live=%r" % (where, shot["sentenceLive"]))
        slider = shot["slider"]
        if f.check(slider is not None, "%s: no #step slider" % where):
            f.check(slider["type"] == "range" and slider["min"] == "1" and
                    slider["max"] == str(self.total) and slider["label"] == "Line",
                    "%s: the slider is %r, expected a range 1..%d labelled Line"
                    % (where, slider, self.total))
            f.check(slider["value"] == str(line),
                    "%s: the slider stands at %s, not %d" % (where, slider["value"], line))
        if hash_expected:
            f.check(shot["hash"] == "#%d" % line,
                    "%s: location.hash is %r, not '#%d'" % (where, shot["hash"], line))
        lines = [int(n) for n in shot["lines"] if n is not None and n.isdigit()]
        f.check(len(lines) == len(shot["lines"]) and bool(lines) and
                lines == list(range(lines[0], lines[0] + len(lines))) and
                1 <= lines[0] and lines[-1] <= self.total,
                "%s: the list's data-line values are not a run of the trace's lines: %s"
                % (where, shot["lines"][:20]))

    def picture(self, shot, line, where):
        """The picture against `--json --at line`: every object there, with its address and state,
        unless elided; nothing that is not there."""
        f = self.faults
        state = self.tool.state(line)
        expected = expected_objects(state)
        drawn = {}
        stops = []
        for item in shot["objects"]:
            if not item["drawn"]:
                continue
            if item["kind"] == "stop":
                stops.append(item)
                continue
            if not f.check(item["id"] not in drawn,
                           "%s: two objects are drawn with data-id %r" % (where, item["id"])):
                continue
            drawn[item["id"]] = item
        groups = groups_of(expected)

        def elided(ident):
            # Left out with the middle of a long group, or with the grid or row it belongs to.
            want = expected[ident]
            group = groups[want.group]
            if (len(group) > ELISION_THRESHOLD and shot["elided"] > 0 and
                    ident not in (group[0], group[-1])):
                return True
            return want.owner is not None and want.owner not in drawn and elided(want.owner)

        for ident, want in expected.items():
            got = drawn.get(ident)
            if got is None:
                f.check(elided(ident), "%s: %s (%s %s, %s) is in the state but not drawn"
                        % (where, ident, want.kind, want.address or "no address", want.state))
                continue
            f.check(got["kind"] == want.kind,
                    "%s: %s has data-kind %r, not %r" % (where, ident, got["kind"], want.kind))
            f.check(got["state"] == want.state,
                    "%s: %s is drawn %r, the state says %r"
                    % (where, ident, got["state"], want.state))
            # What the trace leaves open is marked as --json marks it.
            f.check(got["assumed"] == ("yes" if want.raw["assumed"] else "no"),
                    "%s: %s has data-assumed %r, the state says assumed is %s"
                    % (where, ident, got["assumed"], want.raw["assumed"]))
            # An address not shown yet is null in the state and left out of the page.
            f.check(got["address"] == want.address,
                    "%s: %s has data-address %r, the state says %r"
                    % (where, ident, got["address"], want.address))
        # What groups leave out of their middles is drawn as elided runs, which, where they say
        # how many they stand for (data-count), count exactly the objects left out.
        runs = []
        for members in groups.values():
            owner = expected[members[0]].owner
            if owner is not None and owner not in drawn:
                continue  # left out with its owner, in the owner's run
            run = []
            for ident in members + [None]:
                if ident is not None and ident not in drawn:
                    run.append(ident)
                elif run:
                    runs.append(run)
                    run = []
        left_out = sum(len(run) for run in runs)
        f.check(not runs or shot["elided"] > 0,
                "%s: objects are left out with no elided run drawn: %s" % (where, runs))
        if shot["counted"] is not None:
            f.check(shot["counted"] == left_out,
                    "%s: the elided runs count %d objects, %d are left out: %s"
                    % (where, shot["counted"], left_out, runs))
        for ident in drawn:
            f.check(ident in expected,
                    "%s: %s is drawn (%s, %r) but is not in the state"
                    % (where, ident, drawn[ident]["kind"], drawn[ident]["address"]))
        # The words of the picture name no address that the state does not know by then: an
        # object's, a storage's, an element's, or the stop's.
        known = set()
        for grid in state["grids"]:
            known |= {grid["address"], grid["row_array"]}
        for row in state["rows"]:
            known |= {row["address"], row["storage"]}
        for block in state["blocks"]:
            if block["address"]:
                first = int(block["address"], 16)
                known |= {"%x" % (first + 4 * i) for i in range(max(block["length"], 1))}
        if state["stop"]:
            known.add(state["stop"]["address"])
        for words in shot["words"]:
            for word in re.findall(r"\b[0-9a-f]{6,16}\b", words):
                f.check(word in known, "%s: the picture shows the address %s, which the state "
                        "does not know at line %d (in %r)" % (where, word, line, words))
        # Each mark of those left out stands where they would be: after the members drawn before
        # them, before those drawn after.
        number = lambda ident: int(ident.rsplit("-", 1)[1])
        for mark in shot["marks"]:
            if not mark["from"]:
                continue
            if not f.check(mark["from"] in expected and mark["to"] in expected,
                           "%s: a mark stands for %s to %s, not in the state"
                           % (where, mark["from"], mark["to"])):
                continue
            low, high = number(mark["from"]), number(mark["to"])
            for ident in groups[expected[mark["from"]].group]:
                got = drawn.get(ident)
                if got is None:
                    continue
                k = number(ident)
                f.check(not low <= k <= high, "%s: %s is drawn, and the mark for %s to %s stands "
                        "for it as well" % (where, ident, mark["from"], mark["to"]))
                f.check((got["y"] < mark["y"]) == (k < low),
                        "%s: the mark for %s to %s (at y %.0f) is out of order with %s (at y %.0f)"
                        % (where, mark["from"], mark["to"], mark["y"], ident, got["y"]))
        # A row array's address, as the state has it once its grid is listed.
        for array in shot["arrays"]:
            grid = "grid-%s" % array["grid"]
            if grid in expected:
                want = expected[grid].raw["row_array"] or ""
                f.check(array["address"] == want,
                        "%s: the row array of %s has data-address %r, the state says %r"
                        % (where, grid, array["address"], want))
        stop = state["stop"]
        if stop is None:
            f.check(not stops, "%s: a stop is drawn, the state has none" % where)
        elif f.check(len(stops) == 1, "%s: %d stops drawn, the state has one"
                     % (where, len(stops))):
            f.check(stops[0]["address"] == stop["address"],
                    "%s: the stop is drawn at %r, the state has it at %r"
                    % (where, stops[0]["address"], stop["address"]))
        return expected

    def changed(self, shot, line, where):
        """The objects that line `line` changed carry the class "changed": every object it made,
        destroyed, gave back, re-sized or stored a value in. An object it only shows more of
        (a block's address for the first time, a value not seen before that the driver reads
        back) carries "first-shown" instead. Objects that the line has nothing to do with carry
        neither: they neither changed (in anything the state says of them) nor are named by it,
        nor own or are owned by what it names."""
        before = expected_objects(self.tool.state(line - 1)) if line > 1 else {}
        now = expected_objects(self.tool.state(line))
        touched = self.touched(line, now)
        for item in shot["objects"]:
            if not item["drawn"] or item["kind"] == "stop" or item["id"] not in now:
                continue
            ident = item["id"]
            old = before.get(ident)
            if old is None or old.fields != now[ident].fields:
                if old is not None and self.only_shown(old, now[ident], line):
                    self.faults.check(item["shown"] and not item["changed"],
                                      "%s: line %d only shows more of %s (%r), which should be "
                                      "marked 'first-shown', not 'changed' (changed=%s, shown=%s)"
                                      % (where, line, ident, self.lines[line], item["changed"],
                                         item["shown"]))
                else:
                    self.faults.check(item["changed"],
                                      "%s: line %d changed %s but it is not marked 'changed'"
                                      % (where, line, ident))
            else:
                self.faults.check(not item["shown"],
                                  "%s: %s is marked 'first-shown', but line %d shows nothing new "
                                  "of it" % (where, ident, line))
                if item["changed"]:
                    self.faults.check(old.raw != now[ident].raw or ident in touched,
                                      "%s: %s is marked 'changed', but line %d (%r) does not "
                                      "touch it" % (where, ident, line, self.lines[line]))

    def only_shown(self, old, new, line):
        """Whether all that line `line` does to a block is show what was there already: its
        address, or values of elements not seen before that are not stored by it (a store ends
        with the driver's "=" line)."""
        if old.kind != "block":
            return False
        a, b = old.raw, new.raw
        if a["state"] != b["state"] or a["length"] != b["length"]:
            return False
        if a["address"] and a["address"] != b["address"]:
            return False
        if any(key in b["values"] and b["values"][key] != value for key, value in a["values"].items()):
            return False
        return set(b["values"]) == set(a["values"]) or self.lines[line].strip() != "="

    def touched(self, line, objects):
        """The objects line `line` may be said to act on: those named by an address in it (an
        element's address names its block) and their owners and what they own. A line of the
        driver's own (a write, its "=", a read) names nothing itself: it acts on the element that
        the accesses around it hand out."""
        texts = [self.lines[line]]
        if not re.search(r"[0-9a-f]{6,}", texts[0]):
            texts = [self.lines[n] for n in range(max(1, line - 3), min(self.total, line + 3) + 1)
                     if self.lines[n].startswith("operator[")]
        addresses = {int(a, 16) for text in texts for a in re.findall(r"\b[0-9a-f]{6,}\b", text)}
        named = set()
        for item in objects.values():
            if not item.address:
                continue
            start = int(item.address, 16)
            size = 4 * max(item.raw.get("length", 0), 1) if item.kind == "block" else 16
            # An element just outside a block (a bad index) still names it.
            if any(start - 4 <= a < start + size + 4 for a in addresses):
                named.add(item)
        touched = set()
        for item in named:
            touched.add(item.ident)
            for other in objects.values():
                if item.address in (other.raw.get("grid"), other.raw.get("row"),
                                    other.raw.get("storage")) or \
                        other.address in (item.raw.get("grid"), item.raw.get("row"),
                                          item.raw.get("storage")):
                    touched.add(other.ident)
        return touched

    def same_place(self, previous, shot, where):
        """Objects drawn at both steps are drawn in the same place."""
        before = {o["id"]: o for o in previous["objects"] if o["drawn"] and o["kind"] != "stop"}
        for item in shot["objects"]:
            old = before.get(item["id"])
            if old is None or not item["drawn"]:
                continue
            moved = (abs(old["x"] - item["x"]) > POSITION_TOLERANCE or
                     abs(old["y"] - item["y"]) > POSITION_TOLERANCE)
            self.faults.check(not moved, "%s: %s moved from (%.1f, %.1f) to (%.1f, %.1f)"
                              % (where, item["id"], old["x"], old["y"], item["x"], item["y"]))

    def same_picture(self, walked, opened, where):
        """The picture reached by stepping is the one the page opens with there."""
        def key(shot):
            return sorted((o["id"] or "", o["kind"], o["address"], o["state"], o["changed"],
                           round(o["x"], 1), round(o["y"], 1))
                          for o in shot["objects"] if o["drawn"])
        self.faults.check(key(walked) == key(opened),
                          "%s: the picture reached by stepping differs from the one opened there"
                          ":\n  stepped: %s\n  opened:  %s" % (where, key(walked), key(opened)))


# ---------------------------------------------------------------------------------------------
# The checks.


def sample(total, most=60):
    """Every line of a short trace; spread over a long one, with both ends."""
    if total <= most:
        return list(range(1, total + 1))
    stride = total / (most - 1)
    return sorted({1, total} | {max(1, min(total, round(i * stride))) for i in range(most)})


def check_open(page, checker):
    for line in sample(checker.total):
        page.open("#%d" % line)
        shot = page.snapshot()
        checker.marked(shot, line, "opened at #%d" % line)
        checker.picture(shot, line, "opened at #%d" % line)
        checker.changed(shot, line, "opened at #%d" % line)
        page.watch.check("opened at #%d" % line)
    page.open("")
    shot = page.snapshot()
    where = "opened without a fragment"
    checker.marked(shot, 1, where, hash_expected=shot["hash"] != "")
    checker.picture(shot, 1, where)
    # A page made with --at K opens at line K when no fragment says otherwise.
    moment = checker.total // 3 + 1
    pinned = page.scratch / "page-at.html"
    pinned.write_bytes(checker.tool.run("--html", "--at", str(moment)))
    other = Page(page.driver, pinned.resolve().as_uri(), page.faults, page.watch, page.scratch)
    for fragment, line in (("", moment), ("#%d" % checker.default, checker.default)):
        other.open(fragment)
        shot = other.snapshot()
        where = "the page made with --at %d, opened at '%s'" % (moment, fragment)
        checker.marked(shot, line, where, hash_expected=fragment != "" or shot["hash"] != "")
        checker.picture(shot, line, where)
    # Fragments that name no line: the page opens all the same, at some line, without an error.
    for fragment in ("#0", "#%d" % (checker.total + 1), "#x", "#-3", "#2.5"):
        page.open(fragment)
        shot = page.snapshot()
        page.faults.check(len(shot["current"]) == 1,
                          "opened at %s: %d lines marked" % (fragment, len(shot["current"])))
        page.watch.check("opened at " + fragment)


def check_steps(page, checker):
    total = checker.total
    if total < 4:
        raise Abort("the trace is too short to try every move on")
    f = page.faults
    middle = max(2, min(total - 1, total // 2))
    page.open("#%d" % middle)
    at = middle

    def landed(line, how, shot=None):
        shot = shot or page.wait_for(line, how)
        checker.marked(shot, line, how)
        checker.picture(shot, line, how)
        checker.changed(shot, line, how)
        return line

    # The keys, with nothing focused.
    page.blur()
    page.key(Keys.ARROW_RIGHT)
    at = landed(at + 1, "Right from %d" % at)
    page.key(Keys.ARROW_LEFT)
    at = landed(at - 1, "Left from %d" % at)
    page.key(Keys.ARROW_LEFT)
    at = landed(at - 1, "Left from %d" % at)
    page.key(Keys.HOME)
    at = landed(1, "Home from %d" % at)
    page.key(Keys.ARROW_LEFT)
    landed(1, "Left at line 1", page.stays(1, "Left at line 1"))
    page.key(Keys.ARROW_RIGHT)
    at = landed(2, "Right from 1")
    page.key(Keys.END)
    at = landed(total, "End from 2")
    page.key(Keys.ARROW_RIGHT)
    landed(total, "Right at the last line", page.stays(total, "Right at the last line"))
    page.key(Keys.ARROW_LEFT)
    at = landed(total - 1, "Left from the last line")

    # The buttons, each with its label; then the keys again with a button focused.
    for ident, label in BUTTONS.items():
        element = page.button(ident)
        f.check(element.tag_name == "button" and element.get_attribute("aria-label") == label,
                "#%s is a <%s> labelled %r, not a button labelled %r"
                % (ident, element.tag_name, element.get_attribute("aria-label"), label))
    page.button("first").click()
    at = landed(1, "#first from %d" % at)
    page.button("back").click()
    landed(1, "#back at line 1", page.stays(1, "#back at line 1"))
    page.button("forward").click()
    at = landed(2, "#forward from 1")
    page.button("forward").click()
    at = landed(3 if total >= 3 else total, "#forward from 2")
    page.button("last").click()
    at = landed(total, "#last")
    page.button("forward").click()
    landed(total, "#forward at the last line", page.stays(total, "#forward at the last line"))
    page.button("back").click()
    at = landed(total - 1, "#back from the last line")
    page.key(Keys.ARROW_LEFT)  # the focus is on #back now
    at = landed(at - 1, "Left with #back focused, from %d" % at)
    page.key(Keys.HOME)
    at = landed(1, "Home with #back focused")

    # The slider, moved as by a drag, then the keys with the slider focused: one line a key.
    for target in dict.fromkeys([max(2, total // 3), total, 1, max(2, (2 * total) // 3)]):
        page.slide_to(target)
        at = landed(target, "the slider moved to %d" % target)
    page.slide_to(middle)
    at = landed(middle, "the slider moved to %d" % middle)
    page.driver.execute_script("document.getElementById('step').focus();")
    page.key(Keys.ARROW_RIGHT)
    at = landed(at + 1, "Right with the slider focused, from %d" % at)
    page.key(Keys.ARROW_LEFT)
    at = landed(at - 1, "Left with the slider focused, from %d" % at)

    # A click on a line of the list that is in view and not the current one.
    page.blur()
    candidates = page.driver.execute_script(
        VISIBILITY + "return [...document.querySelectorAll('#trace li')]"
        ".filter(li => !li.hasAttribute('aria-current') && inView(li, true))"
        ".map(li => li.getAttribute('data-line'));")
    if f.check(bool(candidates), "no other line of the list is in view to click"):
        for target in (candidates[0], candidates[-1]):
            page.click_line(target)
            at = landed(int(target), "a click on line %s" % target)
    page.watch.check("while stepping")

    # The browser's Back button. Where the steps made history entries, going back changes the
    # fragment within the page, and the page must then show the line the fragment names; where
    # they replaced the entry, Back leaves the page, and there is nothing to see.
    page.open("#1")
    page.blur()
    page.key(Keys.ARROW_RIGHT)
    landed(2, "Right from 1")
    page.key(Keys.ARROW_RIGHT)
    landed(3, "Right from 2")
    page.driver.back()
    time.sleep(0.1)
    if page.driver.current_url.split("?")[0] == page.url:
        fragment = page.driver.execute_script("return location.hash;")
        if f.check(re.fullmatch(r"#[0-9]+", fragment) is not None,
                   "after Back the fragment is %r" % fragment):
            line = int(fragment[1:])
            landed(line, "Back in the history to %s" % fragment)
    page.watch.check("while stepping")


def check_walk(page, checker):
    total = checker.total
    page.open("#1")
    page.blur()
    shot = page.snapshot()
    checker.marked(shot, 1, "walked to line 1")
    checker.picture(shot, 1, "walked to line 1")
    checker.changed(shot, 1, "walked to line 1")
    walked = {1: shot}
    previous = shot
    for line in range(2, total + 1):
        page.key(Keys.ARROW_RIGHT)
        where = "stepped with Right to line %d" % line
        shot = page.wait_for(line, where)
        checker.marked(shot, line, where)
        checker.picture(shot, line, where)
        checker.changed(shot, line, where)
        checker.same_place(previous, shot, where)
        walked[line] = shot
        previous = shot
    page.watch.check("while walking forward")
    for line in range(total - 1, 0, -1):
        page.key(Keys.ARROW_LEFT)
        where = "stepped with Left to line %d" % line
        shot = page.wait_for(line, where)
        checker.marked(shot, line, where)
        checker.picture(shot, line, where)
        checker.changed(shot, line, where)
        checker.same_place(previous, shot, where)
        checker.same_picture(walked[line], shot, where + " (against the walk forward)")
        previous = shot
    page.watch.check("while walking back")
    for line in sample(total, 12):
        page.open("#%d" % line)
        checker.same_picture(walked[line], page.snapshot(), "line %d" % line)
    page.watch.check("while opening")


# ---------------------------------------------------------------------------------------------
# How the page reads at a size: nothing scrolls the page sideways, what a step says is in the
# first screen, text is legible, nothing is cut or crossed out, and a finger can hit the controls.

# What a reader sees of the page's layout now, as one object. `small` is a phone.
LAYOUT = VISIBILITY + r"""
const small = arguments[0];
const html = document.documentElement;
const box = (e) => { const r = e.getBoundingClientRect();
  return {left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height}; };
const result = {sideways: html.scrollWidth - innerWidth, width: innerWidth, height: innerHeight,
                faults: []};
const fault = (m) => { if (result.faults.length < 40) result.faults.push(m); };
// In the first screen, with the page scrolled to its top.
for (const id of ['sentence', 'first', 'back', 'forward', 'last']) {
  const r = box(document.getElementById(id));
  if (!(r.top >= 0 && r.bottom <= innerHeight + 0.5 && r.left >= 0 && r.right <= innerWidth + 0.5))
    fault('#' + id + ' is not wholly in the first screen: ' + JSON.stringify(r));
}
// Touch targets.
if (small) {
  const targets = [...document.querySelectorAll('button, input, #trace li, .code li.wrote')].filter(seen);
  for (const t of targets) {
    const r = box(t);
    if (r.height < 43.5 || (t.tagName !== 'LI' && r.width < 43.5))
      fault('a touch target of ' + Math.round(r.width) + 'x' + Math.round(r.height) + ': ' +
            (t.id || t.tagName + ' ' + t.textContent.slice(0, 20)));
  }
}
// No text under 12 px: in the document, and in the picture as it is drawn.
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
  const e = node.parentElement;
  if (!node.textContent.trim() || !e || e.closest('.visually-hidden, svg, script, style')) continue;
  if (!seen(e)) continue;
  const drawn = document.createRange();
  drawn.selectNodeContents(node);
  if (drawn.getBoundingClientRect().width === 0) continue;  // held for copying, not drawn
  const size = parseFloat(getComputedStyle(e).fontSize);
  if (size < 11.99) fault('text of ' + size + ' px: ' + JSON.stringify(node.textContent.slice(0, 30)));
}
const picture = document.getElementById('picture');
const scale = picture.getScreenCTM().a;
const texts = [...picture.querySelectorAll('text')].filter(seen);
for (const t of texts) {
  const size = parseFloat(getComputedStyle(t).fontSize) * scale;
  if (size < 11.99) fault('picture text of ' + size.toFixed(1) + ' px: ' + t.textContent);
}
// Words cut off: the picture's words do not overlap each other, stay within the picture, and end
// with no ellipsis (a mark of words cut; the marks of left-out runs and the digits of an element's
// address begin with one).
const boxes = texts.map(t => ({t: t, r: t.getBoundingClientRect()}));
const pr = picture.getBoundingClientRect();
const overlap = (a, b, inset) => a.left + inset < b.right && b.left + inset < a.right &&
                                 a.top + inset < b.bottom && b.top + inset < a.bottom;
for (let i = 0; i < boxes.length; ++i) {
  const a = boxes[i];
  if (a.t.textContent.endsWith('\u2026')) fault('words cut: ' + a.t.textContent);
  if (a.r.left < pr.left - 0.5 || a.r.right > pr.right + 0.5)
    fault('words beyond the picture: ' + a.t.textContent);
  for (let j = i + 1; j < boxes.length; ++j) {
    if (overlap(a.r, boxes[j].r, 1)) fault('words over words: ' + JSON.stringify(a.t.textContent) +
                                           ' and ' + JSON.stringify(boxes[j].t.textContent));
  }
}
// Words within their box: each text of a box's group lies inside the box or below it, and
// never across its border.
for (const g of picture.querySelectorAll('g.object, g.row-array')) {
  const frame = g.querySelector(':scope > rect');
  if (!frame || !seen(frame)) continue;
  const f = frame.getBoundingClientRect();
  for (const t of g.querySelectorAll('text')) {
    if (!seen(t)) continue;
    const r = t.getBoundingClientRect();
    const inside = r.left >= f.left && r.right <= f.right && r.top >= f.top && r.bottom <= f.bottom;
    const outside = r.top >= f.bottom || r.bottom <= f.top || r.left >= f.right || r.right <= f.left;
    if (!inside && !outside) fault('a border runs through ' + JSON.stringify(t.textContent));
  }
}
// No line through a box or words: points along every pointer lie inside no box (but for where
// it starts and ends) and inside no words.
const solid = [...picture.querySelectorAll('g.object > rect')].filter(seen)
  .map(r => r.getBoundingClientRect());
for (const path of picture.querySelectorAll('path.pointer, path.reuse, line.pointer')) {
  if (!seen(path)) continue;
  const total = path.getTotalLength();
  const ctm = path.getScreenCTM();
  for (let at = 2; at < total - 2; at += 2) {
    const p = path.getPointAtLength(at);
    const x = ctm.a * p.x + ctm.c * p.y + ctm.e, y = ctm.b * p.x + ctm.d * p.y + ctm.f;
    const inRect = (r, inset) => x > r.left + inset && x < r.right - inset &&
                                 y > r.top + inset && y < r.bottom - inset;
    const words = boxes.find(b => inRect(b.r, 0));
    if (words) { fault('a line runs through ' + JSON.stringify(words.t.textContent)); break; }
    if (solid.some(r => inRect(r, 3))) { fault('a line runs through a box'); break; }
  }
}
// The trace shows whole lines: none of those in view is wider than the box shows.
const tracebox = document.getElementById('tracebox');
const inside = tracebox.getBoundingClientRect();
for (const li of document.querySelectorAll('#trace li')) {
  const words = document.createRange();
  words.selectNodeContents(li);
  const r = words.getBoundingClientRect();
  if (r.right > inside.left + tracebox.clientWidth + 0.5 || r.left < inside.left - 0.5) {
    fault('line ' + li.dataset.line + ' is cut: it ends at ' + Math.round(r.right - inside.left) +
          ' px in a box of ' + tracebox.clientWidth + ' px');
    break;
  }
}
// The legend's entries stay whole: the words of an entry all stand right of its swatch.
for (const li of document.querySelectorAll('#legend li')) {
  const first = li.firstElementChild.getBoundingClientRect();
  const range = document.createRange();
  range.selectNodeContents(li.lastElementChild);
  for (const r of range.getClientRects()) {
    if (r.width > 0 && r.left < first.right - 0.5) {
      fault('a legend entry breaks under its swatch: ' + li.textContent.trim().slice(0, 40));
      break;
    }
  }
}
return result;
"""

SIZES = {"wide": (1400, 900, False), "phone": (390, 844, True)}


def resize(page, width, height, small):
    page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 1, "mobile": small})


def check_layout(page, checker):
    f = page.faults
    lines = sorted({1, 2, min(checker.total, 29), checker.total // 2, checker.total})
    for name, (width, height, small) in SIZES.items():
        resize(page, width, height, small)
        for line in lines:
            page.open("#%d" % line)
            where = "at %dx%d, line %d" % (width, height, line)
            seen = page.driver.execute_script(LAYOUT, small)
            f.check(seen["sideways"] <= 0, "%s: the page scrolls sideways by %d px"
                    % (where, seen["sideways"]))
            f.check(seen["width"] == width, "%s: the page is laid out %d px wide, not as wide as "
                    "the screen" % (where, seen["width"]))
            for fault in seen["faults"]:
                f.add("%s: %s" % (where, fault))
            # On a phone the list of lines comes after the sentence: scrolled to, it shows the
            # current line.
            page.driver.execute_script(
                "document.getElementById('tracebox').scrollIntoView({block: 'nearest'});")
            page.settle()
            shot = page.snapshot()
            checker.marked(shot, line, where)
            checker.picture(shot, line, where)
            check_cells(page, checker, shot, line, where)
    page.watch.check("while laying out")


def check_cells(page, checker, shot, line, where):
    """Each cell of a block shows the value the state knows ("?" for none) and, once the block's
    address is known, the last digits of its own address, 4 bytes on from the one before."""
    state = checker.tool.state(line)
    for block in shot["cells"]:
        number = int(block["id"].split("-")[1])
        want = state["blocks"][number]
        for cell in block["cells"]:
            element = cell["element"]
            value = want["values"].get(str(element))
            page.faults.check(("?" if value is None else str(value)) in cell["words"],
                              "%s: %s [%d] shows %s, the state holds %r"
                              % (where, block["id"], element, cell["words"], value))
            if want["address"]:
                tail = "%x" % (int(want["address"], 16) + 4 * element)
                page.faults.check(any(w.startswith("\u2026") and tail.endswith(w[1:]) and len(w) > 3
                                      for w in cell["words"]),
                                  "%s: %s [%d] does not show its address %s: %s"
                                  % (where, block["id"], element, tail, cell["words"]))


def state_counts(state):
    def count(items, alive):
        made = len(items)
        return made, sum(1 for i in items if i["state"] == alive)
    return (count(state["grids"], "alive"), count(state["rows"], "alive"),
            count(state["blocks"], "held"))


def check_words(page, checker, shot, line, where):
    """The state in words (the picture's label for a screen reader) counts what the state holds."""
    words = shot["state"] or ""
    (grids, alive), (rows, rows_alive), (blocks, held) = state_counts(checker.tool.state(line))
    want = ("After line %d: %d grid%s, %d alive, %d destroyed; %d row%s, %d alive, %d destroyed; "
            "%d block%s, %d held, %d given back."
            % (line, grids, "" if grids == 1 else "s", alive, grids - alive,
               rows, "" if rows == 1 else "s", rows_alive, rows - rows_alive,
               blocks, "" if blocks == 1 else "s", held, blocks - held))
    page.faults.check(words.startswith(want), "%s: the picture in words is %r, expected it to "
                      "begin %r" % (where, words[:200], want))


# The picture's label, the list's name and the focus ring, as a screen reader and a keyboard
# user meet them.
FOCUS = r"""
const list = document.getElementById('trace');
const picture = document.getElementById('picture');
const labelled = (e) => (e.getAttribute('aria-labelledby') || '').split(' ').filter(x => x)
  .map(id => document.getElementById(id).textContent).join(' ').trim() || e.getAttribute('aria-label');
const ring = getComputedStyle(document.getElementById('tracebox'));
const active = list.getAttribute('aria-activedescendant');
return {focused: document.activeElement === list, name: labelled(list),
        role: list.getAttribute('role'), picture: labelled(picture),
        ring: ring.outlineStyle !== 'none' && parseFloat(ring.outlineWidth) >= 2,
        active: active, activeLine: active && document.getElementById(active)
                ? document.getElementById(active).dataset.line : null};
"""


def check_keys(page, checker):
    """A walk with the keyboard alone: Tab to the list of lines, Down from the first line to the
    last, Up back to the first; at each step the marked line, its sentence, the picture and the
    state in words."""
    f = page.faults
    total = checker.total
    page.open("#1")
    page.driver.execute_script("document.activeElement && document.activeElement.blur();")
    for _ in range(12):
        page.key(Keys.TAB)
        if page.driver.execute_script(FOCUS)["focused"]:
            break
    focus = page.driver.execute_script(FOCUS)
    if not f.check(focus["focused"], "Tab never reaches the list of lines"):
        return
    f.check(focus["role"] == "listbox" and bool(focus["name"]),
            "the list of lines is a %r named %r" % (focus["role"], focus["name"]))
    f.check(focus["ring"], "the list of lines shows no focus ring when focused")
    pictures = set()

    def step(key, line, where):
        page.key(key)
        shot = page.wait_for(line, where)
        checker.marked(shot, line, where)
        checker.picture(shot, line, where)
        check_words(page, checker, shot, line, where)
        now = page.driver.execute_script(FOCUS)
        f.check(now["focused"], "%s: the list lost the focus" % where)
        f.check(now["activeLine"] == str(line), "%s: the list's active line is %s"
                % (where, now["activeLine"]))
        pictures.add(now["picture"])

    for line in range(2, total + 1):
        step(Keys.ARROW_DOWN, line, "Down to line %d" % line)
    page.key(Keys.ARROW_DOWN)
    page.stays(total, "Down at the last line")
    for line in range(total - 1, 0, -1):
        step(Keys.ARROW_UP, line, "Up to line %d" % line)
    f.check(len(pictures) > 2, "the picture's label is the same at nearly every step: %s"
            % sorted(pictures)[:3])
    page.watch.check("while walking with the keyboard")


def type_into(page, ident, words):
    field = page.driver.find_element(By.ID, ident)
    field.clear()
    field.send_keys(words)
    field.send_keys(Keys.ENTER)


def check_find(page, checker):
    """Going to a line by its number, and searching the whole trace, forward and back, wrapping
    round at the ends: the lines found are those of the trace that hold the words."""
    f = page.faults
    total = checker.total
    page.open("#1")
    for line in sorted({total, max(1, total // 2), 1}):
        type_into(page, "goto", str(line))
        shot = page.wait_for(line, "go to line %d" % line)
        checker.marked(shot, line, "went to line %d" % line)
    at = page.current_line()
    type_into(page, "goto", str(total + 5))
    page.stays(at, "go to a line past the end")
    # Words of the trace's last lines, and of a line in its middle: far outside what the list
    # has in the document at line 1.
    queries = {checker.lines[total].split()[0], checker.lines[max(1, total // 2)].split()[0]}
    for query in sorted(q for q in queries if q):
        holding = [n for n in range(1, total + 1) if query.lower() in checker.lines[n].lower()]
        at = page.current_line()
        want = next((n for n in holding if n > at), holding[0])
        type_into(page, "search", query)
        shot = page.wait_for(want, "search for %r from %d" % (query, at))
        checker.marked(shot, want, "found %r" % query)
        for _ in range(min(3, len(holding))):
            at = want
            want = next((n for n in holding if n > at), holding[0])
            page.driver.find_element(By.ID, "search-next").click()
            page.wait_for(want, "the next %r after %d" % (query, at))
        at = want
        want = next((n for n in reversed(holding) if n < at), holding[-1])
        page.driver.find_element(By.ID, "search-back").click()
        page.wait_for(want, "the %r before %d" % (query, at))
        found = page.driver.execute_script("return document.getElementById('found').textContent;")
        f.check("of %d line" % len(holding) in found,
                "the search says %r; %d lines hold %r" % (found, len(holding), query))
    type_into(page, "search", "no line holds this")
    page.stays(page.current_line(), "a search that finds nothing")
    page.watch.check("while searching")


def check_print(page, checker):
    """A step printed: one page, with the legend whole."""
    f = page.faults
    for line in sorted({1, checker.total // 2, checker.total}):
        page.open("#%d" % line)
        pdf = base64.b64decode(page.driver.execute_cdp_cmd(
            "Page.printToPDF", {"preferCSSPageSize": True, "printBackground": False})["data"])
        pages = len(re.findall(rb"/Type\s*/Page[^s]", pdf))
        f.check(pages == 1, "line %d prints on %d pages" % (line, pages))
        page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        legend = page.driver.execute_script(
            VISIBILITY + "return [...document.querySelectorAll('#legend li')].map(seen);")
        page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
        f.check(legend and all(legend), "line %d: the printed legend lacks entries: %s"
                % (line, legend))


AXE_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]


def find_axe():
    here = pathlib.Path(__file__).resolve().parent
    for folder in [os.environ.get("AXE_CORE_DIR"), here / "node_modules" / "axe-core"]:
        if folder and (pathlib.Path(folder) / "axe.min.js").is_file():
            return pathlib.Path(folder) / "axe.min.js"
    return None


def check_axe(page, checker):
    """No violation of WCAG 2.0 and 2.1, A and AA, that axe-core finds in the browser, at several
    steps and at both sizes."""
    axe = find_axe()
    source = axe.read_text(encoding="utf-8")
    for name, (width, height, small) in SIZES.items():
        resize(page, width, height, small)
        for line in sorted({1, checker.total // 2, checker.total}):
            page.open("#%d" % line)
            page.driver.execute_script(source)
            result = page.driver.execute_async_script(
                "const done = arguments[arguments.length - 1];"
                "axe.run(document, {runOnly: {type: 'tag', values: arguments[0]}})"
                ".then(r => done(r.violations.map(v => [v.id, v.help,"
                " v.nodes.slice(0, 3).map(n => n.target.join(' ') + ': ' + n.failureSummary)])))"
                ".catch(e => done([['axe failed', String(e), []]]));", AXE_TAGS)
            for ident, help_text, nodes in result:
                page.faults.add("%s, line %d: %s (%s): %s" % (name, line, ident, help_text,
                                                              " | ".join(nodes)))


# ---------------------------------------------------------------------------------------------
# The source of a recorded run.

SOURCE = VISIBILITY + r"""
const pane = (role) => {
  const section = document.querySelector('.source-file[data-role="' + role + '"]');
  if (!section) return null;
  const code = section.querySelector('ol');
  const marked = [...section.querySelectorAll('li[aria-current]')];
  const box = code.getBoundingClientRect();
  return {
    heading: section.querySelector('h3').textContent,
    lines: [...code.querySelectorAll('li')].map(li => li.textContent),
    marked: marked.map(li => ({line: li.dataset.line, file: li.dataset.file,
                               value: li.getAttribute('aria-current'), text: li.textContent,
                               inView: (() => { const r = li.getBoundingClientRect();
                                 return r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5 &&
                                        inView(li, true); })()}))};
};
return {driver: pane('driver'), member: pane('member'),
        scripts: document.scripts.length};
"""


def driver_notes(path):
    """What the driver says of itself: for each of its lines that prints, how many lines it
    prints ("out: K") and what it stores ("holds ..."); the trace lines in order, each with its
    driver line."""
    noted = []
    holds = []
    for number, text in enumerate(pathlib.Path(path).read_text(encoding="utf-8").split("\n"), 1):
        match = re.search(r"//\s*out:\s*([0-9]+)(?:;\s*holds\s+(.*))?", text)
        if match:
            noted += [number] * int(match.group(1))
            if match.group(2):
                holds.append((len(noted), match.group(2).strip()))
    return [None] + noted, holds


def check_source(page, checker, driver_path, header_path):
    """At every step the driver's line behind the trace line is marked, is the one the driver
    notes of itself, and is in view in its pane; the member's line is marked for the lines the
    traced classes print, and holds one of the line's words; a click on a driver line goes to the
    first trace line it wrote; the files are shown as their text."""
    f = page.faults
    noted, _ = driver_notes(driver_path)
    total = checker.total
    f.check(len(noted) - 1 == total, "the driver notes %d lines of output, the trace has %d"
            % (len(noted) - 1, total))
    driver_text = pathlib.Path(driver_path).read_text(encoding="utf-8").rstrip("\n").split("\n")
    page.open("#1")
    seen = page.driver.execute_script(SOURCE)
    if not f.check(seen["driver"] is not None and seen["member"] is not None,
                   "the page of a recorded run shows no source panes"):
        return
    shown = [re.sub(r"^\s*[0-9]+  ", "", line) for line in seen["driver"]["lines"]]
    f.check(shown == driver_text, "the driver's pane does not show its file as text: %s"
            % [(a, b) for a, b in zip(shown, driver_text) if a != b][:3])
    f.check(seen["scripts"] == 1, "the page has %d script elements" % seen["scripts"])
    page.driver.execute_script("document.getElementById('trace').focus();")

    def at_step(line, where):
        shot = page.wait_for(line, where)
        checker.marked(shot, line, where)
        now = page.driver.execute_script(SOURCE)
        marks = now["driver"]["marked"]
        if f.check(len(marks) == 1, "%s: %d driver lines marked" % (where, len(marks))):
            want = noted[line] if line < len(noted) else None
            f.check(marks[0]["line"] == str(want) and marks[0]["value"] == "location",
                    "%s: the driver's line %s is marked (%r), the driver notes line %s"
                    % (where, marks[0]["line"], marks[0]["value"], want))
            f.check(marks[0]["inView"], "%s: the marked driver line is not in view" % where)
        printed = re.match(r"^(len[12]|this2?|operator\[[12]\])", checker.lines[line])
        traced = printed or re.match(r"^Out of index range", checker.lines[line]) or \
            re.search(r"Array[12]$", checker.lines[line])
        member = now["member"]["marked"]
        if traced and f.check(len(member) == 1, "%s: %d member lines marked for %r"
                              % (where, len(member), checker.lines[line])):
            words = [w for w in re.findall(r"[A-Za-z][A-Za-z0-9\[\]]{3,}", checker.lines[line])]
            f.check(not printed or any(w in member[0]["text"] for w in words),
                    "%s: the member's line %r holds none of %s" % (where, member[0]["text"], words))
            f.check(member[0]["inView"], "%s: the marked member line is not in view" % where)
        elif not traced:
            f.check(not member, "%s: a member line is marked for the driver's own %r"
                    % (where, checker.lines[line]))

    at_step(1, "opened at #1")
    for line in range(2, total + 1):
        page.key(Keys.ARROW_DOWN)
        at_step(line, "Down to line %d" % line)
    page.open("#%d" % max(1, total // 2))
    at_step(max(1, total // 2), "opened at #%d" % max(1, total // 2))
    for source_line in sorted(set(noted[1:]), reverse=True):
        first = noted.index(source_line)
        page.driver.execute_script(
            "const li = document.querySelector('.source-file[data-role=\"driver\"] "
            "li[data-line=\"' + arguments[0] + '\"]'); li.scrollIntoView({block: 'center'});",
            source_line)
        page.settle()
        x, y = page.driver.execute_script(
            "const r = document.querySelector('.source-file[data-role=\"driver\"] "
            "li[data-line=\"' + arguments[0] + '\"]').getBoundingClientRect();"
            "return [r.left + 40, r.top + r.height / 2];", source_line)
        actions = ActionBuilder(page.driver)
        actions.pointer_action.move_to_location(int(x), int(y))
        actions.pointer_action.click()
        actions.perform()
        at_step(first, "a click on the driver's line %d" % source_line)
    # The same by keyboard: in the driver's pane, Down to each line that wrote, and Enter.
    page.open("#1")
    page.driver.execute_script(
        "document.querySelector('.source-file[data-role=\"driver\"] ol').focus();")
    for source_line in sorted(set(noted[1:])):
        page.key(Keys.ARROW_DOWN)
        focused = page.driver.execute_script("return document.activeElement.dataset.line || null;")
        f.check(focused == str(source_line), "Down in the driver's pane reaches line %s, not %d"
                % (focused, source_line))
        page.key(Keys.ENTER)
        at_step(noted.index(source_line), "Enter on the driver's line %d" % source_line)
    page.watch.check("while stepping through the source")


def check_held(page, checker, driver_path):
    """Each cell shows the value the program held: what the driver notes it stores ("holds [k][p]
    v" for its grid, "holds own[p] v" for its row on its own), from the line after the statement's
    last line of output until the next store to that element is done."""
    f = page.faults
    noted, holds = driver_notes(driver_path)
    total = checker.total
    stores = []
    for after, words in holds:
        match = re.fullmatch(r"(?:\[([0-9]+)\]|own)\[([0-9]+)\]\s+(-?[0-9]+)", words)
        if not f.check(match is not None, "a note the check cannot read: %r" % words):
            continue
        row = None if match.group(1) is None else int(match.group(1))
        stores.append((after, row, int(match.group(2)), match.group(3)))
    checked = 0
    # The row on its own, as the end of the run knows it.
    own = [r["id"] for r in checker.tool.state(total)["rows"] if r["grid"] is None]
    own_id = own[0] if len(own) == 1 else None
    for line in range(1, total + 1):
        page.open("#%d" % line)
        shot = page.snapshot()
        state = checker.tool.state(line)
        for index, (after, row, element, value) in enumerate(stores):
            later = [s[0] for s in stores[index + 1:] if s[1:3] == (row, element)]
            # Held from the line after the store's statement, until the next store's is done.
            if not after < line <= (later[0] if later else total):
                continue
            rows = [r for r in state["rows"]
                    if (r["index"] == row and r["grid"] is not None if row is not None
                        else r["id"] == own_id)]
            if not f.check(len(rows) == 1, "line %d: no one row for %s" % (line, (row, element))):
                continue
            held = [i for i, b in enumerate(state["blocks"])
                    if b["row"] == rows[0]["id"] and b["made"] <= line]
            cells = {c["element"]: c["words"] for b in shot["cells"]
                     if b["id"] == "block-%d" % held[-1] for c in b["cells"]}
            if element in cells:
                checked += 1
                f.check(value in cells[element],
                        "line %d: element %d of %s shows %s; the driver stored %s there"
                        % (line, element, "row %d" % row if row is not None else "its own row",
                           cells[element], value))
    f.check(checked > 0, "no cell of a stored value was drawn to check")


CHECKS = {"open": check_open, "steps": check_steps, "walk": check_walk, "layout": check_layout,
          "keys": check_keys, "find": check_find, "print": check_print, "axe": check_axe,
          "source": None}


# Faults planted in a copy of the page, each one that a check must find: the check run with
# --plant NAME passes only when it reports a fault. Each is the text to find in the page and
# what to put there instead.
PLANTS = {
    "opens-at-a-later-line": ("Math.max(1, Math.min(M, D.moment))", "Math.max(1, Math.min(M, D.moment + 38))"),
    "picture-spills-over-the-page": ("#picturebox {\n  overflow: auto;", "#picturebox {\n  overflow: visible;"),
    "sentence-below-the-fold": ("#sentence {\n  margin: 8px 0;", "#sentence {\n  margin: 900px 0 8px;"),
    "small-touch-targets": ("button, #tools input, #step { min-height: 44px; min-width: 44px; }",
                            "button, #tools input, #step { min-height: 30px; }"),
    "picture-scaled-down": ('picture.setAttribute("width", String(width));',
                            'picture.setAttribute("width", String(Math.round(width * 0.8)));'),
    "status-cut-off": ("    if (line) lines.push(line);\n    return lines;",
                       "    if (line) lines.push(line);\n"
                       "    return lines.length > 1 ? [lines[0].slice(0, -3) + ELLIPSIS] : lines;"),
    "label-across-its-frame": ("text(XB, top + 20 + HEAD_LINE * k", "text(XB - 12, top + 20 + HEAD_LINE * k"),
    "pointer-through-a-box": ("under.push(arrow([[startX, y + 50], [x - 1, y + 50]]));",
                              "under.push(arrow([[startX, y + 50], [x + 60, y + 50]]));"),
    "trace-lines-cut": ('box.classList.toggle("compact", squeeze);',
                        'box.classList.toggle("compact", false);'),
    "no-element-addresses": ('const tail = known ? ELLIPSIS', 'const tail = false ? ELLIPSIS'),
    "marks-out-of-order": ("mark(shown[0] + 1, end - 1, run.after);", "mark(shown[0] + 1, end - 1, run.marker);"),
    "search-in-view-only": ("    const n = lineAt(at);\n", "    const n = Math.min(lineAt(at), listFirst + inView());\n"),
    "go-to-the-line-before": ("n >= 1 && n <= M) go(n);", "n >= 1 && n <= M) go(n - 1);"),
    "no-up-and-down": ("ArrowDown: current + 1, ArrowUp: current - 1,", "ArrowDown: current, ArrowUp: current,"),
    "no-focus-ring": ("#tracebox:has(#trace:focus-visible) { outline: 3px", "#tracebox:has(#trace:focus-visible) { outline: 0px"),
    "fixed-picture-label": ("stateWords.textContent = describe(n, t);", "stateWords.textContent = describe(1, named([]));"),
    "grey-text-too-light": ("--muted: #555555;", "--muted: #8f8f8f;"),
    "first-shown-called-changed": ("const changed = b.made === n || b.released === n || news.stored;",
                                   "const changed = b.made === n || b.released === n || news.stored || "
                                   "news.shown || (known && b.shown === n);"),
    "given-back-forgets-values": ("const value = valueAt(b, e, n);", "const value = gone ? undefined : valueAt(b, e, n);"),
    "prints-on-two-pages": ("#picture { width: 100% !important; height: 95mm !important; }",
                            "#picture { width: 100% !important; height: 250mm !important; }"),
    "source-marks-the-next-line": ("const li = pane.code.children[line - 1];",
                                   "const li = pane.code.children[Math.min(line, pane.code.children.length - 1)];"),
    "source-not-kept-in-view": ("view.scrollTop = Math.max(0, top - view.clientHeight / 3);", "view.scrollTop = 0;"),
    "source-click-goes-too-far": ("if (to !== undefined) go(to);", "if (to !== undefined) go(to + 1);"),
    "source-lines-by-mouse-only": ('if (event.key === "Enter" || event.key === " ") {',
                                   'if (event.key === "Enter!") {'),
    "source-read-as-markup": ('li.append(number, document.createTextNode("  " + words));',
                              'li.append(number); li.insertAdjacentHTML("beforeend", "  " + words);'),
    "source-ends-the-script": ("\\u003c/script>", "</script>"),
    "recorded-values-left-out": ("list.push([b.seen[i], b.seen[i + 1], b.seen[i + 2], b.seen[i + 3]]);",
                                 "if (b.seen[i + 3] !== HELD) list.push([b.seen[i], b.seen[i + 1], b.seen[i + 2], b.seen[i + 3]]);"),
    "list-without-a-name": ('<ol id="trace" role="listbox" tabindex="0" aria-labelledby="trace-heading">',
                            '<ol id="trace" role="listbox" tabindex="0">'),
    "printed-legend-cut": ("  #legend { break-inside: avoid; }", "  #legend li:nth-child(n+7) { display: none; }"),
    "legend-in-fragments": ("#legend li { margin: 4px 0; display: grid;", "#legend li { margin: 4px 0; display: block;"),
}


def plant(page_path, name):
    old, new = PLANTS[name]
    text = page_path.read_text(encoding="utf-8")
    if text.count(old) != 1:
        raise Abort("cannot plant %s: the page holds %r %d times" % (name, old, text.count(old)))
    page_path.write_text(text.replace(old, new), encoding="utf-8")



class Skip(Exception):
    """A check that cannot run here: a tool it needs is missing."""


# A learner's driver often lives deep in folders of long names with no place to break a line;
# the page must not widen for it, wherever this checkout happens to be.
DEEP_FOLDER = pathlib.Path("Courses", "CppObjectLayoutAndOwnership_AutumnTerm",
                           "Week07_TwoDimensionalArraysBuiltByHandFromRows")


def recorded_trace(arguments, page_path, scratch):
    """Records a copy of the driver kept in DEEP_FOLDER under the scratch folder, which the
    other checks then read as the driver."""
    if shutil.which("gdb") is None:
        raise Skip("gdb is not installed: the recorded run cannot be made")
    deep = scratch / DEEP_FOLDER
    deep.mkdir(parents=True)
    copy = deep / pathlib.Path(arguments.driver_source).name
    shutil.copyfile(arguments.driver_source, copy)
    arguments.driver_source = str(copy)
    made = subprocess.run([arguments.tool, "--run", arguments.driver_source, "--html"],
                          capture_output=True, check=False)
    if made.returncode != 0 and b"not available" in made.stderr:
        raise Skip(made.stderr.decode("utf-8", "replace").strip())
    if made.returncode != 0:
        raise Abort("--run %s failed: %s" % (arguments.driver_source,
                                            made.stderr.decode("utf-8", "replace").strip()))
    page_path.write_bytes(made.stdout)
    data = re.search(rb'<script type="application/json" id="trace-data">(.*?)</script>',
                     made.stdout, re.S)
    if data is None:
        raise Abort("the recorded run's page holds no data")
    path = scratch / "trace.txt"
    path.write_bytes((json.loads(data.group(1).decode("utf-8"))["text"] + "\n").encode("utf-8"))
    return path


def trace_of(arguments, scratch):
    if arguments.trace:
        trace = pathlib.Path(arguments.trace).read_bytes()
    else:
        run = subprocess.run([arguments.program], capture_output=True, check=False)
        # A driver that runs off an array stops with status 1, its trace written all the same.
        if run.returncode not in (0, 1) or not run.stdout:
            raise Abort("the driver %s exited with %d and wrote %d bytes"
                        % (arguments.program, run.returncode, len(run.stdout)))
        trace = run.stdout
    if arguments.utf8:
        # As `iconv -f EUC-KR -t UTF-8` turns it for a UTF-8 terminal.
        trace = trace.decode("euc-kr").encode("utf-8")
    path = scratch / "trace.txt"
    path.write_bytes(trace)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tool", required=True)
    source = parser.add_mutually_exclusive_group(required=False)
    source.add_argument("--trace")
    source.add_argument("--program")
    parser.add_argument("--check", choices=sorted(CHECKS), required=True)
    parser.add_argument("--chromium")
    parser.add_argument("--chromedriver")
    parser.add_argument("--utf8", action="store_true",
                        help="convert the trace from EUC-KR to UTF-8 first")
    parser.add_argument("--keep", action="store_true", help="keep the page and the trace")
    parser.add_argument("--recorder",
                        help="a program that writes the page of a recorded run: RECORDER TRACE "
                        "DRIVER HEADER (instead of the tool's --html)")
    parser.add_argument("--driver-source", help="the driver's source, for --check source")
    parser.add_argument("--run", action="store_true",
                        help="record --driver-source with the tool's --run and check that page "
                        "(and, with --check source, the values it holds as well)")
    parser.add_argument("--header", help="the traced classes' header, for --recorder")
    parser.add_argument("--plant", choices=sorted(PLANTS),
                        help="plant this fault in the page: passes only when the check finds it")
    arguments = parser.parse_args()
    if arguments.check == "axe" and find_axe() is None:
        print("WARNING: axe-core is not installed (npm ci in tests/browser, or set AXE_CORE_DIR):"
              " the accessibility check is skipped")
        return SKIPPED

    faults = Faults()
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="traced-grid-page-"))
    driver = None
    try:
        page_path = scratch / "page.html"
        if arguments.run:
            # The recorded run's page, and its trace as the page holds it: the other outputs are
            # asked of that trace.
            trace_path = recorded_trace(arguments, page_path, scratch)
        else:
            trace_path = trace_of(arguments, scratch)
        tool = Tool(arguments.tool, trace_path,
                    arguments.driver_source if arguments.run else None)
        if arguments.run:
            pass
        elif arguments.recorder:
            made = subprocess.run([arguments.recorder, str(trace_path), arguments.driver_source,
                                   arguments.header], capture_output=True, check=False)
            if made.returncode != 0:
                raise Abort("the recorder failed: %s" % made.stderr.decode("utf-8", "replace"))
            page_path.write_bytes(made.stdout)
        else:
            page_path.write_bytes(tool.run("--html"))
        if arguments.plant:
            plant(page_path, arguments.plant)
        checker = Checker(tool, faults)
        chromium = find_program(arguments.chromium, "CHROME_BIN",
                                ["chromium", "chromium-browser", "google-chrome"])
        chromedriver = find_program(arguments.chromedriver, "CHROMEDRIVER", ["chromedriver"])
        driver = start_browser(chromium, chromedriver, scratch / "profile")
        resize(Page(driver, "", faults, None, scratch), 1400, 900, False)
        watch = Watch(driver, faults)
        page = Page(driver, page_path.resolve().as_uri(), faults, watch, scratch)
        if arguments.check == "source":
            check_source(page, checker, arguments.driver_source, arguments.header)
            if arguments.run:
                check_held(page, checker, arguments.driver_source)
        else:
            CHECKS[arguments.check](page, checker)
        watch.check("at the end")
        faults.check(watch.requests > 0, "no request at all was seen: the network log is not read")
        print("%s: %d lines, %d faults" % (arguments.check, checker.total, len(faults.found)))
    except Skip as error:
        print("WARNING: skipped: %s" % error)
        return SKIPPED
    except Abort as error:
        faults.found.append(str(error))
        print("FAULT: %s" % error)
    except WebDriverException as error:
        faults.found.append("the browser failed: %s" % error.msg)
        print("FAULT: the browser failed: %s" % error.msg)
        traceback.print_exc()
    finally:
        if driver is not None:
            driver.quit()
        if arguments.keep:
            print("kept in %s" % scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    if arguments.plant:
        found = bool(faults.found) and not any(f.startswith(("cannot plant", "the browser failed"))
                                                for f in faults.found)
        print("planted %s: %s" % (arguments.plant, "found" if found else "NOT FOUND"))
        return 0 if found else 1
    return 1 if faults.found else 0


if __name__ == "__main__":
    sys.exit(main())
