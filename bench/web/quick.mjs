// A link to a tick against the native software-type run, alternated: node quick.mjs PAGE_DIR[,PAGE_DIR...] SOFT_BINARY [N]
// Opens #rows=200&cols=200&seed=1&tick=$TICK (200 unless set) in each page folder in
// turn, then runs the native program to the same tick, N times (5 unless given), and
// prints every round and the medians: the machine's pace drifts, so only figures
// taken side by side compare.
import {execFileSync} from 'node:child_process';
import {startBrowser, startServer} from '../../tests/web/harness.mjs';

const [pageDirs, soft, n = '5'] = process.argv.slice(2);
const tick = process.env.TICK || '200';
const median = xs => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
const {browser, close} = await startBrowser();
const servers = [];
for (const dir of pageDirs.split(',')) servers.push(await startServer(dir));
const page = await browser.newPage();
function native() {
  const t0 = process.hrtime.bigint();
  execFileSync(soft, ['--headless', '--rows', '200', '--cols', '200', '--seed', '1', '--ticks', tick, '--threads', '1',
                      '--log', '/dev/null', '--quiet'], {stdio: 'ignore'});
  return Number(process.hrtime.bigint() - t0) / 1e6;
}
const pages = servers.map(() => []), natives = [];
for (let k = 0; k < Number(n); ++k) {
  const row = [];
  for (const [s, server] of servers.entries()) {
    await page.goto('about:blank');
    const t0 = performance.now();
    await page.goto(server.url + `index.html#rows=200&cols=200&seed=1&tick=${tick}`);
    await page.waitForFunction(() => ['paused', 'over'].includes(document.body.dataset.state),
                               {timeout: 600000, polling: 5});
    pages[s].push(performance.now() - t0);
    row.push(pages[s].at(-1).toFixed(0));
  }
  natives.push(native());
  console.log(`pages ${row.join(' ')} native ${natives.at(-1).toFixed(0)} ms`);
}
const nat = median(natives);
console.log(`medians: native ${nat.toFixed(0)} ms; ` +
            pages.map((p, s) => `page ${s + 1} ${median(p).toFixed(0)} ms (${(median(p) / nat).toFixed(2)} x)`).join('; '));
for (const server of servers) server.stop();
await close();
