'use strict';
// The run's log, kept compressed as it comes (a whole 200 x 200 run writes
// 1.5 GB) on a thread of its own, so that compressing never slows the ticks.
// Raw bytes gather to a segment; each segment is gzipped by itself, in order;
// the whole log is the segments unpacked one after another.
const kSegment = 8 << 20;
let raw = [], rawSize = 0;
let segments = [];  // promises of compressed Blobs, in the log's order

function flushSegment() {
  if (rawSize === 0) return;
  const blob = new Blob(raw);
  raw = []; rawSize = 0;
  segments.push(new Response(blob.stream().pipeThrough(new CompressionStream('gzip'))).blob());
}

async function wholeLog() {
  flushSegment();
  const parts = [];
  for (const segment of segments.slice()) {
    parts.push(await new Response((await segment).stream().pipeThrough(new DecompressionStream('gzip'))).blob());
  }
  return new Blob(parts, {type: 'application/octet-stream'});
}

// The tick worker's port: its chunks, a new run, and the requests for the whole log, in its order.
onmessage = event => {
  const port = event.data.port;
  port.onmessage = async e => {
    const m = e.data;
    if (m.type === 'chunk') {
      raw.push(m.bytes);
      rawSize += m.bytes.byteLength;
      if (rawSize >= kSegment) flushSegment();
    } else if (m.type === 'reset') {
      raw = []; rawSize = 0; segments = [];
    } else if (m.type === 'whole') {
      try {
        port.postMessage({type: 'log', id: m.id, blob: await wholeLog()});
      } catch (error) {
        port.postMessage({type: 'error', id: m.id, message: 'the log could not be unpacked: ' + (error.message || error)});
      }
    }
  };
};
