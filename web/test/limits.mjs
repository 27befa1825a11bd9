// The page at its limits, in headless Chromium:
// - 5000 open constructs compile and run as in pl0, and 5001 stop it as
//   pl0 stops (the compiler's stack in the worker is the page's own); the
//   deepest of them ten times in one page, each as in pl0, also once the
//   browser has optimised the compiler's code;
// - Continue on an endless loop for a minute keeps the module's memory and
//   the JavaScript heaps bounded while its output streams to the console,
//   and Stop ends it;
// - a source too large for the browser's storage is told so;
// - a run's time in the page beside node build/web/pl0.js on the same
//   program, printed and not judged.
// Chromium is found on PATH, or named by PL0_CHROMIUM.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { check, finish, openBrowser, root, site } from './page.mjs';

const native = join(root, 'build', 'default', 'pl0');
const nodeForm = join(site, 'pl0.js');

const CONTINUE_MS = 60000; // how long Continue runs on the endless loop
const SAMPLE_MS = 5000; // how often its memory is looked at
const SETTLED_MS = 10000; // by then the history and the transcript are full
const MB = 1 << 20;
// The module's memory once its history and transcript are full: the
// session keeps at most 20000 states of about a kilobyte and 4 MB of
// transcript; it must not grow after that. The heaps hold a few copies
// of the transcript at most.
const MODULE_MAX = 128 * MB;
const MODULE_GROWTH_MAX = 8 * MB;
const HEAP_MAX = 256 * MB;

