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
      }
      tick = m.tick;
      status = m.status;
      $('status').textContent = status;
      showState(m.state);
      return;
    }
    if (m.type === 'loadError') { say(m.message); return; }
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
    const seed = run.loaded ? 'loaded' : run.seed;
    download(blob, `virmal-seed${seed}-tick${at}.dump`);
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
    'Ctrl+S — сохранить картинку (PNG)',
    'Ctrl+D — сохранить мир (дамп для --load)',
    'Ctrl+L — сохранить журнал (Srag.log)',
    'N — новый прогон (после конца)',
    'F1 — эта справка, Esc — закрыть',
  ].join('\n');

  let toEnd = false;
  function onKey(e) {
    if (e.target instanceof HTMLInputElement && e.target.type === 'number' && !e.ctrlKey && e.key !== 'Enter' &&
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
    } else if (key === 'n' || key === 'N' || key === 'т' || key === 'Т') {
      if (state === 'over' || state === 'paused' || state === 'ready') startFromFields();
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
