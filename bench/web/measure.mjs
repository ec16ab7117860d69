// The page's speed, side by side with the native program's: node measure.mjs PAGE_DIR VIRMAL_SOFT_BINARY
// - opening #rows=200&cols=200&seed=1&tick=200 to paused at tick 200, loading and
//   compiling included, against the software-type build's whole headless run of 200 ticks;
// - a 20 x 30 run's ticks a second in the page (as fast as possible, to tick 20000 or the end);
// - the first picture after opening the page, and the page's files' size;
// - the renderer's memory after a 200 x 200 run to tick 1000 (about 1 GB of log), and Ctrl+L's log size.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {startBrowser, startServer} from '../../tests/web/harness.mjs';

const [pageDir, soft] = process.argv.slice(2);
const median = xs => xs.slice().sort((a, b) => a - b)[xs.length >> 1];

function native(args) {
  const t0 = process.hrtime.bigint();
  execFileSync(soft, ['--headless', ...args, '--threads', '1', '--log', '/dev/null', '--quiet'], {stdio: 'ignore'});
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

const {browser, close} = await startBrowser();
const server = await startServer(pageDir);
const page = await browser.newPage();

// Milliseconds from navigating to the link until the page shows `state`, and the tick it shows.
async function open(hash, states) {
  await page.goto('about:blank');
  const t0 = performance.now();
  await page.goto(server.url + 'index.html' + hash);
  await page.waitForFunction(s => s.includes(document.body.dataset.state), {timeout: 600000, polling: 5}, states);
  return [performance.now() - t0, Number(await page.evaluate(() => document.body.dataset.tick))];
}

// From an empty tab: what the run adds to it.
await page.goto('about:blank');
await new Promise(r => setTimeout(r, 1000));
const before = residentMegabytes();
const [longMs] = await open('#rows=200&cols=200&seed=1&tick=1000', ['paused', 'over']);
const resident = residentMegabytes() - before;
const logSize = await page.evaluate(async () => (await window.virmal.logBlob()).size);

const rounds = 3;
const big = [], bigNative = [], small = [], first = [];
for (let k = 0; k < rounds; ++k) {
  big.push((await open('#rows=200&cols=200&seed=1&tick=200', ['paused']))[0]);
  bigNative.push(native(['--rows', '200', '--cols', '200', '--seed', '1', '--ticks', '200']));
  const [ms, ticks] = await open('#rows=20&cols=30&seed=1&tick=20000', ['paused', 'over']);
  small.push(ticks / (ms / 1000));
  // The first picture: a link to tick 0 shows the generated world, paused.
  first.push((await open('#rows=200&cols=200&seed=1&tick=0', ['paused']))[0]);
}
// The resident memory of this browser's processes: the renderers (the page and its
// workers) and the browser's own (where Blobs, the compressed log among them, are kept).
function residentMegabytes() {
  const parent = new Map();
  for (const pid of fs.readdirSync('/proc').filter(p => /^\d+$/.test(p))) {
    try { parent.set(pid, fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[1]); } catch {}
  }
  const root = String(browser.process().pid);
  const under = pid => { for (let p = pid; p && p !== '1'; p = parent.get(p)) if (p === root) return true; return false; };
  let kb = 0;
  for (const pid of parent.keys()) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!under(pid) || (cmd.includes('--type=') && !cmd.includes('--type=renderer'))) continue;
      kb += Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
    } catch {}
  }
  return kb / 1024;
}
const bytes = ['index.html', 'virmal.js', 'virmal-worker.js', 'virmal-log.js', 'virmal-core.wasm']
  .reduce((sum, f) => sum + fs.statSync(path.join(pageDir, f)).size, 0);
const single = fs.statSync(path.join(pageDir, 'virmal.html')).size;
console.log(`200 x 200, 200 ticks: page ${median(big).toFixed(0)} ms (open to paused), native soft ${median(bigNative).toFixed(0)} ms, ratio ${(median(big) / median(bigNative)).toFixed(2)} (at most 2)`);
console.log(`20 x 30: ${median(small).toFixed(0)} ticks a second in the page (at least 1000)`);
console.log(`first picture: ${median(first).toFixed(0)} ms from opening (at most 1000)`);
console.log(`files: ${(bytes / 1e6).toFixed(2)} MB served, virmal.html ${(single / 1e6).toFixed(2)} MB (at most 3)`);
console.log(`200 x 200 to tick 1000: ${(longMs / 1000).toFixed(1)} s, ${resident.toFixed(0)} MB more resident than an empty tab (at most 512) with ${(logSize / 1e6).toFixed(0)} MB of log kept`);
server.stop();
await close();
