#!/usr/bin/python3
# The browser build against the native program, on the same drawings and commands:
#   - size of what a browser downloads (wasm, script, page), gzip-compressed
#   - page load to the first frame (the title screen)
#   - the rule check of a 10 000-box layout (the example inverter tiled, which
#     passes) and the extraction of it and of one wide inverter per row, as batch runs:
#     native, one process each; browser, one batch run in a fresh instance of the
#     page's module (how Open and Download convert files). Each is the best of RUNS,
#     less the same command on a one-box layout (start-up and reading the rule file).
#   - the same rule check in the editor: a replayed script (open, tool 2, OK) in the
#     page against the native headless run.
# Usage (after a build of build/ and scripts/web --build):
#   /usr/bin/python3 bench/web/browser_bench.py [build/orb] [build/web/site]
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'web'))
sys.path.insert(0, HERE)
import browser_test  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from make_layout import layout  # noqa: E402

RUNS = 15
ORB = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build', 'orb'))
SITE = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                       os.path.join(ROOT, 'build', 'web', 'site'))
ONE_BOX = 'VERSION  3.01.00   9: 0\nFIG #one.ORB\nBB(0,0,4,4)\nREC(0,0,4,4,ME)\nFFIG one.ORB\n'
# Tool 2 is the rule check; its note closes with a click on OK.
CHECK_SCRIPT = 'key Space\nclick 609 442 right\nwait 1000\nclick 445 265\n'


def native_ms(args, cwd):
    best = None
    for _ in range(RUNS):
        started = time.perf_counter()
        subprocess.run([ORB] + args, cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        ms = (time.perf_counter() - started) * 1000
        best = ms if best is None else min(best, ms)
    return best


def browser_ms(browser, args, name):
    return browser.execute_async_script('''
        const [args, name, runs, done] = arguments;
        (async () => {
          const bytes = new Uint8Array(await (await fetch(name)).arrayBuffer());
          let best = Infinity, lines = [];
          for (let i = 0; i < runs; ++i) {
            const run = await window.orbBatch(args, { [name]: bytes });
            best = Math.min(best, run.ms);
            lines = run.lines;
          }
          done([best, lines.slice(0, 2).join(' | ')]);
        })();''', args, name, RUNS)


def main():
    work = tempfile.mkdtemp(prefix='orb-bench-')
    site = os.path.join(work, 'site')
    shutil.copytree(SITE, site)
    for name, kind in (('example.ORB', 'example'), ('inverters.ORB', 'inverters')):
        text = layout(name, kind, 25, 20)
        for folder in (work, site):
            with open(os.path.join(folder, name), 'w') as f:
                f.write(text)
    for folder in (work, site):
        with open(os.path.join(folder, 'one.ORB'), 'w') as f:
            f.write(ONE_BOX)
    with open(os.path.join(site, 'check.txt'), 'w') as f:
        f.write(CHECK_SCRIPT)
    with open(os.path.join(work, 'check.txt'), 'w') as f:
        f.write(CHECK_SCRIPT)

    server = browser_test.Server(site)
    browser = browser_test.start_browser(work)
    browser.set_script_timeout(600)
    try:
        loads = []
        for _ in range(5):
            browser.get(server.url + 'orb.html')
            while not browser.execute_script('return document.body.dataset.firstFrameMs'):
                time.sleep(0.02)
            loads.append(int(browser.execute_script('return document.body.dataset.firstFrameMs')))
        print('page load to the first frame: best %d ms, worst %d ms of %d loads'
              % (min(loads), max(loads), len(loads)))

        rows = []
        for what, command, name in (('rule check', '--check', 'example.ORB'),
                                    ('extraction', '--extract', 'example.ORB'),
                                    ('extraction', '--extract', 'inverters.ORB')):
            native = native_ms([command, name], work) - native_ms([command, 'one.ORB'], work)
            web, said = browser_ms(browser, [command, name], name)
            web_base, _ = browser_ms(browser, [command, 'one.ORB'], 'one.ORB')
            web -= web_base
            rows.append((what, native, web, said))
        for what, native, web, said in rows:
            print('%-10s of 10 000 boxes: native %.1f ms, browser %.1f ms, %.2fx  (%s)'
                  % (what, native, web, web / native if native > 0 else float('inf'), said))

        # The editor itself: open, check with tool 2, close the note; the whole run.
        native = native_ms(['--headless', '--events', 'check.txt', 'example.ORB'], work)
        browser.get(server.url + 'orb.html')  # Open puts the layout into ORB's folder
        while not browser.execute_script('return document.body.dataset.firstFrameMs'):
            time.sleep(0.02)
        browser.find_element(By.ID, 'open-file').send_keys(os.path.join(work, 'example.ORB'))
        while not browser.execute_script('return document.body.dataset.opened'):
            time.sleep(0.02)
        best = None
        for _ in range(5):
            browser.get(server.url + 'orb.html?events=check.txt&open=example.ORB')
            while not browser.execute_script('return document.body.dataset.done'):
                time.sleep(0.01)
            ms = browser.execute_script('const d = document.body.dataset; '
                                        'return Number(d.doneMs) - Number(d.started)')
            best = ms if best is None else min(best, ms)
        status = browser.find_element(By.ID, 'status').text
        print('editor replay (read 10 000 boxes, rule check): native %.1f ms for the whole '
              'process, browser %.1f ms from the start of main to the end, %.2fx'
              % (native, best, best / native))
    finally:
        browser.quit()
        server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
