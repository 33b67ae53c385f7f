#!/usr/bin/python3
# ORB in a real browser: headless Chromium (Debian's, driven through chromedriver)
# loads the web build's page from a server this test starts on 127.0.0.1 and stops.
#   replay   the README's demo script gives the native headless run's pixels, at the
#            end and in each of its snap files; so do a simulation (simulate.txt) and the
#            printer (print.txt: the same ORB.PRN bytes and page picture)
#   save     a box drawn with real mouse events and saved with W is there after a reload
#   close    a drawing changed and not saved when the page is left is in the folder as
#            NAME.recovered.ORB at the next start (drawn at the screen's scale 2)
#   keys     every key of the page's key table, typed, gives the code and scan code the
#            desktop window gives; text keys their character, Ctrl shortcuts nothing
#   tabs     a second editor page in the same browser waits until the first is closed
#   files    a GDSII file opened into the folder reads as the native import does, and
#            the layout downloads as it is and as CIF
# Environment: ORB_WEB_SITE (the web build's site folder), ORB_BINARY (the native
# orb), ORB_SOURCE_DIR. Exit status 77 (a skip) when the browser or the web build is
# missing, except under CI (CI=true), where that is a failure.
import base64
import functools
import gzip
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngread import read_png  # noqa: E402

SITE = os.environ.get('ORB_WEB_SITE', '')
ORB = os.environ.get('ORB_BINARY', '')
SOURCE = os.environ.get('ORB_SOURCE_DIR', '')
SKIP = 77


