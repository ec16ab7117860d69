// Where the page's time goes on the way to a link's tick: node profile.mjs PAGE_DIR [HASH]
// Opens PAGE_DIR/index.html#HASH (#rows=200&cols=200&seed=1&tick=200 unless given),
// samples the CPU in the page's workers (the ticks' and the log's) until the page
// pauses, and prints each worker's time by function, the most first. The core's
// functions show by name when the page is linked with them:
//   VIRMAL_WEB_BUILD=build-web-names scripts/build-web.sh DIR after
//   emcmake cmake -S . -B build-web-names -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs
import {startBrowser, startServer} from '../../tests/web/harness.mjs';

const [pageDir, hash = '#rows=200&cols=200&seed=1&tick=200'] = process.argv.slice(2);
const {browser, close} = await startBrowser();
const server = await startServer(pageDir);
const page = await browser.newPage();
const workers = [];
page.on('workercreated', async worker => {
  const session = worker.client;
  workers.push({session, url: worker.url()});
  await session.send('Profiler.enable');
  await session.send('Profiler.setSamplingInterval', {interval: 200});
  await session.send('Profiler.start');
});
const t0 = performance.now();
await page.goto(server.url + 'index.html' + hash);
await page.waitForFunction(() => ['paused', 'over'].includes(document.body.dataset.state), {timeout: 600000, polling: 5});
console.log(`${hash}: ${(performance.now() - t0).toFixed(0)} ms from opening to paused`);
for (const {session, url} of workers) {
  const {profile} = await session.send('Profiler.stop');
  const nodes = new Map(profile.nodes.map(n => [n.id, n]));
  const self = new Map();
  let total = 0;
  profile.samples.forEach((id, k) => {
    const frame = nodes.get(id).callFrame;
    const name = frame.functionName || `(${frame.url.split('/').pop() || 'native'})`;
    self.set(name, (self.get(name) || 0) + profile.timeDeltas[k]);
    total += profile.timeDeltas[k];
  });
  console.log(`${url.split('/').pop() || url}: ${(total / 1000).toFixed(0)} ms sampled`);
  for (const [name, us] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) {
    console.log(`${(us / 1000).toFixed(1).padStart(9)} ms  ${name}`);
  }
}
server.stop();
await close();
