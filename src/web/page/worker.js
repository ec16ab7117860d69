'use strict';
// The run's ticks, off the page's thread, so that the page answers keys and the
// mouse while a big map runs at full pace. The page says what to do; this worker
// runs slices of ticks through the core's run loop, draws the last tick of each
// and sends its pixels back with the tick, the state and the status line.

let core = null;   // the compiled module
let run = 0;       // its run
let running = false;
let target = null; // the tick a link's run pauses at; null: none
let pace = 10;     // ticks a second; 0: as fast as possible
let lastSlice = 0;
const cp1251 = new TextDecoder('windows-1251');

// The names' glyphs, rendered by the log's worker (logworker.js sendGlyphs)
// while this one starts, and blended into the pixels by the core
// (WebCanvas::SetGlyphs): as they came, then where they lie in the core's memory.
let glyphsSent = null;  // {masks, side, advances}
let glyphs = null;      // {masks, side, advances}: addresses
let glyphsKept;
const glyphsIn = new Promise(resolve => { glyphsKept = resolve; });
function keepGlyphs() {
  if (!core || !glyphsSent || glyphs) return;
  const {masks, side, advances} = glyphsSent;
  const masksAt = core._malloc(masks.byteLength), advancesAt = core._malloc(advances.byteLength);
  core.HEAPU8.set(masks, masksAt);
  core.HEAP32.set(advances, advancesAt >> 2);
  glyphs = {masks: masksAt, side, advances: advancesAt};
  if (run) core._virmal_set_glyphs(run, glyphs.masks, glyphs.side, glyphs.advances);
  glyphsKept();
}
// A new run of the core, drawing the names with the glyphs.
function newCoreRun() {
  const made = core._virmal_new();
  if (glyphs) core._virmal_set_glyphs(made, glyphs.masks, glyphs.side, glyphs.advances);
  return made;
}

// The log's bytes go to the log's own worker (logworker.js), which keeps them compressed.
let logPort = null;

// The bytes leave the core's memory as it writes them (ScriptSink), straight
// into pieces of kLogPiece, each a buffer the log's worker hands back once it
// has kept them: a run reuses a few buffers instead of faulting in a fresh one
// for every slice's megabytes (bench/web: a copy into fresh buffers cost about
// a tenth of a run to a tick). A piece goes when full and at each slice's end.
const kLogPiece = 4 << 20;
// As many as the log's worker hands over at the start (logworker.js kEarlyPieces).
const kSpareLogBuffers = 8;
const spareLogBuffers = [];
// The bytes not yet compressed, as the log's worker last told: above
// kMostLogPending the ticks wait for it (bench/web: the tab's memory at tick 1000).
const kMostLogPending = 128 << 20;
let logPending = 0;
let piece = null, pieceSize = 0;
function sendPiece() {
  logPort.postMessage({type: 'chunk', bytes: piece.subarray(0, pieceSize)}, [piece.buffer]);
  piece = null;
  pieceSize = 0;
}
// The core's sink (ScriptSink): the bytes kept, or -1 when no room could be made for any.
function logOut(ptr, size) {
  let at = 0;
  try {
    while (at < size) {
      if (!piece) piece = new Uint8Array(spareLogBuffers.pop() || new ArrayBuffer(kLogPiece));
      const count = Math.min(size - at, kLogPiece - pieceSize);
      piece.set(core.HEAPU8.subarray(ptr + at, ptr + at + count), pieceSize);
      pieceSize += count;
      at += count;
      if (pieceSize === kLogPiece) sendPiece();
    }
  } catch (e) {
    return at > 0 ? at : -1;
  }
  return size;
}
function drainLog() {
  if (pieceSize > 0) sendPiece();
}

// A new run's log: what the last run's may have left unsent is not its.
function resetLog() {
  pieceSize = 0;
  logPort.postMessage({type: 'reset'});
  logPending = 0;
}

function text(ptrOf) {
  const sizeAt = core._malloc(4);
  const ptr = ptrOf(sizeAt);
  const size = core.HEAPU32[sizeAt >> 2];
  core._free(sizeAt);
  return core.HEAPU8.slice(ptr, ptr + size);
}

