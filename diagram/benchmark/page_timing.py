#!/usr/bin/env python3
"""How the page that `traced-grid-diagram --html` writes behaves in a headless Chromium: how long
it takes to open, and how long a step takes. Run by run.sh; not a test.

  page_timing.py PAGE [--chromium PATH] [--chromedriver PATH]

Opening: from driver.get to body[data-ready=yes], seen from here (wall clock, best of three) and
from inside the page (performance.now() when data-ready is set, counted from the navigation).
A step: from the key press (the keydown event's arrival in the page) to the first frame that
shows the new marked line and its sentence, and to the frame after it (the new step painted).
Chromium and ChromeDriver are found on PATH unless given, or through CHROME_BIN and CHROMEDRIVER.
"""

import argparse
import os
import pathlib
import shutil
import statistics
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

OPEN_TIMEOUT = 120

# Records, in the page, when it says it is ready: installed before any of the page's own scripts.
READY_WATCH = """
window.__readyAt = null;
new MutationObserver((records, observer) => {
  if (document.body && document.body.dataset.ready === 'yes') {
    window.__readyAt = performance.now();
    observer.disconnect();
  }
}).observe(document, {subtree: true, attributes: true, attributeFilter: ['data-ready']});
"""

# Arms the measurement of one step: the next keydown starts the clock, then every frame looks for
# line `target` marked and the sentence changed.
ARM = """
const target = String(arguments[0]);
const sentence = document.getElementById('sentence');
const bench = window.__step = {t0: null, shown: null, painted: null, mutated: false,
                               before: sentence.textContent};
const watch = new MutationObserver(() => { bench.mutated = true; });
watch.observe(sentence, {subtree: true, childList: true, characterData: true});
function look() {
  const li = document.querySelector('#trace li[aria-current]');
  const now = performance.now();
  if (li && li.getAttribute('data-line') === target &&
      (bench.mutated || sentence.textContent !== bench.before)) {
    bench.shown = now;
    requestAnimationFrame(() => { bench.painted = performance.now(); watch.disconnect(); });
  } else if (now - bench.t0 > 5000) {
    bench.painted = bench.shown = -1;
  } else {
    requestAnimationFrame(look);
  }
}
window.addEventListener('keydown', () => {
  bench.t0 = performance.now();
  requestAnimationFrame(look);
}, {capture: true, once: true});
"""

WAIT = """
const done = arguments[arguments.length - 1];
(function poll() {
  const b = window.__step;
  if (b.painted !== null) done([b.t0, b.shown, b.painted]); else setTimeout(poll, 5);
})();
"""


def find_program(given, variable, names):
    for candidate in [given, os.environ.get(variable)] + [shutil.which(n) for n in names]:
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    sys.exit("page_timing.py: cannot find %s" % names[0])


def start(chromium, chromedriver, profile):
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for argument in ["--headless=new", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--window-size=1280,900", "--user-data-dir=" + profile]:
        options.add_argument(argument)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(chromedriver), options=options)
    driver.set_script_timeout(60)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": READY_WATCH})
    return driver


def open_page(driver, url):
    driver.get("about:blank")
    began = time.perf_counter()
    driver.get(url)
    WebDriverWait(driver, OPEN_TIMEOUT, poll_frequency=0.005).until(
        lambda d: d.execute_script("return document.body.dataset.ready === 'yes'"))
    seen = time.perf_counter() - began
    inside = driver.execute_script("return window.__readyAt")
    return seen, (inside / 1000.0 if inside is not None else None)


def current(driver):
    return int(driver.execute_script(
        "return document.querySelector('#trace li[aria-current]').getAttribute('data-line')"))


def step(driver, key, target):
    driver.execute_script(ARM, target)
    ActionChains(driver).send_keys(key).perform()
    t0, shown, painted = driver.execute_async_script(WAIT)
    if shown < 0:
        sys.exit("page_timing.py: line %d was not shown within 5 s of the key" % target)
    return shown - t0, painted - t0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("page")
    parser.add_argument("--chromium")
    parser.add_argument("--chromedriver")
    arguments = parser.parse_args()
    chromium = find_program(arguments.chromium, "CHROME_BIN",
                            ["chromium", "chromium-browser", "google-chrome"])
    chromedriver = find_program(arguments.chromedriver, "CHROMEDRIVER", ["chromedriver"])
    url = pathlib.Path(arguments.page).resolve().as_uri()

    profile = tempfile.mkdtemp(prefix="traced-grid-bench-")
    driver = start(chromium, chromedriver, profile)
    try:
        opened = [open_page(driver, url) for _ in range(3)]
        best = min(opened)
        total = int(driver.execute_script("return document.getElementById('step').max"))
        in_document = driver.execute_script("return document.querySelectorAll('#trace li').length")
        nodes = driver.execute_script("return document.getElementsByTagName('*').length")
        print("page opened (driver.get to data-ready; target < 5 s), best of 3: %.2f s"
              " (in the page: %s)"
              % (best[0], "%.2f s" % best[1] if best[1] is not None else "not seen"))
        print("  %d lines; %d of them in the document, %d elements in all"
              % (total, in_document, nodes))

        # Steps at the start, in the middle and at the end, and the jumps between the ends.
        driver.execute_script(
            "if (document.activeElement && document.activeElement !== document.body)"
            " document.activeElement.blur();")
        figures = []
        moves = []
        for start_at in (1, total // 2, total - 25):
            driver.get("about:blank")
            driver.get(url + "#%d" % start_at)
            WebDriverWait(driver, OPEN_TIMEOUT, poll_frequency=0.01).until(
                lambda d: d.execute_script("return document.body.dataset.ready === 'yes'"))
            at = current(driver)
            for _ in range(10):
                moves.append(("Right", Keys.ARROW_RIGHT, at + 1))
                at += 1
            for _ in range(5):
                moves.append(("Left", Keys.ARROW_LEFT, at - 1))
                at -= 1
            for label, key, target in moves:
                figures.append((label,) + step(driver, key, target))
            moves = []
        figures.append(("End",) + step(driver, Keys.END, total))
        figures.append(("Home",) + step(driver, Keys.HOME, 1))
        figures.append(("End",) + step(driver, Keys.END, total))
        shown = [f[1] for f in figures]
        painted = [f[2] for f in figures]
        print("a step (key to the frame showing it / to the frame after; target < 100 ms),"
              " %d steps:" % len(figures))
        print("  median %.1f / %.1f ms, slowest %.1f / %.1f ms"
              % (statistics.median(shown), statistics.median(painted), max(shown),
                 max(painted)))
        print("  Home and End jumps: %s ms" % ", ".join(
            "%s %.1f" % (f[0], f[2]) for f in figures if f[0] in ("Home", "End")))
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
