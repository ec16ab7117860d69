'use strict';
// The run's log, kept compressed as it comes (a whole 200 x 200 run writes
// 1.5 GB) on a thread of its own, so that compressing never slows the ticks.
// Raw bytes gather to a segment; each segment is gzipped by itself, in order;
// the whole log is the segments unpacked one after another. Each segment
// knows its lines' numbers, so that the log panel can read any line of the
// run, and search them all, by unpacking only the segments it needs.
const kSegment = 8 << 20;
// The segment being gathered, and where each of its lines starts, as they come.
// A segment's room at once (the tick worker's pieces are at most 4 MB): growing
// it by doubling copied each segment's bytes about twice more. A segment's room
// is used again once its bytes are compressed: fresh memory for each of a run's
// segments cost more than the copying (bench/web/profile.mjs: append).
const kRoom = kSegment + (4 << 20);
const spareRooms = [];
const newRaw = () => spareRooms.pop() || new Uint8Array(kRoom);
let raw = newRaw(), rawSize = 0, rawStarts = [0];
// In the log's order: {first: its first line's number, lines, blob: a promise of the gzipped bytes}.
let segments = [];
let lines = 0;      // whole lines held, raw ones included
// Bytes held raw, gathered or waiting for their compression: the tick worker
// holds its ticks back while these are many, so that a run faster than the
// compression keeps the tab's memory bounded.
let pending = 0;
let tickPort = null;
const tellPending = () => { if (tickPort) tickPort.postMessage({type: 'pending', bytes: pending}); };
let epoch = 0;      // a new run's lines are others: answers for an older run are dropped
const cp1251 = new TextDecoder('windows-1251');

function append(bytes) {
  if (rawSize + bytes.byteLength > raw.byteLength) {
    const grown = new Uint8Array(Math.max(raw.byteLength * 2, rawSize + bytes.byteLength));
    grown.set(raw.subarray(0, rawSize));
    raw = grown;
  }
  raw.set(bytes, rawSize);
  for (let k = bytes.indexOf(10); k >= 0; k = bytes.indexOf(10, k + 1)) rawStarts.push(rawSize + k + 1);
  rawSize += bytes.byteLength;
}
const rawLines = () => rawStarts.length - 1;

function flushSegment() {
  if (rawSize === 0) return;
  // Until its compression is done (behind the others, on a busy run) the
  // segment's lines are read from its raw bytes, which then go.
  const bytes = raw.subarray(0, rawSize);
  const segment = {first: lines - rawLines(), lines: rawLines(), open: {bytes, starts: rawStarts, first: lines - rawLines()}};
  segment.blob = compress(bytes);
  const room = raw, asked = epoch;
  segment.blob.then(() => {
    segment.open = null;
    if (asked === epoch) { pending -= bytes.byteLength; tellPending(); }
    if (room.byteLength === kRoom && spareRooms.length < 2) spareRooms.push(room);
  }, () => {});
  segments.push(segment);
  raw = newRaw(); rawSize = 0; rawStarts = [0];
}

// Gzipped straight from the bytes, which stay unchanged until it is done: a Blob of them first was one more copy.
function gzip(bytes) {
  const stream = new CompressionStream('gzip');
  const writer = stream.writable.getWriter();
  writer.write(bytes).catch(() => {});
  writer.close().catch(() => {});
  return new Response(stream.readable).blob();
}

