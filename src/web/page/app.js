'use strict';
// The page as a window: the fields and buttons, the keys, the downloads, the
// link of the moment shown, and a Web Worker that runs the ticks (worker.js).
(() => {
  const $ = id => document.getElementById(id);
  const body = document.body, canvas = $('map'), g = canvas.getContext('2d');
  const paces = [1, 2, 5, 10, 20, 50, 100, 0];  // ticks a second; 0: as fast as possible
  let paceIndex = 3;
  let run = null;  // {rows, cols, seed} of a generated run; {loaded: name} of a dump's
  let tick = 0, state = 'ready', status = '';
  let requests = 0;
  const waiting = new Map();

  // The worker and the core's bytes: beside the page, or inside it (virmal.html).
  let worker, logWorker, wasm;
  const inlineWorker = $('worker-source');
  const fromText = id => new Worker(URL.createObjectURL(new Blob([$(id).textContent], {type: 'text/javascript'})));
  if (inlineWorker) {
    worker = fromText('worker-source');
    logWorker = fromText('log-worker-source');
    const text = atob($('wasm-base64').textContent.trim());
    const bytes = new Uint8Array(text.length);
    for (let k = 0; k < text.length; ++k) bytes[k] = text.charCodeAt(k);
    wasm = Promise.resolve(bytes.buffer);
  } else {
    worker = new Worker('virmal-worker.js');
    logWorker = new Worker('virmal-log.js');
    wasm = fetch('virmal-core.wasm').then(r => {
      if (!r.ok) throw new Error('virmal-core.wasm: ' + r.status);
      return r.arrayBuffer();
    });
  }
  const ready = new Promise((resolve, reject) => {
    waiting.set('ready', resolve);
    const channel = new MessageChannel();
    logWorker.postMessage({port: channel.port1}, [channel.port1]);
    wasm.then(buffer => worker.postMessage({type: 'init', wasm: buffer, port: channel.port2}, [buffer, channel.port2]),
              reject);
  });

  function ask(type, extra) {
    const id = ++requests;
    return new Promise((resolve, reject) => {
      waiting.set(id, {resolve, reject});
      worker.postMessage({type, id, ...extra});
    });
  }

  function showState(next) {
    state = next;
    body.dataset.state = state;
    body.dataset.tick = String(tick);
    $('pause').disabled = state === 'over' || state === 'ready';
    $('pause').textContent = state === 'paused' ? 'Продолжить' : 'Пауза';
    // While paused the address is the moment shown, so that copying it shares it.
    if (run && !run.loaded && state !== 'running') {
      history.replaceState(null, '', `#rows=${run.rows}&cols=${run.cols}&seed=${run.seed}&tick=${tick}`);
    }
    if (!$('info').hidden) fillInfo();
  }

  function say(message) { $('alert').textContent = message; }

  worker.onmessage = event => {
    const m = event.data;
    if (m.type === 'ready') { waiting.get('ready')(); return; }
    if (m.type === 'frame') {
      if (m.bitmap) {
        g.drawImage(m.bitmap, 0, 0);
        m.bitmap.close();
        if (recorder) recorder.track.requestFrame?.();
      }
      shape = {rows: m.rows, cols: m.cols};
      addChartPoint(m.point);
      addLogLines(m.lines);
      if (m.cells) drawClearView(m.cells);
      if (tipAt && m.bitmap) askCity(tipAt);
      tick = m.tick;
      status = m.status;
      $('status').textContent = status;
      showState(m.state);
      return;
    }
    if (m.type === 'loadError') { say(m.message); return; }
    if (m.type === 'city') { cityArrived(m.city); return; }
    if (m.type === 'loaded') {
      $('rows').value = m.rows;
      $('cols').value = m.cols;
      history.replaceState(null, '', location.pathname + location.search);
      $('note').textContent = 'Мир загружен из дампа ' + run.loaded + ': у него нет ссылки (ссылка описывает прогон от зерна).';
      return;
    }
    if (m.type === 'error' && !m.id) { say(m.message); return; }
    const pending = waiting.get(m.id);
    if (!pending) return;
    waiting.delete(m.id);
    if (m.type === 'error') pending.reject(new Error(m.message));
    else pending.resolve(m);
  };

  // The picture's size: the stage's, fixed for the run, as the start button takes it.
  function pictureSize() {
    const stage = $('stage');
    const width = Math.max(Math.floor(stage.clientWidth), 64);
    const height = Math.max(Math.floor(stage.clientHeight), 64);
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    return {width, height};
  }

  function randomSeed() { return crypto.getRandomValues(new Uint32Array(1))[0]; }

  async function start(rows, cols, seed, toTick) {
    await ready;
    resetRunBoxes();
    say('');
    $('note').textContent = '';
    run = {rows, cols, seed};
    $('rows').value = rows;
    $('cols').value = cols;
    g.fillStyle = '#fff';
    const size = pictureSize();
    g.fillRect(0, 0, size.width, size.height);
    worker.postMessage({type: 'start', rows, cols, seed, ...size, tick: toTick, pace: paces[paceIndex]});
    body.focus();
  }

  function field(id) {
    const value = Number($(id).value);
    if (!Number.isInteger(value) || value < 1 || value > 200) {
      say(`${id === 'rows' ? 'N' : 'M'}: целое от 1 до 200`);
      return null;
    }
    return value;
  }

  function startFromFields() {
    const rows = field('rows'), cols = field('cols');
    if (rows !== null && cols !== null) start(rows, cols, randomSeed(), null);
  }

  function togglePause() {
    if (state === 'running') worker.postMessage({type: 'pause'});
    else if (state === 'paused') worker.postMessage({type: 'resume', pace: paces[paceIndex]});
  }

  function setPace(step) {
    paceIndex = Math.min(Math.max(paceIndex + step, 0), paces.length - 1);
    worker.postMessage({type: 'pace', pace: paces[paceIndex]});
    if (!$('info').hidden) fillInfo();
  }

  function download(blob, name) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }

  async function dumpBlob() {
    const m = await ask('dump');
    return {blob: new Blob([m.bytes], {type: 'application/octet-stream'}), tick: m.tick};
  }
  async function logBlob() { return (await ask('log')).blob; }
  function pictureBlob() { return new Promise(resolve => canvas.toBlob(resolve, 'image/png')); }

  async function saveDump() {
    if (!run) return;
    const {blob, tick: at} = await dumpBlob();
    // A loaded world's seed is not known: its file says where it came from.
    download(blob, run.loaded ? `virmal-loaded-tick${at}.dump` : `virmal-seed${run.seed}-tick${at}.dump`);
  }

  function fillInfo() {
    const pace = paces[paceIndex];
    $('info').textContent = [
      run ? (run.loaded ? `Дамп: ${run.loaded}` : `Карта ${run.rows} × ${run.cols}, зерно ${run.seed}`) : 'Прогона нет',
      `Такт: ${tick}`,
      `Состояние: ${state}`,
      `Темп: ${pace ? pace + ' тактов в секунду' : 'как можно быстрее'}`,
    ].join('\n');
  }

  const help = [
    'Пробел — пауза или продолжение, как кнопка «Пауза»',
    '→ — один такт (на паузе)',
    '+  − — темп: 1, 2, 5, 10, 20, 50, 100 тактов в секунду, как можно быстрее',
    'End — до конца как можно быстрее (любая клавиша остановит)',
    'I — сведения о прогоне',
    'V — вид: как задумано или ясный',
    'G — график',
    'L — журнал (последние строки, с фильтром)',
    'R — запись видео (WebM): начать или остановить',
    'Мышь над картой — город и граница его государства',
    'Ctrl+S — сохранить картинку (PNG)',
    'Ctrl+D — сохранить мир (дамп для --load)',
    'Ctrl+L — сохранить журнал (Srag.log)',
    'N — новый прогон (после конца)',
    'F1 — эта справка, Esc — закрыть',
  ].join('\n');

  // The boxes over the map: the chart, the log panel, the tooltip and the state's outline, the clear view.
  let shape = {rows: 0, cols: 0};
  let points = [];
  let logLines = [];
  const kLogLines = 2000;
  function resetRunBoxes() {
    points = [];
    logLines = [];
    drawChart();
    showLog();
  }
  function addChartPoint(p) {
    if (!p) return;
    if (points.length && points[points.length - 1].tick >= p.tick) points = points.filter(q => q.tick < p.tick);
    points.push(p);
    if (points.length > 4000) points = points.filter((q, k) => k % 2 === 0 || k === points.length - 1);
    if (!$('chart').hidden) drawChart();
  }
  function drawChart() {
    const c = $('chartcanvas'), x = c.getContext('2d');
    x.fillStyle = '#fff';
    x.fillRect(0, 0, c.width, c.height);
    if (points.length < 1) return;
    const first = points[0].tick, last = Math.max(points[points.length - 1].tick, first + 1);
    const most = Math.max(10, ...points.map(p => p.states));
    const line = (colour, value, top) => {
      x.strokeStyle = colour;
      x.beginPath();
      points.forEach((p, k) => {
        const px = 30 + (c.width - 40) * (p.tick - first) / (last - first), py = c.height - 20 - (c.height - 30) * value(p) / top;
        if (k === 0) x.moveTo(px, py); else x.lineTo(px, py);
      });
      x.stroke();
    };
    line('#00c', p => p.states, most);
    line('#c00', p => p.share, 100);
    x.fillStyle = '#000';
    x.font = '11px sans-serif';
    x.fillText(String(most), 2, 14);
    x.fillText(`такт ${first}`, 30, c.height - 4);
    x.fillText(`такт ${points[points.length - 1].tick}`, c.width - 80, c.height - 4);
  }
  function addLogLines(lines) {
    if (!lines || !lines.length) return;
    logLines.push(...lines);
    if (logLines.length > kLogLines) logLines = logLines.slice(-kLogLines);
    if (!$('logpanel').hidden) showLog();
  }
  function showLog() {
    const filter = $('logfilter').value.toLowerCase();
    const shown = filter ? logLines.filter(l => l.toLowerCase().includes(filter)) : logLines;
    const box = $('loglines');
    box.textContent = shown.slice(-500).join('\n');
    box.scrollTop = box.scrollHeight;
  }
  $('logfilter').addEventListener('input', showLog);

  function cellSize() {
    return {w: Math.floor(canvas.width / Math.max(shape.cols, 1)), h: Math.floor(canvas.height / Math.max(shape.rows, 1))};
  }
  let tipAt = null, cityAsked = false;
  function askCity(at) {
    if (cityAsked) return;
    cityAsked = true;
    worker.postMessage({type: 'city', row: at.row, col: at.col});
  }
  canvas.addEventListener('mousemove', e => {
    const {w, h} = cellSize();
    if (!w || !h) return;
    const col = Math.floor(e.offsetX / w) + 1, row = Math.floor(e.offsetY / h) + 1;
    tipAt = {row, col, x: e.offsetX, y: e.offsetY};
    askCity(tipAt);
  });
  canvas.addEventListener('mouseleave', () => { tipAt = null; $('tip').hidden = true; clearOutline(); });
  function clearOutline() {
    const o = $('outline');
    o.getContext('2d').clearRect(0, 0, o.width, o.height);
  }
  function cityArrived(city) {
    cityAsked = false;
    if (!tipAt) return;
    if (!city) { $('tip').hidden = true; clearOutline(); return; }
    const tip = $('tip');
    tip.textContent = [
      `Строка ${city.row}, столбец ${city.col}: ${city.name}${city.capital ? ' (столица)' : ''}`,
      ...(city.capital ? [] : [`Столица: ${city.capName}, строка ${city.capRow}, столбец ${city.capCol}`]),
      `Воины ${city.warriors} · золото ${city.gold} · еда ${city.food}`,
      `Крепость ${city.fortress} · налог ${city.tax} %`,
      `Доход: золото ${city.goldRate}, еда ${city.foodRate}`,
      `Государство: ${city.stateSize} ${counted(city.stateSize)}`,
    ].join('\n');
    tip.hidden = false;
    tip.style.left = Math.min(tipAt.x + 16, canvas.width - tip.offsetWidth - 4) + 'px';
    tip.style.top = Math.min(tipAt.y + 16, canvas.height - tip.offsetHeight - 4) + 'px';
    // The state's outline: every side of its cells that faces another state or the map's edge.
    const o = $('outline');
    if (o.width !== canvas.width || o.height !== canvas.height) { o.width = canvas.width; o.height = canvas.height; }
    const x = o.getContext('2d'), {w, h} = cellSize(), {rows, cols} = shape;
    x.clearRect(0, 0, o.width, o.height);
    x.strokeStyle = '#ff0';
    x.lineWidth = 2;
    x.beginPath();
    const inside = (r, c) => r >= 0 && r < rows && c >= 0 && c < cols && city.mask[r * cols + c] === 1;
    for (let r = 0; r < rows; ++r) {
      for (let c = 0; c < cols; ++c) {
        if (!inside(r, c)) continue;
        const x1 = c * w, y1 = r * h, x2 = x1 + w, y2 = y1 + h;
        if (!inside(r - 1, c)) { x.moveTo(x1, y1); x.lineTo(x2, y1); }
        if (!inside(r + 1, c)) { x.moveTo(x1, y2); x.lineTo(x2, y2); }
        if (!inside(r, c - 1)) { x.moveTo(x1, y1); x.lineTo(x1, y2); }
        if (!inside(r, c + 1)) { x.moveTo(x2, y1); x.lineTo(x2, y2); }
      }
    }
    x.stroke();
  }
  function counted(n) {
    const ten = n % 10, hundred = n % 100;
    if (ten === 1 && hundred !== 11) return 'город';
    if (ten >= 2 && ten <= 4 && (hundred < 12 || hundred > 14)) return 'города';
    return 'городов';
  }

  // The clear view: every cell a flat tile with a margin, capitals darker, over the designed picture.
  function drawClearView(cells) {
    const v = $('clear');
    if (v.width !== canvas.width || v.height !== canvas.height) { v.width = canvas.width; v.height = canvas.height; }
    const x = v.getContext('2d'), {w, h} = cellSize(), {rows, cols} = shape;
    x.fillStyle = '#4a4e54';
    x.fillRect(0, 0, v.width, v.height);
    const margin = w >= 6 && h >= 6 ? 1 : 0;
    for (let r = 0, k = 0; r < rows; ++r) {
      for (let c = 0; c < cols; ++c, k += 4) {
        const dark = cells[k + 3] ? 0.6 : 1;
        x.fillStyle = `rgb(${cells[k] * dark | 0},${cells[k + 1] * dark | 0},${cells[k + 2] * dark | 0})`;
        x.fillRect(c * w + margin, r * h + margin, w - 2 * margin, h - 2 * margin);
      }
    }
  }
  function toggleClearView() {
    const v = $('clear');
    v.hidden = !v.hidden;
    worker.postMessage({type: 'cells', on: !v.hidden});
  }

  // R: a WebM video of the map as shown, through the browser's MediaRecorder.
  let recorder = null;
  function toggleRecording() {
    if (recorder) {
      recorder.media.stop();
      return;
    }
    if (typeof MediaRecorder === 'undefined' || !canvas.captureStream) { say('Запись видео: этот браузер не умеет MediaRecorder'); return; }
    const stream = canvas.captureStream(0);
    const track = stream.getVideoTracks()[0];
    const type = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm'].find(t => MediaRecorder.isTypeSupported(t));
    const media = new MediaRecorder(stream, type ? {mimeType: type} : {});
    const chunks = [], from = tick;
    media.ondataavailable = e => { if (e.data.size) chunks.push(e.data); };
    media.onstop = () => {
      recorder = null;
      $('recording').textContent = '';
      track.stop();
      download(new Blob(chunks, {type: 'video/webm'}), `virmal-tick${from}-${tick}.webm`);
    };
    media.start(1000);
    recorder = {media, track};
    track.requestFrame?.();
    $('recording').textContent = '● запись';
  }

  let toEnd = false;
  function onKey(e) {
    if (e.target instanceof HTMLInputElement && e.target.type !== 'file' && !e.ctrlKey && e.key !== 'Enter' &&
        e.key !== 'F1' && e.key !== 'Escape') return;
    const key = e.key, ctrl = e.ctrlKey || e.metaKey;
    // A run to the end stops at any key.
    if (toEnd && state === 'running' && !ctrl) {
      toEnd = false;
      worker.postMessage({type: 'pause'});
      worker.postMessage({type: 'pace', pace: paces[paceIndex]});
      e.preventDefault();
      return;
    }
    let done = true;
    if (ctrl && (key === 'd' || key === 'D')) saveDump();
    else if (ctrl && (key === 's' || key === 'S')) pictureBlob().then(b => download(b, `virmal-tick${tick}.png`));
    else if (ctrl && (key === 'l' || key === 'L')) logBlob().then(b => download(b, 'Srag.log'));
    else if (ctrl) done = false;
    else if (key === ' ') togglePause();
    else if (key === 'ArrowRight') { if (state === 'paused') worker.postMessage({type: 'step'}); }
    else if (key === '+' || key === '=') setPace(1);
    else if (key === '-') setPace(-1);
    else if (key === 'End') {
      if (state === 'paused' || state === 'running') { toEnd = true; worker.postMessage({type: 'resume', pace: 0}); }
    } else if (key === 'i' || key === 'I' || key === 'ш' || key === 'Ш') {
      $('info').hidden = !$('info').hidden;
      fillInfo();
    } else if (key === 'v' || key === 'V' || key === 'м' || key === 'М') toggleClearView();
    else if (key === 'g' || key === 'G' || key === 'п' || key === 'П') { $('chart').hidden = !$('chart').hidden; drawChart(); }
    else if (key === 'l' || key === 'L' || key === 'д' || key === 'Д') { $('logpanel').hidden = !$('logpanel').hidden; showLog(); }
    else if (key === 'r' || key === 'R' || key === 'к' || key === 'К') toggleRecording();
    else if (key === 'n' || key === 'N' || key === 'т' || key === 'Т') {
      if (state === 'over' || state === 'ready') startFromFields();
    } else if (key === 'F1') { $('help').textContent = help; $('help').hidden = !$('help').hidden; }
    else if (key === 'Escape') $('help').hidden = true;
    else if (key === 'Enter') startFromFields();
    else done = false;
    if (done) e.preventDefault();
  }
  document.addEventListener('keydown', onKey);

  $('start').onclick = startFromFields;
  $('pause').onclick = () => { togglePause(); body.focus(); };

  async function loadFile(file) {
    await ready;
    say('');
    const bytes = await file.arrayBuffer();
    const size = pictureSize();
    const before = run;
    run = {loaded: file.name};
    const answer = new Promise(resolve => {
      const listen = event => {
        if (event.data.type === 'loaded' || event.data.type === 'loadError') {
          worker.removeEventListener('message', listen);
          resolve(event.data.type === 'loaded');
        }
      };
      worker.addEventListener('message', listen);
    });
    worker.postMessage({type: 'load', bytes, name: file.name, ...size}, [bytes]);
    if (!(await answer)) run = before;
    body.focus();
  }
  $('load').onchange = () => { const f = $('load').files[0]; if (f) loadFile(f); $('load').value = ''; };
  body.addEventListener('dragover', e => { e.preventDefault(); body.classList.add('dragging'); });
  body.addEventListener('dragleave', () => body.classList.remove('dragging'));
  body.addEventListener('drop', e => {
    e.preventDefault();
    body.classList.remove('dragging');
    const f = e.dataTransfer.files[0];
    if (f) loadFile(f);
  });

  // A link's run: #rows=R&cols=C&seed=S&tick=T runs to tick T and pauses there.
  function fromLink() {
    const p = new URLSearchParams(location.hash.slice(1));
    if (!p.has('rows') && !p.has('cols')) return false;
    const number = (name, low, high) => {
      const v = Number(p.get(name));
      return p.has(name) && Number.isInteger(v) && v >= low && v <= high ? v : null;
    };
    const rows = number('rows', 1, 200), cols = number('cols', 1, 200);
    const seed = p.has('seed') ? number('seed', 0, 0xFFFFFFFF) : randomSeed();
    const at = p.has('tick') ? number('tick', 0, Number.MAX_SAFE_INTEGER) : 0;
    if (rows === null || cols === null || seed === null || at === null) {
      say('Ссылка: rows и cols — целые от 1 до 200, seed — от 0 до 4294967295, tick — целое от 0');
      return true;
    }
    start(rows, cols, seed, at);
    return true;
  }
  window.addEventListener('hashchange', () => {
    const p = new URLSearchParams(location.hash.slice(1));
    // The page's own address updates while paused say what is shown already.
    if (run && !run.loaded && Number(p.get('tick')) === tick && Number(p.get('seed')) === run.seed &&
        Number(p.get('rows')) === run.rows && Number(p.get('cols')) === run.cols) return;
    fromLink();
  });
  ready.then(() => { if (!fromLink()) showState('ready'); }, e => say(String(e.message || e)));

  // For scripts and tests: the files the keys save, as Blobs.
  window.virmal = {dumpBlob: async () => (await dumpBlob()).blob, logBlob, pictureBlob};
})();