// A program run by the given command in a fresh directory, its name typed
// at the prompt: the console, the exit status and the wall time.
function runIn(cmd, args, name, source) {
  const dir = mkdtempSync(join(tmpdir(), 'pl0-limits-'));
  try {
    writeFileSync(join(dir, name), source);
    const t0 = performance.now();
    const r = spawnSync(cmd, args, { cwd: dir, input: `${name}\n`, maxBuffer: 256 * MB });
    return { stdout: r.stdout.toString('latin1'), status: r.status, ms: performance.now() - t0 };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const { page, url, problems, typeSource, status, waitStatus, drawn, close } = await openBrowser({ statusTimeout: 20000 });

const theWorker = () => page.workers().find((w) => w.url().endsWith('worker.js'));
// A whole run in the page: the status and its time from the click.
async function runInPage(source) {
  await typeSource(source);
  const t0 = performance.now();
  await page.click('#run');
  await waitStatus(/exit status|stopped/, 60000);
  return { status: await status(), ms: performance.now() - t0 };
}

const repeat = (s, n) => s.repeat(n);
const NESTING = [
  { what: '5000 parentheses', source: `var x;\nx := ${repeat('(\n', 5000)}1${repeat(')\n', 5000)}.\n` },
  { what: '5001 parentheses', source: `var x;\nx := ${repeat('(\n', 5001)}1${repeat(')\n', 5001)}.\n` },
  { what: '5000 begins', source: `var x;\n${repeat('begin\n', 5000)}x := 1\n${repeat('end\n', 5000)}.\n` },
  { what: '5001 begins', source: `var x;\n${repeat('begin\n', 5001)}x := 1\n${repeat('end\n', 5001)}.\n` },
  { what: '2500 begins around 2500 parentheses',
    source: `var x;\n${repeat('begin\n', 2500)}x := ${repeat('(\n', 2500)}1${repeat(')\n', 2500)}${repeat('end\n', 2500)}.\n` },
];

try {
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForSelector('.cm-content');
  await page.evaluate(() => localStorage.clear());

  // 1. Nesting: the page's transcript and status are pl0's.
  for (const k of NESTING) {
    const want = runIn(native, [], 'nested.pl0', k.source);
    const got = await runInPage(k.source);
    const transcript = await page.evaluate(() => window.pl0.transcript);
    // The status line gives pl0run's words before the number. One level
    // past the limit of parentheses, the page's own stack may end first:
    // then the page says so, and no internal error shows.
    const same = got.status.endsWith(`exit status ${want.status}`) && transcript === want.stdout;
    const toldTooDeep = k.what === '5001 parentheses' && got.status.startsWith('stopped: nested too deeply');
    check(`Nesting: ${k.what} end as in pl0 (exit status ${want.status}), or the page says it is too deep`,
      same || toldTooDeep,
      `page: ${got.status}, ${JSON.stringify(transcript?.slice(-80))}\n     pl0: ${JSON.stringify(want.stdout.slice(-80))}`);
  }

  // The deepest programs again and again in one page, on one worker: the
  // browser optimises the compiler's code after the first runs, and its
  // frames must hold the nesting limit too.
  const ROUNDS = 10;
  for (const k of NESTING.filter((n) => n.what.startsWith('5000'))) {
    const want = runIn(native, [], 'nested.pl0', k.source);
    await theWorker().evaluate(() => { self.marked = true; }); // a new worker has no mark
    const wrong = [];
    for (let round = 1; round <= ROUNDS; round++) {
      const got = await runInPage(k.source);
      const transcript = await page.evaluate(() => window.pl0.transcript);
      if (got.status !== 'exit status 0' || transcript !== want.stdout) wrong.push(`run ${round}: ${got.status}`);
    }
    check(`Nesting: ${k.what} ${ROUNDS} times in one page, each as in pl0 with exit status 0, on one worker`,
      want.status === 0 && wrong.length === 0 && await theWorker().evaluate(() => self.marked === true), wrong.join(', '));
  }

  // 2. A benchmark's run in the page and in node.
  for (const name of ['primes', 'calls']) {
    const source = readFileSync(join(root, 'bench', `${name}.pl0`), 'latin1');
    const inNode = runIn(process.execPath, [nodeForm], `${name}.pl0`, source);
    const inPage = await runInPage(source);
    console.log(`     time: bench/${name}.pl0 takes ${inPage.ms.toFixed(0)} ms in the page (${inPage.status}), ` +
      `${inNode.ms.toFixed(0)} ms in node build/web/pl0.js (exit status ${inNode.status})`);
  }

  // 3. Continue on an endless loop that prints: bounded, streaming, stoppable.
  await typeSource('var x;\nbegin\n  x := 0;\n  while 1 = 1 do x := x + 1\nend.\n');
  await page.click('#debug');
  await waitStatus(/stepping/);
  await page.click('#continue');
  const samples = [];
  const t0 = Date.now();
  for (;;) {
    await new Promise((r) => setTimeout(r, SAMPLE_MS));
    const worker = theWorker();
    const moduleBytes = await worker.evaluate(() => self.pl0.memory);
    const workerHeap = (await worker.client.send('Runtime.getHeapUsage')).usedSize;
    const pageHeap = (await page.metrics()).JSHeapUsedSize;
    const tail = await page.$eval('#console', (e) => e.textContent.slice(-40));
    const running = await page.$eval('#stop', (e) => !e.disabled);
    samples.push({ at: Date.now() - t0, moduleBytes, workerHeap, pageHeap, tail, running });
    if (Date.now() - t0 >= CONTINUE_MS) break;
  }
  const mb = (n) => `${(n / MB).toFixed(1)} MB`;
  for (const s of samples) {
    console.log(`     ${(s.at / 1000).toFixed(0)} s: module ${mb(s.moduleBytes)}, worker heap ${mb(s.workerHeap)}, ` +
      `page heap ${mb(s.pageHeap)}, console ends ${JSON.stringify(s.tail.slice(-14))}`);
  }
  check('Continue: the loop runs for the whole minute', samples.every((s) => s.running));
  const settled = samples.find((s) => s.at >= SETTLED_MS) ?? samples[0];
  const most = Math.max(...samples.map((s) => s.moduleBytes));
  check(`Continue: the module's memory stays under ${mb(MODULE_MAX)} and grows no more once settled`,
    most <= MODULE_MAX && most - settled.moduleBytes <= MODULE_GROWTH_MAX,
    `settled ${mb(settled.moduleBytes)}, most ${mb(most)}`);
  check(`Continue: the worker's and the page's heaps stay under ${mb(HEAP_MAX)}`,
    samples.every((s) => s.workerHeap <= HEAP_MAX && s.pageHeap <= HEAP_MAX));
  check('Continue: new output reaches the console all the time',
    samples.every((s, k) => k === 0 || s.tail !== samples[k - 1].tail), JSON.stringify(samples.map((s) => s.tail.slice(-8))));
  const stopAt = Date.now();
  await page.keyboard.press('Escape');
  await waitStatus(/stopped/, 5000);
  check('Continue: Stop ends it at once', Date.now() - stopAt < 3000, `${Date.now() - stopAt} ms`);
  await drawn(); // what came before the stop is on the console
  const afterStop = await page.$eval('#console', (e) => e.textContent.length);
  await new Promise((r) => setTimeout(r, 300));
  check('Continue: nothing more is printed after the stop',
    (await page.$eval('#console', (e) => e.textContent.length)) === afterStop);

  // 4. A source the browser's storage cannot keep is told so; one it can
  // keep is kept.
  await typeSource(`var x;\nbegin\n${repeat('  x := 1;\n', 1 << 21)}  x := 2\nend.\n`);
  await waitStatus(/not saved/, 20000).catch(() => {});
  check('Storage: a source of 20 MB is said not to be saved', /not saved/.test(await status()), await status());
  const small = 'var x;\nx := 3.\n';
  await typeSource(small);
  await page.waitForFunction((t) => localStorage.getItem('pl0.source') === t, { timeout: 5000 }, small).catch(() => {});
  check('Storage: a small source is kept again', (await page.evaluate(() => localStorage.getItem('pl0.source'))) === small);
  check('No errors on the page', problems.length === 0, problems.join('\n     '));
} finally {
  await close();
}
finish('all checks at the limits passed');