// The compression runs on workers of their own, each given a copy of a
// segment: here it held the thread for most of a big run, the tick worker's
// pieces waited up to 0.9 s to be taken, and the tick worker made fresh
// buffers for its pieces meanwhile; one worker compressed a 200 x 200 run's
// log at about its ticks' pace, so the ticks neared the wait for it (bench/web/quick.mjs).
// Each has at most kCopiesEach segments given at once, so that the copies stay
// few; where a worker cannot start one, segments are compressed here.
const kCompressors = 2, kCopiesEach = 2;
function compressor() {
  onmessage = async e => {
    const {id, copy, size} = e.data;
    let answer;
    try {
      answer = {id, blob: await gzip(copy.subarray(0, size))};
    } catch (error) {
      answer = {id, error: String(error && error.message || error)};
    }
    postMessage({...answer, copy}, [copy.buffer]);
  };
}
let compressors = null;      // [{worker, given}], or [] where none could start
const gzipQueue = [];         // {bytes, resolve, reject} not yet given, in order
const gzipWaiting = new Map();
let gzipAsked = 0;
const spareCopies = [];
function startCompressors() {
  compressors = [];
  if (typeof Worker !== 'function') return;
  try {
    const url = URL.createObjectURL(new Blob([`'use strict';\n${gzip}\n(${compressor})();`], {type: 'text/javascript'}));
    for (let k = 0; k < kCompressors; ++k) {
      const one = {worker: new Worker(url), given: 0};
      one.worker.onmessage = e => {
        const {id, blob, error, copy} = e.data;
        --one.given;
        if (spareCopies.length < kCompressors) spareCopies.push(copy);
        const waiting = gzipWaiting.get(id);
        gzipWaiting.delete(id);
        if (error === undefined) waiting.resolve(blob); else waiting.reject(new Error(error));
        giveSegments();
      };
      compressors.push(one);
    }
  } catch {
    compressors = [];
  }
}
function giveSegments() {
  while (gzipQueue.length > 0) {
    const one = compressors.reduce((a, b) => (b.given < a.given ? b : a));
    if (one.given >= kCopiesEach) return;
    const {bytes, resolve, reject} = gzipQueue.shift();
    let copy = spareCopies.pop();
    if (!copy || copy.byteLength < bytes.byteLength) copy = new Uint8Array(Math.max(kRoom, bytes.byteLength));
    copy.set(bytes);
    const id = ++gzipAsked;
    gzipWaiting.set(id, {resolve, reject});
    ++one.given;
    one.worker.postMessage({id, copy, size: bytes.byteLength}, [copy.buffer]);
  }
}
function compress(bytes) {
  if (!compressors) startCompressors();
  if (compressors.length === 0) return gzip(bytes);
  return new Promise((resolve, reject) => {
    gzipQueue.push({bytes, resolve, reject});
    giveSegments();
  });
}
// A new run: its segments not yet given are not compressed.
function dropQueued() {
  for (const {reject} of gzipQueue.splice(0)) reject(new Error('a new run'));
}

async function unpack(blob) {
  return new Uint8Array(await new Response(blob.stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer());
}

async function wholeLog() {
  flushSegment();
  const parts = [];
  for (const segment of segments.slice()) {
    parts.push(await new Response((await segment.blob).stream().pipeThrough(new DecompressionStream('gzip'))).blob());
  }
  return new Blob(parts, {type: 'application/octet-stream'});
}

// A segment's bytes and where each of its lines starts: the segment being
// gathered as it stands, a gzipped one unpacked, the last two kept (the panel
// reads a screenful at a time, mostly of one segment).
const unpacked = new Map();
async function segmentLines(index) {
  if (index >= segments.length) return {bytes: raw, starts: rawStarts, first: lines - rawLines()};
  if (segments[index].open) return segments[index].open;
  if (unpacked.has(index)) return unpacked.get(index);
  const {first, blob} = segments[index];
  const bytes = await unpack(await blob);
  const starts = [0];
  for (let k = bytes.indexOf(10); k >= 0; k = bytes.indexOf(10, k + 1)) starts.push(k + 1);
  const found = {bytes, starts, first};
  if (unpacked.size >= 2) unpacked.delete(unpacked.keys().next().value);
  unpacked.set(index, found);
  return found;
}
// The segment holding line `number` (segments.length: the raw bytes).
function segmentOf(number) {
  let low = 0, high = segments.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (segments[mid].first + segments[mid].lines <= number) low = mid + 1; else high = mid;
  }
  return low;
}
function lineText(part, k) {
  let end = part.starts[k + 1] - 1;
  if (end > part.starts[k] && part.bytes[end - 1] === 13) --end;
  return cp1251.decode(part.bytes.subarray(part.starts[k], end));
}

// The lines numbered in `numbers` (ascending), as text.
async function readLines(numbers) {
  const out = [];
  for (const number of numbers) {
    if (number >= lines) break;
    const part = await segmentLines(segmentOf(number));
    out.push(lineText(part, number - part.first));
  }
  return out;
}

// The numbers of the lines from..to (not beyond) that hold `text`, any case,
// the last `most` of them: the panel's filter over the whole log.
async function findLines(text, from, to, most, asked) {
  let found = [];
  const needle = text.toLowerCase();
  to = Math.min(to, lines);
  for (let index = segmentOf(Math.max(to - 1, 0)); index >= 0 && found.length < most; --index) {
    if (asked !== epoch) return null;
    const part = await segmentLines(index);
    const within = [];
    for (let k = Math.max(from - part.first, 0); k < part.starts.length - 1 && part.first + k < to; ++k) {
      if (lineText(part, k).toLowerCase().includes(needle)) within.push(part.first + k);
    }
    found = within.concat(found);
    if (part.first <= from) break;
  }
  return found.slice(-most);
}

// Each port: the tick worker's (its chunks, a new run and the requests for the
// whole log, in its order) or the page's (the panel's lines and searches).
// The tick worker's buffers for its log pieces (worker.js kLogPiece), made and
// touched here while the run is being set up: this worker idles then, while on
// the tick worker every buffer faulted in fresh, because the compression held
// the spares back, cost a slice's ticks about 3 ms (bench/web/quick.mjs).
const kPiece = 4 << 20, kEarlyPieces = 8;
function sendEarlyPieces(port) {
  for (let k = 0; k < kEarlyPieces; ++k) {
    const buffer = new ArrayBuffer(kPiece);
    new Uint8Array(buffer).fill(10);
    port.postMessage({type: 'spare', buffer, pending}, [buffer]);
  }
}