def missing(what):
    if os.environ.get('CI') == 'true':
        print('CI=true and ' + what + ': the browser test cannot run', file=sys.stderr)
        sys.exit(1)
    print('skipped: ' + what, file=sys.stderr)
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select
except ImportError:
    missing('python3-selenium is not installed')


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Server:
    """The site folder on 127.0.0.1, on a free port, until stop()."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.url = 'http://127.0.0.1:%d/' % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def start_browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which('chromium')
    # Without the background-networking switches Chromium's own connections are
    # refused on a closed network and slow every start.
    for flag in ('--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update',
                 '--disable-sync', '--disable-dev-shm-usage', '--window-size=1400,1100',
                 '--user-data-dir=' + tempfile.mkdtemp(prefix='orb-chromium-')):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    options.add_experimental_option('prefs', {'download.default_directory': downloads,
                                              'download.prompt_for_download': False})
    browser = webdriver.Chrome(service=Service(shutil.which('chromedriver')), options=options)
    browser.execute_cdp_cmd('Page.setDownloadBehavior',
                            {'behavior': 'allow', 'downloadPath': downloads})
    return browser


def run_orb(args, cwd):
    return subprocess.run([ORB] + args, cwd=cwd, capture_output=True, text=True, timeout=120)


class BrowserTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='orb-browser-')
        self.downloads = os.path.join(self.dir, 'downloads')
        os.mkdir(self.downloads)
        # A copy of the site, so that a check can put its event scripts beside the page.
        self.site = os.path.join(self.dir, 'site')
        shutil.copytree(SITE, self.site)
        self.server = Server(self.site)
        self.browser = start_browser(self.downloads)

    def tearDown(self):
        self.browser.quit()
        self.server.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    # ---- helpers ---------------------------------------------------------------------
    def open_page(self, query=''):
        self.browser.get(self.server.url + 'orb.html' + query)

    def dataset(self, key):
        return self.browser.execute_script('return document.body.dataset[arguments[0]] || ""', key)

    def wait_for(self, key, seconds=60, after=None):
        """Waits until body.dataset[key] is set (and, with after, greater than it)."""
        end = time.time() + seconds
        while time.time() < end:
            if self.dataset('failed'):
                self.fail('the page could not start: ' + self.status())
            value = self.dataset(key)
            if value and (after is None or float(value) > float(after)):
                return value
            time.sleep(0.05)
        self.fail('the page did not set %s within %d s: %s' % (key, seconds, self.status()))

    def status(self):
        return self.browser.find_element(By.ID, 'status').text

    def snapshot(self):
        url = self.browser.execute_script('return window.orbSnapshot()')
        return read_png(base64.b64decode(url.split(',', 1)[1]))

    def folder_file(self, name):
        data = self.browser.execute_script('return window.orbFile(arguments[0])', name)
        return None if data is None else base64.b64decode(data)

    def flush(self):
        self.browser.execute_async_script(
            'const done = arguments[arguments.length - 1]; window.orbFlush().then(done);')

    def mouse_at(self, x, y):
        """Actions at screen position x, y (y up from the bottom line) of the canvas."""
        canvas = self.browser.find_element(By.ID, 'screen')
        w, h = canvas.size['width'], canvas.size['height']
        dx = (x + 0.5) * w / 640 - w / 2
        dy = (479 - y + 0.5) * h / 480 - h / 2
        return ActionChains(self.browser).move_to_element_with_offset(canvas, int(dx), int(dy))

    def click(self, x, y, right=False):
        actions = self.mouse_at(x, y)
        (actions.context_click() if right else actions.click()).perform()
        time.sleep(0.3)

    def keys(self, text):
        ActionChains(self.browser).send_keys(text).perform()
        time.sleep(0.3)

    def save_picture(self, picture, name):
        folder = os.environ.get('ORB_PICTURES', '')
        if not folder:
            return ''
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        with open(path, 'wb') as f:
            f.write(picture)
        return path

    def assert_same_pixels(self, native, web, what):
        self.assertEqual((native[0], native[1]), (640, 480), what)
        self.assertEqual((web[0], web[1]), (640, 480), what)
        differ = [i for i, (a, b) in enumerate(zip(native[2], web[2])) if a != b]
        if differ:
            i = differ[0]
            self.fail('%s: %d pixels differ, the first at x %d, row %d: native %s, browser %s'
                      % (what, len(differ), i % 640, i // 640, native[2][i], web[2][i]))

    # ---- the checks ------------------------------------------------------------------
    def test_replay(self):
        # script, layout, the pictures it writes, other files it writes
        cases = [('demo.txt', 'inverter.ORB', ['demo-check.png', 'demo-box.png', 'demo-undone.png'], []),
                 ('simulate.txt', 'nand2.ORB', [], ['nand2.CIR']),
                 ('print.txt', 'nand2.ORB', ['ORB-PAGE-1.png'], ['ORB.PRN'])]
        for script, layout, snaps, files in cases:
            native_dir = os.path.join(self.dir, 'native-' + script)
            os.mkdir(native_dir)
            shutil.copy(os.path.join(SOURCE, 'examples', layout), native_dir)
            source = os.path.join(SOURCE, 'examples' if script == 'demo.txt' else 'tests/web', script)
            shutil.copy(source, native_dir)
            shutil.copy(source, self.site)
            native = run_orb(['--headless', '--events', script, '--snapshot', 'native.png', layout],
                             native_dir)
            self.assertEqual(native.returncode, 0, native.stderr)

            started = time.time()
            self.open_page('?events=%s&open=%s' % (script, layout))
            self.wait_for('done')
            replay = time.time() - started
            web = self.snapshot()
            with open(os.path.join(native_dir, 'native.png'), 'rb') as f:
                self.assert_same_pixels(read_png(f.read()), web, script + ': the picture at the end')
            # The script's own snap lines, written through the browser's PNG encoder.
            for snap in snaps:
                data = self.folder_file(snap)
                self.assertIsNotNone(data, snap + ' was not written in the browser')
                with open(os.path.join(native_dir, snap), 'rb') as f:
                    self.assert_same_pixels(read_png(f.read()), read_png(data), snap)
            for name in files:
                with open(os.path.join(native_dir, name), 'rb') as f:
                    self.assertEqual(self.folder_file(name), f.read(), name + ' differs')
            print('%s replayed in %.2f s' % (script, replay))

        size = 0
        for name in ('orb.wasm', 'orb.js', 'page.js', 'orb.html'):
            with open(os.path.join(SITE, name), 'rb') as f:
                size += len(gzip.compress(f.read(), 9))
        print('web build: %.2f MB gzip-compressed (wasm, script, page); first frame %s ms '
              'after navigation' % (size / 1e6, self.dataset('firstFrameMs')))

    def pixels(self, points):
        """The canvas's colours at screen points (y up from the bottom line)."""
        return self.browser.execute_script('''
            const c = document.getElementById('screen').getContext('2d');
            return arguments[0].map(([x, y]) => Array.from(c.getImageData(x, 479 - y, 1, 1).data.slice(0, 3)));
            ''', points)

    def until(self, check, what, seconds=30):
        end = time.time() + seconds
        while time.time() < end:
            if check():
                return
            time.sleep(0.1)
        self.fail(what)

    def start_editor(self, query):
        """Opens the page live and ends the title screen with a click."""
        self.open_page(query)
        self.wait_for('firstFrameMs')
        self.click(320, 240)
        # The menu bar shows once the title screen is gone.
        self.until(lambda: self.pixels([(300, 470)])[0] != [0, 0, 0], 'the title screen stayed')
        self.mouse_at(620, 20).perform()  # ORB's cursor out of the way
        time.sleep(0.3)

    INSIDE = [(x, y) for x in range(340, 391, 10) for y in range(130, 161, 10)]

    def draw_box(self):
        """Tool 1 draws a box between the marker (left click) and the cursor (right
        click); returns the colours inside it."""
        before = self.pixels(self.INSIDE)
        self.click(559, 442, right=True)
        self.click(330, 120)
        self.click(400, 170, right=True)
        self.mouse_at(620, 20).perform()
        self.until(lambda: self.pixels(self.INSIDE) != before, 'no box appeared where it was drawn')
        time.sleep(0.3)
        return self.pixels(self.INSIDE)

    def test_save(self):
        self.start_editor('?open=inverter.ORB')
        drawn = self.draw_box()
        original = self.folder_file('inverter.ORB')
        self.keys('w')  # "Confirm saving this design under ...": Yes
        boxes = lambda: (self.folder_file('inverter.ORB') or b'').count(b'REC(')  # noqa: E731

        def answered():
            # The question ignores what comes in its first half second; Y again then.
            time.sleep(0.6)
            self.keys('y')
            self.flush()
            return boxes() == original.count(b'REC(') + 1
        self.until(answered, 'W did not save the new box')
        saved = self.folder_file('inverter.ORB')

        self.browser.refresh()
        self.wait_for('firstFrameMs')
        self.assertEqual(self.folder_file('inverter.ORB'), saved, 'the reload lost the file')
        self.start_editor('?open=inverter.ORB')
        self.assertEqual(self.pixels(self.INSIDE), drawn, 'the reloaded layout does not show the box')

    def test_close(self):
        # A window with room for twice the screen: the canvas takes a whole scale of 2,
        # and the mouse still lands on ORB's pixels.
        self.browser.set_window_size(1500, 1200)
        self.start_editor('?open=inverter.ORB')
        canvas = self.browser.find_element(By.ID, 'screen').size
        self.assertEqual((canvas['width'], canvas['height']), (1280, 960))
        self.draw_box()
        self.assertIsNone(self.folder_file('inverter.recovered.ORB'))
        original = self.folder_file('inverter.ORB')
        self.open_page('?open=inverter.ORB')  # the page is left with the box unsaved
        self.wait_for('firstFrameMs')
        recovered = self.folder_file('inverter.recovered.ORB')
        self.assertIsNotNone(recovered, 'leaving the page lost the unsaved box')
        self.assertEqual(recovered.count(b'REC('), original.count(b'REC(') + 1)
        self.assertEqual(self.folder_file('inverter.ORB'), original)

    def test_keys(self):
        self.open_page()
        self.wait_for('firstFrameMs')
        # Each real keydown, as the page maps it (a listener that runs first).
        self.browser.execute_script('''
            window.keyLog = [];
            window.addEventListener('keydown', (e) => window.keyLog.push(window.orbKeyOf(e)), true);''')
        table = [(Keys.ENTER, [13, 0]), (Keys.ESCAPE, [27, 0]), (Keys.BACKSPACE, [8, 0]),
                 (Keys.TAB, [9, 0]), (Keys.UP, [0, 72]), (Keys.DOWN, [0, 80]),
                 (Keys.LEFT, [0, 75]), (Keys.RIGHT, [0, 77]), (Keys.PAGE_UP, [0, 73]),
                 (Keys.PAGE_DOWN, [0, 81]), (Keys.F1, [0, 59]), (Keys.F2, [0, 60]),
                 (Keys.F3, [0, 61]), (Keys.F4, [0, 62]), (Keys.F5, [0, 63]), (Keys.F6, [0, 64]),
                 (Keys.F7, [0, 65]), (Keys.F8, [0, 66]), (Keys.F9, [0, 67]), (Keys.F10, [0, 68]),
                 ('a', [97, 0]), ('Q', [81, 0]), (' ', [32, 0]), ('=', [61, 0]),
                 ('\u00e9', [233, 0])]
        actions = ActionChains(self.browser)
        for key, _ in table:
            actions.send_keys(key)
        actions.key_down(Keys.CONTROL).send_keys('r').key_up(Keys.CONTROL).perform()
        got = self.browser.execute_script('return window.keyLog')
        # Then Ctrl (a modifier alone gives nothing) and R with Ctrl: the browser's.
        self.assertEqual(got, [want for _, want in table] + [None, None])

    def client_point(self, x, y):
        """The page's client coordinates of screen point x, y (y up from the bottom line)."""
        return self.browser.execute_script("""
            const r = document.getElementById('screen').getBoundingClientRect();
            return [r.left + (arguments[0] + 0.5) * r.width / 640,
                    r.top + (479.5 - arguments[1]) * r.height / 480];""", x, y)

    DRAWING = [(x, y) for x in range(60, 531, 47) for y in range(40, 421, 38)]

    def test_wheel(self):
        # The wheel zooms and a middle-button drag pans, as in the desktop window.
        self.start_editor('?open=inverter.ORB')
        cx, cy = self.client_point(300, 230)

        def wheel(dy):
            self.browser.execute_script("""
                document.getElementById('screen').dispatchEvent(new WheelEvent('wheel',
                    {deltaY: arguments[2], clientX: arguments[0], clientY: arguments[1],
                     bubbles: true, cancelable: true}));""", cx, cy, dy)

        def middle_drag(dx):
            self.browser.execute_script("""
                const [x, y, dx] = arguments;
                const at = (type, px) => ({button: 1, buttons: type === 'mouseup' ? 0 : 4,
                                           clientX: px, clientY: y, bubbles: true});
                const canvas = document.getElementById('screen');
                canvas.dispatchEvent(new MouseEvent('mousedown', at('mousedown', x)));
                window.dispatchEvent(new MouseEvent('mousemove', at('mousemove', x + dx / 2)));
                window.dispatchEvent(new MouseEvent('mousemove', at('mousemove', x + dx)));
                window.dispatchEvent(new MouseEvent('mouseup', at('mouseup', x + dx)));""",
                                        cx, cy, dx)

        def after(action, what):
            before = self.pixels(self.DRAWING)
            action()
            self.until(lambda: self.pixels(self.DRAWING) != before, what)
            time.sleep(0.5)  # the whole redraw

        after(lambda: wheel(-100), 'a wheel notch up did not zoom')
        after(lambda: wheel(100), 'a wheel notch down did not zoom')
        after(lambda: middle_drag(120), 'a middle-button drag did not pan')

    def test_tabs(self):
        self.start_editor('')
        first = self.browser.current_window_handle
        self.browser.switch_to.new_window('tab')
        self.open_page()
        self.wait_for('waitingForFolder')
        self.assertEqual(self.dataset('firstFrameMs'), '', 'two pages edit the same folder')
        second = self.browser.current_window_handle
        self.browser.switch_to.window(first)
        self.browser.close()
        self.browser.switch_to.window(second)
        self.wait_for('firstFrameMs')

    def test_files(self):
        shutil.copy(os.path.join(SOURCE, 'examples', 'nand2.ORB'), self.dir)
        made = run_orb(['--export', 'gds', 'nand2.ORB', '-o', 'cell.gds'], self.dir)
        self.assertEqual(made.returncode, 0, made.stderr)
        native = os.path.join(self.dir, 'native')
        os.mkdir(native)
        shutil.copy(os.path.join(self.dir, 'cell.gds'), native)
        for args in (['--import', 'cell.gds', '-o', 'cell.ORB'],
                     ['--export', 'cif', 'cell.ORB', '-o', 'cell.cif']):
            run = run_orb(args, native)
            self.assertEqual(run.returncode, 0, run.stderr)

        self.open_page()
        self.wait_for('firstFrameMs')
        self.browser.find_element(By.ID, 'open-file').send_keys(os.path.join(self.dir, 'cell.gds'))
        self.wait_for('opened')
        self.assertIn('cell.ORB', self.status())
        with open(os.path.join(native, 'cell.ORB'), 'rb') as f:
            self.assertEqual(self.folder_file('cell.ORB'), f.read(),
                             'the import in the browser differs from the native one')

        files = Select(self.browser.find_element(By.ID, 'files'))
        formats = Select(self.browser.find_element(By.ID, 'format'))
        for name, fmt in (('cell.ORB', ''), ('cell.cif', 'cif')):
            files.select_by_value('cell.ORB')
            formats.select_by_value(fmt)
            self.browser.find_element(By.ID, 'download').click()
            path = os.path.join(self.downloads, name)
            end = time.time() + 20
            while not os.path.exists(path) and time.time() < end:
                time.sleep(0.1)
            self.assertTrue(os.path.exists(path), name + ' was not downloaded: ' + self.status())
            with open(path, 'rb') as got, open(os.path.join(native, name), 'rb') as want:
                self.assertEqual(got.read(), want.read(), name + ' differs from the native one')


if __name__ == '__main__':
    if not shutil.which('chromium') or not shutil.which('chromedriver'):
        missing('chromium or chromium-driver is not installed')
    if not SITE or not os.path.exists(os.path.join(SITE, 'orb.wasm')):
        missing('the web build is missing (scripts/web --build)')
    unittest.main(verbosity=2)
