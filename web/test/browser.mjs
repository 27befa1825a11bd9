// The page in headless Chromium, against the native pl0: an example's
// transcript and TAB.SYM, a click on an error, stepping the traced program
// of docs/machine.md frame by frame, and Stop on an endless loop.
// Screenshots go to build/web-test/. Chromium is found on PATH, or named
// by PL0_CHROMIUM.
import { spawnSync, execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, cpSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const site = join(root, 'build', 'web');
const shots = join(root, 'build', 'web-test');
const native = join(root, 'build', 'default', 'pl0');

function findChromium() {
  if (process.env.PL0_CHROMIUM) return process.env.PL0_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const r = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (r.status === 0 && r.stdout.trim()) return r.stdout.trim();
  }
  return null;
}

// pl0 itself on a source, in a fresh directory: its console and TAB.SYM.
function nativeRun(name, source) {
  const dir = mkdtempSync(join(tmpdir(), 'pl0-web-'));
  try {
    writeFileSync(join(dir, name), source);
    const r = spawnSync(native, [], { cwd: dir, input: `${name}\n` });
    return { stdout: r.stdout.toString('latin1'), status: r.status, tabsym: readFileSync(join(dir, 'TAB.SYM'), 'latin1') };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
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
function check(what, ok, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${ok || !detail ? '' : `\n     ${detail}`}`);
  if (!ok) failures++;
}

const chromium = findChromium();
if (!chromium) {
  console.log('SKIP: no chromium on PATH (set PL0_CHROMIUM)');
  process.exit(77);
}
if (!existsSync(native)) execFileSync('make', ['-C', root, 'build'], { stdio: 'inherit' });
mkdirSync(shots, { recursive: true });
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


const typeSource = (text) => page.evaluate((t) => {
  const v = window.pl0.view;
  v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: t } });
}, text);
const status = () => page.$eval('#status', (e) => e.textContent);
const waitStatus = (re, timeout = 10000) => page.waitForFunction(
  (src) => new RegExp(src).test(document.getElementById('status').textContent), { timeout }, re.source);

// The traced program of docs/machine.md and its table of registers.
function tracedProgram() {
  const md = readFileSync(join(root, 'docs', 'machine.md'), 'utf8');
  const source = /```pl0 sum\.pl0\n([\s\S]*?)```/.exec(md)[1];
  const rows = [];
  const table = md.slice(md.indexOf('<!-- trace:'));
  for (const line of table.split('\n')) {
    const m = /^\| (\d+) \| (\d+) \| [A-Z]+ \d+ \d+ \| (\d+) \| (\d+) \| (\d+) \| ([^|]*)\|/.exec(line);
    if (!m) continue;
    const writes = [...m[6].matchAll(/s\[(\d+)\] = (-?\d+)/g)].map((w) => [Number(w[1]), Number(w[2])]);
    rows.push({ step: Number(m[1]), p: Number(m[3]), b: Number(m[4]), t: Number(m[5]), writes });
  }
  return { source, rows };
}

// The frames a stack shows, down the dynamic links from b.
function expectedFrames(s, b) {
  const out = [];
  for (let base = b; base >= 1 && out.length < 100; base = s[base + 1] ?? 0) {
    out.push({ base, sl: s[base] ?? 0, dl: s[base + 1] ?? 0, ra: s[base + 2] ?? 0 });
  }
  return out;
}
const shownFrames = () => page.$$eval('#stack .frame', (fs) => fs.map((f) => ({
  base: Number(f.dataset.base), sl: Number(f.dataset.sl), dl: Number(f.dataset.dl), ra: Number(f.dataset.ra),
})));
const registers = () => page.evaluate(() => {
  const m = window.pl0.machine;
  return m && { p: m.p, b: m.b, t: m.t, phase: m.phase };
});

try {
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForSelector('.cm-content');
  await page.evaluate(() => localStorage.clear());

  // 1. An example run: the transcript and TAB.SYM are pl0's own.
  await page.select('#examples', 'recursion.pl0');
  await page.click('#run');
  await waitStatus(/exit status/);
  const source = readFileSync(join(root, 'examples', 'recursion.pl0'), 'latin1');
  const want = nativeRun('recursion.pl0', source);
  const got = await page.evaluate(() => window.pl0.transcript);
  check('Run: the transcript equals the native program\'s', got === want.stdout,
    `got ${JSON.stringify(got?.slice(-120))}\n     want ${JSON.stringify(want.stdout.slice(-120))}`);
  const shown = await page.$eval('#console', (e) => e.textContent);
  check('Run: the console shows the typed name after the prompt',
    shown === want.stdout.replace(/: /, ': recursion.pl0\n'));
  check('Run: the status is the native exit status', (await status()) === `exit status ${want.status}`, await status());
  await page.screenshot({ path: join(shots, 'run.png') });
  await page.click('#tab-tabsym');
  const tabsym = await page.$eval('#tabsym', (e) => e.textContent);
  check('Run: TAB.SYM equals the native program\'s', tabsym === want.tabsym);
  await page.screenshot({ path: join(shots, 'tabsym.png') });

  // 2. Errors: each marker is a diagnostic that moves the cursor.
  await page.select('#examples', 'errors.pl0');
  await page.click('#run');
  await waitStatus(/compiled with errors/);
  const errSource = readFileSync(join(root, 'examples', 'errors.pl0'), 'latin1');
  const errNative = nativeRun('errors.pl0', errSource);
  const markers = [];
  let echoes = 0;
  for (const l of errNative.stdout.replace(/^[^:]*: /, '').split('\n')) {
    if (l.startsWith('       ')) echoes++;
    const m = /^\*\*\*\*( *)-([ \d]\d)$/.exec(l);
    if (m) markers.push({ n: Number(m[2]), line: echoes, column: m[1].length + 6 - 7 + 1 });
  }
  const listed = await page.$$eval('.diagnostic', (bs) => bs.map((b) => ({ line: Number(b.dataset.line), column: Number(b.dataset.column), text: b.textContent })));
  check('Errors: one diagnostic per marker line', listed.length === markers.length && markers.length > 0,
    `${listed.length} diagnostics, ${markers.length} markers`);
  check('Errors: each diagnostic names its number and meaning',
    listed.every((d, k) => markers[k] && d.text.includes(`error ${markers[k].n}`) && d.text.length > 20), JSON.stringify(listed[0]));
  const last = markers.length - 1;
  await page.click(`#diagnostics li:nth-child(${last + 1}) .diagnostic`);
  const cursor = await page.evaluate(() => {
    const v = window.pl0.view;
    const head = v.state.selection.main.head;
    const line = v.state.doc.lineAt(head);
    return { line: line.number, column: head - line.from + 1, focused: v.hasFocus };
  });
  check('Errors: a click moves the cursor to the marker\'s line and column',
    cursor.line === markers[last].line && cursor.column === markers[last].column && cursor.focused,
    `cursor ${JSON.stringify(cursor)}, marker ${JSON.stringify(markers[last])}`);
  await page.screenshot({ path: join(shots, 'errors.png') });

  // 3. Stepping the traced recursive program: registers and frames.
  const traced = tracedProgram();
  await typeSource(traced.source);
  await page.click('#debug');
  await waitStatus(/stepping/);
  let regs = await registers();
  check('Step: the run starts at p 0, b 1, t 0', regs && regs.p === 0 && regs.b === 1 && regs.t === 0, JSON.stringify(regs));
  const s = [];
  s[1] = s[2] = s[3] = 0;
  let mismatches = 0;
  let deepest = null;
  for (const row of traced.rows) {
    const before = await page.evaluate(() => window.pl0.machine.steps);
    await page.keyboard.press('F10');
    await page.waitForFunction((n) => window.pl0.machine.steps > n || window.pl0.machine.phase === 'finished', {}, before);
    regs = await registers();
    for (const [cell, v] of row.writes) s[cell] = v;
    if (regs.p !== row.p || regs.b !== row.b || regs.t !== row.t) {
      if (mismatches++ < 3) console.log(`     step ${row.step}: page ${JSON.stringify(regs)}, trace ${JSON.stringify(row)}`);
      continue;
    }
    if (regs.phase !== 'running') continue;
    const frames = await shownFrames();
    const expected = expectedFrames(s, row.b);
    if (JSON.stringify(frames) !== JSON.stringify(expected)) {
      if (mismatches++ < 3) console.log(`     step ${row.step}: frames ${JSON.stringify(frames)}, trace ${JSON.stringify(expected)}`);
    }
    if (!deepest || expected.length > deepest.frames) {
      deepest = { step: row.step, frames: expected.length };
      await page.screenshot({ path: join(shots, 'step.png') });
    }
  }
  check(`Step: ${traced.rows.length} steps show the trace's registers and frames`, mismatches === 0 && traced.rows.length > 40);
  check('Step: the deepest point shows four frames', deepest && deepest.frames === 4, JSON.stringify(deepest));
  const arrowsAtEnd = await page.$$eval('#arrows path.arrow', (p) => p.length);
  check('Step: a finished run draws no frames', arrowsAtEnd === 0);
  // Back through the history, then a breakpoint and continue.
  await page.click('#reset');
  await waitStatus(/stepping/);
  await page.click('#code-15'); // CAL 1 2: the recursive call
  await page.click('#continue');
  await waitStatus(/breakpoint/);
  regs = await registers();
  const row20 = traced.rows.find((r) => r.step === 20);
  check('Continue: stops at the breakpoint on the recursive call', regs.p === 15 && regs.b === row20.b && regs.t === row20.t, JSON.stringify(regs));
  await page.keyboard.press('F10');
  await page.waitForFunction(() => window.pl0.machine.p === 2);
  const arrows = await page.$$eval('#arrows path.arrow', (p) => p.map((e) => e.getAttribute('class')));
  check('Step: two frames above the main program draw their three arrows each',
    arrows.length === 6 && arrows.filter((c) => c.includes('ra')).length === 2, JSON.stringify(arrows));
  await page.screenshot({ path: join(shots, 'frames.png') });
  await page.keyboard.down('Shift');
  await page.keyboard.press('F10');
  await page.keyboard.up('Shift');
  await page.waitForFunction(() => window.pl0.machine.p === 15);
  regs = await registers();
  check('Back: returns to the state before the call', regs.p === 15 && regs.b === row20.b && regs.t === row20.t, JSON.stringify(regs));
  await page.click('#continue');
  await page.waitForFunction(() => window.pl0.machine.p === 15 && window.pl0.machine.b === 9 && /breakpoint/.test(document.getElementById('status').textContent));
  check('Continue: stops at the breakpoint again, one frame deeper', true);
  // A breakpoint on a source line: line 12 is "n := 2" of the main program.
  await page.click('#reset');
  await waitStatus(/stepping/);
  await page.click('#code-15');
  const lineBox = await page.evaluate(() => {
    const v = window.pl0.view;
    const pos = v.state.doc.line(13).from; // "  s := 0;"
    const r = v.coordsAtPos(pos);
    const g = document.querySelector('.cm-bp-gutter').getBoundingClientRect();
    return { x: g.left + g.width / 2, y: (r.top + r.bottom) / 2 };
  });
  await page.mouse.click(lineBox.x, lineBox.y);
  await page.click('#continue');
  await waitStatus(/breakpoint/);
  regs = await registers();
  check('Continue: stops where the source line with a breakpoint starts', regs.p === 20, JSON.stringify(regs));
  await page.mouse.click(lineBox.x, lineBox.y); // off again

  // 4. Stop ends an endless loop, and the page stays responsive.
  await typeSource('var x;\nbegin\n  x := 0;\n  while 1 = 1 do x := x + 1\nend.\n');
  await page.click('#run');
  await page.waitForFunction(() => document.getElementById('console').textContent.includes('32767'), { timeout: 10000 });
  check('Stop: the endless loop is running', (await status()) === 'running');
  const t0 = Date.now();
  await page.keyboard.press('Escape');
  await waitStatus(/stopped/, 5000);
  check('Stop: the run ends on Escape', Date.now() - t0 < 3000, `${Date.now() - t0} ms`);
  const after = await page.$eval('#console', (e) => e.textContent.length);
  await new Promise((r) => setTimeout(r, 300));
  check('Stop: nothing more is printed', (await page.$eval('#console', (e) => e.textContent.length)) === after);
  await page.screenshot({ path: join(shots, 'stop.png') });

  // 5. Dark theme, and a phone.
  await page.select('#examples', 'scope.pl0');
  await page.click('#theme');
  await page.click('#run');
  await waitStatus(/exit status/);
  await page.screenshot({ path: join(shots, 'dark.png') });
  await page.click('#debug');
  await waitStatus(/stepping/);
  for (let k = 0; k < 16; k++) await page.keyboard.press('F10');
  await page.waitForFunction(() => window.pl0.machine.steps >= 16);
  await page.screenshot({ path: join(shots, 'dark-step.png') });
  await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
  await page.reload({ waitUntil: 'load' });
  await page.waitForSelector('.cm-content');
  await page.click('#run');
  await waitStatus(/exit status/);
  await page.screenshot({ path: join(shots, 'phone.png'), fullPage: true });
  await page.click('#debug');
  await waitStatus(/stepping/);
  for (let k = 0; k < 12; k++) await page.click('#step');
  await page.waitForFunction(() => window.pl0.machine.steps >= 12);
  await page.screenshot({ path: join(shots, 'phone-step.png'), fullPage: true });
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  check('Phone: no sideways scrolling of the page', overflow <= 0, `${overflow} px`);
  check('No errors on the page', problems.length === 0, problems.join('\n     '));
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
console.log(failures ? `${failures} check(s) failed` : 'all browser checks passed');
process.exit(failures ? 1 : 0);