// The names' glyphs in the page's font, rendered once here, where nothing
// waits on them, and blended into the pixels by the core (WebCanvas::SetGlyphs):
// one fillText a name costs more than a 200 x 200 map's ticks when most cities
// are capitals; made on the tick worker they held a link's first tick back by
// about 20 ms (bench/web/quick.mjs). For each CP1251 byte a side x side mask of
// its coverage, its top left at (1, 0), and its advance in 1/64 pixel.
function sendGlyphs(port) {
  const side = 16, font = '11px "MS Sans Serif", "DejaVu Sans", "Liberation Sans", sans-serif';
  const codes = cp1251.decode(Uint8Array.from({length: 256}, (_, k) => k));
  const x = new OffscreenCanvas(side * 16, side * 16).getContext('2d', {willReadFrequently: true});
  x.font = font;
  x.textBaseline = 'top';
  x.fillStyle = '#000';
  const advances = new Int32Array(256);
  for (let b = 32; b < 256; ++b) {
    advances[b] = Math.round(x.measureText(codes[b]).width * 64);
    x.fillText(codes[b], (b % 16) * side + 1, Math.floor(b / 16) * side);
  }
  const data = x.getImageData(0, 0, side * 16, side * 16).data;
  const masks = new Uint8Array(256 * side * side);
  for (let b = 32; b < 256; ++b) {
    const left = (b % 16) * side, top = Math.floor(b / 16) * side;
    for (let gy = 0; gy < side; ++gy) {
      for (let gx = 0; gx < side; ++gx) masks[(b * side + gy) * side + gx] = data[((top + gy) * side * 16 + left + gx) * 4 + 3];
    }
  }
  port.postMessage({type: 'glyphs', masks, side, advances}, [masks.buffer, advances.buffer]);
}

onmessage = event => {
  const port = event.data.port;
  if (event.data.ticks) {
    try {
      sendGlyphs(port);
    } catch (error) {
      // The pictures then come without names rather than not at all.
      console.error('the names\' glyphs: ' + (error.message || error));
      port.postMessage({type: 'glyphs', masks: new Uint8Array(0), side: 0, advances: new Int32Array(256)});
    }
    sendEarlyPieces(port);
  }
  port.onmessage = async e => {
    const m = e.data;
    if (m.type === 'chunk') {
      const before = rawLines();
      append(m.bytes);
      pending += m.bytes.byteLength;
      tickPort = port;
      lines += rawLines() - before;
      // A segment ends at a line's end, so that no line is split between two.
      if (rawSize >= kSegment && m.bytes[m.bytes.byteLength - 1] === 10) flushSegment();
      // Its bytes are kept: the buffer goes back to be filled again.
      port.postMessage({type: 'spare', buffer: m.bytes.buffer, pending}, [m.bytes.buffer]);
    } else if (m.type === 'reset') {
      dropQueued();
      raw = newRaw(); rawSize = 0; rawStarts = [0]; segments = []; lines = 0; pending = 0; ++epoch;
      unpacked.clear();
    } else if (m.type === 'whole') {
      try {
        port.postMessage({type: 'log', id: m.id, blob: await wholeLog()});
      } catch (error) {
        port.postMessage({type: 'error', id: m.id, message: 'the log could not be unpacked: ' + (error.message || error)});
      }
    } else if (m.type === 'lines') {
      // Always answered, if with nothing: the panel asks for one screenful at a time.
      let text = [];
      // The newest lines, following the run: those held, which may trail the run's by a chunk on its way.
      if (m.tail) {
        const to = Math.min(m.tail.end, lines);
        m.numbers = [];
        for (let n = Math.max(to - m.tail.rows, 0); n < to; ++n) m.numbers.push(n);
      }
      try {
        text = await readLines(m.numbers);
      } catch (error) {
        console.error('the log panel\'s lines: ' + (error.message || error));
      }
      port.postMessage({type: 'lines', id: m.id, numbers: m.numbers.slice(0, text.length), text, filter: m.filter,
                        end: m.tail ? Math.min(m.tail.end, lines) : m.end,
                        whole: !m.tail || m.tail.end <= lines});
    } else if (m.type === 'find') {
      const asked = epoch;
      let numbers = [];
      try {
        numbers = await findLines(m.text, m.from, m.to, m.most, asked);
      } catch (error) {
        console.error('the log panel\'s search: ' + (error.message || error));
      }
      if (numbers && asked === epoch) port.postMessage({type: 'found', id: m.id, numbers, to: Math.min(m.to, lines)});
    }
  };
};
