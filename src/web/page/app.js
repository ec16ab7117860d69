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
  // The page's own line to the log's worker, for the log panel's lines and searches.
  const logChannel = new MessageChannel();
  logWorker.postMessage({port: logChannel.port1}, [logChannel.port1]);
  const logAsk = logChannel.port2;
  const ready = new Promise((resolve, reject) => {
    waiting.set('ready', resolve);
    const channel = new MessageChannel();
    logWorker.postMessage({port: channel.port1, ticks: true}, [channel.port1]);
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
      if (m.picture) {
        const {pixels, width, height} = m.picture;
        g.putImageData(new ImageData(new Uint8ClampedArray(pixels.buffer), width, height), 0, 0);
        if (recorder) recorder.track.requestFrame?.();
      }
      shape = {rows: m.rows, cols: m.cols};
      tick = m.tick;
      if (m.timeline) { span = m.timeline; span.tick = m.tick; drawTimeline(); }
      goingTo = false;
      if (m.timeline) addChartPoints(m.timeline.points, m.timeline.first);
      if (!$('chart').hidden) drawChart();
      logEnd = m.linesShown;
      if (!$('logpanel').hidden) refreshLog();
      if (m.cells) drawClearView(m.cells);
      if (tipAt && m.picture) askCity(tipAt);
      status = m.status;
      $('status').textContent = status;
      showState(m.state);
      return;
    }
    if (m.type === 'loadError') { say(m.message); return; }
    if (m.type === 'city') { cityArrived(m.city); return; }
    if (m.type === 'loaded') {
      // A loaded world is a new run: its chart and timeline start at its tick.
      resetRunBoxes();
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

  // Asked at once, before the worker is ready: it takes the run as soon as its core is.
  function start(rows, cols, seed, toTick) {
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
    '→ — один такт (на паузе; пройденный такт повторяется, журнал не пишется дважды)',
    '← — такт назад (на паузе)',
    'PgUp  PgDn — на 100 тактов назад и вперёд',
    'Home — к первому такту (мир до первого такта или загруженный)',
    'Шкала под картой — щелчок или протяжка: к любому пройденному такту',
    '+  − — темп: 1, 2, 5, 10, 20, 50, 100 тактов в секунду, как можно быстрее',
    'End — до конца как можно быстрее (любая клавиша остановит)',
    'I — сведения о прогоне',
    'V — вид: как задумано или ясный',
    'G — график',
    'L — журнал (весь прогон до показанного такта; колесо и ползунок листают, фильтр ищет во всём журнале)',
    'R — запись видео (WebM): начать или остановить',
    'Мышь над картой — город и граница его государства',
    'Ctrl+S — сохранить картинку (PNG)',
    'Ctrl+D — сохранить мир (дамп для --load)',
    'Ctrl+L — сохранить журнал (Srag.log)',
    'N — новый прогон (после конца)',
    'F1 — эта справка, Esc — закрыть',
  ].join('\n');

  // The timeline bar under the map: the ticks reached from the first to the
  // furthest, the states along them, the tick shown; a click or a drag goes there.
  let span = null, goingTo = false, goingToTick = 0;
  const bar = $('timelinebar');
  function drawTimeline() {
    const width = Math.max(Math.floor(bar.clientWidth), 16);
    if (bar.width !== width) bar.width = width;
    const x = bar.getContext('2d'), h = bar.height;
    x.fillStyle = '#fff';
    x.fillRect(0, 0, width, h);
    if (!span) { $('timelinetext').textContent = ''; return; }
    const {first, furthest, states, tick: at} = span;
    bar.dataset.first = String(first);
    bar.dataset.furthest = String(furthest);
    const most = Math.max(1, ...states);
    x.fillStyle = '#9bb7d4';
    for (let k = 0; k < states.length; ++k) {
      const x1 = Math.floor(k * width / states.length), x2 = Math.max(Math.floor((k + 1) * width / states.length), x1 + 1);
      const top = h - Math.max(1, Math.round((h - 2) * states[k] / most));
      x.fillRect(x1, top, x2 - x1, h - top);
    }
    const cursor = furthest > first ? Math.round((at - first) / (furthest - first) * (width - 1)) : 0;
    x.fillStyle = '#c00';
    x.fillRect(Math.max(cursor - 1, 0), 0, 3, h);
    $('timelinetext').textContent = `такт ${at} из ${first}–${furthest}, государств в начале ${states[0] ?? 0}`;
  }
  function tickAtBar(offsetX) {
    if (!span) return null;
    const width = bar.width, {first, furthest} = span;
    const share = Math.min(Math.max(offsetX / Math.max(width - 1, 1), 0), 1);
    return first + Math.round(share * (furthest - first));
  }
  function goTo(to) {
    if (!span || state === 'ready' || to === null) return;
    toEnd = false;
    goingTo = true;
    goingToTick = Math.max(to, span.first);
    worker.postMessage({type: 'goto', tick: goingToTick});
  }
  bar.addEventListener('mousedown', e => {
    e.preventDefault();
    goTo(tickAtBar(e.offsetX));
    body.focus();
  });
  bar.addEventListener('mousemove', e => {
    // A drag follows the mouse a picture at a time.
    if (e.buttons & 1 && !goingTo) goTo(tickAtBar(e.offsetX));
  });
  window.addEventListener('resize', drawTimeline);

  // The boxes over the map: the chart, the log panel, the tooltip and the state's outline, the clear view.
  let shape = {rows: 0, cols: 0};
  // The chart: the states and the leader's cities after every tick from the first to the furthest.
  let chart = {first: 0, states: [], leaders: []};
  // The log panel: the run's lines up to the tick shown (logEnd), read from the
  // log's worker a screenful at a time, so that it pages through the whole log
  // kept there; with a filter, the numbers of the lines that hold its text, the
  // last kMostMatches of them, as the window's log holds its latest lines.
  const kLogRows = 16, kMostMatches = 100000;
  let logEnd = 0, logTop = 0, logFollowing = true;
  let logFilter = '', logMatches = [], logSearchedTo = 0, logSearch = 0, logAsked = 0, logSearching = false;
  let logInFlight = false, logAgain = false;
  function resetRunBoxes() {
    span = null;
    drawTimeline();
    chart = {first: 0, states: [], leaders: []};
    drawChart();
    logEnd = logTop = logSearchedTo = 0;
    logMatches = [];
    logFollowing = true;
    ++logSearch;
    logSearching = false;
    showLog();
  }
  function addChartPoints(p, first) {
    if (!p || !p.states.length) return;
    // A run's first points start its series; points of another run than the one charted are not its.
    if (p.from === first && chart.states.length && chart.first + chart.states.length !== p.from) chart = {first, states: [], leaders: []};
    if (!chart.states.length) chart.first = p.from;
    if (p.from !== chart.first + chart.states.length) return;
    for (let k = 0; k < p.states.length; ++k) { chart.states.push(p.states[k]); chart.leaders.push(p.leaders[k]); }
  }
  // Drawn as the window draws it: the states on a logarithmic axis (a run
  // starts with thousands and ends with one), the leader's share of the map in
  // per cent, at most one point a pixel, and a line at the tick shown when the
  // run is taken back before its furthest.
  function drawChart() {
    const c = $('chartcanvas'), x = c.getContext('2d');
    x.fillStyle = '#fff';
    x.fillRect(0, 0, c.width, c.height);
    const count = chart.states.length;
    $('chart').dataset.points = String(count);
    if (count < 1) return;
    const cities = Math.max(shape.rows * shape.cols, 1);
    const first = chart.first, last = Math.max(first + count - 1, first + 1);
    const left = 30, width = c.width - 40, top = 10, height = c.height - 30;
    const most = Math.max(10, ...chart.states.filter((_, k) => k % Math.max(1, Math.floor(count / 4096)) === 0));
    const logMost = Math.log10(most);
    const px = t => left + width * (t - first) / (last - first);
    const stride = Math.max(1, Math.ceil(count / width));
    const line = (colour, value) => {
      x.strokeStyle = colour;
      x.beginPath();
      for (let k = 0; k < count; k += stride) {
        const py = top + height * (1 - value(k));
        if (k === 0) x.moveTo(px(first + k), py); else x.lineTo(px(first + k), py);
      }
      const end = count - 1;
      x.lineTo(px(first + end), top + height * (1 - value(end)));
      x.stroke();
    };
    line('#00c', k => Math.log10(Math.max(chart.states[k], 1)) / logMost);
    line('#c00', k => chart.leaders[k] / cities);
    x.fillStyle = '#000';
    x.font = '11px sans-serif';
    x.fillText(String(most), 2, 14);
    x.fillText('1', 2, top + height);
    x.fillText(`такт ${first}`, left, c.height - 4);
    x.fillText(`такт ${first + count - 1}`, c.width - 80, c.height - 4);
    if (tick < first + count - 1) {
      x.strokeStyle = '#888';
      x.beginPath();
      x.moveTo(px(tick), top);
      x.lineTo(px(tick), top + height);
      x.stroke();
    }
  }

  // How many of the matches lie before line `end`.
  function matchesBefore(end) {
    let low = 0, high = logMatches.length;
    while (low < high) { const mid = (low + high) >> 1; if (logMatches[mid] < end) low = mid + 1; else high = mid; }
    return low;
  }
  function logLength() { return logFilter ? matchesBefore(logEnd) : logEnd; }
  // New lines searched as they come; then the screenful shown again.
  function refreshLog() {
    if (logFilter && logSearchedTo < logEnd && !logSearching) {
      logSearching = true;
      const id = logSearch;
      logAsk.postMessage({type: 'find', id, text: logFilter, from: logSearchedTo, to: logEnd, most: kMostMatches});
    }
    showLog();
  }
  logAsk.onmessage = e => {
    const m = e.data;
    if (m.type === 'found') {
      if (m.id !== logSearch) return;
      logSearching = false;
      const last = logMatches.length ? logMatches[logMatches.length - 1] : -1;
      logMatches = logMatches.concat(m.numbers.filter(n => n > last));
      if (logMatches.length > kMostMatches) logMatches = logMatches.slice(-kMostMatches);
      logSearchedTo = Math.max(logSearchedTo, m.to);
      refreshLog();
    } else if (m.type === 'lines') {
      // One screenful asked at a time: a run at full pace sends frames faster than a segment unpacks.
      logInFlight = false;
      if (m.id === logAsked) {
        const box = $('loglines');
        box.textContent = m.text.join('\n');
        box.dataset.first = String(m.numbers[0] ?? 0);
        box.dataset.filter = m.filter;
        box.dataset.end = String(m.end);
      }
      if (logAgain) {
        logAgain = false;
        showLog();
      } else if (!m.whole) {
        // Lines still on their way to the log's worker: asked again shortly, as a paused run sends no frame.
        setTimeout(() => { if (!logInFlight) showLog(); }, 50);
      }
    }
  };
  function showLog() {
    const length = logLength();
    const most = Math.max(length - kLogRows, 0);
    if (logFollowing) logTop = most;
    logTop = Math.min(Math.max(logTop, 0), most);
    const slider = $('logpos');
    slider.max = String(most);
    slider.value = String(logTop);
    const numbers = [];
    for (let k = logTop; k < Math.min(logTop + kLogRows, length); ++k) numbers.push(logFilter ? logMatches[k] : k);
    const taken = span && tick < span.furthest ? ` (до такта ${tick})` : '';
    $('logstatus').textContent = !length ? (logSearching ? 'Поиск…' : 'Строк нет') :
      (logFilter ? `Строк с «${logFilter}»: ${length}${length >= kMostMatches ? ' (последние)' : ''}` : `Строк журнала: ${length}`) +
      `, показаны ${logTop + 1}–${logTop + numbers.length}${taken}${logSearching ? ', поиск…' : ''}`;
    if (!numbers.length) {
      ++logAsked;
      const box = $('loglines');
      box.textContent = '';
      box.dataset.filter = logFilter;
      box.dataset.end = String(logEnd);
      return;
    }
    if (logInFlight) { logAgain = true; return; }
    logInFlight = true;
    const tail = logFollowing && !logFilter ? {end: logEnd, rows: kLogRows} : null;
    logAsk.postMessage({type: 'lines', id: ++logAsked, numbers, tail, filter: logFilter, end: logEnd});
  }
  $('logfilter').addEventListener('input', () => {
    logFilter = $('logfilter').value;
    logMatches = [];
    logSearchedTo = 0;
    ++logSearch;
    logSearching = false;
    logFollowing = true;
    refreshLog();
  });
  // Scrolled up, the panel stays where it is; back at the newest line it follows the run again.
  $('loglines').addEventListener('wheel', e => {
    e.preventDefault();
    logTop += Math.sign(e.deltaY) * Math.max(1, Math.round(Math.abs(e.deltaY) / 40)) * 3;
    logFollowing = logTop >= logLength() - kLogRows;
    showLog();
  });
  $('logpos').addEventListener('input', () => {
    logTop = Number($('logpos').value);
    logFollowing = logTop >= Number($('logpos').max);
    showLog();
  });
  $('logpos').addEventListener('change', () => body.focus());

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
    // Back over the ticks reached: one while paused or at the end; 100, or to the first, at any time.
    else if (key === 'ArrowLeft') {
      if ((state === 'paused' || state === 'over') && span) {
        // Held down, the key goes on from the tick asked for before its picture came.
        const from = goingTo ? goingToTick : tick;
        if (from > span.first) goTo(from - 1);
        else $('status').textContent = `Это начало прогона: такт ${span.first}`;
      }
    } else if (key === 'PageUp') { if (span) goTo(Math.max((goingTo ? goingToTick : tick) - 100, span.first)); }
    else if (key === 'PageDown') { if (span) goTo((goingTo ? goingToTick : tick) + 100); }
    else if (key === 'Home') { if (span) goTo(span.first); }
    else if (key === '+' || key === '=') setPace(1);
    else if (key === '-') setPace(-1);
    else if (key === 'End') {
      if (state === 'paused' || state === 'running') { toEnd = true; worker.postMessage({type: 'resume', pace: 0}); }
    } else if (key === 'i' || key === 'I' || key === 'ш' || key === 'Ш') {
      $('info').hidden = !$('info').hidden;
      fillInfo();
    } else if (key === 'v' || key === 'V' || key === 'м' || key === 'М') toggleClearView();
    else if (key === 'g' || key === 'G' || key === 'п' || key === 'П') { $('chart').hidden = !$('chart').hidden; drawChart(); }
    else if (key === 'l' || key === 'L' || key === 'д' || key === 'Д') { $('logpanel').hidden = !$('logpanel').hidden; refreshLog(); }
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
  // A link's run is asked for at once, so that it starts the moment the core is ready.
  const linked = fromLink();
  ready.then(() => { if (!linked) showState('ready'); }, e => say(String(e.message || e)));

  // For scripts and tests: the files the keys save, as Blobs.
  window.virmal = {dumpBlob: async () => (await dumpBlob()).blob, logBlob, pictureBlob};
})();
