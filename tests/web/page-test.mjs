// The browser page's tests, one suite a call: node page-test.mjs SUITE PAGE_DIR
// against the page built by scripts/build-web.sh into PAGE_DIR. VIRMAL_BINARY
// names the native program for the suites that compare with it, and
// VIRMAL_GOLDEN_DIR the reference runs.
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {startBrowser, startServer, waitFor, pageFile} from './harness.mjs';

const [suite, pageDir] = process.argv.slice(2);
const golden = process.env.VIRMAL_GOLDEN_DIR;
const binary = process.env.VIRMAL_BINARY;

// The reference runs a link can make: a generated map, the page's sizes. The
// project's copies first; the larger maps, which it does not copy, from the
// reference folder itself where it lies beside the project.
const more = process.env.VIRMAL_MORE_GOLDEN;
const runDirs = new Map();
for (const dir of [golden, more]) {
  if (!dir || !fs.existsSync(dir)) continue;
  for (const name of fs.readdirSync(dir)) if (!runDirs.has(name)) runDirs.set(name, path.join(dir, name));
}
function goldenRuns() {
  const runs = [];
  for (const name of [...runDirs.keys()].sort()) {
    const argsFile = path.join(runDirs.get(name), 'args');
    if (!fs.existsSync(argsFile)) continue;
    const args = fs.readFileSync(argsFile, 'utf8').trim().split(/\s+/);
    const at = flag => { const k = args.indexOf(flag); return k < 0 ? null : args[k + 1]; };
    if (args.includes('--load') || args[0] === 'sweep') continue;
    runs.push({name, rows: at('--rows'), cols: at('--cols'), seed: at('--seed'), ticks: Number(at('--ticks'))});
  }
  return runs;
}
const link = r => `#rows=${r.rows}&cols=${r.cols}&seed=${r.seed}&tick=${r.ticks}`;
const read = (run, file) => fs.readFileSync(path.join(runDirs.get(run), file));

// Opens a run's link and checks the log and the dump the page gives against the reference.
async function checkGolden(page, base, run) {
  await page.goto('about:blank');
  await page.goto(base + link(run));
  // "To the end" runs stop where one state owns the map.
  await page.waitForFunction(t => ['paused', 'over'].includes(document.body.dataset.state) &&
                             (document.body.dataset.state === 'over' || document.body.dataset.tick === String(t)),
                             {timeout: 300000, polling: 20}, run.ticks);
  const log = await pageFile(page, 'logBlob'), dump = await pageFile(page, 'dumpBlob');
  assert.ok(log.equals(read(run.name, 'Srag.log')), `${run.name}: the log differs from the reference`);
  assert.ok(dump.equals(read(run.name, 'final.dump')), `${run.name}: the dump differs from the reference`);
  return page.evaluate(() => document.body.dataset.state);
}

// A downloaded file once whole: there, not empty, no partial download beside it, and its size settled.
async function downloaded(dir, pattern) {
  let last = -1;
  for (let k = 0; k < 400; ++k) {
    const files = fs.readdirSync(dir);
    const name = files.find(f => pattern.test(f));
    if (name && !files.some(f => f.endsWith('.crdownload'))) {
      const size = fs.statSync(path.join(dir, name)).size;
      if (size > 0 && size === last) return path.join(dir, name);
      last = size;
    }
    await new Promise(r => setTimeout(r, 50));
  }
  assert.fail(`no whole download matching ${pattern} in ${fs.readdirSync(dir).join(', ')}`);
}

function tmpDir() { return fs.mkdtempSync(path.join(os.tmpdir(), 'virmal-web-')); }

