// The page's speed, side by side with the native program's: node measure.mjs PAGE_DIR VIRMAL_SOFT_BINARY
// - opening #rows=200&cols=200&seed=1&tick=200 to paused at tick 200, loading and
//   compiling included, against the software-type build's whole headless run of 200 ticks;
// - a 20 x 30 run's ticks a second in the page (as fast as possible, to tick 20000 or the end);
// - the first picture after opening the page, and the page's files' size.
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
const bytes = ['index.html', 'virmal.js', 'virmal-worker.js', 'virmal-log.js', 'virmal-core.wasm']
  .reduce((sum, f) => sum + fs.statSync(path.join(pageDir, f)).size, 0);
const single = fs.statSync(path.join(pageDir, 'virmal.html')).size;
console.log(`200 x 200, 200 ticks: page ${median(big).toFixed(0)} ms (open to paused), native soft ${median(bigNative).toFixed(0)} ms, ratio ${(median(big) / median(bigNative)).toFixed(2)} (at most 2)`);
console.log(`20 x 30: ${median(small).toFixed(0)} ticks a second in the page (at least 1000)`);
console.log(`first picture: ${median(first).toFixed(0)} ms from opening (at most 1000)`);
console.log(`files: ${(bytes / 1e6).toFixed(2)} MB served, virmal.html ${(single / 1e6).toFixed(2)} MB (at most 3)`);
server.stop();
await close();
