import {execFileSync} from 'node:child_process';
import {startBrowser, startServer} from '../../tests/web/harness.mjs';
const [pageDir, soft, n = '5'] = process.argv.slice(2);
const {browser, close} = await startBrowser();
const server = await startServer(pageDir);
const page = await browser.newPage();
function native(args) {
  const t0 = process.hrtime.bigint();
  execFileSync(soft, ['--headless', ...args, '--threads', '1', '--log', '/dev/null', '--quiet'], {stdio: 'ignore'});
  return Number(process.hrtime.bigint() - t0) / 1e6;
}
for (let k = 0; k < Number(n); ++k) {
  await page.goto('about:blank');
  const t0 = performance.now();
  await page.goto(server.url + `index.html#rows=200&cols=200&seed=1&tick=${process.env.TICK || 200}`);
  await page.waitForFunction(() => document.body.dataset.state === 'paused', {timeout: 600000, polling: 5});
  const ms = performance.now() - t0;
  const nat = native(['--rows', '200', '--cols', '200', '--seed', '1', '--ticks', '200']);
  console.log(`page ${ms.toFixed(0)} native ${nat.toFixed(0)} ratio ${(ms / nat).toFixed(2)}`);
}
server.stop(); await close();
