// node build/web/pl0.js, the WebAssembly form of pl0, as its surroundings
// treat it, beside the native pl0 in the same situation: FIFOs as TAB.SYM
// and as the source, the stop signals (during a run, at the prompt, twice
// on a run stuck in a write), closed standard descriptors, the nesting
// limit on a small stack, a lack of memory, temporary listings of runs that
// share a folder, and the console's writes when it is not a terminal.
// Every child is bounded in time, and in output by its program or by a
// pipe that is read to its end.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { closeSync, constants, copyFileSync, existsSync, mkdtempSync, openSync, readFileSync, readSync, readdirSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const nodeForm = join(root, 'build', 'web', 'pl0.js');
const native = join(root, 'build', 'default', 'pl0');
const PROGRAMS = [
  { what: 'node build/web/pl0.js', cmd: process.execPath, args: [nodeForm] },
  { what: 'native pl0', cmd: native, args: [] },
];
// The command build/web/pl0, which tells pl0.js whether standard output was
// closed before node started (web/pl0_launch.sh).
const LAUNCHER = { what: 'build/web/pl0', cmd: join(root, 'build', 'web', 'pl0'), args: [] };
const CHILD_MS = 20000; // the longest any child may take
const SIGNALS = { SIGINT: 2, SIGTERM: 15, SIGHUP: 1, SIGQUIT: 3 };

// Stores 0 to 2000, then runs forever storing nothing.
const COUNT_THEN_SPIN = 'var x;\nbegin x := 0; while x < 2000 do x := x + 1; while 1 = 1 do end.\n';
// Stores forever: only for output that a pipe bounds.
const ENDLESS = 'var x;\nbegin x := 0; while 1 = 1 do x := x + 1 end.\n';
const SMALL = 'var x;\nx := 1.\n';
const PROMPT = 'Zadej jmeno souboru obsahujiciho zdrojovy text: ';

function folder() {
  return mkdtempSync(join(tmpdir(), 'pl0-node-'));
}
// The temporary listings left in a folder.
const leftovers = (dir) => readdirSync(dir).filter((f) => f.startsWith('.TAB.SYM.'));
const sh = (script) => ['/bin/sh', ['-c', script]];
const quote = (s) => `'${s.replace(/'/g, "'\\''")}'`;
const commandLine = (p) => [p.cmd, ...p.args].map(quote).join(' ');

// A whole run with the name typed at the prompt: console, errors, status.
function run(p, dir, name, { cmd = p.cmd, args = p.args } = {}) {
  const r = spawnSync(cmd, args, { cwd: dir, input: `${name}\n`, timeout: CHILD_MS, maxBuffer: 64 << 20 });
  return { out: r.stdout.toString('latin1'), err: r.stderr.toString('latin1'), status: r.status, signal: r.signal };
}

// A child whose output arrives in a pipe; until(text) waits for it.
function start(p, dir, input, { stdio = ['pipe', 'pipe', 'pipe'] } = {}) {
  const child = spawn(p.cmd, p.args, { cwd: dir, stdio });
  const c = { child, out: '', err: '', ended: null };
  const timer = setTimeout(() => child.kill('SIGKILL'), CHILD_MS);
  child.stdout?.on('data', (d) => { c.out += d.toString('latin1'); });
  child.stderr?.on('data', (d) => { c.err += d.toString('latin1'); });
  c.ended = new Promise((resolve) => child.on('close', (status, signal) => {
    clearTimeout(timer);
    resolve({ status, signal });
  }));
  // The process itself is gone, whatever its output still holds.
  c.exited = new Promise((resolve) => child.on('exit', (status, signal) => resolve({ status, signal })));
  if (input !== null) child.stdin.write(input);
  c.until = async (text) => {
    const t0 = Date.now();
    while (!c.out.includes(text)) {
      if (Date.now() - t0 > CHILD_MS) throw new Error(`never printed ${JSON.stringify(text)}: ${c.out.slice(-200)}`);
      await new Promise((r) => setTimeout(r, 10));
    }
  };
  return c;
}

// The values after START PL/0 count 0, 1, 2, ... up to last.
function assertCounting(out, last) {
  const start = out.indexOf('START PL/0\n');
  assert.ok(start >= 0, out.slice(0, 200));
  const want = Array.from({ length: last + 1 }, (_, k) => `${k}\n`).join('');
  assert.equal(out.slice(start + 11), want);
}