// The cities in the core's memory, where virmal_world_layout says their fields lie.
let layout = null;
const kField = {nameSize: 2, name: 3, capital: 4, capRow: 5, capCol: 6, fortress: 7, warriors: 8, gold: 9, food: 10,
                goldRate: 11, foodRate: 12, r: 13, g: 14, b: 15, tax: 16, size: 17};
function worldView() {
  if (!layout) {
    const at = core._malloc(18 * 4);
    core._virmal_world_layout(at);
    layout = Array.from(core.HEAP32.subarray(at >> 2, (at >> 2) + 18));
    core._free(at);
  }
  const base = core._virmal_world(run), view = new DataView(core.HEAPU8.buffer);
  const at = (r, c, field) => base + r * layout[1] + c * layout[0] + layout[kField[field]];
  return {
    int: (r, c, field) => view.getInt32(at(r, c, field), true),
    capital: (r, c) => view.getUint8(at(r, c, 'capital')) !== 0,
    name: (r, c) => {
      const start = at(r, c, 'name');
      return cp1251.decode(core.HEAPU8.slice(start, start + view.getUint8(at(r, c, 'nameSize'))));
    },
  };
}

// The clear view's cells: colour and capital flag, four bytes a cell.
function cellBytes(w, rows, cols) {
  const bytes = new Uint8Array(rows * cols * 4);
  for (let r = 1, k = 0; r <= rows; ++r) {
    for (let c = 1; c <= cols; ++c, k += 4) {
      bytes[k] = w.int(r, c, 'r'); bytes[k + 1] = w.int(r, c, 'g'); bytes[k + 2] = w.int(r, c, 'b');
      bytes[k + 3] = w.capital(r, c) ? 1 : 0;
    }
  }
  return bytes;
}
let wantCells = false;

function stateName() {
  if (core._virmal_over(run)) return 'over';
  return running ? 'running' : 'paused';
}

// The ticks reached, for the timeline bar and the chart: the first and the
// furthest, the states along them for the bar, at most kTimelineBuckets values
// (each a bucket's last), and for the chart the states and the leader's cities
// after each tick not sent before, one point a tick, as the window's chart has.
const kTimelineBuckets = 1024;
let pointsSent = 0;
function timeline() {
  const countAt = core._malloc(4);
  const at = core._virmal_states_along(run, countAt) >> 2;
  const count = core.HEAPU32[countAt >> 2];
  core._free(countAt);
  const leadersAt = core._virmal_leaders_along(run) >> 2;
  const buckets = Math.min(count, kTimelineBuckets);
  const states = new Int32Array(buckets);
  for (let k = 0; k < buckets; ++k) states[k] = core.HEAP32[at + Math.floor((k + 1) * count / buckets) - 1];
  const first = core._virmal_first(run);
  const points = {from: first + pointsSent, states: core.HEAP32.slice(at + pointsSent, at + count),
                  leaders: core.HEAP32.slice(leadersAt + pointsSent, leadersAt + count)};
  pointsSent = count;
  return {first, furthest: core._virmal_furthest(run), states, points};
}

// The last tick's picture: the core's pixels, the capitals' names blended in.
// `light` sends the tick and the state without the picture: a run at full pace
// shows a few pictures a second and spends its time on the ticks.
let lastPicture = 0;
const kPictureEveryMs = 250;
function postFrame(light = false) {
  // A picture waits for the names' glyphs, which come while the first ticks run.
  if (!light && !glyphs) { glyphsIn.then(() => postFrame()); return; }
  const fresh = !light && core._virmal_render(run);
  if (fresh) lastPicture = performance.now();
  const w = core._virmal_width(run), h = core._virmal_height(run);
  const rows = core._virmal_rows(run), cols = core._virmal_cols(run), world = worldView();
  const message = {type: 'frame', tick: core._virmal_tick(run), state: stateName(), rows, cols,
                   status: cp1251.decode(text(at => core._virmal_status(run, at))),
                   timeline: timeline(), linesShown: core._virmal_lines_shown(run)};
  if (wantCells) message.cells = cellBytes(world, rows, cols);
  if (fresh && w > 0 && h > 0) {
    // The pixels themselves, put into the page's canvas by the page: a copy
    // here costs the ticks less than putting them into a bitmap (bench/web/profile.mjs).
    const ptr = core._virmal_pixels(run);
    message.picture = {pixels: core.HEAPU8.slice(ptr, ptr + w * h * 4), width: w, height: h};
    postMessage(message, [message.picture.pixels.buffer]);
  } else {
    postMessage(message);
  }
}

