// What the page's tests share: Debian's Chromium, headless, driven by
// puppeteer-core, and the page served by a static server on 127.0.0.1 that
// the test starts and stops by its process id.
import {spawn, execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// ctest's code for a skipped test: no browser on this machine to run the page in.
export const kSkip = 77;

function findChromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {}
    }
  }
  return null;
}

export async function startBrowser() {
  let puppeteer;
  try {
    puppeteer = (await import('puppeteer-core')).default;
  } catch (e) {
    console.error(`puppeteer-core is not installed (${e.message}): scripts/install-deps.sh runs npm ci in tests/web`);
    process.exit(1);
  }
  const executablePath = findChromium();
  if (!executablePath) {
    console.log('SKIP: no chromium on PATH (scripts/install-deps.sh installs it)');
    process.exit(kSkip);
  }
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'virmal-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${userDataDir}`,
                '--window-size=1000,700'];
  // Chromium's sandbox refuses to start as root; anyone else keeps it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  let browser;
  try {
    browser = await puppeteer.launch({executablePath, headless: false, args,
                                      defaultViewport: {width: 1000, height: 700}, timeout: 60000});
  } catch (e) {
    console.log(`SKIP: chromium (${executablePath}) did not start: ${e.message}`);
    fs.rmSync(userDataDir, {recursive: true, force: true});
    process.exit(kSkip);
  }
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(userDataDir, {recursive: true, force: true});
    },
  };
}

// python3's static server on a port the system picks; stop() ends it by its pid.
export async function startServer(dir) {
  const child = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', dir],
                      {stdio: ['ignore', 'pipe', 'pipe']});
  const port = await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error('the static server did not start: ' + seen)), 20000);
    child.stdout.on('data', chunk => {
      seen += chunk;
      const m = /port (\d+)/.exec(seen);
      if (m) { clearTimeout(timer); resolve(Number(m[1])); }
    });
    child.on('exit', code => { clearTimeout(timer); reject(new Error(`the static server exited (${code}): ${seen}`)); });
  });
  child.stderr.resume();
  return {
    url: `http://127.0.0.1:${port}/`,
    stop() {
      try { process.kill(child.pid, 'SIGTERM'); } catch {}
    },
  };
}

// Waits for the page to show `state` at `tick` (any tick when null).
export async function waitFor(page, state, tick = null, timeout = 120000) {
  await page.waitForFunction((s, t) => document.body.dataset.state === s && (t === null || document.body.dataset.tick === String(t)),
                             {timeout, polling: 20}, state, tick);
}

// The bytes of one of the page's files (virmal.dumpBlob, logBlob, pictureBlob), through base64.
export async function pageFile(page, which) {
  const text = await page.evaluate(async name => {
    const blob = await window.virmal[name]();
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let s = '';
    for (let k = 0; k < bytes.length; k += 0x8000) s += String.fromCharCode(...bytes.subarray(k, k + 0x8000));
    return btoa(s);
  }, which);
  return Buffer.from(text, 'base64');
}

export function runNative(binary, args, cwd) {
  execFileSync(binary, args, {cwd, stdio: ['ignore', 'ignore', 'inherit']});
}