test('a FIFO as TAB.SYM or as the source never blocks, as in pl0', async () => {
  const cases = [
    { what: 'listing FIFO without a reader', fifo: 'TAB.SYM', name: 'p.pl0' },
    { what: 'source FIFO without a writer', fifo: 'q.pl0', name: 'q.pl0' },
    { what: 'listing FIFO with a reader', fifo: 'TAB.SYM', name: 'p.pl0', reader: true },
    { what: 'source FIFO written a moment later', fifo: 'q.pl0', name: 'q.pl0', writer: true },
  ];
  for (const k of cases) {
    const got = [];
    for (const p of PROGRAMS) {
      const dir = folder();
      try {
        writeFileSync(join(dir, 'p.pl0'), SMALL);
        assert.equal(spawnSync('mkfifo', [join(dir, k.fifo)]).status, 0);
        // A reader or a writer that holds the FIFO open from the start.
        const fd = k.reader ? openSync(join(dir, k.fifo), constants.O_RDONLY | constants.O_NONBLOCK)
          : k.writer ? openSync(join(dir, k.fifo), constants.O_RDWR) : -1;
        // The writer keeps its end open until the run is over: closed while
        // no reader has the FIFO open, it would take its data with it, and
        // whether the program opened the source before that would decide.
        if (k.writer) setTimeout(() => writeSync(fd, SMALL), 300);
        const c = start(p, dir, `${k.name}\n`);
        const { status, signal } = await c.ended;
        if (k.writer) closeSync(fd);
        let listing = '';
        if (k.reader) {
          const buf = Buffer.alloc(1 << 16);
          for (let n; (n = readSync(fd, buf)) > 0;) listing += buf.toString('latin1', 0, n);
          closeSync(fd);
        }
        assert.equal(signal, null, `${k.what}: ${p.what} killed by ${signal}`);
        got.push({ out: c.out, status, listing });
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    }
    assert.deepEqual(got[0], got[1], k.what);
  }
});

test('each stop signal ends a run with 128+n, its values written and no file left', async () => {
  for (const [[name, n], p] of Object.entries(SIGNALS).flatMap((s) => [[s, PROGRAMS[0]], [s, LAUNCHER]])) {
    for (const toFile of [false, true]) {
      const dir = folder();
      try {
        writeFileSync(join(dir, 'loop.pl0'), COUNT_THEN_SPIN);
        const outFile = join(dir, 'out');
        const fd = toFile ? openSync(outFile, 'w') : 'pipe';
        const c = start(p, dir, 'loop.pl0\n', { stdio: ['pipe', fd, 'pipe'] });
        if (toFile) {
          closeSync(fd);
          for (let k = 0; k < 2000 && !readFileSync(outFile, 'latin1').includes('\n2000\n'); k++) {
            await new Promise((r) => setTimeout(r, 10));
          }
        } else {
          await c.until('\n2000\n');
        }
        c.child.kill(name);
        const { status, signal } = await c.ended;
        const what = `${p.what}: ${name} with the output to ${toFile ? 'a file' : 'a pipe'}`;
        assert.deepEqual({ status, signal }, { status: 128 + n, signal: null }, what);
        assertCounting(toFile ? readFileSync(outFile, 'latin1') : c.out, 2000);
        assert.equal(c.err, '', what);
        assert.deepEqual(leftovers(dir), [], what);
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    }
  }
});

test('a signal at the prompt ends it with 128+n and writes no TAB.SYM, as in pl0', async () => {
  for (const p of PROGRAMS) {
    const dir = folder();
    try {
      const c = start(p, dir, null); // standard input stays open, with nothing in it
      await c.until(PROMPT);
      c.child.kill('SIGINT');
      const { status, signal } = await c.ended;
      assert.deepEqual({ status, signal }, { status: 130, signal: null }, p.what);
      assert.equal(existsSync(join(dir, 'TAB.SYM')), false, p.what);
      c.child.stdin.destroy();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }
});

test('a second signal ends a run stuck in a write, leaving no file', async () => {
  const dir = folder();
  try {
    writeFileSync(join(dir, 'loop.pl0'), ENDLESS);
    const c = start(PROGRAMS[0], dir, 'loop.pl0\n');
    await c.until('START PL/0\n');
    c.child.stdout.pause(); // nobody reads: the output fills the pipe
    await new Promise((r) => setTimeout(r, 300));
    c.child.kill('SIGTERM');
    await new Promise((r) => setTimeout(r, 300));
    c.child.kill('SIGTERM');
    assert.deepEqual(await c.exited, { status: 143, signal: null }); // still nobody reads
    assert.deepEqual(leftovers(dir), []);
    c.child.stdout.destroy();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// A run of p with the name typed, its standard descriptors as the shell's
// redirect leaves them (or as stdio gives them): what it printed on the
// descriptors left open, its status, and whether it wrote TAB.SYM.
function runRedirected(p, dir, redirect, stdio = 'pipe') {
  rmSync(join(dir, 'TAB.SYM'), { force: true });
  const [cmd, args] = sh(`exec ${commandLine(p)} ${redirect}`);
  const r = spawnSync(cmd, args, { cwd: dir, input: 'p.pl0\n', stdio, timeout: CHILD_MS, maxBuffer: 1 << 20 });
  return {
    out: r.stdout?.toString('latin1') ?? null,
    err: r.stderr.toString('latin1'),
    status: r.status,
    signal: r.signal,
    tabsym: existsSync(join(dir, 'TAB.SYM')),
  };
}

// A closed standard output is told apart from /dev/null only by the
// launcher, before node starts; node pl0.js finds node's /dev/null there.
test('closed standard descriptors end as in pl0', () => {
  const dir = folder();
  try {
    writeFileSync(join(dir, 'p.pl0'), SMALL);
    for (const [what, redirect, forms] of [['output', '>&-', [LAUNCHER]],
      ['input', '<&-', [LAUNCHER, PROGRAMS[0]]], ['error', '2>&-', [LAUNCHER, PROGRAMS[0]]]]) {
      const want = runRedirected(PROGRAMS[1], dir, redirect);
      for (const p of forms) assert.deepEqual(runRedirected(p, dir, redirect), want, `${p.what}: standard ${what} closed`);
    }
    const closed = runRedirected(PROGRAMS[1], dir, '>&-');
    assert.equal(closed.status, 3);
    assert.equal(closed.err, 'pl0: cannot write standard output: Bad file descriptor\n');
    // the limit of node pl0.js: its closed standard output is /dev/null
    assert.deepEqual(runRedirected(PROGRAMS[0], dir, '>&-'), runRedirected(PROGRAMS[1], dir, '>/dev/null'));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// /dev/null opened for reading and writing, as the shell's 1<>/dev/null,
// Python's subprocess.DEVNULL and node's own 'ignore' open it, is written
// as any /dev/null: status 0 and the listing written, as in pl0.
test('standard output on /dev/null opened for reading and writing runs as in pl0', () => {
  const dir = folder();
  try {
    writeFileSync(join(dir, 'p.pl0'), SMALL);
    for (const [what, redirect, stdio] of [['1<>/dev/null', '1<>/dev/null', 'pipe'],
      ["stdio 'ignore'", '', ['pipe', 'ignore', 'pipe']]]) {
      const want = runRedirected(PROGRAMS[1], dir, redirect, stdio);
      assert.deepEqual({ ...want, out: want.out || '' }, { out: '', err: '', status: 0, signal: null, tabsym: true }, what);
      for (const p of [PROGRAMS[0], LAUNCHER]) {
        assert.deepEqual(runRedirected(p, dir, redirect, stdio), want, `${p.what}, ${what}`);
      }
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// The runtime beside pl0.js without its code cache, or with one that V8
// refuses, is compiled afresh: the run is the same.
test('the node form runs without its code cache, and with one V8 refuses, as in pl0', () => {
  const dir = folder();
  try {
    for (const f of ['pl0.js', 'pl0_run.js', 'pl0_run.wasm']) {
      copyFileSync(join(root, 'build', 'web', f), join(dir, f));
    }
    writeFileSync(join(dir, 'p.pl0'), COUNT_THEN_SPIN.replace('while 1 = 1 do end', 'x := x'));
    const want = run(PROGRAMS[1], dir, 'p.pl0');
    assert.equal(want.status, 0, want.err);
    const copy = { what: 'a copy of pl0.js', cmd: process.execPath, args: [join(dir, 'pl0.js')] };
    for (const [what, cache] of [['no cache', null], ['a cache of other bytes', 'not a code cache']]) {
      if (cache !== null) writeFileSync(join(dir, 'pl0_run.cache'), cache);
      assert.deepEqual(run(copy, dir, 'p.pl0'), want, what);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('5000 open constructs compile, 5001 stop it, on a stack of 256 KB, as in pl0', () => {
  const repeat = (s, n) => s.repeat(n);
  const cases = [
    ['5000 parentheses', `var x;\nx := ${repeat('(\n', 5000)}1${repeat(')\n', 5000)}.\n`, 0],
    ['5001 parentheses', `var x;\nx := ${repeat('(\n', 5001)}1${repeat(')\n', 5001)}.\n`, 1],
    ['5000 begins', `var x;\n${repeat('begin\n', 5000)}x := 1\n${repeat('end\n', 5000)}.\n`, 0],
    ['5001 begins', `var x;\n${repeat('begin\n', 5001)}x := 1\n${repeat('end\n', 5001)}.\n`, 1],
    ['2500 begins around 2500 parentheses',
      `var x;\n${repeat('begin\n', 2500)}x := ${repeat('(\n', 2500)}1${repeat(')\n', 2500)}${repeat('end\n', 2500)}.\n`, 0],
  ];
  const dir = folder();
  try {
    for (const [what, source, status] of cases) {
      writeFileSync(join(dir, 'p.pl0'), source);
      const got = PROGRAMS.map((p) => {
        const [cmd, args] = sh(`ulimit -s 256 && exec ${commandLine(p)}`);
        return run(p, dir, 'p.pl0', { cmd, args });
      });
      assert.equal(got[0].status, status, `${what}: ${got[0].err.slice(0, 300)}`);
      assert.deepEqual(got[0], got[1], what);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a lack of memory is "out of memory" and status 71', () => {
  // From too little for node itself up to plenty: node needs its own
  // reservations, WebAssembly's memory about 10 GB of address space.
  const dir = folder();
  try {
    writeFileSync(join(dir, 'p.pl0'), SMALL);
    const seen = [];
    for (const gb of [1, 2, 4, 8, 16, 32, 64]) {
      const [cmd, args] = sh(`ulimit -v ${gb << 20} && exec ${commandLine(PROGRAMS[0])}`);
      const r = run(PROGRAMS[0], dir, 'p.pl0', { cmd, args });
      const what = `${gb} GB of address space: ${r.status ?? r.signal} ${JSON.stringify(r.out.slice(-60))} ${r.err.slice(0, 200)}`;
      if (r.status === 71) {
        assert.ok(r.out.endsWith('out of memory\n') && r.err === '', what);
      } else if (r.status === 0) {
        assert.ok(r.out.endsWith('START PL/0\n1\n END PL/0\n'), what);
      } else {
        // node itself could not start: the program never ran
        assert.ok(r.out === '' && /out of memory|OOM/i.test(r.err), what);
      }
      seen.push(r.status);
    }
    assert.ok(seen.includes(71), `statuses ${seen}`);
    assert.equal(seen.at(-1), 0, `statuses ${seen}`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('runs that share a folder each write their listing through a name of their own', async () => {
  const dir = folder();
  try {
    writeFileSync(join(dir, 'p.pl0'), SMALL);
    const want = (() => {
      const d = folder();
      try {
        writeFileSync(join(d, 'p.pl0'), SMALL);
        run(PROGRAMS[1], d, 'p.pl0');
        return readFileSync(join(d, 'TAB.SYM'), 'latin1');
      } finally {
        rmSync(d, { recursive: true, force: true });
      }
    })();
    // The names a run with a fixed number would try, all taken.
    const taken = Array.from({ length: 100 }, (_, k) => `.TAB.SYM.42.${k}`);
    for (const f of taken) writeFileSync(join(dir, f), 'not yours\n');
    const r = run(PROGRAMS[0], dir, 'p.pl0');
    assert.equal(r.status, 0, r.err);
    assert.equal(readFileSync(join(dir, 'TAB.SYM'), 'latin1'), want);
    assert.deepEqual(leftovers(dir).sort(), taken.sort());
    for (const f of taken) rmSync(join(dir, f));
    // Eight at once: TAB.SYM is always one listing whole.
    const runs = Array.from({ length: 8 }, () => start(PROGRAMS[0], dir, 'p.pl0\n'));
    for (const c of runs) assert.deepEqual(await c.ended, { status: 0, signal: null });
    assert.equal(readFileSync(join(dir, 'TAB.SYM'), 'latin1'), want);
    assert.deepEqual(leftovers(dir), []);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the console writes like a file when it is not a terminal', async (t) => {
  // 20000 values, then a loop that prints nothing: counted while it spins.
  const dir = folder();
  try {
    writeFileSync(join(dir, 'p.pl0'), 'var x;\nbegin x := 0; while x < 2000 * 10 do x := x + 1; while 1 = 1 do end.\n');
    const c = start(PROGRAMS[0], dir, 'p.pl0\n');
    await c.until('\n20000\n');
    let io = '';
    try { io = readFileSync(`/proc/${c.child.pid}/io`, 'latin1'); } catch { /* no /proc */ }
    c.child.kill('SIGKILL');
    await c.ended;
    if (!io) {
      t.skip('no /proc/PID/io here');
      return;
    }
    const writes = Number(/syscw:\s*(\d+)/.exec(io)[1]);
    assert.ok(writes < 1000, `${writes} write calls for 20000 lines`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
