// The page in headless Chromium, against the native programs: an example's
// transcript and TAB.SYM against pl0's, the errors against pl0run's
// messages and a click on one, stepping the recursive example frame by
// frame against pl0run --trace, and Stop on an endless loop.
// Screenshots go to build/web-test/. Chromium is found on PATH, or named
// by PL0_CHROMIUM.
import { spawnSync, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateRawSync } from 'node:zlib';
import { columnRule } from '../src/columns.js';
import { check, finish, openBrowser, root } from './page.mjs';

const { COLUMN_MODULE } = await import(join(root, 'build', 'web-obj', 'core.js'));
const shots = join(root, 'build', 'web-test');
const native = join(root, 'build', 'default', 'pl0');
const pl0run = join(root, 'build', 'default', 'pl0run');
const pl0lsp = join(root, 'build', 'default', 'pl0lsp');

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

// pl0run on a source in a fresh directory: its messages on standard error,
// every error in one of its own (--all-errors) and without the notes under
// them, as the page lists them, and the lines of its trace.
function pl0runOn(name, source) {
  const dir = mkdtempSync(join(tmpdir(), 'pl0-web-'));
  try {
    writeFileSync(join(dir, name), source);
    const r = spawnSync(pl0run, ['--no-listing', '--all-errors', '--trace=trace', name], { cwd: dir });
    const messages = r.stderr.toString('utf8').split('\n').filter((l) => l.startsWith(`${name}:`))
      .filter((l) => !/^[^:]*:\d+:\d+: note: /.test(l));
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

// pl0lsp's answer to a hover at line and character (from 0) of source,
// opened as the only document: the hover's text (markdown), or null.
function pl0lspHover(source, line, character) {
  const uri = 'file:///prog.pl0';
  const input = [
    { id: 1, method: 'initialize', params: { capabilities: {} } },
    { method: 'initialized', params: {} },
    { method: 'textDocument/didOpen', params: { textDocument: { uri, languageId: 'pl0', version: 1, text: source } } },
    { id: 2, method: 'textDocument/hover', params: { textDocument: { uri }, position: { line, character } } },
    { id: 3, method: 'shutdown' },
    { method: 'exit' },
  ].map((m) => {
    const body = JSON.stringify({ jsonrpc: '2.0', ...m });
    return `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  }).join('');
  const r = spawnSync(pl0lsp, [], { input, timeout: 20000, maxBuffer: 1 << 20 });
  const out = r.stdout;
  for (let at = 0; at < out.length;) {
    const head = out.indexOf('\r\n\r\n', at);
    if (head < 0) break;
    const len = Number(/Content-Length: *(\d+)/i.exec(out.subarray(at, head).toString('latin1'))[1]);
    const m = JSON.parse(out.subarray(head + 4, head + 4 + len).toString('utf8'));
    at = head + 4 + len;
    if (m.id === 2) return m.result?.contents?.value ?? null;
  }
  return null;
}

// pl0run's messages by default, each slip's first error with the note,
// hint and count under it ("= ...", without the gutter), after the file
// name; without the summary.
function pl0runFolded(name, source) {
  const dir = mkdtempSync(join(tmpdir(), 'pl0-web-'));
  try {
    writeFileSync(join(dir, name), source);
    const r = spawnSync(pl0run, ['--no-listing', name], { cwd: dir });
    return r.stderr.toString('utf8').split('\n')
      .filter((l) => l.startsWith(`${name}:`) || /^ += /.test(l))
      .map((l) => (l.startsWith(`${name}:`) ? l.slice(name.length + 1) : l.trimStart()))
      .filter((l) => !/^= \d+ (errors?|warnings?)\b/.test(l));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
// The page's list as the same lines: each error shown, the note on what it
// left open, its hint and the count of the errors folded into it.
const shownFolded = () => page.$$eval('#diagnostics li', (lis) => lis.filter((li) => li.querySelector('.diagnostic'))
  .flatMap((li) => {
    const out = [li.querySelector('.diagnostic').textContent];
    const note = li.querySelector('.note');
    if (note) out.push(note.querySelector('.opened') ? note.textContent : `= ${note.textContent}`);
    const hint = li.querySelector('.hint');
    if (hint) out.push(`= ${hint.textContent}`);
    const folded = li.querySelector('.folded');
    if (folded) out.push(`= ${folded.firstChild.textContent.trim()} (--all-errors shows them)`);
    return out;
  }));

const { browser, page, url, problems, typeSource, status, waitStatus, drawn, close } = await openBrowser({ statusTimeout: 10000 });
if (!existsSync(native)) execFileSync('make', ['-C', root, 'build'], { stdio: 'inherit' });
mkdirSync(shots, { recursive: true });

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
const shownMessages = () => page.$$eval('#diagnostics li', (lis) => lis.filter((li) => li.querySelector('.diagnostic')).map((li) => ({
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


// TAB.SYM's two sections: the code, and the table entries with their
// kind, level (or value), address and size.
function listingOf(text) {
  const [codePart, tablePart = ''] = text.split('tabulka symbolu:');
  const code = [];
  for (const line of codePart.split('\r\n')) {
    const m = /^ *(\d+) (.{5}) *(-?\d+) +(-?\d+)$/.exec(line);
    if (m) code.push({ index: Number(m[1]), mnemonic: m[2].trim(), l: Number(m[3]), a: Number(m[4]) });
  }
  const table = [];
  for (const line of tablePart.split('\r\n')) {
    const m = /^ *(\d+)  name: (\S+) +(const|var|proc) +(?:val= *(-?\d+)|lev= *(-?\d+)  adr= *(-?\d+)  size= *(-?\d+))$/.exec(line);
    if (!m) continue;
    const kind = { const: 'constant', var: 'variable', proc: 'procedure' }[m[3]];
    table.push(kind === 'constant'
      ? { index: Number(m[1]), name: m[2], kind, value: Number(m[4]) }
      : { index: Number(m[1]), name: m[2], kind, level: Number(m[5]), adr: Number(m[6]), size: Number(m[7]) });
  }
  return { code, table };
}

// The frames after each step of a trace as framesOfTrace makes them, with
// the procedure each belongs to (the one whose code the CAL that made it
// went to, in TAB.SYM) and the level of its variables.
function namedFramesOfTrace(trace, table) {
  const procs = new Map(table.filter((e) => e.kind === 'procedure').map((e) => [e.adr, e]));
  const made = { 1: { sl: 0, dl: 0, ra: 0, title: 'main program', level: 0 } };
  let b = 1;
  return trace.map((row) => {
    if (row.f === 'CAL') {
      let sl = b;
      for (let k = 0; k < row.l; k++) sl = made[sl].sl;
      const proc = procs.get(row.a);
      made[row.b] = { sl, dl: b, ra: row.index + 1, title: proc?.name, level: proc ? proc.level + 1 : -1 };
    }
    b = row.b;
    const out = [];
    for (let base = row.b; base >= 1 && out.length < 200; base = made[base].dl) out.push({ base, ...made[base] });
    return out;
  });
}

// PL/0's symbols of a line, as getsym reads them: [{ from, to, text }].
function symbolsOfLine(text) {
  const out = [];
  const re = /[a-z][a-z0-9]*|[0-9]+|:=|<=|>=|<>|[^\s\u0080-\uffff]/g;
  for (let m; (m = re.exec(text));) out.push({ from: m.index, to: m.index + m[0].length, text: m[0] });
  return out;
}
// The index in a line of a column as the library counts it (tabs to
// stops of 8), by the library's own code, as the page counts it.
const { columnIndex: indexOfColumn } = columnRule(COLUMN_MODULE);
// The symbol of source that starts at a place "line:column".
function symbolAt(source, place) {
  const [line, column] = place.split(':').map(Number);
  const text = source.split('\n')[line - 1] ?? '';
  const at = indexOfColumn(text, column);
  return symbolsOfLine(text).find((s) => s.from === at)?.text ?? null;
}

// The page's stack: every frame (hidden ones too) with its title, hidden
// or not, and its cells by address with role, name and value.
const stackShown = () => page.$$eval('#stack .frame', (fs) => fs.map((f) => ({
  base: Number(f.dataset.base), title: f.dataset.title, hidden: f.hidden, reached: f.classList.contains('reached'),
  cells: [...f.querySelectorAll('.cell')].map((c) => ({
    addr: Number(c.querySelector('.addr').textContent), value: Number(c.querySelector('.val').textContent),
    role: c.dataset.role, name: c.dataset.name ?? '', reached: c.classList.contains('reached'),
  })),
})));
const oldCells = () => page.$$eval('#stack .cell.old', (cs) => cs.map((c) => ({
  addr: Number(c.querySelector('.addr').textContent), value: Number(c.querySelector('.val').textContent),
})));
// Presses F10 and waits for the machine that answers it.
async function stepOnce() {
  const before = await page.evaluate(() => window.pl0.machine.steps);
  await page.keyboard.press('F10');
  await page.waitForFunction((n) => window.pl0.machine.steps > n || window.pl0.machine.phase === 'finished', {}, before);
}
// The text of the editor's marks of a kind, in document order.
const markedTexts = (cls) => page.$$eval(`.${cls}`, (es) => es.map((e) => e.textContent));
// Where the first mark of a kind starts in the editor, as "line:column".
const markPlace = (cls) => page.evaluate((c) => {
  const e = document.querySelector(`.${c}`);
  if (!e) return null;
  const v = window.pl0.view;
  const pos = v.posAtDOM(e);
  const line = v.state.doc.lineAt(pos);
  return { line: line.number, index: pos - line.from };
}, cls);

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
  await page.click('#console-prompt');
  const unprompted = await page.$eval('#console', (e) => e.textContent);
  await page.click('#console-prompt');
  const prompted = await page.$eval('#console', (e) => e.textContent);
  const prompt = 'Zadej jmeno souboru obsahujiciho zdrojovy text: ';
  check('Run: the console can hide the prompt line, and show it again',
    want.stdout.startsWith(prompt) && unprompted === want.stdout.slice(prompt.length) && prompted === shown,
    JSON.stringify(unprompted.slice(0, 80)));
  // The named view: the k-th value after "START PL/0" is the k-th STO of
  // pl0run's trace, named by the identifier at the STO's place in the source.
  const lines = source.split('\n');
  const identifierAt = (place) => {
    const [l, c] = place.split(':').map(Number);
    const text = lines[l - 1];
    let column = 1;
    let k = 0;
    for (; k < text.length && column < c; k++) column = text[k] === '\t' ? Math.floor((column - 1) / 8) * 8 + 9 : column + 1;
    return /^[A-Za-z][A-Za-z0-9]*/.exec(text.slice(k))?.[0];
  };
  const targets = pl0runOn('recursion.pl0', source).trace.filter((r) => r.f === 'STO').map((r) => identifierAt(r.place));
  const startAt = want.stdout.indexOf('START PL/0\n') + 'START PL/0\n'.length;
  let nth = 0;
  const namedWant = want.stdout.slice(0, startAt).replace(/: /, ': recursion.pl0\n') +
    want.stdout.slice(startAt).replace(/^-?\d+$/gm, (v) => `${targets[nth++]} = ${v}`);
  // Naming takes effect from the next run, which then keeps each value's sto;
  // a run without it goes on the fastest loop and shows its values plain.
  await page.click('#console-names');
  const namedBefore = await page.$eval('#console', (e) => e.textContent);
  await page.click('#run');
  await page.waitForFunction((want) => document.querySelector('#console').textContent === want,
    { timeout: 20000 }, namedWant).catch(() => {});
  await waitStatus(/exit status/);
  const namedShown = await page.$eval('#console', (e) => e.textContent);
  await page.click('#console-names');
  const plainAgain = await page.$eval('#console', (e) => e.textContent);
  check('Run: the console can name each stored value by its variable, the plain view the default',
    targets.length > 3 && nth === targets.length && targets.every(Boolean) && namedBefore === shown &&
      namedShown === namedWant && plainAgain === shown,
    `${JSON.stringify(namedShown.slice(startAt, startAt + 120))}\n     want ${JSON.stringify(namedWant.slice(startAt, startAt + 120))}`);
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
  const foldedWant = pl0runFolded('errors.pl0', errSource);
  const foldedShown = await shownFolded();
  check('Errors: one slip, one message: the list is pl0run\'s, folded, with the hint and the count',
    foldedWant.some((l) => /^= hint: /.test(l)) && foldedWant.some((l) => /^= and 1 more error caused by this/.test(l)) &&
    JSON.stringify(foldedShown) === JSON.stringify(foldedWant),
    `page ${JSON.stringify(foldedShown)}\n     pl0run ${JSON.stringify(foldedWant)}`);
  await page.click('#diagnostics .show-all');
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
  await page.click('#diagnostics .fold');
  check('Errors: the slip folds again', JSON.stringify(await shownFolded()) === JSON.stringify(foldedWant));

  // A '(' left open: the note names it, and its button goes to the '('.
  const openSource = 'var a, b;\nbegin\n  b := (a + 2 * (a - 1);\nend.\n';
  await typeSource(openSource);
  await page.click('#run');
  await waitStatus(/exit status 4/);
  const openWant = pl0runFolded('prog.pl0', openSource);
  const openShown = await shownFolded();
  await page.click('#diagnostics .opened');
  cursor = await cursorAt();
  check('Errors: the note names the \'(\' left open, and goes to it',
    openWant.some((l) => /^3:8: note: /.test(l)) && JSON.stringify(openShown) === JSON.stringify(openWant) &&
    cursor.line === 3 && cursor.index === 7 && cursor.char === '(',
    `page ${JSON.stringify(openShown)}\n     pl0run ${JSON.stringify(openWant)} ${JSON.stringify(cursor)}`);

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
  const recLines = recSource.split('\n');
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
    // Beside the step buttons, the source line of the instruction next.
    const nextLine = Number(trace[k + 1]?.place.split(':')[0]);
    const lineShown = await page.$eval('#current-line', (e) => e.textContent);
    if (nextLine > 0 && lineShown !== `line ${nextLine}: ${recLines[nextLine - 1].trim()}`) {
      if (mismatches++ < 3) console.log(`     step ${row.step}: current line ${JSON.stringify(lineShown)}, trace's next at ${nextLine}`);
    }
    if (frames.length > deepest) {
      deepest = frames.length;
      await page.screenshot({ path: join(shots, 'step.png') });
    }
  }
  const mostFrames = Math.max(...traceFrames.map((f) => f.length));
  check(`Step: ${trace.length} steps show the trace's registers, top cell, frames and the next instruction's line`, mismatches === 0 && trace.length > 100);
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

  // 4. Stop ends an endless loop, and the page stays responsive. (The
  // step limit of whole runs would end it too: none here.)
  const pageLimit = await page.evaluate(() => window.pl0.stepLimit);
  await page.evaluate(() => { window.pl0.stepLimit = 0; });
  await typeSource('var x;\nbegin\n  x := 0;\n  while 1 = 1 do x := x + 1\nend.\n');
  await page.click('#run');
  await page.waitForFunction(() => document.getElementById('console').textContent.includes('32767'), { timeout: 10000 });
  check('Stop: the endless loop is running', (await status()) === 'running');
  const t0 = Date.now();
  await page.keyboard.press('Escape');
  await waitStatus(/stopped/, 5000);
  check('Stop: the run ends on Escape', Date.now() - t0 < 3000, `${Date.now() - t0} ms`);
  await drawn(); // what came before the stop is on the console
  const after = await page.$eval('#console', (e) => e.textContent.length);
  await new Promise((r) => setTimeout(r, 300));
  check('Stop: nothing more is printed', (await page.$eval('#console', (e) => e.textContent.length)) === after);
  await page.screenshot({ path: join(shots, 'stop.png') });
  await page.evaluate((n) => { window.pl0.stepLimit = n; }, pageLimit);

  // 4b. Continue shows the machine as it goes: the step count, the current
  // instruction and its line, and the stack (a few times a second). Run on
  // until the console's window has dropped the start of the run, then
  // Stop: "printed so far" still shows the last values.
  {
    await typeSource('var x;\nprocedure p;\n  x := x + 1;\nbegin\n  x := 0;\n  while 1 = 1 do call p\nend.\n');
    await page.click('#debug');
    await waitStatus(/stepping/);
    await page.click('#continue');
    // The view as it stands, six times, each after the machine shown moved.
    const seen = [];
    for (let k = 0; k < 6; k++) {
      const moved = k === 0 || await page.waitForFunction((was) => window.pl0.machine.steps !== was, { timeout: 30000 },
        seen[k - 1].steps).then(() => true, () => false);
      if (!moved) break;
      seen.push(await page.evaluate(() => {
        const m = window.pl0.machine;
        const current = document.querySelector('#code li.current');
        return {
          steps: m.steps, shownSteps: document.getElementById('reg-steps').textContent,
          current: current ? Number(current.dataset.index) : -1, p: m.p,
          marked: document.querySelectorAll('#editor .cm-current-instruction').length,
          x: document.querySelector('#cell-4 .val')?.textContent ?? null, // x, in the main frame
        };
      }));
    }
    const xs = new Set(seen.map((v) => v.x));
    check('Continue: the machine view moves as it runs: steps, current instruction and line, stack',
      seen.length === 6 && xs.size >= 4 && seen.every((v) => Number(v.shownSteps) >= v.steps && v.current === v.p && v.marked === 1),
      JSON.stringify(seen));
    // On until the console's window, and then the session's own, have
    // dropped the start of the run.
    await page.waitForFunction(() => window.pl0.transcript === null, { timeout: 120000, polling: 500 });
    const worker = page.workers().find((w) => w.url().endsWith('worker.js'));
    await worker.evaluate(() => new Promise((resolve) => {
      const poll = () => (self.pl0.dropped > 0 ? resolve() : setTimeout(poll, 200));
      poll();
    }));
    await page.keyboard.press('Escape');
    await waitStatus(/stopped/, 5000);
    await drawn();
    const printed = (await page.$eval('#printed', (e) => e.textContent)).split('\n').filter((l) => l !== '');
    const values = printed.map(Number);
    const last = (await page.$eval('#console', (e) => e.textContent)).split('\n').filter((l) => /^-?\d+$/.test(l)).pop();
    check('Continue: after the console\'s window dropped the start, "printed so far" still shows the last values',
      values.length >= 4 && values[values.length - 1] === Number(last) && values.every((v, k) => Number.isInteger(v) && (k === 0 || v === (values[k - 1] === 32767 ? -32768 : values[k - 1] + 1))),
      `${JSON.stringify(printed)}, the console's last ${last}`);
    // Back over the last values stored: the page is given the transcript
    // the session keeps, whose start went before; it says so, and the
    // values stay.
    for (let k = 0; k < 12; k++) {
      const before = await page.evaluate(() => window.pl0.machine.steps);
      await page.click('#back');
      await page.waitForFunction((n) => window.pl0.machine.steps < n, { timeout: 10000 }, before);
    }
    await drawn();
    const afterBack = (await page.$eval('#printed', (e) => e.textContent)).split('\n').filter((l) => l !== '').map(Number);
    const consoleNow = await page.$eval('#console', (e) => e.textContent);
    const lastNow = consoleNow.split('\n').filter((l) => /^-?\d+$/.test(l)).pop();
    check('Back: after a long Continue the console says its start is not shown, and "printed so far" keeps the values',
      /characters of output not shown/.test(consoleNow) && afterBack.length >= 4 && afterBack[afterBack.length - 1] === Number(lastNow) &&
        Number(lastNow) < values[values.length - 1], `${JSON.stringify(afterBack)}, the console's last ${lastNow}`);
  }


  // 5. The stack in the program's own words. For the nested example, after
  // every step: each frame is titled by the procedure its call went to in
  // TAB.SYM, each cell of a variable shows the name TAB.SYM gives that
  // level and address, the link cells their roles; a lod or sto that
  // reaches out marks the cell the trace reads or writes; after a ret the
  // frame's cells stay above the top as old values.
  {
    const scopeSource = readFileSync(join(root, 'examples', 'scope.pl0'), 'utf8');
    const { trace: scopeTrace } = pl0runOn('scope.pl0', scopeSource);
    const { table } = listingOf(nativeRun('scope.pl0', scopeSource).tabsym);
    const names = new Map(table.filter((e) => e.kind === 'variable').map((e) => [`${e.level}:${e.adr}`, e.name]));
    const wantFrames = namedFramesOfTrace(scopeTrace, table);
    await page.select('#examples', 'scope.pl0');
    await page.click('#debug');
    await waitStatus(/stepping/);
    let wrong = 0;
    let variables = 0;
    let reaches = 0;
    let olds = 0;
    const complain = (what) => { if (wrong++ < 4) console.log(`     ${what}`); };
    let before = null;
    for (const [k, row] of scopeTrace.entries()) {
      await stepOnce();
      const regs = await registers();
      if (regs.phase !== 'running') break;
      const shown = await stackShown();
      const want = wantFrames[k];
      if (shown.length !== want.length) complain(`step ${row.step}: ${shown.length} frames, the trace has ${want.length}`);
      for (const [j, f] of shown.entries()) {
        const w = want[j];
        if (!w) continue;
        if (f.title !== w.title) complain(`step ${row.step}: frame at ${f.base} titled ${f.title}, not ${w.title}`);
        for (const c of f.cells) {
          const off = c.addr - f.base;
          const role = ['sl', 'dl', 'ra'][off];
          const name = names.get(`${w.level}:${off}`);
          if (role && c.role !== role) complain(`step ${row.step}: cell ${c.addr} is ${c.role}, not ${role}`);
          if (!role && name !== undefined && (c.role !== 'var' || c.name !== name)) {
            complain(`step ${row.step}: cell ${c.addr} of ${f.title} named ${c.name}, not ${name}`);
          }
          if (!role && name === undefined && c.role === 'var') complain(`step ${row.step}: cell ${c.addr} named ${c.name}, TAB.SYM has none`);
          if (c.role === 'var') variables++;
        }
      }
      // The next instruction reaching out through static links.
      const next = scopeTrace[k + 1];
      if (next && (next.f === 'LOD' || next.f === 'STO') && next.l > 0) {
        reaches++;
        let base = regs.b;
        for (let l = next.l; l > 0; l--) base = regs.stack[base];
        const cells = shown.flatMap((f) => f.cells.filter((c) => c.reached).map((c) => ({ ...c, frame: f })));
        if (cells.length !== 1 || cells[0].addr !== base + next.a || !cells[0].frame.reached ||
          (next.f === 'LOD' && String(cells[0].value) !== next.value)) {
          complain(`step ${row.step}: the ${next.f} ${next.l} ${next.a} marks ${JSON.stringify(cells.map((c) => c.addr))}, not ${base + next.a}`);
        }
      }
      // The cells a ret leaves above the top.
      if (row.f === 'RET' && before) {
        const gone = before.shown[0].cells;
        const old = new Map((await oldCells()).map((c) => [c.addr, c.value]));
        for (const c of gone) {
          if (c.addr > regs.t && old.has(c.addr) && old.get(c.addr) !== c.value) complain(`step ${row.step}: old cell ${c.addr} shows ${old.get(c.addr)}, it held ${c.value}`);
        }
        if (!gone.some((c) => old.has(c.addr))) complain(`step ${row.step}: the returned frame's cells are not shown as old values`);
        olds++;
        if (olds === 1) await page.screenshot({ path: join(shots, 'stale.png') });
      }
      if (next?.f === 'STO' && next.l === 2) await page.screenshot({ path: join(shots, 'names.png') });
      before = { shown };
    }
    check(`Names: at every step of scope.pl0 each frame has its procedure's name and ${variables} variable cells their names from TAB.SYM`,
      wrong === 0 && variables > 50 && reaches > 3 && olds >= 2, `${wrong} wrong, ${reaches} reaches, ${olds} returns`);
  }

  // 6. A recursion 200 deep overflows the stack: the last state stays,
  // with the reason; the main program's frame and the top ones show, the
  // middle folds into one line that opens on a click; static links are on
  // the left, dynamic links on the right, one return address.
  {
    const deepSource = 'var n;\nprocedure r;\nbegin\n  if n > 0 then\n  begin\n    n := n - 1;\n    call r\n  end\nend;\nbegin\n  n := 200;\n  call r\nend.\n';
    const want = pl0runOn('prog.pl0', deepSource).messages;
    await typeSource(deepSource);
    await page.click('#debug');
    await waitStatus(/stepping/);
    await page.click('#continue');
    await waitStatus(/finished/, 30000);
    const m = await registers();
    let depth = 0;
    for (let base = m.b; base >= 1; base = m.stack[base + 1]) depth++;
    const frames = await stackShown();
    const visible = frames.filter((f) => !f.hidden);
    const fold = await page.$eval('#frames-fold', (e) => e.textContent).catch(() => null);
    const ended = await page.$eval('#machine-end', (e) => (e.hidden ? '' : e.textContent));
    check('Deep: a stack overflow leaves the last state on screen with the reason and pl0run\'s status',
      m.phase === 'finished' && depth > 120 && frames.length === depth && /stack overflow/.test(ended) &&
      /exit status 5/.test(ended) && want.some((l) => /stack overflow/.test(l)) && /exit status 5/.test(await status()),
      `${depth} frames, ${ended}, ${await status()}`);
    check('Deep: the main program\'s frame and three top frames show, the middle is one line',
      visible.length === 4 && visible[3].title === 'main program' && visible[3].base === 1 &&
      visible.slice(0, 3).every((f) => f.title === 'r') && fold === `\u2026 ${depth - 4} frames \u2026`,
      `${visible.map((f) => f.title)} ${fold}`);
    const sides = await page.evaluate(() => {
      const stack = document.getElementById('stack').getBoundingClientRect();
      const svg = document.getElementById('arrows').getBoundingClientRect();
      return [...document.querySelectorAll('#arrows path.arrow')].map((p) => {
        const [x] = p.getAttribute('d').slice(1).split(',').map(Number);
        return { kind: p.getAttribute('class').split(' ')[1], x: x + svg.left, left: stack.left, right: stack.right };
      });
    });
    check('Deep: static links start on the left of the stack, dynamic links on the right, one return address',
      sides.filter((a) => a.kind === 'sl').length === 3 && sides.filter((a) => a.kind === 'dl').length === 3 &&
      sides.filter((a) => a.kind === 'ra').length === 1 &&
      sides.every((a) => (a.kind === 'dl' ? a.x > a.left + (a.right - a.left) / 2 : a.x < a.left + (a.right - a.left) / 2)),
      JSON.stringify(sides));
    await page.screenshot({ path: join(shots, 'deep.png') });
    await page.click('#frames-fold');
    const opened = (await stackShown()).filter((f) => !f.hidden).length;
    check('Deep: a click on the fold shows every frame', opened === depth, `${opened} of ${depth}`);
    // The return address on demand: the top frame's, or the one pointed at
    // (here the first call's frame, which returns into the main program).
    const returnShown = () => page.evaluate(() => ({
      targets: [...document.querySelectorAll('#code li.return-target')].map((l) => Number(l.dataset.index)),
      arrows: document.querySelectorAll('#arrows path.arrow.ra').length,
    }));
    const top = await returnShown();
    const first = await page.$$eval('#stack .frame', (fs) => fs.map((f) => ({ ra: Number(f.dataset.ra), base: Number(f.dataset.base) })).at(-2));
    await page.hover(`#stack .frame[data-base="${first.base}"] .frame-title`);
    const pointed = await returnShown();
    check('Deep: one return address, the top frame\'s or the one pointed at',
      top.arrows === 1 && JSON.stringify(top.targets) === JSON.stringify([m.stack[m.b + 2]]) &&
      pointed.arrows === 1 && JSON.stringify(pointed.targets) === JSON.stringify([first.ra]) && first.ra !== m.stack[m.b + 2],
      `${JSON.stringify(top)} ${JSON.stringify(pointed)} ${JSON.stringify(first)}`);
    await page.mouse.move(0, 0);
    await page.click('#frames-fold-close');
    check('Deep: and folds them again', (await stackShown()).filter((f) => !f.hidden).length === 4);
    // The same program run whole: the Machine tab shows where it ended.
    await page.click('#run');
    await waitStatus(/exit status/, 30000);
    await page.click('#tab-machine');
    const afterRun = await stackShown();
    check('Deep: after a whole run the Machine tab shows the last state and why it ended',
      afterRun.length === depth && /stack overflow/.test(await page.$eval('#machine-end', (e) => e.textContent)));
  }

  // 7. Code and source, both ways. While stepping the recursive example,
  // the symbol marked in the editor is the one the trace places the
  // instruction at, and the one it comes from: a LOD or STO its variable,
  // a LIT its number, an OPR its operator, a CAL its procedure, the jumps
  // of if and while their keyword. Pointing at an instruction marks its
  // symbol; the cursor on a symbol marks its instructions.
  {
    const { table } = listingOf(nativeRun('recursion.pl0', recSource).tabsym);
    const varAt = (l, a) => table.find((e) => e.kind === 'variable' && e.adr === a)?.name;
    const proc = (a) => table.find((e) => e.kind === 'procedure' && e.adr === a)?.name;
    const opSymbol = { 2: '+', 3: '-', 4: '*', 5: '/', 6: '%', 8: '=', 9: '#', 10: '<', 11: '>=', 12: '>', 13: '<=' };
    const from = (row) => {
      switch (row.f) {
        case 'LOD': case 'STO': return varAt(row.l, row.a);
        case 'LIT': return String(row.a);
        case 'OPR': return row.a === 7 ? 'odd' : row.a === 1 ? '-' : opSymbol[row.a];
        case 'CAL': return proc(row.a);
        case 'JMC': return symbolAt(recSource, row.place) === 'while' ? 'while' : 'if';
        default: return undefined;
      }
    };
    await page.select('#examples', 'recursion.pl0');
    await page.click('#debug');
    await waitStatus(/stepping/);
    let wrong = 0;
    let checked = 0;
    for (const [k, row] of trace.entries()) {
      const next = trace[k + 1];
      await stepOnce();
      if (!next) break;
      const got = await markedTexts('cm-current-symbol');
      const want = symbolAt(recSource, next.place);
      const source = from(next);
      checked++;
      if (got.length !== 1 || got[0] !== want || (source !== undefined && got[0] !== source)) {
        if (wrong++ < 4) console.log(`     step ${next.step} ${next.f} ${next.l} ${next.a} at ${next.place}: marked ${JSON.stringify(got)}, the source has ${want}, it comes from ${source}`);
      }
    }
    check(`Source: at each of ${checked} steps the editor marks the symbol the instruction comes from`, wrong === 0 && checked > 100);
    // Pointing at each instruction marks the symbol of its place.
    const places = new Map(trace.map((r) => [r.index, r.place]));
    wrong = 0;
    for (const [index, place] of places) {
      await page.hover(`#code-${index}`);
      const got = await markedTexts('cm-linked-symbol');
      if (got.length !== 1 || got[0] !== symbolAt(recSource, place)) {
        if (wrong++ < 4) console.log(`     instruction ${index} at ${place}: marked ${JSON.stringify(got)}`);
      }
    }
    check('Source: pointing at an instruction marks its symbol in the editor', wrong === 0 && places.size > 15);
    await page.hover('#code-7');
    await page.screenshot({ path: join(shots, 'code-to-source.png') });
    // The cursor on each symbol of line 6, "f := f * n;": its instructions.
    wrong = 0;
    const line6 = recSource.split('\n')[5];
    for (const sym of symbolsOfLine(line6)) {
      await page.evaluate((pos) => {
        const v = window.pl0.view;
        v.focus();
        v.dispatch({ selection: { anchor: v.state.doc.line(6).from + pos } });
      }, sym.from);
      const got = await page.$$eval('#code li.linked', (ls) => ls.map((l) => Number(l.dataset.index)));
      const col = `6:${sym.from + 1}`;
      const want = [...places].filter(([, p]) => p === col).map(([i]) => i).sort((a, b) => a - b);
      if (JSON.stringify(got) !== JSON.stringify(want)) {
        if (wrong++ < 4) console.log(`     '${sym.text}' at ${col}: instructions ${JSON.stringify(got)}, the trace places ${JSON.stringify(want)}`);
      }
    }
    check('Source: the cursor on a symbol marks the instructions that come from it', wrong === 0);
    await page.screenshot({ path: join(shots, 'source-to-code.png') });
  }

  // 8. The compiler step by step. The recursive example, Next by Next to
  // the end: each symbol read is marked in the editor, and the table and
  // the code shown at the end are TAB.SYM's; a forward jump shows no
  // target until it is fixed up. Then a program with errors: at each
  // recovery the symbols shown skipped are the source's symbols from where
  // it began to where it stopped, and it stops at one of the stop set.
  {
    const want = listingOf(nativeRun('recursion.pl0', recSource).tabsym);
    await page.select('#examples', 'recursion.pl0');
    await page.click('#watch');
    await waitStatus(/compiling step by step/);
    const total = await page.evaluate(() => window.pl0.compiler.count);
    let wrong = 0;
    let unknownTargets = 0;
    let fixedShown = 0;
    const procShown = new Map(); // a procedure's index: its address and size as shown, each change
    for (let k = 0; k < total; k++) {
      await page.keyboard.press('F10');
      const kind = await page.$eval('#watch-now', (e) => e.dataset.kind);
      if (kind === 'read') {
        const got = await markedTexts('cm-read-symbol');
        const text = await page.$eval('#watch-symbol', (e) => e.textContent);
        if (got.length !== 1 || !text.startsWith(`'${got[0]}'`)) if (wrong++ < 4) console.log(`     step ${k + 1}: marked ${JSON.stringify(got)}, shown ${text}`);
      }
      if (kind === 'emitted' && (await page.$$eval('#watch-code tr', (rs) => rs.some((r) => r.lastChild.textContent === '?')))) unknownTargets++;
      // How each procedure's address and size show, one change after another.
      const procs = await page.$$eval('#watch-table tr', (rs) => rs.map((r) => [...r.children].map((c) => c.textContent))
        .filter((c) => c[2] === 'procedure'));
      for (const [i, , , , adr, size] of procs) {
        const shown = procShown.get(i) ?? [];
        if (shown[shown.length - 1] !== `${adr} ${size}`) shown.push(`${adr} ${size}`);
        procShown.set(i, shown);
      }
      if (kind === 'fixed' && (await page.$$('#watch-code tr.fixed-now')).length === 1) fixedShown++;
      if (k === 40) await page.screenshot({ path: join(shots, 'compiler.png') });
    }
    const rows = await page.$$eval('#watch-code tr', (rs) => rs.map((r) => [...r.children].map((c) => c.textContent)));
    const entries = await page.$$eval('#watch-table tr', (rs) => rs.map((r) => [...r.children].map((c) => c.textContent)));
    const codeSame = rows.length === want.code.length &&
      rows.every(([i, f, l, a], k) => Number(i) === want.code[k].index && f === want.code[k].mnemonic &&
        Number(l) === want.code[k].l && Number(a) === want.code[k].a);
    const tableSame = entries.length === want.table.length && entries.every(([i, name, kind, level, adr, size, value], k) => {
      const e = want.table[k];
      return Number(i) === e.index && name === e.name && kind === e.kind &&
        (e.kind === 'constant' ? Number(value) === e.value : Number(level) === e.level && Number(adr) === e.adr && Number(size) === e.size);
    });
    check(`Compiler: ${total} steps mark each symbol read, and end with TAB.SYM's code and table`,
      wrong === 0 && codeSame && tableSame && total > 50 && (await page.evaluate(() => window.pl0.compiler.pos)) === total - 1,
      `code ${codeSame}, table ${tableSame}`);
    check('Compiler: forward jumps show no target until they are fixed up, then the fix-up is shown', unknownTargets > 3 && fixedShown === 3, `${unknownTargets} ${fixedShown}`);
    const procs = want.table.filter((e) => e.kind === 'procedure');
    check('Compiler: a procedure shows ? for its address and size until its code begins, then TAB.SYM\'s numbers',
      procs.length > 0 && procs.every((e) => JSON.stringify(procShown.get(String(e.index))) === JSON.stringify(['? ?', `${e.adr} ${e.size}`])),
      JSON.stringify([...procShown]));
    // Back to the start, then on to each instruction emitted.
    for (let k = 0; k < total; k++) await page.click('#watch-back');
    let emitted = 0;
    while (!(await page.$eval('#watch-next-code', (b) => b.disabled))) {
      await page.click('#watch-next-code');
      const n = await page.$$eval('#watch-code tr', (rs) => rs.length);
      if (n !== emitted + 1 && emitted < want.code.length) break;
      emitted = n;
      if (emitted === want.code.length) break;
    }
    check('Compiler: Next instruction goes from one instruction emitted to the next', emitted === want.code.length, `${emitted}`);

    const errSrc = 'const limit := 10;\nvar i, total\nbegin\n  i := 0; total = 0 0 0;\n  while i < limit\n  begin\n    total := total + i;\n    i := i + 1 2\n  end;\n  call total\nend.\n';
    await typeSource(errSrc);
    await page.click('#watch');
    await waitStatus(/compiling step by step/);
    const steps = await page.evaluate(() => window.pl0.compiler.count);
    let recoveries = 0;
    let skippedSome = 0;
    wrong = 0;
    let start = null;
    for (let k = 0; k < steps; k++) {
      await page.click('#watch-next');
      const kind = await page.$eval('#watch-now', (e) => e.dataset.kind);
      if (kind === 'recovering') start = await markPlace('cm-read-symbol');
      if (kind !== 'recovered' || !start) continue;
      recoveries++;
      const end = await markPlace('cm-read-symbol');
      const lines = errSrc.split('\n');
      const expected = [];
      for (let l = start.line; l <= end.line; l++) {
        for (const s of symbolsOfLine(lines[l - 1])) {
          if ((l > start.line || s.from >= start.index) && (l < end.line || s.from < end.index)) expected.push(s.text);
        }
      }
      const skipped = await page.$$eval('#watch-skipped code', (cs) => cs.map((c) => c.textContent));
      const stop = await page.$$eval('#watch-stop code', (cs) => cs.map((c) => c.textContent));
      const at = await markedTexts('cm-read-symbol');
      const atSpelled = /^[a-z]/.test(at[0]) && !['begin', 'end', 'if', 'then', 'while', 'do', 'call', 'const', 'var', 'procedure', 'odd'].includes(at[0]) ? 'a name' : /^[0-9]/.test(at[0]) ? 'a number' : at[0];
      if (JSON.stringify(skipped) !== JSON.stringify(expected) || !stop.includes(atSpelled)) {
        if (wrong++ < 4) console.log(`     recovery ${recoveries}: skipped ${JSON.stringify(skipped)}, the source has ${JSON.stringify(expected)}; stopped at ${at} of ${JSON.stringify(stop)}`);
      }
      if (skipped.length) {
        skippedSome++;
        if (skippedSome === 1) await page.screenshot({ path: join(shots, 'compiler-recovery.png') });
      }
      start = null;
    }
    check(`Compiler: at each of ${recoveries} recoveries the symbols shown skipped are those of the source, up to one of the stop set`,
      wrong === 0 && recoveries >= 3 && skippedSome >= 2, `${recoveries} recoveries, ${skippedSome} with skipped symbols`);
    await page.click('#watch-end');
    await page.click('#watch-next-error').catch(() => {});
  }

  // 9. Errors in the editor and statuses as pl0run gives them: each
  // diagnostic is a lint mark on its symbol with a gutter marker; compile
  // errors 4, a run-time error 5, the step limit 124 (and the transcript
  // pl0run prints with --max-steps); no word doubled.
  {
    await page.select('#examples', 'errors.pl0');
    await page.click('#run');
    await waitStatus(/exit status/);
    const errSource = readFileSync(join(root, 'examples', 'errors.pl0'), 'utf8');
    const messages = pl0runOn('errors.pl0', errSource).messages.filter((l) => /: error \d+:/.test(l));
    const places = messages.map((l) => /^[^:]*:(\d+):(\d+):/.exec(l)).map((m) => `${m[1]}:${m[2]}`);
    // The marks are the language server's, which it sends a moment after
    // the last edit, whether the program runs or not.
    await page.waitForFunction((n) => document.querySelectorAll('.cm-lint-marker-error').length === n,
      { timeout: 10000 }, new Set(places.map((p) => p.split(':')[0])).size).catch(() => {});
    // Each mark as the text it underlines, or for a point past a line's
    // end (a missing ';' after the last symbol) its place.
    const marks = await page.evaluate(() => {
      const v = window.pl0.view;
      return [...document.querySelectorAll('.cm-lintRange-error, .cm-lintPoint-error')].map((e) => {
        const pos = v.posAtDOM(e);
        const line = v.state.doc.lineAt(pos);
        return e.classList.contains('cm-lintPoint') ? `${line.number}:${pos - line.from + 1}` : e.textContent;
      });
    });
    const gutter = await page.$$eval('.cm-lint-marker-error', (es) => es.length);
    const wantMarks = [...new Set(places)].map((p) => symbolAt(errSource, p) ?? p);
    const lines = new Set(places.map((p) => p.split(':')[0]));
    check('Lint: every compile error is marked on its symbol, with a marker in the gutter on its line',
      wantMarks.every((t) => marks.includes(t)) && marks.length === wantMarks.length && gutter === lines.size,
      `${JSON.stringify(marks)} ${JSON.stringify(wantMarks)} gutter ${gutter}`);
    await page.screenshot({ path: join(shots, 'lint.png') });
    const statusOf = (src, extra = []) => {
      const dir = mkdtempSync(join(tmpdir(), 'pl0-web-'));
      try {
        writeFileSync(join(dir, 'prog.pl0'), src);
        const r = spawnSync(pl0run, ['--no-listing', ...extra, 'prog.pl0'], { cwd: dir });
        return { status: r.status, stdout: r.stdout.toString('latin1') };
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    };
    const cases = [
      ['compile errors', errSource, /^6 compile errors, not run; exit status 4$/],
      ['a division by zero', 'var x;\nbegin x := 1 / 0 end.\n', /^run-time error; exit status 5$/],
      ['a stack overflow', 'procedure p;\nbegin call p end;\ncall p.\n', /^run-time error; exit status 5$/],
      ['no error', 'var x;\nbegin x := 1 end.\n', /^exit status 0$/],
      ['a warning only', 'var x, x;\nbegin x := 1 end.\n', /^exit status 0$/],
    ];
    let wrong = 0;
    for (const [what, src, re] of cases) {
      await typeSource(src);
      await page.click('#run');
      await waitStatus(/exit status/);
      const shown = await status();
      const want = statusOf(src).status;
      if (!re.test(shown) || !shown.endsWith(`exit status ${want}`)) if (wrong++ < 4) console.log(`     ${what}: ${shown}, pl0run ${want}`);
    }
    check('Status: compile errors, run-time errors and success in pl0run\'s words and numbers', wrong === 0);
    const loop = 'var x;\nbegin\n  x := 0;\n  while 1 = 1 do x := x + 1\nend.\n';
    await typeSource(loop);
    await page.evaluate(() => { window.pl0.stepLimit = 1000; });
    await page.click('#run');
    await waitStatus(/exit status/);
    const limited = statusOf(loop, ['--max-steps=1000']);
    const shownLimit = await status();
    const transcript = await page.evaluate(() => window.pl0.transcript);
    check('Status: a run at the step limit is pl0run\'s 124 with its transcript',
      limited.status === 124 && shownLimit === 'step limit: stopped after 1000 steps; exit status 124' &&
      transcript === `Zadej jmeno souboru obsahujiciho zdrojovy text: ${limited.stdout}`, `${shownLimit}`);
    await page.evaluate((n) => { window.pl0.stepLimit = n; }, pageLimit);
    await typeSource('var x;\nbegin x := 7 / 0; x := 7 % 0 end.\n');
    await page.click('#run');
    await waitStatus(/exit status/);
    const texts = await page.$$eval('#diagnostics li', (ls) => ls.map((l) => l.textContent));
    check('Status: no words doubled in a run-time error',
      texts.length === 2 && texts.every((t) => (t.match(/while running/g) ?? []).length <= 1 && (t.match(/run time/g) ?? []).length === 1 &&
        !/\b(\w+ \w+)\b.*\b\1\b/.test(t)), JSON.stringify(texts));
  }

  // 10. A page a newcomer finds the way in: one label per action, an
  // edited program kept when an example is chosen, the help with the
  // instructions and every error of docs/errors.md, Share into the address
  // and back byte for byte, the keyboard.
  {
    const labels = await page.$$eval('button:not([role=tab])', (bs) => bs.filter((b) => b.offsetParent !== null || b.closest('[role=tabpanel]'))
      .map((b) => (b.getAttribute('aria-label') || b.textContent).trim()).filter((l) => l && l !== '?'));
    const twice = labels.filter((l, k) => labels.indexOf(l) !== k && !/^What error/.test(l));
    check('Newcomer: one label per action', twice.length === 0 && labels.includes('Debug') && labels.includes('Step'), JSON.stringify(twice));

    const mine = 'var mine;\nbegin\n\tmine := 42 \u00e9\nend.';
    await typeSource(mine);
    await page.select('#examples', 'loops.pl0');
    const loaded = await page.evaluate(() => window.pl0.view.state.doc.toString());
    const kept = await status();
    await page.click('.cm-content');
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await page.keyboard.up('Control');
    const undone = await page.evaluate(() => window.pl0.view.state.doc.toString());
    await page.select('#examples', 'scope.pl0');
    await page.select('#examples', '');
    const back = await page.evaluate(() => window.pl0.view.state.doc.toString());
    check('Newcomer: an example does not lose the program edited; undo or "(your program)" brings it back',
      loaded.startsWith('var a, b, t') && /kept/.test(kept) && undone === mine && back === mine, `${JSON.stringify(undone)} ${JSON.stringify(back)}`);

    await page.click('#help');
    const help = await page.evaluate(() => ({
      shown: !document.getElementById('panel-help').hidden,
      instructions: [...document.querySelectorAll('#help-instructions tr')].map((r) => r.firstChild.textContent),
      operations: document.querySelectorAll('#help-operations tr').length,
      errors: [...document.querySelectorAll('#help-errors details')].map((d) => d.querySelector('summary').textContent),
      meanings: [...document.querySelectorAll('#help-errors details')].map((d) => d.querySelector('.meaning').textContent),
      words: document.getElementById('help-errors').textContent,
    }));
    const doc = readFileSync(join(root, 'docs', 'errors.md'), 'utf8');
    const sections = [...doc.matchAll(/^## (\d+): (.*)\n\n> (.*)$/gm)];
    const headings = sections.map((m) => `error ${m[1]} ${m[3].replace(/`/g, '')}`);
    const meanings = [...doc.matchAll(/^## (\d+): (.*)$/gm)].map((m) => m[2].replace(/`/g, ''));
    const titles = help.errors.map((t) => t.replace(/^error \d+ /, ''));
    check('Help: every error is titled by a plain sentence, its meaning under it',
      sections.length === meanings.length && JSON.stringify(help.meanings) === JSON.stringify(meanings) &&
      titles.every((t) => /^[A-Z].*\.$/.test(t) && !/\bfactor\b/.test(t)) &&
      titles[help.errors.findIndex((t) => t.startsWith('error 23 '))] === 'An operator or a ";" is missing after a name, a number or a ")".',
      JSON.stringify(titles));
    check('Help: no entry shows a template hole', !/[{}]/.test(help.words) && /the marked symbol/.test(help.words),
      (help.words.match(/.{0,40}[{}].{0,40}/) ?? [''])[0]);
    const mnemonics = ['LIT', 'OPR', 'LOD', 'STO', 'CAL', 'RET', 'INT', 'JMP', 'JMC'];
    check('Help: the instruction table and every error of docs/errors.md',
      help.shown && JSON.stringify(help.instructions) === JSON.stringify(mnemonics) && help.operations === 14 &&
      JSON.stringify(help.errors) === JSON.stringify(headings), JSON.stringify(help.errors.slice(0, 3)));
    await page.screenshot({ path: join(shots, 'help.png') });
    await typeSource('var x;\nbegin x = 1 end.\n');
    await page.click('#run');
    await waitStatus(/exit status 4/);
    await page.click('#diagnostics .explain');
    const opened = await page.evaluate(() => [...document.querySelectorAll('#help-errors details[open]')].map((d) => d.id));
    check('Help: the ? of an error opens its entry', !(await page.$eval('#panel-help', (p) => p.hidden)) && opened.includes('help-error-13'), JSON.stringify(opened));
    // Where the ? leaves an entry: whole in view, at the panel's top as far
    // as the list below it lets it go, never at the bottom edge cut off.
    const placeOf = (n) => page.evaluate((id) => {
      const panel = document.getElementById('panel-help').getBoundingClientRect();
      const item = document.getElementById(id);
      const r = item.getBoundingClientRect();
      return { open: item.open, panelTop: panel.top, panelBottom: panel.bottom, top: r.top, bottom: r.bottom,
        focused: document.activeElement === item.querySelector('summary') };
    }, `help-error-${n}`);
    const at13 = await placeOf(13);
    check('Help: the ? scrolls its entry whole into view, towards the top of the panel',
      at13.open && at13.focused && at13.top >= at13.panelTop - 1 && at13.bottom <= at13.panelBottom + 1 &&
      at13.top < (at13.panelTop + at13.panelBottom) / 2, JSON.stringify(at13));
    // An entry far down the list: its ? scrolls it to the panel's top,
    // not to the bottom edge.
    await page.click('#tab-console');
    await typeSource('var x;\nbegin x := 100000 end.\n');
    await page.click('#run');
    await waitStatus(/exit status 4/);
    await page.click('#diagnostics .explain');
    const at30 = await placeOf(30);
    check('Help: the ? of an entry near the end shows it whole',
      at30.open && at30.focused && at30.top >= at30.panelTop - 1 && at30.bottom <= at30.panelBottom + 1, JSON.stringify(at30));

    // Share: bytes of every kind, and an address opened anew.
    const shared = 'var t\u00e9, x;\nbegin\n\tx := 1;   \n  x := x + 2 \u{1F642}\nend.\n\n  ';
    await typeSource(shared);
    await page.click('#share');
    await waitStatus(/address/);
    const address = page.url();
    const fragment = new URL(address).hash;
    const inflated = fragment.startsWith('#src=')
      ? inflateRawSync(Buffer.from(fragment.slice(5).replace(/-/g, '+').replace(/_/g, '/'), 'base64')).toString('utf8') : null;
    const other = await browser.newPage();
    await other.goto(address, { waitUntil: 'load' });
    await other.waitForFunction((t) => window.pl0?.view.state.doc.toString() === t, { timeout: 10000 }, shared).catch(() => {});
    const opened2 = await other.evaluate(() => window.pl0.view.state.doc.toString());
    await other.close();
    await page.evaluate(() => history.replaceState(null, '', location.pathname)); // the address as it was
    check('Share: the address holds the program compressed, and opening it reproduces it byte for byte',
      inflated === shared && opened2 === shared && fragment.length < 200, `${JSON.stringify(opened2)} ${fragment.length}`);

    // The keyboard: tabs by arrow keys, the compiler by F10, every control named.
    await page.focus('#tab-console');
    await page.keyboard.press('ArrowRight');
    const onTabsym = await page.evaluate(() => document.activeElement.id === 'tab-tabsym' && !document.getElementById('panel-tabsym').hidden);
    await page.keyboard.press('End');
    const onHelp = await page.evaluate(() => document.activeElement.id === 'tab-help');
    await page.keyboard.down('Shift');
    await page.keyboard.press('F9');
    await page.keyboard.up('Shift');
    await waitStatus(/compiling step by step/);
    await page.keyboard.press('F10');
    await page.keyboard.press('F10');
    const pos = await page.evaluate(() => window.pl0.compiler.pos);
    const unnamed = await page.$$eval('button, select, [role=tab], input', (es) => es.filter((e) => !(e.getAttribute('aria-label') || e.textContent.trim() || e.title)).length);
    const live = await page.$eval('#status', (e) => e.getAttribute('role') === 'status' && e.getAttribute('aria-live') === 'polite');
    check('Keyboard: tabs by arrow keys, Shift+F9 and F10 step the compiler, every control has a name, the status is announced',
      onTabsym && onHelp && pos === 1 && unnamed === 0 && live, `${onTabsym} ${onHelp} ${pos} ${unnamed}`);
  }

  // 11. The language server in the page, the one pl0lsp runs for every
  // editor: while a program is typed, and before any run, its errors and
  // warnings are marked on their symbols in pl0run's words, and a hover on
  // a name tells what pl0lsp tells, the level and address TAB.SYM lists.
  {
    const src = 'const k = 7;\nvar x, x;\nprocedure p;\n  var y;\n  begin y := k; x := y + z end;\nbegin call p end.\n';
    const said = pl0runOn('prog.pl0', src).messages.map((l) => l.replace(/^[^:]*:\d+:\d+: /, ''));
    await page.click('#tab-console');
    await typeSource(src);
    await page.waitForSelector('.cm-lintRange-error', { timeout: 10000 }).catch(() => {});
    await page.waitForSelector('.cm-lintRange-warning', { timeout: 10000 }).catch(() => {});
    const errorMarks = await markedTexts('cm-lintRange-error');
    const warningMarks = await markedTexts('cm-lintRange-warning');
    // A pointer on the error's mark: the editor's tooltip words it.
    const pointAt = async (line, index) => {
      const at = await page.evaluate((l, k) => {
        const v = window.pl0.view;
        const c = v.coordsAtPos(v.state.doc.line(l).from + k);
        return { x: c.left + 2, y: (c.top + c.bottom) / 2 };
      }, line, index);
      await page.mouse.move(1, 1);
      await page.mouse.move(at.x, at.y);
    };
    await pointAt(5, src.split('\n')[4].indexOf('z'));
    await page.waitForSelector('.cm-tooltip-lint', { timeout: 10000 }).catch(() => {});
    const tip = await page.$$eval('.cm-tooltip-lint .cm-diagnosticText', (es) => es.map((e) => e.textContent));
    await page.screenshot({ path: join(shots, 'lsp-diagnostic.png') });
    check('Language server: an undeclared name and a name declared twice are marked as typed, in pl0run\'s words',
      JSON.stringify(errorMarks) === '["z"]' && warningMarks.includes('x') && said.length === 2 &&
        tip.length === 1 && tip[0].split('\n')[0] === said.find((m) => m.startsWith('error')),
      `${JSON.stringify(errorMarks)} ${JSON.stringify(warningMarks)} ${JSON.stringify(tip)} ${JSON.stringify(said)}`);
    // The hover on y where it is assigned.
    const line = 5;
    const index = src.split('\n')[4].indexOf('y');
    await pointAt(line, index);
    await page.waitForFunction(() => /variable/.test(document.querySelector('.cm-tooltip-hover')?.textContent ?? ''),
      { timeout: 10000 }).catch(() => {});
    const hover = await page.$eval('.cm-tooltip-hover', (e) => e.textContent).catch(() => '');
    await page.screenshot({ path: join(shots, 'lsp-hover.png') });
    const words = (t) => t.replace(/\*\*|```/g, ' ').replace(/\s+/g, ' ').trim();
    const want = pl0lspHover(src, line - 1, index);
    const dir = mkdtempSync(join(tmpdir(), 'pl0-web-'));
    let listing;
    try {
      writeFileSync(join(dir, 'prog.pl0'), src);
      spawnSync(pl0run, ['--listing=TAB.SYM', 'prog.pl0'], { cwd: dir });
      listing = listingOf(readFileSync(join(dir, 'TAB.SYM'), 'latin1'));
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
    const y = listing.table.find((e) => e.name === 'y');
    check('Language server: a hover on a variable tells what pl0lsp tells, with its level and address',
      want !== null && words(hover) === words(want) && hover.includes(`level ${y.level}, address ${y.adr}`),
      `${JSON.stringify(hover)}\n     pl0lsp ${JSON.stringify(want)}`);
    await page.mouse.move(1, 1);

    // Completion at the cursor in q: the names visible there and the
    // keywords, not p's own variable. F2 on q's variable renames it at its
    // declaration and its use; a keyword as the new name is refused, and
    // the source stays.
    const prog = 'var alpha;\nprocedure p;\n  var gamma;\n  begin gamma := 1 end;\nprocedure q;\n  var delta;\n  begin delta := alpha; \n  end;\nbegin call q end.\n';
    const progLines = prog.split('\n');
    await typeSource(prog);
    const cursor = (l, k) => page.evaluate((line, index) => {
      const v = window.pl0.view;
      v.focus();
      v.dispatch({ selection: { anchor: v.state.doc.line(line).from + index } });
    }, l, k);
    await cursor(7, progLines[6].length);
    await page.keyboard.down('Control');
    await page.keyboard.press('Space');
    await page.keyboard.up('Control');
    await page.waitForSelector('.cm-tooltip-autocomplete li', { timeout: 10000 }).catch(() => {});
    const offered = await page.$$eval('.cm-tooltip-autocomplete .cm-completionLabel', (es) => es.map((e) => e.textContent));
    await page.screenshot({ path: join(shots, 'lsp-completion.png') });
    check('Language server: completion offers the names visible at the cursor and the keywords, not another procedure\'s',
      ['alpha', 'delta', 'p', 'q', 'call', 'while'].every((n) => offered.includes(n)) && !offered.includes('gamma'),
      JSON.stringify(offered));
    await page.keyboard.press('Escape');
    const renameTo = async (name) => {
      await cursor(6, progLines[5].indexOf('delta') + 1);
      await page.keyboard.press('F2');
      const input = await page.waitForSelector('.cm-lsp-rename-panel input[name=name]', { timeout: 10000 });
      await input.evaluate((e, n) => { e.value = n; }, name);
      await input.press('Enter');
    };
    await renameTo('total');
    const renamedWant = prog.replaceAll('delta', 'total');
    await page.waitForFunction((want) => window.pl0.view.state.doc.toString() === want, { timeout: 10000 }, renamedWant)
      .catch(() => {});
    const renamed = await page.evaluate(() => window.pl0.view.state.doc.toString());
    await renameTo('begin');
    await page.waitForSelector('.cm-lsp-message-error', { timeout: 10000 }).catch(() => {});
    const refusal = await page.$eval('.cm-lsp-message-error', (e) => e.textContent).catch(() => '');
    await page.screenshot({ path: join(shots, 'lsp-rename.png') });
    await page.click('.cm-lsp-message-error button').catch(() => {});
    const after = await page.evaluate(() => window.pl0.view.state.doc.toString());
    const dismissed = await page.$('.cm-lsp-message-error') === null;
    check('Language server: F2 renames a variable where it is declared and used, and refuses a keyword',
      renamed === renamedWant && after === renamedWant && /keyword/.test(refusal) && dismissed,
      `${JSON.stringify(renamed)} ${JSON.stringify(refusal)}`);
    await page.keyboard.press('Escape');

    // A quick fix of the server's on an error's mark: in errors.pl0, '='
    // for an assignment becomes ':=', and the error goes.
    await page.select('#examples', 'errors.pl0');
    const fixLine = readFileSync(join(root, 'examples', 'errors.pl0'), 'utf8').split('\n')[3];
    await page.waitForFunction(() => document.querySelectorAll('.cm-lint-marker-error').length > 0, { timeout: 10000 })
      .catch(() => {});
    await pointAt(4, fixLine.indexOf(' = ') + 1);
    const fix = await page.waitForFunction(() => [...document.querySelectorAll('.cm-tooltip-lint .cm-diagnosticAction')]
      .find((b) => b.textContent === "Replace with ':='"), { timeout: 10000 }).catch(() => null);
    await page.screenshot({ path: join(shots, 'lsp-fix.png') });
    if (fix) await fix.asElement().click();
    const fixedLine = fixLine.replace(' = ', ' := ');
    await page.waitForFunction((want) => window.pl0.view.state.doc.line(4).text === want, { timeout: 10000 }, fixedLine)
      .catch(() => {});
    const lineMarked = () => page.evaluate(() => [...document.querySelectorAll('.cm-lintRange-error')]
      .some((e) => window.pl0.view.state.doc.lineAt(window.pl0.view.posAtDOM(e)).number === 4));
    await page.waitForFunction(() => ![...document.querySelectorAll('.cm-lintRange-error')]
      .some((e) => window.pl0.view.state.doc.lineAt(window.pl0.view.posAtDOM(e)).number === 4), { timeout: 10000 })
      .catch(() => {});
    check('Language server: a quick fix on an error\'s mark puts \':=\' for \'=\', and the error goes',
      fix !== null && (await page.evaluate(() => window.pl0.view.state.doc.line(4).text)) === fixedLine && !(await lineMarked()),
      JSON.stringify(await page.evaluate(() => window.pl0.view.state.doc.line(4).text)));
    await page.mouse.move(1, 1);

    // A new worker brings a new server, and the editor opens the program
    // in it again: an error typed then is marked.
    await page.evaluate(() => window.pl0.restartWorker());
    await typeSource('var x;\nbegin x := w end.\n');
    await page.waitForFunction(() => [...document.querySelectorAll('.cm-lintRange-error')].some((e) => e.textContent === 'w'),
      { timeout: 15000 }).catch(() => {});
    check('Language server: after the worker is replaced, the new one marks the errors',
      JSON.stringify(await markedTexts('cm-lintRange-error')) === '["w"]', JSON.stringify(await markedTexts('cm-lintRange-error')));
  }

  // 12. Dark theme, and a phone.
  await page.select('#examples', 'scope.pl0');
  await page.click('#theme');
  await page.click('#run');
  await waitStatus(/exit status/);
  await page.screenshot({ path: join(shots, 'dark.png') });
  {
    // The editor's tooltips take the theme's colours: an error's reads
    // plainly on its background (contrast 4.5 or more).
    await typeSource('var x;\nbegin x := y end.\n');
    await page.waitForSelector('.cm-lintRange-error', { timeout: 10000 }).catch(() => {});
    const at = await page.evaluate(() => {
      const r = document.querySelector('.cm-lintRange-error')?.getBoundingClientRect();
      return r ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : { x: 1, y: 1 };
    });
    await page.mouse.move(1, 1);
    await page.mouse.move(at.x, at.y);
    await page.waitForSelector('.cm-tooltip-lint', { timeout: 10000 }).catch(() => {});
    const contrast = await page.evaluate(() => {
      const tip = document.querySelector('.cm-tooltip-lint');
      if (!tip) return 0;
      const rgb = (c) => c.match(/[\d.]+/g).slice(0, 3).map(Number);
      const lum = (c) => {
        const [r, g, b] = rgb(c).map((v) => (v / 255 <= 0.03928 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4));
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const text = lum(getComputedStyle(tip.querySelector('.cm-diagnosticText')).color);
      const back = lum(getComputedStyle(tip.closest('.cm-tooltip')).backgroundColor);
      return (Math.max(text, back) + 0.05) / (Math.min(text, back) + 0.05);
    });
    await page.screenshot({ path: join(shots, 'dark-lsp.png') });
    check('Dark: an error\'s tooltip in the editor reads plainly on its background', contrast >= 4.5, `contrast ${contrast.toFixed(2)}`);
    await page.mouse.move(1, 1);
    await page.select('#examples', 'scope.pl0');
  }
  await page.click('#debug');
  await waitStatus(/stepping/);
  for (let k = 0; k < 16; k++) await page.keyboard.press('F10');
  await page.waitForFunction(() => window.pl0.machine.steps >= 16);
  await page.screenshot({ path: join(shots, 'dark-step.png') });
  const phone = { width: 390, height: 844, isMobile: true, hasTouch: true };
  await page.setViewport(phone);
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
  // Stepping on a phone: wherever the page is scrolled, the step buttons
  // and the source line of the current instruction stay in view; the
  // status keeps to one line; the listing shows each instruction's line
  // whole.
  const inView = [];
  for (const to of ['top', 'middle', 'bottom']) {
    inView.push(await page.evaluate((where) => {
      const h = document.documentElement.scrollHeight;
      window.scrollTo(0, where === 'top' ? 0 : where === 'middle' ? h / 2 : h);
      const shown = (id) => {
        const r = document.getElementById(id)?.getBoundingClientRect() ?? { height: 0 };
        return r.height > 0 && r.top >= 0 && r.bottom <= window.innerHeight;
      };
      return { where, step: shown('step'), line: shown('current-line') };
    }, to));
  }
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: join(shots, 'phone-step-top.png') }); // the screen as the phone shows it
  const lineShown = await page.evaluate(() => {
    const m = window.pl0.machine;
    const i = window.pl0.code?.[m.p];
    const text = i ? window.pl0.view.state.doc.line(i.line).text.trim() : '';
    return { want: `line ${i?.line}: ${text}`, got: document.getElementById('current-line')?.textContent };
  });
  check('Phone: the step buttons and the current line stay in view, wherever the page is scrolled',
    inView.every((v) => v.step && v.line) && lineShown.got === lineShown.want, JSON.stringify({ inView, lineShown }));
  const cut = await page.$$eval('#code .src', (cells) => cells.filter((c) => {
    const text = document.createRange();
    text.selectNodeContents(c);
    return text.getBoundingClientRect().width > c.getBoundingClientRect().width; // cut, with an ellipsis
  }).map((c) => c.textContent));
  check('Phone: the listing shows each instruction\'s source line whole', cut.length === 0, JSON.stringify(cut.slice(0, 4)));
  const statusLines = [];
  for (const source of ['var x;\nbegin x := 7; x := x / 0 end.\n', 'var x;\nx := 1 +.\n']) {
    await typeSource(source);
    await page.click('#run');
    await waitStatus(/exit status/);
    statusLines.push(await page.$eval('#status', (e) => ({
      text: e.textContent, lines: Math.round(e.getBoundingClientRect().height / parseFloat(getComputedStyle(e).lineHeight)),
    })));
  }
  await page.click('#watch');
  await waitStatus(/compiling step by step/);
  statusLines.push(await page.$eval('#status', (e) => ({
    text: e.textContent, lines: Math.round(e.getBoundingClientRect().height / parseFloat(getComputedStyle(e).lineHeight)),
  })));
  check('Phone: the status keeps to one line', statusLines.every((l) => l.lines === 1), JSON.stringify(statusLines));
  // Measured against the phone's width: an emulated phone widens its
  // window to what the page needs.
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth) - phone.width;
  check('Phone: no sideways scrolling of the page', overflow <= 0, `${overflow} px`);
  // Deeper into the recursion: no arrow runs across the code listing; the
  // return address is marked on its instruction instead.
  await page.select('#examples', 'recursion.pl0');
  await page.click('#debug');
  await waitStatus(/stepping/);
  for (let k = 0; k < 60; k++) await stepOnce();
  const crossing = await page.evaluate(() => {
    const code = document.getElementById('code').getBoundingClientRect();
    return [...document.querySelectorAll('#arrows path.arrow')].map((p) => {
      const r = p.getBoundingClientRect();
      return { kind: p.getAttribute('class'), crosses: r.left < code.right && r.right > code.left && r.top < code.bottom && r.bottom > code.top };
    });
  });
  const target = await page.$$eval('#code li.return-target', (ls) => ls.length);
  check('Phone: no arrow crosses the code listing, the return address is marked on its instruction',
    crossing.length >= 4 && crossing.every((a) => !a.crosses && a.kind !== 'arrow ra') && target === 1, JSON.stringify(crossing));
  await page.screenshot({ path: join(shots, 'phone-frames.png'), fullPage: true });
  await page.click('#watch');
  await waitStatus(/compiling step by step/);
  for (let k = 0; k < 30; k++) await page.click('#watch-next');
  await page.screenshot({ path: join(shots, 'phone-compiler.png'), fullPage: true });
  await page.click('#help');
  await page.screenshot({ path: join(shots, 'phone-help.png'), fullPage: true });
  const overflow2 = await page.evaluate(() => document.documentElement.scrollWidth) - phone.width;
  check('Phone: the compiler and the help fit the width too', overflow2 <= 0, `${overflow2} px`);
  check('No errors on the page', problems.length === 0, problems.join('\n     '));
} finally {
  await close();
}
finish('all browser checks passed');
