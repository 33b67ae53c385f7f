#!/usr/bin/env python3
"""Opens report pages from the disk in headless Chromium and says what a reader sees.

usage: report_browser.py PAGE.html... [--screenshot PNG]

For each page: one line "PAGE images=N broken=M console=K", where broken counts the
<img> elements the browser could not show and console the entries of level SEVERE or
WARNING in the browser's console (a missing file, a bad image, a script error), each
printed below the line. Exit status 0 when every page has none, 1 otherwise, 2 when
the browser cannot be started.
"""
import os
import shutil
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def start_browser(profile):
    options = webdriver.ChromeOptions()
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile,
                 "--window-size=1200,1600"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    return webdriver.Chrome(service=service, options=options)


def main(argv):
    shot = None
    if "--screenshot" in argv:
        at = argv.index("--screenshot")
        shot = argv[at + 1]
        del argv[at:at + 2]
    profile = tempfile.mkdtemp(prefix="orb-report-browser-")
    try:
        browser = start_browser(profile)
    except Exception as e:  # the driver's own message says what is missing
        print("cannot start the browser:", e, file=sys.stderr)
        shutil.rmtree(profile, ignore_errors=True)
        return 2
    bad = False
    try:
        for page in argv:
            browser.get("file://" + os.path.abspath(page))
            images = browser.execute_script("return document.images.length")
            broken = browser.execute_script(
                "return Array.from(document.images).filter("
                "i => !i.complete || i.naturalWidth === 0).length")
            log = [e for e in browser.get_log("browser")
                   if e.get("level") in ("SEVERE", "WARNING")]
            print("%s images=%d broken=%d console=%d" % (page, images, broken, len(log)))
            for e in log:
                print("  %s %s" % (e.get("level"), e.get("message")))
            bad |= broken > 0 or len(log) > 0
            if shot:
                browser.save_screenshot(shot)
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
