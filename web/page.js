// The page around ORB's canvas: the input events and the picture for the platform's
// browser back-end (platform/web.cpp reaches them as Module.orbWeb), the working
// folder kept in the browser (IndexedDB), Open and Download, and the replay of an
// event script (orb.html?events=NAME[&open=FILE]). Nothing leaves the browser except
// by Download.
'use strict';
(function () {
  const WORK = '/orb';                 // the working folder, kept in IndexedDB
  const EXAMPLES = '/orb-bundle/share/orb/examples';  // inside orb.wasm
  const WIDTH = 640, HEIGHT = 480;
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const statusLine = document.getElementById('status');
  const fileList = document.getElementById('files');
  const formatList = document.getElementById('format');
  const body = document.body;

  let orb = null;        // the editor's instance
  let compiled = null;   // orb.wasm compiled once; conversions instantiate it again
  let live = false;      // the editor takes the user's input (not a replay)
  let ended = false;

  function say(text) { statusLine.textContent = text; }

  // A plain file name: no folder, nothing that could reach outside ORB's folder.
  function plainName(name) {
    return typeof name === 'string' && /^[A-Za-z0-9][A-Za-z0-9._ -]{0,79}$/.test(name) &&
        !name.includes('..');
  }
  function extension(name) {
    const dot = name.lastIndexOf('.');
    return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
  }

  // ---- The picture ------------------------------------------------------------------
  const frame = context.createImageData(WIDTH, HEIGHT);
  // What the program prints as text: the banner before the graphics screen, and the
  // farewell screen after it, which the page shows in place of the canvas.
  const printed = [];
  let bannerLines = 0;

  // The largest whole number of device pixels per screen pixel that fits the window.
  function fitCanvas() {
    const bar = document.getElementById('bar').offsetHeight;
    document.documentElement.style.setProperty('--bar-height', bar + 'px');
    const dpr = window.devicePixelRatio || 1;
    const room = Math.min((window.innerWidth * dpr) / WIDTH, ((window.innerHeight - bar) * dpr) / HEIGHT);
    const scale = Math.max(1, Math.floor(room));
    canvas.style.width = (WIDTH * scale) / dpr + 'px';
    canvas.style.height = (HEIGHT * scale) / dpr + 'px';
  }
  window.addEventListener('resize', () => { fitCanvas(); pushEvent([4, 0, 0, 0]); });
  fitCanvas();

  function present(heap, base, top, bottom) {
    const d = frame.data;
    for (let i = top * WIDTH, end = (bottom + 1) * WIDTH; i < end; ++i) {
      const v = heap[base + i];
      d[4 * i] = (v >> 16) & 255;
      d[4 * i + 1] = (v >> 8) & 255;
      d[4 * i + 2] = v & 255;
      d[4 * i + 3] = 255;
    }
    context.putImageData(frame, 0, 0, 0, top, WIDTH, bottom - top + 1);
    if (!body.dataset.firstFrameMs) {
      body.dataset.firstFrameMs = String(Math.round(performance.now()));
      bannerLines = printed.length;
      if (live) say('Ready. Your files stay in this browser; Open and Download move them.');
    }
  }

  // The canvas as a PNG, one pixel per screen pixel.
  window.orbSnapshot = () => canvas.toDataURL('image/png');

  // ---- Input --------------------------------------------------------------------------
  // Events as the back-end takes them: [1, code, scan] a key, [2, buttons, x, y] a
  // button change, [3, x, y] pointer motion, [4] the whole picture again.
  const events = [];
  let wake = null;
  function pushEvent(e) {
    events.push(e);
    if (wake) { const w = wake; wake = null; w(); }
  }
  // The program sleeps in its event wait until an event comes or ms pass. Once the
  // page has called it while closing (see pagehide) it never wakes again.
  let waiting = false, frozen = false;
  function wait(ms) {
    waiting = true;
    return new Promise((resolve) => {
      const go = () => { waiting = false; if (!frozen) resolve(); };
      if (events.length) { go(); return; }
      const timer = setTimeout(() => { wake = null; go(); }, ms);
      wake = () => { clearTimeout(timer); go(); };
    });
  }

  // Device coordinates: 0..639 across, 0..479 down from the top, clamped to the picture.
  function devicePoint(e) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor(((e.clientX - r.left) * WIDTH) / r.width);
    const y = Math.floor(((e.clientY - r.top) * HEIGHT) / r.height);
    return [Math.min(WIDTH - 1, Math.max(0, x)), Math.min(HEIGHT - 1, Math.max(0, y))];
  }

  let buttons = 0;
  // Bit 0 left, bit 1 right, bit 2 middle, as the back-end takes them.
  const buttonBit = (b) => (b === 0 ? 1 : b === 2 ? 2 : b === 1 ? 4 : 0);
  canvas.addEventListener('mousedown', (e) => {
    if (document.activeElement && document.activeElement !== body) document.activeElement.blur();
    const bit = buttonBit(e.button);
    if (!bit) return;
    e.preventDefault();
    buttons |= bit;
    pushEvent([2, buttons, ...devicePoint(e)]);
  });
  window.addEventListener('mouseup', (e) => {
    const bit = buttonBit(e.button);
    if (!bit || !(buttons & bit)) return;
    buttons &= ~bit;
    pushEvent([2, buttons, ...devicePoint(e)]);
  });
  window.addEventListener('mousemove', (e) => pushEvent([3, ...devicePoint(e), 0]));
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  // Each notch of the wheel is an extended key (0, then 240 up or 241 down), as the
  // desktop window sends it, with the pointer where the wheel turned; over the canvas
  // the wheel does not scroll the page.
  canvas.addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      if (e.deltaY === 0) return;
      pushEvent([3, ...devicePoint(e), 0]);
      pushEvent([1, 0, e.deltaY < 0 ? 240 : 241, 0]);
    },
    { passive: false }
  );

  // Keys that are not text, as the desktop window maps them: a character code, or 0
  // and the PC scan code of an extended key.
  const namedKeys = {
    Enter: [13, 0], Escape: [27, 0], Backspace: [8, 0], Tab: [9, 0],
    ArrowUp: [0, 72], ArrowDown: [0, 80], ArrowLeft: [0, 75], ArrowRight: [0, 77],
    PageUp: [0, 73], PageDown: [0, 81],
    F1: [0, 59], F2: [0, 60], F3: [0, 61], F4: [0, 62], F5: [0, 63],
    F6: [0, 64], F7: [0, 65], F8: [0, 66], F9: [0, 67], F10: [0, 68],
  };
  // The key a keydown gives ORB: [code, scan], or null for one it does not take.
  function keyOf(e) {
    if (e.ctrlKey || e.metaKey || e.altKey) return null;  // the browser's own shortcuts
    let key = namedKeys[e.key] || null;
    // Keypad digits without Num Lock still give their digit, as on the desktop.
    const pad = /^Numpad([2468])$/.exec(e.code);
    if (pad && !/^[0-9]$/.test(e.key)) key = [pad[1].charCodeAt(0), 0];
    if (!key && e.key.length === 1) {
      const code = e.key.charCodeAt(0);
      // ORB's font is Latin-1; other characters are dropped as on the desktop.
      if ((code >= 32 && code < 127) || (code >= 0xa0 && code <= 0xff)) key = [code, 0];
    }
    return key;
  }
  window.orbKeyOf = keyOf;  // the browser test checks the table through it
  window.addEventListener('keydown', (e) => {
    if (e.target && /^(INPUT|SELECT)$/.test(e.target.tagName)) return;
    const key = keyOf(e);
    if (!key) return;
    e.preventDefault();
    pushEvent([1, key[0], key[1], 0]);
  });

  // ---- The working folder -------------------------------------------------------------
  // Whether this page stores the folder in IndexedDB: not a replay (it only reads the
  // folder), nor a page whose browser refuses the storage.
  let keeping = true;
  let syncing = null, syncAgain = false, syncFailed = false;
  let stored = new Map();  // name -> mtime of the files the last finished store took
  // Writes the working folder to IndexedDB; resolves when a write that began after
  // the call is done.
  function sync() {
    if (!orb || !keeping) return Promise.resolve();
    if (syncing) {
      syncAgain = true;
      return syncing.then(() => sync());
    }
    const taking = folderTimes();
    syncing = new Promise((resolve) => {
      orb.FS.syncfs(false, (error) => {
        // A file the program removed while the store ran (a finished temporary file
        // renamed) fails that store: the next one, soon after, takes the folder as it is.
        if (error && !syncFailed) {
          syncFailed = true;
          setTimeout(sync, 200);
        } else if (error) {
          say('Could not keep the files in this browser: ' + error);
        } else {
          stored = taking;
          syncFailed = false;
        }
        body.dataset.synced = String(Date.now());
        syncing = null;
        resolve();
      });
    });
    return syncing.then(() => {
      listFiles();
      if (syncAgain) { syncAgain = false; return sync(); }
    });
  }
  window.orbFlush = sync;
  // A file of the working folder as base64, or null (the browser test reads back
  // what ORB wrote).
  window.orbFile = (name) => {
    if (!orb || !plainName(name) || !orb.FS.analyzePath(WORK + '/' + name).exists) return null;
    const bytes = orb.FS.readFile(WORK + '/' + name);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  setInterval(() => { if (orb && !syncing) sync(); }, 1500);
  document.addEventListener('visibilitychange', () => { if (document.hidden) sync(); });
  // A closed page cannot ask to save: the program writes a changed drawing as
  // NAME.recovered.ORB (it is called only while it sleeps in its event wait, and is
  // not woken afterwards). IndexedDB may not finish storing as the page goes, so every
  // file the last store did not take is kept in localStorage as well and put into the
  // folder at the next start. A page the browser brings back from its cache starts
  // afresh.
  const KEPT = 'orb-kept:';
  window.addEventListener('pagehide', () => {
    if (!orb) return;
    if (live && !ended && waiting) {
      frozen = ended = true;
      web.inCall = true;
      try {
        orb._orb_web_page_closing();
      } finally {
        web.inCall = false;
      }
      body.dataset.done = '1';
    }
    for (const [name, time] of folderTimes()) {
      if (!keeping || !plainName(name) || stored.get(name) === time) continue;
      try {
        localStorage.setItem(KEPT + name, window.orbFile(name));
      } catch (e) {
        console.warn('could not keep ' + name + ': ' + e);
      }
    }
    sync();
  });
  window.addEventListener('pageshow', (e) => { if (e.persisted && frozen) location.reload(); });
  // Closing the page cannot ask the editor's questions: the browser asks first.
  window.addEventListener('beforeunload', (e) => {
    if (!live || ended) return;
    e.preventDefault();
    e.returnValue = '';
  });

  function folderTimes(FS = orb.FS) {
    return new Map(folderFiles(FS).map((n) => [n, FS.stat(WORK + '/' + n).mtime.getTime()]));
  }
  function folderFiles(FS = orb && orb.FS) {
    if (!FS) return [];
    const names = FS.readdir(WORK).filter((n) => n !== '.' && n !== '..' &&
                                               FS.isFile(FS.stat(WORK + '/' + n).mode));
    const time = (n) => FS.stat(WORK + '/' + n).mtime.getTime();
    return names.sort((a, b) => time(b) - time(a) || a.localeCompare(b));
  }
  function listFiles() {
    const chosen = fileList.value;
    const names = folderFiles();
    if (names.join('/') === Array.from(fileList.options, (o) => o.value).join('/')) return;
    fileList.replaceChildren(...names.map((n) => new Option(n, n)));
    if (names.includes(chosen)) fileList.value = chosen;
  }
  // The page's controls give the keyboard back to ORB once used.
  for (const control of document.querySelectorAll('#bar button, #bar select'))
    control.addEventListener(control.tagName === 'SELECT' ? 'change' : 'click', () => control.blur());
  fileList.addEventListener('focus', listFiles);
  fileList.addEventListener('mousedown', listFiles);

  // Mounts the folder, reads it back from IndexedDB and adds the bundled examples
  // that are not there yet (a file saved under the same name wins).
  const kept = [];  // localStorage keys to drop once the folder has them stored
  function mountFolder(FS) {
    FS.mkdir(WORK);
    FS.mount(FS.filesystems.IDBFS, {}, WORK);
    return new Promise((resolve) => {
      FS.syncfs(true, (error) => {
        if (error) {
          keeping = false;
          say('This browser keeps no files for ORB (' + error + '): they last until the page ' +
              'is closed; Download what you want to keep.');
        }
        stored = folderTimes(FS);  // what IndexedDB holds already
        for (const name of FS.readdir(EXAMPLES)) {
          const from = EXAMPLES + '/' + name, to = WORK + '/' + name;
          if (name === '.' || name === '..' || !FS.isFile(FS.stat(from).mode)) continue;
          if (!FS.analyzePath(to).exists) FS.writeFile(to, FS.readFile(from));
        }
        // What the program wrote as the last page closed (see pagehide).
        for (const key of keeping ? Object.keys(localStorage) : []) {
          if (!key.startsWith(KEPT) || !plainName(key.slice(KEPT.length))) continue;
          const text = atob(localStorage.getItem(key));
          const bytes = new Uint8Array(text.length);
          for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
          FS.writeFile(WORK + '/' + key.slice(KEPT.length), bytes);
          kept.push(key);
        }
        resolve();
      });
    });
  }

  // ---- Conversions: a second, short-lived instance runs one batch command ------------
  // The editor's own tables are never touched: the batch run has its own memory.
  async function runBatch(args, inputs) {
    const lines = [];
    const m = await createOrb({
      noInitialRun: true,
      print: (t) => lines.push(t),
      printErr: (t) => lines.push(t),
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
        return {};
      },
    });
    m.FS.mkdir('/in');
    for (const [name, bytes] of Object.entries(inputs)) m.FS.writeFile('/in/' + name, bytes);
    m.FS.chdir('/in');
    const started = performance.now();
    const status = m.callMain(args);
    return { status, lines, FS: m.FS, ms: performance.now() - started };
  }

  // The benchmark (bench/web/browser_bench.py) times batch runs in the page.
  window.orbBatch = async (args, inputs) => {
    const run = await runBatch(args, inputs);
    return { status: run.status, lines: run.lines, ms: run.ms };
  };

  // The working folder's rule file, if the user opened one, for the batch run.
  function ruleInputs() {
    const rul = WORK + '/ORB.RUL';
    return orb.FS.analyzePath(rul).exists ? { 'ORB.RUL': orb.FS.readFile(rul) } : {};
  }

  // ---- Open: files from the computer into the folder ---------------------------------
  const openInput = document.getElementById('open-file');
  document.getElementById('open').addEventListener('click', () => openInput.click());
  async function openFile(file) {
    const name = file.name;
    const ext = extension(name);
    if (!plainName(name) || !['orb', 'cif', 'gds', 'gds2', 'rul'].includes(ext))
      return name + ': not a layout, CIF, GDSII or rule file';
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (ext === 'orb' || ext === 'rul') {
      orb.FS.writeFile(WORK + '/' + (ext === 'rul' ? 'ORB.RUL' : name), bytes);
      return ext === 'rul' ? name + ' is the rule file ORB.RUL from the next start'
                           : name + ' is in the folder (read it with R)';
    }
    // CIF and GDSII are read into a layout beside them, as orb --import does.
    const layout = name.slice(0, name.lastIndexOf('.')) + '.ORB';
    const run = await runBatch(['--import', name, '-o', layout],
                               Object.assign(ruleInputs(), { [name]: bytes }));
    if (run.status !== 0 || !run.FS.analyzePath('/in/' + layout).exists)
      return name + ': ' + (run.lines.join(' ') || 'could not be read');
    orb.FS.writeFile(WORK + '/' + name, bytes);
    orb.FS.writeFile(WORK + '/' + layout, run.FS.readFile('/in/' + layout));
    return run.lines.join(' ').replace('/in/', '') + ' (read it with R)';
  }
  openInput.addEventListener('change', async () => {
    const done = [];
    for (const file of openInput.files) {
      try {
        done.push(await openFile(file));
      } catch (e) {
        done.push(file.name + ': ' + (e.message || e));
      }
    }
    openInput.value = '';
    await sync();
    body.dataset.opened = String(Date.now());
    say(done.join('; '));
  });

  // ---- Download: a file of the folder, or a layout converted --------------------------
  function save(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }
  document.getElementById('download').addEventListener('click', async () => {
    listFiles();
    const name = fileList.value;
    if (!name) { say('No file to download yet.'); return; }
    const format = formatList.value;
    const bytes = orb.FS.readFile(WORK + '/' + name);
    if (!format) { save(name, bytes); say('Downloaded ' + name); return; }
    if (extension(name) !== 'orb') { say('Only a layout (.ORB) converts to ' + format.toUpperCase()); return; }
    const out = name.slice(0, name.lastIndexOf('.')) + '.' + (format === 'ski' ? 'SKI' : format);
    const run = await runBatch(['--export', format, name, '-o', out],
                               Object.assign(ruleInputs(), { [name]: bytes }));
    if (run.status === 0 && run.FS.analyzePath('/in/' + out).exists) {
      save(out, run.FS.readFile('/in/' + out));
      say('Downloaded ' + out);
    } else {
      say(name + ': ' + (run.lines.join(' ') || 'could not be converted'));
    }
  });

  // ---- The back-end's side --------------------------------------------------------------
  const web = {
    events,
    // After the program's fsync: once it lets the page run, its file is complete.
    syncSoon: () => setTimeout(sync, 0),
    open: () => true,
    present,
    wait,
    // The run is over (the replay's script is exhausted, or Quit): the picture stays.
    close: () => {
      ended = true;
      body.dataset.doneMs = String(Math.round(performance.now()));
      body.dataset.done = '1';
      say(live ? 'ORB has ended. Reload the page to start again.'
               : 'The replay is over. Open orb.html without ?events= to edit.');
      if (live && printed.length > bannerLines) {
        const text = document.getElementById('text');
        text.textContent = printed.slice(bannerLines).join('\n');
        canvas.hidden = true;
        text.hidden = false;
      }
      sync();
    },
  };

  // One editor page at a time owns the folder: two would each store their own copy and
  // undo each other's files. A second page waits, and starts when the first is closed.
  function holdFolder() {
    const busy = () => {
      body.dataset.waitingForFolder = '1';
      say('ORB is open in another tab or window of this browser; it starts here once ' +
          'that one is closed.');
    };
    if (navigator.locks) {
      return new Promise((resolve) => {
        const timer = setTimeout(busy, 1500);
        navigator.locks.request('orb-working-folder', () => {
          clearTimeout(timer);
          resolve();
          return new Promise(() => {});  // held while the page lives
        });
      });
    }
    // Without Web Locks (a page served over plain http): a heartbeat in localStorage.
    const key = 'orb-editor', me = String(Math.random());
    const otherAlive = () => {
      const other = JSON.parse(localStorage.getItem(key) || 'null');
      return other && other.id !== me && Date.now() - other.time < 5000;
    };
    const beat = () => localStorage.setItem(key, JSON.stringify({ id: me, time: Date.now() }));
    return new Promise((resolve) => {
      const attempt = () => {
        if (otherAlive()) { busy(); setTimeout(attempt, 1000); return; }
        beat();
        setInterval(beat, 1000);
        window.addEventListener('pagehide', () => localStorage.removeItem(key));
        resolve();
      };
      attempt();
    });
  }

  async function start() {
    if (navigator.storage && navigator.storage.persist) navigator.storage.persist();
    const response = fetch('orb.wasm');
    try {
      compiled = await WebAssembly.compileStreaming(response);
    } catch (e) {
      compiled = await WebAssembly.compile(await (await fetch('orb.wasm')).arrayBuffer());
    }
    const events = params.get('events'), open = params.get('open');
    let script = null;
    if (events !== null) {
      if (!plainName(events)) throw new Error('events= names a file beside the page');
      const r = await fetch(events);
      if (!r.ok) throw new Error('cannot read the event script ' + events);
      script = await r.text();
    }
    if (open !== null && !plainName(open)) throw new Error('open= names a file in ORB\'s folder');
    if (script === null) await holdFolder();
    else keeping = false;
    orb = await createOrb({
      noInitialRun: true,
      orbWeb: web,
      print: (t) => { console.log(t); printed.push(t); },
      // The program's own one-line reports ("orb: printed to ...", a script that cannot
      // be read) are for the user: the line above the screen shows them.
      printErr: (t) => { console.warn(t); if (t.startsWith('orb: ')) say(t.slice(5)); },
      preRun: [(m) => { m.ENV.HOME = WORK; }],
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
        return {};
      },
    });
    await mountFolder(orb.FS);
    orb.FS.chdir(WORK);
    if (kept.length) sync().then(() => kept.forEach((key) => localStorage.removeItem(key)));
    listFiles();
    const args = [];
    if (script !== null) {
      orb.FS.writeFile('/tmp/' + events, script);
      args.push('--headless', '--events', '/tmp/' + events);
      say('Replaying ' + events + '…');
    } else {
      live = true;
    }
    if (open !== null) args.push(open);
    body.dataset.started = String(Math.round(performance.now()));
    orb.callMain(args);
  }
  start().catch((e) => { say('ORB could not start: ' + e.message); body.dataset.failed = '1'; });
})();