// A zero-delay turn of the event loop (setTimeout's is clamped to 4 ms).
const turn = new MessageChannel();
let scheduled = false;
turn.port1.onmessage = () => { scheduled = false; slice(); };
let timer = 0;
function schedule(delayMs) {
  if (scheduled || timer) return;
  if (delayMs <= 0) { scheduled = true; turn.port2.postMessage(0); }
  else timer = setTimeout(() => { timer = 0; slice(); }, delayMs);
}

function stop() {
  running = false;
  if (timer) { clearTimeout(timer); timer = 0; }
}

function slice() {
  if (!running || !run) return;
  if (logPending > kMostLogPending) { schedule(5); return; }
  const tick = core._virmal_tick(run);
  const now = performance.now();
  let ticks, budget;
  if (target !== null || pace === 0) {
    ticks = target !== null ? target - tick : 1e15;
    budget = 50;
  } else {
    // As many ticks as the pace has made due since the last slice, at least one.
    ticks = Math.max(1, Math.min(Math.round((now - lastSlice) * pace / 1000), pace));
    budget = 50;
  }
  lastSlice = now;
  if (ticks > 0) core._virmal_advance(run, ticks, budget);
  drainLog();
  const failed = core.UTF8ToString(core._virmal_log_error(run));
  if (failed) { stop(); postMessage({type: 'error', message: 'cannot keep the ' + failed}); }
  const over = core._virmal_over(run);
  if (over) stop();
  if (target !== null && core._virmal_tick(run) >= target) { target = null; stop(); }
  const fast = target !== null || pace === 0;
  postFrame(running && fast && performance.now() - lastPicture < kPictureEveryMs);
  if (running) schedule(target !== null || pace === 0 ? 0 : 1000 / pace);
}

function newRun() {
  stop();
  target = null;
  if (run) core._virmal_delete(run);
  resetLog();
  run = newCoreRun();
  pointsSent = 0;
}

function withString(s, f) {
  const bytes = new TextEncoder().encode(s + '\0');
  const ptr = core._malloc(bytes.length);
  core.HEAPU8.set(bytes, ptr);
  try { return f(ptr); } finally { core._free(ptr); }
}

