// The page around the game: checks that the browser can run it, shows the loading bar, starts
// the audio on the first touch, keeps touches for the game, stores the saves when the page is
// hidden, exports the saves as a zip file, and registers the offline copy.
'use strict';

const cover = document.getElementById('cover');
const fill = document.getElementById('fill');
const message = document.getElementById('message');
const canvas = document.getElementById('canvas');

// What the page and its tests can read: the game's events, its state and the frame intervals.
const zubiru = {
  events: [],
  // From a change to the start of its store, and to the end of that store in IndexedDB.
  storeStartsMs: [],
  storeDelaysMs: [],
  firstPictureMs: -1,
  frameIntervals: null,
  state() { return JSON.parse(UTF8ToString(Module._zb_state_json())); },
  storesDone() { return Module._zb_stores_done(); },
  startFrameLog() {
    const intervals = [];
    this.frameIntervals = intervals;
    let last = -1;
    const tick = (t) => {
      if (this.frameIntervals !== intervals) return;
      if (last >= 0) intervals.push(t - last);
      last = t;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  },
  stopFrameLog() {
    const intervals = this.frameIntervals || [];
    this.frameIntervals = null;
    return intervals;
  },
};
window.zubiru = zubiru;

function showMessage(text) {
  document.getElementById('bar').style.display = 'none';
  message.textContent = text;
  message.style.display = 'block';
  cover.style.display = 'flex';
}

function canRun() {
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    return 'Zubiru needs WebAssembly, which this browser does not offer. Please open the game in an up-to-date browser.';
  }
  // Making a context only to test it costs as much as the game's own (a quarter of a second on
  // a slow device): the page looks for WebGL here, and a canvas that refuses it is told by the
  // game (onGameFailed below).
  if (typeof WebGLRenderingContext === 'undefined') return kNoWebGL;
  return '';
}
const kNoWebGL = 'Zubiru needs WebGL, which this browser or device does not offer (or has switched off). Please open the game in an up-to-date browser with hardware acceleration on.';

// ---- the saves as a zip file (stored, not compressed: a few small files) -------------------

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// The files of the data folder that make up the saves: not the lock, not unfinished writes, and
// never the kept sign-in.
function saveFiles(folder) {
  const files = [];
  const walk = (dir, prefix) => {
    for (const name of FS.readdir(dir)) {
      if (name === '.' || name === '..' || name.startsWith('.') || name.endsWith('.tmp') || name === 'login.json') continue;
      const path = dir + '/' + name;
      const mode = FS.stat(path).mode;
      if (FS.isDir(mode)) walk(path, prefix + name + '/');
      else if (FS.isFile(mode)) files.push({ name: prefix + name, bytes: FS.readFile(path) });
    }
  };
  walk(folder, '');
  return files;
}

function makeZip(files) {
  const now = new Date();
  const time = (now.getHours() << 11) | (now.getMinutes() << 5) | (now.getSeconds() >> 1);
  const date = ((now.getFullYear() - 1980) << 9) | ((now.getMonth() + 1) << 5) | now.getDate();
  const parts = [];
  const central = [];
  let offset = 0;
  for (const file of files) {
    const name = new TextEncoder().encode(file.name);
    const crc = crc32(file.bytes);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true);
    local.setUint16(6, 0x0800, true);  // names in UTF-8
    local.setUint16(8, 0, true);       // stored
    local.setUint16(10, time, true);
    local.setUint16(12, date, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, file.bytes.length, true);
    local.setUint32(22, file.bytes.length, true);
    local.setUint16(26, name.length, true);
    local.setUint16(28, 0, true);
    const entry = new DataView(new ArrayBuffer(46));
    entry.setUint32(0, 0x02014b50, true);
    entry.setUint16(4, 0x0314, true);  // made on Unix, version 2.0
    entry.setUint16(6, 20, true);
    entry.setUint16(8, 0x0800, true);
    entry.setUint16(10, 0, true);
    entry.setUint16(12, time, true);
    entry.setUint16(14, date, true);
    entry.setUint32(16, crc, true);
    entry.setUint32(20, file.bytes.length, true);
    entry.setUint32(24, file.bytes.length, true);
    entry.setUint16(28, name.length, true);
    entry.setUint32(38, (0o100600 << 16) >>> 0, true);  // a private regular file
    entry.setUint32(42, offset, true);
    parts.push(new Uint8Array(local.buffer), name, file.bytes);
    central.push(new Uint8Array(entry.buffer), name);
    offset += 30 + name.length + file.bytes.length;
  }
  const centralSize = central.reduce((n, p) => n + p.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, centralSize, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...central, new Uint8Array(end.buffer)], { type: 'application/zip' });
}

