// What the two tests of the page in headless Chromium share (browser.mjs
// and limits.mjs): the site of build/web/ served on a port of its own, the
// browser on a profile of its own with the page open, a check that prints
// its verdict, and the end that closes everything and exits with the
// verdict of all checks. Chromium is found on PATH, or named by
// PL0_CHROMIUM; without it the test is skipped (exit status 77).
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const site = join(root, 'build', 'web');

function findChromium() {
  if (process.env.PL0_CHROMIUM) return process.env.PL0_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const r = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (r.status === 0 && r.stdout.trim()) return r.stdout.trim();
  }
  return null;
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
function serve() {
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://127.0.0.1').pathname;
    const file = join(site, path === '/' ? 'index.html' : path.slice(1));
    if (!file.startsWith(site) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let failures = 0;
export function check(what, ok, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${ok || !detail ? '' : `\n     ${detail}`}`);
  if (!ok) failures++;
}

// The browser with a new page (not yet at the site's url), the errors the
// page reports (problems), and helpers on the page: typeSource puts a text
// in the editor, status reads the status line, waitStatus waits for it to
// match (statusTimeout ms unless told), drawn for the next frames.
export async function openBrowser({ statusTimeout }) {
  const chromium = findChromium();
  if (!chromium) {
    console.log('SKIP: no chromium on PATH (set PL0_CHROMIUM)');
    process.exit(77);
  }
  const server = await serve();
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profile = mkdtempSync(join(tmpdir(), 'pl0-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox'); // Chromium refuses root otherwise
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile });
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  return {
    browser,
    page,
    url,
    problems,
    typeSource: (text) => page.evaluate((t) => {
      const v = window.pl0.view;
      v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: t } });
    }, text),
    status: () => page.$eval('#status', (e) => e.textContent),
    waitStatus: (re, timeout = statusTimeout) => page.waitForFunction(
      (src) => new RegExp(src).test(document.getElementById('status').textContent), { timeout }, re.source),
    // Waits until the page has drawn what it was told: the console draws
    // at the next frame, so after two frames it has.
    drawn: () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))),
    // Closes the browser and the server and removes the profile.
    async close() {
      await browser.close();
      server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Prints the verdict of all checks (passed, the words when all did) and
// exits with it.
export function finish(passed) {
  console.log(failures ? `${failures} check(s) failed` : passed);
  process.exit(failures ? 1 : 0);
}