const handlers = {
  async init(m) {
    logPort = m.port;
    // The whole log comes back through the same port, after every chunk sent before the request.
    logPort.onmessage = e => {
      if (e.data.type === 'pending') { logPending = e.data.bytes; return; }
      if (e.data.type === 'glyphs') { glyphsSent = e.data; keepGlyphs(); return; }
      if (e.data.type !== 'spare') { postMessage(e.data); return; }
      logPending = e.data.pending;
      if (spareLogBuffers.length < kSpareLogBuffers) spareLogBuffers.push(e.data.buffer);
    };
    core = await VirmalCore({wasmBinary: m.wasm, logOut, onAbort: what => postMessage({type: 'error', message: 'the run stopped: ' + what})});
    keepGlyphs();
    coreIsReady();
    postMessage({type: 'ready'});
  },
  start(m) {
    newRun();
    if (!core._virmal_start(run, m.rows, m.cols, m.seed >>> 0, m.width, m.height)) {
      postMessage({type: 'error', message: core.UTF8ToString(core._virmal_error(run))});
      return;
    }
    if (m.tick !== undefined && m.tick !== null) {
      target = m.tick;
      running = target > 0;
    } else {
      running = true;
    }
    pace = m.pace ?? pace;
    lastSlice = performance.now();
    // A run that goes on at once shows its first ticks' pictures instead: a big map's names cost more than a slice.
    postFrame(running);
    if (running) schedule(0);
  },
  load(m) {
    // Parsed into a run of its own, so that a bad file leaves the one shown as it was.
    const candidate = newCoreRun();
    const bytes = new Uint8Array(m.bytes);
    const ptr = core._malloc(bytes.length + 1);
    core.HEAPU8.set(bytes, ptr);
    const ok = withString(m.name, name => core._virmal_load(candidate, ptr, bytes.length, name, m.width, m.height));
    core._free(ptr);
    if (!ok) {
      const message = core.UTF8ToString(core._virmal_error(candidate));
      core._virmal_delete(candidate);
      postMessage({type: 'loadError', message});
      return;
    }
    newRun();
    core._virmal_delete(run);
    run = candidate;
    postMessage({type: 'loaded', rows: core._virmal_rows(run), cols: core._virmal_cols(run)});
    postFrame();
  },
  pause() { stop(); target = null; postFrame(); },
  resume(m) {
    if (!run || core._virmal_over(run)) return;
    if (m.pace !== undefined) pace = m.pace;
    target = null;
    running = true;
    lastSlice = performance.now() - (pace ? 1000 / pace : 0);
    schedule(0);
  },
  pace(m) { pace = m.pace; },
  step() {
    if (!run || running || core._virmal_over(run)) return;
    core._virmal_advance(run, 1, 1e9);
    drainLog();
    postFrame();
  },
  // Any tick from the first on: one reached is rebuilt from the core's
  // checkpoints and replayed without the log; one beyond is run to with it.
  // A running run stops there, as the pause button would stop it.
  goto(m) {
    if (!run) return;
    stop();
    target = null;
    core._virmal_go_to(run, Math.max(0, Math.floor(m.tick)));
    drainLog();
    const failed = core.UTF8ToString(core._virmal_log_error(run));
    if (failed) postMessage({type: 'error', message: 'cannot keep the ' + failed});
    postFrame();
  },
  // The tooltip's city and the cells of its state, for the outline.
  city(m) {
    if (!run) return;
    const rows = core._virmal_rows(run), cols = core._virmal_cols(run);
    if (m.row < 1 || m.row > rows || m.col < 1 || m.col > cols) { postMessage({type: 'city', id: m.id}); return; }
    const w = worldView(), r = m.row, c = m.col;
    const capRow = w.int(r, c, 'capRow'), capCol = w.int(r, c, 'capCol');
    const inMap = capRow >= 1 && capRow <= rows && capCol >= 1 && capCol <= cols;
    const mask = new Uint8Array(rows * cols);
    for (let i = 1; i <= rows; ++i) {
      for (let j = 1; j <= cols; ++j) {
        mask[(i - 1) * cols + j - 1] = w.int(i, j, 'capRow') === capRow && w.int(i, j, 'capCol') === capCol ? 1 : 0;
      }
    }
    const city = {row: r, col: c, name: w.name(r, c), capital: w.capital(r, c), capRow, capCol,
                  capName: inMap ? w.name(capRow, capCol) : '—', warriors: w.int(r, c, 'warriors'),
                  gold: w.int(r, c, 'gold'), food: w.int(r, c, 'food'), fortress: w.int(r, c, 'fortress'),
                  tax: w.int(r, c, 'tax'), goldRate: w.int(r, c, 'goldRate'), foodRate: w.int(r, c, 'foodRate'),
                  stateSize: inMap ? Math.max(w.int(capRow, capCol, 'size'), 0) : 0, mask};
    postMessage({type: 'city', id: m.id, city}, [mask.buffer]);
  },
  cells(m) { wantCells = m.on; if (run) postFrame(); },
  dump(m) {
    const bytes = text(at => core._virmal_dump(run, at));
    postMessage({type: 'dump', id: m.id, bytes, tick: core._virmal_tick(run)}, [bytes.buffer]);
  },
  log(m) {
    if (run) drainLog();
    logPort.postMessage({type: 'whole', id: m.id});
  },
};

// The page asks for its run before the core is ready (a link's, at once): the
// asks wait for it, in their order.
let coreIsReady;
const coreReady = new Promise(resolve => { coreIsReady = resolve; });
onmessage = async event => {
  try {
    if (event.data.type !== 'init') await coreReady;
    await handlers[event.data.type](event.data);
  } catch (e) {
    postMessage({type: 'error', message: String(e && e.message || e), id: event.data.id});
  }
};