function exportSaves() {
  const zip = makeZip(saveFiles('/data'));
  const link = document.createElement('a');
  link.href = URL.createObjectURL(zip);
  link.download = 'zubiru-saves.zip';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// ---- touches and audio ---------------------------------------------------------------------

// Browsers start audio only after a gesture: the first touch (or click, or key) resumes it.
function startAudio() {
  const context = Module.SDL2 && Module.SDL2.audioContext;
  if (context && context.state === 'suspended') context.resume();
  if (context && context.state === 'running') {
    for (const type of ['touchend', 'pointerup', 'keydown']) document.removeEventListener(type, startAudio, true);
  }
}
for (const type of ['touchend', 'pointerup', 'keydown']) document.addEventListener(type, startAudio, true);

const keep = (e) => e.preventDefault();
document.addEventListener('touchmove', keep, { passive: false });
document.addEventListener('gesturestart', keep);
document.addEventListener('dblclick', keep);
document.addEventListener('contextmenu', keep);

// A hidden page may be closed without another word: what is saved goes to storage now.
function storeNow() { if (Module._zb_storage_store_now && Module.calledRun) Module._zb_storage_store_now(); }
document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden') storeNow(); });
window.addEventListener('pagehide', storeNow);

// ---- start ---------------------------------------------------------------------------------

const query = new URLSearchParams(location.search);
var Module = {
  canvas,
  zubiruSettings: { lang: query.get('lang') || '', scene: query.get('scene') || '', offline: query.get('offline') || '' },
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  setStatus(text) {
    const parts = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
    if (parts) fill.style.width = Math.round((100 * Number(parts[1])) / Number(parts[2])) + '%';
  },
  monitorRunDependencies(left) { if (left === 0) fill.style.width = '100%'; },
  onGameEvent(text) {
    zubiru.events.push(JSON.parse(text));
    if (zubiru.events.length > 20000) zubiru.events.splice(0, 10000);
  },
  onFirstPicture() {
    zubiru.firstPictureMs = performance.now();
    cover.style.display = 'none';
    canvas.focus();
    // The offline copy is made once the game runs, so that it never slows the first start.
    if ('serviceWorker' in navigator && window.isSecureContext) navigator.serviceWorker.register('sw.js').catch(() => {});
  },
  onGameFailed(text) { showMessage(text === 'no WebGL' ? kNoWebGL : 'Zubiru could not start: ' + text); },
  onAbort(what) { showMessage('Zubiru stopped because of an error (' + what + '). Reloading the page starts it again.'); },
  exportSaves,
  onStored(started, done) {
    zubiru.storeStartsMs.push(started * 1000);
    zubiru.storeDelaysMs.push(done * 1000);
  },
};

// index.html loads the game's script right after this one, so the browser fetches it while this
// one runs; where the game cannot run, it is told not to start and the message stays.
const missing = canRun();
if (missing) {
  showMessage(missing);
  Module.noInitialRun = true;
  Module.onAbort = () => {};
}
window.addEventListener('error', (e) => {
  if (e.target && e.target.tagName === 'SCRIPT') showMessage('The game could not be loaded. Check the connection and reload the page.');
}, true);
