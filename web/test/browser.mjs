// The page in headless Chromium, against the native programs: an example's
// transcript and TAB.SYM against pl0's, the errors against pl0run's
// messages and a click on one, stepping the recursive example frame by
// frame against pl0run --trace, and Stop on an endless loop.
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
const pl0run = join(root, 'build', 'default', 'pl0run');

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

// pl0run on a source in a fresh directory: its messages on standard error
// and the lines of its trace.
function pl0runOn(name, source) {
  const dir = mkdtempSync(join(tmpdir(), 'pl0-web-'));
  try {
    writeFileSync(join(dir, name), source);
    const r = spawnSync(pl0run, ['--no-listing', '--trace=trace', name], { cwd: dir });
    const messages = r.stderr.toString('utf8').split('\n').filter((l) => l.startsWith(`${name}:`));
    const trace = [];
    for (const line of readFileSync(join(dir, 'trace'), 'latin1').split('\n')) {
      // step, index, the instruction and an opr's operation, p, b, t, the
      // value (for a STO the value stored, the cell above the new top) and
      // the source place
      const m = /^ *(\d+) +(\d+) ([A-Z]+) +(-?\d+) +(-?\d+) (.{4}) +(\d+) +(\d+) +(\d+) +(\S+) (\S+)$/.exec(line);
      if (!m) continue;
      const [step, index, l, a, p, b, t] = [m[1], m[2], m[4], m[5], m[7], m[8], m[9]].map(Number);
      trace.push({ step, index, f: m[3], l, a, p, b, t, value: m[10], place: m[11] });
    }
    return { messages, trace };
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

// The frames after each step of a trace, down the dynamic links from b:
// each CAL makes one, with the static link it finds l levels out from the
// caller's frame, the caller's base and the index after the call.
function framesOfTrace(trace) {
  const made = { 1: { sl: 0, dl: 0, ra: 0 } }; // the main program's links
  let b = 1;
  return trace.map((row) => {
    if (row.f === 'CAL') {
      let sl = b;
      for (let k = 0; k < row.l; k++) sl = made[sl].sl;
      made[row.b] = { sl, dl: b, ra: row.index + 1 };
    }
    b = row.b;
    const out = [];
    for (let base = row.b; base >= 1 && out.length < 100; base = made[base].dl) out.push({ base, ...made[base] });
    return out;
  });
}
const shownFrames = () => page.$$eval('#stack .frame', (fs) => fs.map((f) => ({
  base: Number(f.dataset.base), sl: Number(f.dataset.sl), dl: Number(f.dataset.dl), ra: Number(f.dataset.ra),
})));
// The diagnostics as pl0run would write them after the file name, and
// whether each says it came while running.
const shownMessages = () => page.$$eval('#diagnostics li', (lis) => lis.map((li) => ({
  text: li.querySelector('.diagnostic').textContent, running: li.querySelector('.when') !== null,
})));
const cursorAt = () => page.evaluate(() => {
  const v = window.pl0.view;
  const head = v.state.selection.main.head;
  const line = v.state.doc.lineAt(head);
  return { line: line.number, index: head - line.from, char: v.state.doc.sliceString(head, head + 1), focused: v.hasFocus };
});
// The trace's value column as the page shows it: the top cell, or for a
// STO the variable it has just written (the cell above the top is not shown).
function shownValue(regs, row) {
  if (row.f !== 'STO') return regs.top;
  let b1 = regs.b;
  for (let l = row.l; l > 0; --l) b1 = regs.stack[b1];
  return String(regs.stack[b1 + row.a]);
}
const registers = () => page.evaluate(() => {
  const m = window.pl0.machine;
  if (!m) return m;
  return { p: m.p, b: m.b, t: m.t, top: m.t >= 1 ? String(m.stack[m.t]) : '-', phase: m.phase,
    stack: Array.from(m.stack) };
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

  // 2. Errors: each is a diagnostic that reads as pl0run's message and
  // moves the cursor to the place it names.
  await page.select('#examples', 'errors.pl0');
  await page.click('#run');
  await waitStatus(/compile errors, not run; exit status 4/);
  const errSource = readFileSync(join(root, 'examples', 'errors.pl0'), 'utf8');
  const errWant = pl0runOn('errors.pl0', errSource).messages;
  let listed = await shownMessages();
  check('Errors: the diagnostics are pl0run\'s messages', errWant.length > 3 &&
    JSON.stringify(listed.map((d) => `errors.pl0:${d.text}`)) === JSON.stringify(errWant),
    `page ${JSON.stringify(listed)}\n     pl0run ${JSON.stringify(errWant)}`);
  const last = errWant.length - 1;
  const [, lastLine, lastColumn] = /^[^:]*:(\d+):(\d+):/.exec(errWant[last]).map(Number);
  await page.click(`#diagnostics li:nth-child(${last + 1}) .diagnostic`);
  let cursor = await cursorAt();
  check('Errors: a click moves the cursor to the line and column of the message',
    cursor.line === lastLine && cursor.index === lastColumn - 1 && cursor.focused,
    `cursor ${JSON.stringify(cursor)}, message ${errWant[last]}`);
  await page.screenshot({ path: join(shots, 'errors.png') });

  // A division by zero after a tab and a character of two bytes: the
  // message names the operator, as pl0run does, in a whole run and when
  // stepping.
  const divSource = 'var x;\nbegin\n\tx := 1 + \u00e9 8 /\n    (x - x)\nend.\n';
  const divWant = pl0runOn('prog.pl0', divSource).messages;
  await typeSource(divSource);
  await page.click('#run');
  await waitStatus(/exit status/);
  listed = await shownMessages();
  check('Errors: a division by zero while running is pl0run\'s message', divWant.length === 1 &&
    listed.length === 1 && `prog.pl0:${listed[0].text}` === divWant[0] && listed[0].running,
    `page ${JSON.stringify(listed)}, pl0run ${JSON.stringify(divWant)}`);
  await page.click('#diagnostics .diagnostic');
  cursor = await cursorAt();
  check('Errors: its click puts the cursor on the operator', cursor.line === 3 && cursor.char === '/',
    JSON.stringify(cursor));
  await page.click('#debug');
  await waitStatus(/stepping/);
  await page.click('#continue');
  await waitStatus(/finished/);
  listed = await shownMessages();
  check('Errors: stepping the same program gives the same message',
    listed.length === 1 && `prog.pl0:${listed[0].text}` === divWant[0], JSON.stringify(listed));

  // 3. Stepping the recursive example: after every step the registers,
  // the top cell and the frames are those of pl0run's trace.
  const recSource = readFileSync(join(root, 'examples', 'recursion.pl0'), 'utf8');
  const { trace } = pl0runOn('recursion.pl0', recSource);
  const traceFrames = framesOfTrace(trace);
  await page.select('#examples', 'recursion.pl0');
  await page.click('#debug');
  await waitStatus(/stepping/);
  let regs = await registers();
  check('Step: the run starts at p 0, b 1, t 0', regs && regs.p === 0 && regs.b === 1 && regs.t === 0, JSON.stringify(regs));
  let mismatches = 0;
  let deepest = 0;
  for (const [k, row] of trace.entries()) {
    const before = await page.evaluate(() => window.pl0.machine.steps);
    await page.keyboard.press('F10');
    await page.waitForFunction((n) => window.pl0.machine.steps > n || window.pl0.machine.phase === 'finished', {}, before);
    regs = await registers();
    if (regs.p !== row.p || regs.b !== row.b || regs.t !== row.t || (regs.phase === 'running' && shownValue(regs, row) !== row.value)) {
      const { stack, ...shown } = regs;
      if (mismatches++ < 3) console.log(`     step ${row.step}: page ${JSON.stringify(shown)}, trace ${JSON.stringify(row)}`);
      continue;
    }
    if (regs.phase !== 'running') continue;
    const frames = await shownFrames();
    if (JSON.stringify(frames) !== JSON.stringify(traceFrames[k])) {
      if (mismatches++ < 3) console.log(`     step ${row.step}: frames ${JSON.stringify(frames)}, trace ${JSON.stringify(traceFrames[k])}`);
    }
    if (frames.length > deepest) {
      deepest = frames.length;
      await page.screenshot({ path: join(shots, 'step.png') });
    }
  }
  const mostFrames = Math.max(...traceFrames.map((f) => f.length));
  check(`Step: ${trace.length} steps show the trace's registers, top cell and frames`, mismatches === 0 && trace.length > 100);
  check(`Step: the deepest point shows the trace's ${mostFrames} frames`, deepest === mostFrames && mostFrames > 4, `${deepest}`);
  const arrowsAtEnd = await page.$$eval('#arrows path.arrow', (p) => p.length);
  check('Step: a finished run draws no frames', arrowsAtEnd === 0);
  // Back through the history, then a breakpoint and continue.
  const calls = trace.map((r, k) => ({ r, k })).filter(({ r }) => r.f === 'CAL' && r.l === 1);
  const recursive = calls[0].r; // the recursive call
  const beforeCall = (n) => trace[calls[n].k - 1];
  await page.click('#reset');
  await waitStatus(/stepping/);
  await page.click(`#code-${recursive.index}`);
  await page.click('#continue');
  await waitStatus(/breakpoint/);
  regs = await registers();
  check('Continue: stops at the breakpoint on the recursive call',
    regs.p === recursive.index && regs.b === beforeCall(0).b && regs.t === beforeCall(0).t, JSON.stringify(regs));
  const marked = await page.$eval('.cm-current-instruction', (e) => e.textContent);
  check('Step: the editor marks the source line of the current instruction', marked.trim() === 'call fact', marked);
  await page.keyboard.press('F10');
  await page.waitForFunction((p) => window.pl0.machine.p === p, {}, recursive.p);
  const arrows = await page.$$eval('#arrows path.arrow', (p) => p.map((e) => e.getAttribute('class')));
  check('Step: two frames above the main program draw their static and dynamic links, and the top one its return address',
    arrows.length === 5 && ['sl', 'dl'].every((k) => arrows.filter((c) => c === `arrow ${k}`).length === 2) &&
    arrows.filter((c) => c === 'arrow ra').length === 1, JSON.stringify(arrows));
  await page.screenshot({ path: join(shots, 'frames.png') });
  await page.keyboard.down('Shift');
  await page.keyboard.press('F10');
  await page.keyboard.up('Shift');
  await page.waitForFunction((p) => window.pl0.machine.p === p, {}, recursive.index);
  regs = await registers();
  check('Back: returns to the state before the call',
    regs.p === recursive.index && regs.b === beforeCall(0).b && regs.t === beforeCall(0).t, JSON.stringify(regs));
  await page.click('#continue');
  await page.waitForFunction((p, b) => window.pl0.machine.p === p && window.pl0.machine.b === b &&
    /breakpoint/.test(document.getElementById('status').textContent), {}, recursive.index, beforeCall(1).b);
  check('Continue: stops at the breakpoint again, one frame deeper', true);
  // A breakpoint on a source line: line 13 is "f := 1" of the main program,
  // which starts with the LIT 0 1 of the main frame.
  const line13 = trace.find((r) => r.f === 'LIT' && r.a === 1 && r.b === 1);
  await page.click('#reset');
  await waitStatus(/stepping/);
  await page.click(`#code-${recursive.index}`);
  const lineBox = await page.evaluate(() => {
    const v = window.pl0.view;
    const pos = v.state.doc.line(13).from; // "  f := 1;"
    const r = v.coordsAtPos(pos);
    const g = document.querySelector('.cm-bp-gutter').getBoundingClientRect();
    return { x: g.left + g.width / 2, y: (r.top + r.bottom) / 2 };
  });
  await page.mouse.click(lineBox.x, lineBox.y);
  await page.click('#continue');
  await waitStatus(/breakpoint/);
  regs = await registers();
  check('Continue: stops where the source line with a breakpoint starts', regs.p === line13.index, JSON.stringify(regs));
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