async function pressAndWait(page, key, predicate, ...args) {
  await page.keyboard.press(key);
  await page.waitForFunction(predicate, {timeout: 20000, polling: 10}, ...args);
}
const state = page => page.evaluate(() => [document.body.dataset.state, Number(document.body.dataset.tick)]);
// The map's pixels as one number (FNV-1a), to compare two pictures without carrying them out of the page.
const pictureHash = page => page.evaluate(() => {
  const c = document.getElementById('map'), data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let h = 0x811c9dc5;
  for (let k = 0; k < data.length; ++k) h = Math.imul(h ^ data[k], 0x01000193);
  return h >>> 0;
});
function headlessRun(dir, rows, cols, seed, ticks) {
  fs.mkdirSync(dir, {recursive: true});
  execFileSync(binary, ['--headless', '--rows', String(rows), '--cols', String(cols), '--seed', String(seed),
                        '--ticks', String(ticks), '--log', 'Srag.log', '--dump', 'final.dump', '--quiet'],
               {cwd: dir, stdio: ['ignore', 'ignore', 'inherit']});
  return {dump: fs.readFileSync(path.join(dir, 'final.dump')), log: fs.readFileSync(path.join(dir, 'Srag.log'))};
}

const suites = {
  // Every reference run a link can make, served from 127.0.0.1: the same bytes.
  async golden(browser, server) {
    const page = await browser.newPage();
    for (const run of goldenRuns()) {
      const end = await checkGolden(page, server.url + 'index.html', run);
      console.log(`ok ${run.name} (${end})`);
    }
    // A world loaded from a dump, stepped with the key: the reference run that starts from one.
    await page.goto(server.url + 'index.html');
    await waitFor(page, 'ready');
    const input = await page.$('#load');
    await input.uploadFile(path.join(runDirs.get('load-extremes-5'), 'start.dump'));
    await page.waitForFunction(() => document.body.dataset.state === 'paused', {timeout: 20000});
    const [, loadedAt] = await state(page);
    for (let k = 1; k <= 5; ++k) await pressAndWait(page, 'ArrowRight', t => document.body.dataset.tick === String(t), loadedAt + k);
    assert.ok((await pageFile(page, 'logBlob')).equals(read('load-extremes-5', 'Srag.log')), 'load-extremes-5: log');
    assert.ok((await pageFile(page, 'dumpBlob')).equals(read('load-extremes-5', 'final.dump')), 'load-extremes-5: dump');
    console.log('ok load-extremes-5 (loaded, stepped with →)');
  },

  // virmal.html opened from disk: no server, no request leaves the file, and the keys' downloads are the files.
  async file(browser) {
    const page = await browser.newPage();
    const outside = [];
    page.on('request', r => { if (!/^(file|blob|data|about):/.test(r.url())) outside.push(r.url()); });
    const base = pathToFileURL(path.join(pageDir, 'virmal.html')).href;
    const small = goldenRuns().filter(r => ['1x50-seed10-300', '7x1-seed2-to-end'].includes(r.name));
    assert.equal(small.length, 2);
    for (const run of small) console.log(`ok ${run.name} (${await checkGolden(page, base, run)}, from disk)`);
    const downloads = tmpDir();
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await page.goto('about:blank');
    await page.goto(base + '#rows=20&cols=30&seed=777&tick=60');
    await waitFor(page, 'paused', 60);
    await page.keyboard.down('Control'); await page.keyboard.press('l'); await page.keyboard.press('d');
    await page.keyboard.press('s'); await page.keyboard.up('Control');
    assert.ok(fs.readFileSync(await downloaded(downloads, /^Srag\.log$/)).equals(read('20x30-seed777-60', 'Srag.log')), 'Ctrl+L');
    assert.ok(fs.readFileSync(await downloaded(downloads, /^virmal-seed777-tick60\.dump$/)).equals(read('20x30-seed777-60', 'final.dump')), 'Ctrl+D');
    assert.equal(fs.readFileSync(await downloaded(downloads, /^virmal-tick60\.png$/)).subarray(1, 4).toString(), 'PNG', 'Ctrl+S');
    // The log panel reads the log's worker from disk too: the last line of the 60 ticks.
    const lines = new TextDecoder('windows-1251').decode(read('20x30-seed777-60', 'Srag.log')).split('\r\n');
    lines.pop();
    await pressAndWait(page, 'l', n => document.getElementById('loglines').dataset.end === String(n), lines.length);
    assert.equal((await page.$eval('#loglines', e => e.textContent)).split('\n').pop(), lines[lines.length - 1], 'the log panel from disk');
    await page.keyboard.press('l');
    // R starts and stops a WebM video of the map as shown.
    await pressAndWait(page, 'Space', () => document.body.dataset.state === 'running');
    await page.keyboard.press('r');
    await page.waitForFunction(t => Number(document.body.dataset.tick) > t + 5, {timeout: 20000}, 60);
    await page.keyboard.press('r');
    const video = await downloaded(downloads, /^virmal-tick\d+-\d+\.webm$/);
    assert.equal(fs.readFileSync(video).subarray(0, 4).toString('hex'), '1a45dfa3', 'a WebM file');
    fs.rmSync(downloads, {recursive: true, force: true});
    assert.deepEqual(outside, [], 'virmal.html fetched from outside itself');
    console.log('ok downloads from disk, nothing fetched');
  },

  // A link with tick= gives the dump and the log of the command line's run with --ticks
  // (200 x 200 to tick 8 writes more than one of the log worker's 8 MB segments).
  async headless(browser, server) {
    const page = await browser.newPage();
    const dir = tmpDir();
    for (const [rows, cols, seed, ticks] of [[20, 30, 1, 137], [13, 7, 4000000000, 0], [60, 70, 5, 9], [200, 200, 1, 8], [40, 60, 2026, 400]]) {
      execFileSync(binary, ['--headless', '--rows', String(rows), '--cols', String(cols), '--seed', String(seed),
                            '--ticks', String(ticks), '--log', 'Srag.log', '--dump', 'final.dump', '--quiet'],
                   {cwd: dir, stdio: ['ignore', 'ignore', 'inherit']});
      await page.goto('about:blank');
      await page.goto(server.url + `index.html#rows=${rows}&cols=${cols}&seed=${seed}&tick=${ticks}`);
      await waitFor(page, 'paused', ticks);
      assert.ok((await pageFile(page, 'dumpBlob')).equals(fs.readFileSync(path.join(dir, 'final.dump'))), `${rows}x${cols} seed ${seed} tick ${ticks}: dump`);
      assert.ok((await pageFile(page, 'logBlob')).equals(fs.readFileSync(path.join(dir, 'Srag.log'))), `${rows}x${cols} seed ${seed} tick ${ticks}: log`);
      // Paused, the address is the moment shown.
      assert.ok(page.url().endsWith(`#rows=${rows}&cols=${cols}&seed=${seed}&tick=${ticks}`), page.url());
      // The log panel pages through the whole log, the segments kept gzipped too: its start, middle and end.
      const lines = new TextDecoder('windows-1251').decode(fs.readFileSync(path.join(dir, 'Srag.log'))).split('\r\n');
      lines.pop();
      if (lines.length > 16) {
        await pressAndWait(page, 'l', () => !document.getElementById('logpanel').hidden);
        for (const at of [0, lines.length >> 1, lines.length - 16]) {
          await page.$eval('#logpos', (e, at) => { e.value = String(at); e.dispatchEvent(new Event('input')); }, at);
          await page.waitForFunction(at => document.getElementById('loglines').dataset.first === String(at), {timeout: 20000}, at);
          assert.deepEqual((await page.$eval('#loglines', e => e.textContent)).split('\n'), lines.slice(at, at + 16), `the log panel at line ${at}`);
        }
        await page.keyboard.press('l');
      }
      console.log(`ok ${rows}x${cols} seed ${seed} tick ${ticks}`);
    }
    fs.rmSync(dir, {recursive: true, force: true});
  },

  // The canvas holds the map: each cell exactly the rectangle of --picture-size W x H, in its state's colour.
  async canvas(browser, server) {
    const page = await browser.newPage();
    // Tick 0: the generated world, drawn by the same passes as every tick.
    for (const [rows, cols, seed, ticks] of [[7, 9, 3, 8], [20, 30, 777, 60], [9, 11, 42, 0]]) {
      await page.goto('about:blank');
      await page.goto(server.url + `index.html#rows=${rows}&cols=${cols}&seed=${seed}&tick=${ticks}`);
      await waitFor(page, 'paused', ticks);
      const dump = (await pageFile(page, 'dumpBlob')).toString('latin1').split('\n').slice(2).filter(Boolean);
      const {width, height, pixels} = await page.evaluate(() => {
        const c = document.getElementById('map');
        return {width: c.width, height: c.height, pixels: Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data)};
      });
      const cw = Math.floor(width / cols), ch = Math.floor(height / rows);
      const at = (x, y) => pixels.slice((y * width + x) * 4, (y * width + x) * 4 + 3);
      let checked = 0, capitals = 0;
      for (const line of dump) {
        const f = line.split(',');
        const [r, c] = [Number(f[0]), Number(f[1])];
        const colour = [Number(f[12]), Number(f[13]), Number(f[14])];
        const x1 = (c - 1) * cw, y1 = (r - 1) * ch;
        if (f[3] === '1') {
          // A capital: its ring and its hatch, fixed to the picture, in its colour; its name over the middle.
          assert.deepEqual(at(x1, y1), colour, `ring of capital ${r},${c}`);
          assert.deepEqual(at(x1 + cw - 1, y1 + ch - 1), colour, `ring of capital ${r},${c}`);
          const y = y1 + 1, x = x1 + 1 + ((y - x1 - 1) & 7);
          if (x < x1 + cw - 1 && ch > 2) assert.deepEqual(at(x, y), colour, `hatch of capital ${r},${c}`);
          // Before the first tick nothing lies under a hatch but the white of a new picture (below the name).
          const low = y1 + ch - 2, gap = x1 + 1 + ((low + 4 - x1 - 1) & 7);
          if (ticks === 0 && gap < x1 + cw - 1 && ch > 3) assert.deepEqual(at(gap, low), [255, 255, 255], `under the hatch of ${r},${c}`);
          ++capitals;
          continue;
        }
        assert.deepEqual(at(x1 + (cw >> 1), y1 + (ch >> 1)), colour, `centre of ${r},${c}`);
        assert.deepEqual(at(x1 + cw - 1, y1 + ch - 1), colour, `last pixel of ${r},${c}`);
        ++checked;
      }
      assert.ok(checked + capitals === rows * cols, `${checked} cells and ${capitals} capitals on the map`);
      // Right of and below the last cells the picture is left white.
      if (width > cols * cw) assert.deepEqual(at(cols * cw, 0), [255, 255, 255]);
      if (height > rows * ch) assert.deepEqual(at(0, rows * ch), [255, 255, 255]);
      console.log(`ok ${rows}x${cols} at tick ${ticks}: ${checked} cells and ${capitals} capitals on ${width} x ${height}`);
      // Pixel for pixel the command line's --png of the same size, but for the capitals' cells, where the
      // names are drawn in another font: on the map whose names fit inside their cells.
      if (ticks === 0) assert.notEqual(await page.$eval('#status', e => e.textContent), '', 'the leader pass drew the status line');
      // (--png of tick 0 is the white of a new picture: no tick has drawn on it.)
      if (cw < 60 || ticks === 0) continue;
      const dir = tmpDir();
      execFileSync(binary, ['--headless', '--rows', String(rows), '--cols', String(cols), '--seed', String(seed),
                            '--ticks', String(ticks), '--png', 'map.png', '--picture-size', `${width}x${height}`,
                            '--log', 'Srag.log', '--quiet'], {cwd: dir, stdio: ['ignore', 'ignore', 'inherit']});
      const png = fs.readFileSync(path.join(dir, 'map.png')).toString('base64');
      fs.rmSync(dir, {recursive: true, force: true});
      const theirs = await page.evaluate(async data => {
        const image = await createImageBitmap(await (await fetch('data:image/png;base64,' + data)).blob());
        const c = new OffscreenCanvas(image.width, image.height), x = c.getContext('2d');
        x.drawImage(image, 0, 0);
        return Array.from(x.getImageData(0, 0, image.width, image.height).data);
      }, png);
      const capital = new Set(dump.filter(l => l.split(',')[3] === '1').map(l => { const f = l.split(','); return `${f[0]},${f[1]}`; }));
      let differing = 0, compared = 0;
      for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
          const r = Math.floor(y / ch) + 1, c = Math.floor(x / cw) + 1;
          if (r <= rows && c <= cols && capital.has(`${r},${c}`)) continue;
          const k = (y * width + x) * 4;
          ++compared;
          if (pixels[k] !== theirs[k] || pixels[k + 1] !== theirs[k + 1] || pixels[k + 2] !== theirs[k + 2]) ++differing;
        }
      }
      assert.equal(differing, 0, `${differing} of ${compared} pixels differ from --png`);
      console.log(`ok ${rows}x${cols}: ${compared} pixels as --png --picture-size ${width}x${height} draws them`);
    }
  },

  // The window's keys, with the page holding the focus from the start.
  async keys(browser, server) {
    const page = await browser.newPage();
    await page.goto(server.url + 'index.html#rows=20&cols=30&seed=5&tick=5');
    await waitFor(page, 'paused', 5);
    await pressAndWait(page, 'ArrowRight', () => document.body.dataset.tick === '6');
    await pressAndWait(page, 'Space', () => document.body.dataset.state === 'running' && Number(document.body.dataset.tick) > 6);
    await pressAndWait(page, 'Space', () => document.body.dataset.state === 'paused');
    const [, pausedAt] = await state(page);
    await new Promise(r => setTimeout(r, 400));
    assert.deepEqual(await state(page), ['paused', pausedAt], 'a paused run stays at its tick');
    assert.ok(page.url().endsWith(`tick=${pausedAt}`), page.url());
    // The boxes over the map: the tooltip names the cell under the mouse, the log panel filters its lines.
    const box = await page.$eval('#map', c => ({w: Math.floor(c.width / 30), h: Math.floor(c.height / 20)}));
    const mapAt = await page.$eval('#map', c => { const r = c.getBoundingClientRect(); return {x: r.left, y: r.top}; });
    await page.mouse.move(mapAt.x + box.w * 6 + 2, mapAt.y + box.h * 3 + 2);
    await page.waitForFunction(() => !document.getElementById('tip').hidden, {timeout: 5000});
    assert.match(await page.$eval('#tip', e => e.textContent), /^Строка 4, столбец 7: /);
    // The panel reads its lines from the log's worker: each check waits for the screenful asked for.
    const panel = (filter, first = null) => page.waitForFunction((f, n) => {
      const e = document.getElementById('loglines');
      return e.dataset.filter === f && e.textContent !== '' && (n === null || e.dataset.first === String(n));
    }, {timeout: 20000}, filter, first);
    await pressAndWait(page, 'l', () => !document.getElementById('logpanel').hidden);
    await panel('');
    const all = await page.$eval('#loglines', e => e.textContent.split('\n'));
    assert.ok(all.length > 3, 'the log panel shows the run so far');
    await page.type('#logfilter', 'убили');
    await panel('убили');
    const some = await page.$eval('#loglines', e => e.textContent.split('\n'));
    assert.ok(all.some(l => !l.includes('убили')), 'the run so far has lines of other kinds');
    assert.ok(some.length > 0 && some.every(l => l.includes('убили')), `the filter let through: ${some.find(l => !l.includes('убили'))}`);
    await page.$eval('#logfilter', e => { e.value = ''; e.dispatchEvent(new Event('input')); e.blur(); });
    // The whole log is there to page through: the slider's start is the log's first line.
    await page.$eval('#logpos', e => { e.value = '0'; e.dispatchEvent(new Event('input')); });
    await panel('', 0);
    const firstLine = new TextDecoder('windows-1251').decode(await pageFile(page, 'logBlob')).split('\r\n')[0];
    assert.equal((await page.$eval('#loglines', e => e.textContent)).split('\n')[0], firstLine, 'the log panel at its start');
    await page.focus('body');
    for (const [key, id] of [['v', 'clear'], ['g', 'chart'], ['l', 'logpanel']]) {
      await pressAndWait(page, key, (box, shown) => document.getElementById(box).hidden === !shown, id, key !== 'l');
    }
    // − down to 1 tick a second, then + back to 10: the pace the run goes on at.
    for (let k = 0; k < 3; ++k) await page.keyboard.press('Minus');
    const [, slowFrom] = await state(page);
    await pressAndWait(page, 'Space', () => document.body.dataset.state === 'running');
    await new Promise(r => setTimeout(r, 1500));
    await pressAndWait(page, 'Space', () => document.body.dataset.state === 'paused');
    const slowTicks = (await state(page))[1] - slowFrom;
    assert.ok(slowTicks >= 1 && slowTicks <= 3, `${slowTicks} ticks in 1.5 s at 1 a second`);
    for (let k = 0; k < 3; ++k) await page.keyboard.press('Equal');
    // End runs to the end as fast as it can; N then starts a new run.
    await pressAndWait(page, 'End', () => document.body.dataset.state === 'over');
    const seedBefore = new URL(page.url()).hash;
    await pressAndWait(page, 'n', () => document.body.dataset.state === 'running' && Number(document.body.dataset.tick) < 50);
    await pressAndWait(page, 'Space', () => document.body.dataset.state === 'paused');
    assert.notEqual(new URL(page.url()).hash, seedBefore);
    // During a 200 x 200 run at full pace the page answers a key at once.
    await page.goto('about:blank');
    await page.goto(server.url + 'index.html#rows=200&cols=200&seed=1&tick=1000000');
    await page.waitForFunction(() => document.body.dataset.state === 'running' && Number(document.body.dataset.tick) >= 2, {timeout: 60000});
    // With the log panel open and its filter searching the megabytes each tick writes.
    await pressAndWait(page, 'l', () => !document.getElementById('logpanel').hidden);
    await page.$eval('#logfilter', e => { e.value = 'убили'; e.dispatchEvent(new Event('input')); });
    await panel('убили');
    const answers = [];
    for (let k = 0; k < 5; ++k) {
      const t0 = performance.now();
      await pressAndWait(page, 'i', want => document.getElementById('info').hidden === want, k % 2 === 1);
      answers.push(performance.now() - t0);
    }
    console.log(`the info box answered I in ${answers.map(a => a.toFixed(0)).join(', ')} ms`);
    // The median, so that one hiccup of a loaded test machine is not taken for a slow page.
    const middle = answers.slice().sort((a, b) => a - b)[2];
    assert.ok(middle < 100, `a key took ${middle.toFixed(0)} ms`);
    await pressAndWait(page, 'Space', () => document.body.dataset.state === 'paused');
  },

  // The timeline: to tick 40, back to 17 by keys and by a click on the bar, each time the dump of a run
  // stopped there; Home is the generated world; on to 50, the log holds every tick once, as headless writes it.
  async timeline(browser, server) {
    const page = await browser.newPage();
    const [rows, cols, seed] = [20, 30, 3];
    const native = tmpDir(), downloads = tmpDir();
    const headless = ticks => headlessRun(path.join(native, String(ticks)), rows, cols, seed, ticks);
    const want = {0: headless(0), 17: headless(17), 50: headless(50)};
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    // Ctrl+D's file, taken away once read so that the next has the same name.
    const ctrlD = async at => {
      await page.keyboard.down('Control'); await page.keyboard.press('d'); await page.keyboard.up('Control');
      const file = await downloaded(downloads, new RegExp(`^virmal-seed${seed}-tick${at}\\.dump$`));
      const bytes = fs.readFileSync(file);
      fs.rmSync(file);
      return bytes;
    };
    const at = t => document.body.dataset.tick === String(t) && document.body.dataset.state === 'paused';
    const clickBar = async (t, on = page) => {
      const {x, y} = await on.$eval('#timelinebar', (bar, t) => {
        const r = bar.getBoundingClientRect(), first = Number(bar.dataset.first), last = Number(bar.dataset.furthest);
        return {x: r.left + 1 + (t - first) / (last - first) * (bar.width - 1), y: r.top + r.height / 2};
      }, t);
      await on.mouse.click(x, y);
      await on.waitForFunction(at, {timeout: 20000, polling: 10}, t);
    };
    await page.goto(server.url + `index.html#rows=${rows}&cols=${cols}&seed=${seed}&tick=40`);
    await waitFor(page, 'paused', 40);
    for (let t = 39; t >= 17; --t) await pressAndWait(page, 'ArrowLeft', at, t);
    assert.ok(page.url().endsWith(`&tick=17`), `paused, the address is the tick shown: ${page.url()}`);
    assert.ok((await ctrlD(17)).equals(want[17].dump), 'back to 17 by ←: the dump of --ticks 17');
    await pressAndWait(page, 'Home', at, 0);
    assert.ok((await ctrlD(0)).equals(want[0].dump), 'Home: the generated world');
    await clickBar(40);
    await pressAndWait(page, 'PageUp', at, 0);
    await clickBar(17);
    assert.ok((await ctrlD(17)).equals(want[17].dump), 'back to 17 by the bar: the dump of --ticks 17');
    for (let t = 18; t <= 50; ++t) await pressAndWait(page, 'ArrowRight', at, t);
    await page.keyboard.down('Control'); await page.keyboard.press('l'); await page.keyboard.up('Control');
    assert.ok(fs.readFileSync(await downloaded(downloads, /^Srag\.log$/)).equals(want[50].log), 'the log of 50 ticks, each once');
    assert.ok((await pageFile(page, 'dumpBlob')).equals(want[50].dump), 'tick 50 reached over replayed ticks');
    // PgDn runs on past the furthest, PgUp comes back the same 100 ticks.
    await pressAndWait(page, 'PageDown', at, 150);
    await pressAndWait(page, 'PageUp', at, 50);
    assert.ok((await pageFile(page, 'dumpBlob')).equals(want[50].dump), 'PgDn then PgUp: tick 50 again');
    console.log('ok back and forth over 0..50: dumps and log as headless');
    // Going back shows the tick at once as a link straight to it shows it: the picture (the colours under
    // the capitals' hatches too), the chart's points, and the log panel up to the tick's last line. On a
    // map with a checkpoint every tick, and on one whose ticks between checkpoints are replayed.
    const straight = await browser.newPage();
    const cp1251 = new TextDecoder('windows-1251');
    for (const [r, c, s, ticks] of [[20, 30, 3, [13, 0, 29]], [60, 70, 5, [13, 12, 0, 29]]]) {
      const url = t => server.url + `index.html#rows=${r}&cols=${c}&seed=${s}&tick=${t}`;
      await page.goto('about:blank');
      await page.goto(url(30));
      await waitFor(page, 'paused', 30);
      await pressAndWait(page, 'g', () => document.getElementById('chart').dataset.points === '31');
      await pressAndWait(page, 'l', () => !document.getElementById('logpanel').hidden);
      for (const t of ticks) {
        await clickBar(t);
        const log = headlessRun(path.join(native, `${r}x${c}-${t}`), r, c, s, t).log;
        const lines = cp1251.decode(log).split('\r\n');
        lines.pop();
        await page.waitForFunction(n => document.getElementById('loglines').dataset.end === String(n), {timeout: 20000},
                                   lines.length);
        const shown = await page.$eval('#loglines', e => e.textContent);
        assert.equal(shown.split('\n').pop(), lines.length ? lines[lines.length - 1] : '', `${r}x${c} at ${t}: the log panel's last line`);
        assert.equal(await page.$eval('#chart', e => e.dataset.points), '31', 'the chart keeps the ticks past the one shown');
        await straight.goto('about:blank');
        await straight.goto(url(t));
        await waitFor(straight, 'paused', t);
        assert.equal(await pictureHash(page), await pictureHash(straight), `${r}x${c}: back at ${t}, the picture of a link to ${t}`);
      }
      console.log(`ok ${r}x${c} back to ${ticks.join(', ')}: picture, chart and log panel as straight there`);
    }
    fs.rmSync(native, {recursive: true, force: true});
    fs.rmSync(downloads, {recursive: true, force: true});
  },

  // A bad dump gets the command line's message in role=alert, and the run shown goes on as it was.
  async load(browser, server) {
    const page = await browser.newPage();
    const dir = tmpDir();
    const good = read('20x30-seed777-60', 'final.dump').toString('latin1');
    const lines = good.split('\n');
    fs.writeFileSync(path.join(dir, 'cut.dump'), Buffer.from(good.slice(0, Math.floor(good.length / 2)), 'latin1'));
    const fields = lines[5].split(',');
    fields[7] = 'x12';
    lines[5] = fields.join(',');
    fs.writeFileSync(path.join(dir, 'field.dump'), Buffer.from(lines.join('\n'), 'latin1'));
    await page.goto(server.url + 'index.html#rows=20&cols=30&seed=5&tick=7');
    await waitFor(page, 'paused', 7);
    for (const [name, runningWhile] of [['cut.dump', false], ['field.dump', true]]) {
      const cli = spawnSync(binary, ['--headless', '--load', name, '--ticks', '1', '--quiet'], {cwd: dir, encoding: 'utf8'});
      assert.equal(cli.status, 2, cli.stderr);
      const want = cli.stderr.trim().replace(/^virmal: /, '');
      if (runningWhile) await pressAndWait(page, 'Space', () => document.body.dataset.state === 'running');
      const [, before] = await state(page);
      await (await page.$('#load')).uploadFile(path.join(dir, name));
      await page.waitForFunction(() => document.getElementById('alert').textContent !== '', {timeout: 20000});
      assert.equal(await page.$eval('[role=alert]', e => e.textContent), want);
      if (runningWhile) {
        await page.waitForFunction(t => Number(document.body.dataset.tick) > t + 2, {timeout: 20000}, before);
        assert.equal((await state(page))[0], 'running');
        await pressAndWait(page, 'Space', () => document.body.dataset.state === 'paused');
      } else {
        await new Promise(r => setTimeout(r, 200));
        assert.deepEqual(await state(page), ['paused', before]);
      }
      await page.evaluate(() => { document.getElementById('alert').textContent = ''; });
      console.log(`ok ${name}: "${want}"`);
    }
    // Dropped on the page, a dump is checked the same way.
    const [, before] = await state(page);
    await page.evaluate(() => {
      const drop = new DataTransfer();
      drop.items.add(new File(['tick 1 rng 2\n'], 'dropped.dump'));
      document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: drop, bubbles: true, cancelable: true}));
    });
    await page.waitForFunction(() => document.getElementById('alert').textContent.startsWith('bad dump dropped.dump, '),
                               {timeout: 20000});
    assert.deepEqual(await state(page), ['paused', before]);
    console.log(`ok dropped: "${await page.$eval('[role=alert]', e => e.textContent)}"`);
    fs.rmSync(dir, {recursive: true, force: true});
  },
};

if (!suites[suite]) {
  console.error(`usage: node page-test.mjs {${Object.keys(suites).join('|')}} PAGE_DIR`);
  process.exit(2);
}
const {browser, close} = await startBrowser();
const server = await startServer(pageDir);
let failed = false;
try {
  await suites[suite](browser, server);
} catch (e) {
  failed = true;
  console.error(e);
} finally {
  server.stop();
  await close();
}
console.log(failed ? `web ${suite}: 0 passed, 1 failed` : `web ${suite}: 1 passed, 0 failed`);
process.exit(failed ? 1 : 0);
