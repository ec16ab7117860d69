// Pages side by side: node compare.mjs SOFT_BINARY N PAGE_DIR...
// Opens #rows=200&cols=200&seed=1&tick=200 (TICK=T for another tick) in each
// page in turn, each followed by the native software-type build's whole run
// (--headless --threads 1 --log /dev/null), N rounds, and prints each round's
// times and each page's median time and median ratio to the native run: the
// machine's speed drifts from minute to minute, so builds are compared
// alternated, in one browser, rather than one after another.
import {execFileSync} from 'node:child_process';
import {startBrowser, startServer} from '../../tests/web/harness.mjs';

const [soft, n, ...dirs] = process.argv.slice(2);
if (!soft || !Number(n) || dirs.length === 0) {
  console.error('usage: node compare.mjs SOFT_BINARY N PAGE_DIR...');
  process.exit(2);
}
const tick = process.env.TICK || '200';
const {browser, close} = await startBrowser();
const servers = [];
for (const dir of dirs) servers.push(await startServer(dir));
const page = await browser.newPage();
function native() {
  const t0 = process.hrtime.bigint();
  execFileSync(soft, ['--headless', '--rows', '200', '--cols', '200', '--seed', '1', '--ticks', tick, '--threads', '1',
                      '--log', '/dev/null', '--quiet'], {stdio: 'ignore'});
  return Number(process.hrtime.bigint() - t0) / 1e6;
}
const pages = dirs.map(() => []), ratios = dirs.map(() => []);
for (let k = 0; k < Number(n); ++k) {
  const line = [];
  for (let d = 0; d < dirs.length; ++d) {
    await page.goto('about:blank');
    const t0 = performance.now();
    await page.goto(servers[d].url + `index.html#rows=200&cols=200&seed=1&tick=${tick}`);
    await page.waitForFunction(() => document.body.dataset.state === 'paused', {timeout: 600000, polling: 5});
    const ms = performance.now() - t0;
    const nat = native();
    pages[d].push(ms);
    ratios[d].push(ms / nat);
    line.push(`${dirs[d]} ${ms.toFixed(0)}/${nat.toFixed(0)} = ${(ms / nat).toFixed(2)}`);
  }
  console.log(line.join('   '));
}
const median = xs => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
for (let d = 0; d < dirs.length; ++d) {
  console.log(`${dirs[d]}: median page ${median(pages[d]).toFixed(0)} ms, median ratio ${median(ratios[d]).toFixed(2)}`);
}
for (const server of servers) server.stop();
await close();
