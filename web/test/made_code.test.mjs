// The machine as a WebAssembly module of its own, made from each program's
// code at run time (interpreter/wasm.cpp), against the native reference
// loop: generated programs (tests/support/generated_runs.cpp, the
// equivalence test's generator with longer loops) run in the page's module
// in slices, as the page runs them, and after every slice the steps, the
// registers and every cell of the stack, stale ones included, must be the
// reference loop's after as many steps; at the end the transcript and the
// status. Then the longest of them on node build/web/pl0.js, console and
// status; and the stack's last cells (the programs of
// tests/unit/stack_edges_test.cpp: a cal and an ing at each of the last
// cells, the hand-overs to the reference loop at their exact margin), the
// transcript and status against native pl0's, the stack left against the
// module's own reference loop (the named view runs on it). Every child is
// bounded in time and in output.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { core, openSession, root } from './module.mjs';

const { PHASE_CODE, STACK_SIZE } = core;
const PROGRAMS = 300;
const SEED = 20261231;
// More than the few steps that the fastest loop leaves to the reference
// loop, and prime, so that the slices end all over the code.
const SLICE = 16411;
const CHILD_MS = 60000;
const ON_NODE = 40; // the programs also run on node build/web/pl0.js

const made = spawnSync(join(root, 'build', 'default', 'tests', 'pl0_generated_runs'),
  [String(PROGRAMS), String(SEED), String(SLICE)], { timeout: CHILD_MS, maxBuffer: 256 << 20 });
assert.equal(made.status, 0, String(made.stderr));
const { cases } = JSON.parse(made.stdout.toString('latin1'));

test('every generated program runs in the page\'s module as on the reference loop, slice by slice', async () => {
  const m = await openSession();
  const table = m.wasm.asm.__indirect_function_table;
  let planned = 0;
  let sliced = 0;
  for (const c of cases) {
    const before = table.length;
    m.compile(c.source);
    let k = 0;
    while (m.wasm._pl0_run(m.session, SLICE) === PHASE_CODE.running) {
      const s = m.state();
      const want = c.states[k++];
      assert.ok(want, `${c.source}\nruns on after ${s.steps} steps, where the reference loop ended`);
      assert.deepEqual({ steps: s.steps, p: s.p, b: s.b, t: s.t },
        { steps: want.steps, p: want.p, b: want.b, t: want.t }, c.source);
      const cells = Array.from(m.wasm.HEAP16.subarray(s.stack >> 1, (s.stack >> 1) + STACK_SIZE));
      assert.deepEqual(cells, want.cells, `${c.source}\nafter ${s.steps} steps`);
    }
    assert.equal(k, c.states.length, c.source);
    assert.equal(m.transcript(), c.console, c.source);
    assert.equal(m.state().status, c.status, c.source);
    assert.equal(table.length - before, c.planned ? 1 : 0, `${c.source}\na module made`);
    planned += c.planned;
    sliced += k > 0;
  }
  // Most runs had a module of their own, and many ran in several slices.
  assert.ok(planned >= cases.length / 2, `only ${planned} programs had a module`);
  assert.ok(sliced >= 10, `only ${sliced} programs ran in more than one slice`);
});

// pl0 on node in a folder of its own, the name typed: console and status.
function onNode(source) {
  const dir = mkdtempSync(join(tmpdir(), 'pl0-made-'));
  writeFileSync(join(dir, 'prog.pl0'), source);
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [join(root, 'build', 'web', 'pl0.js')], { cwd: dir });
    const timer = setTimeout(() => child.kill('SIGKILL'), CHILD_MS);
    const out = [];
    let bytes = 0;
    child.stdout.on('data', (d) => {
      bytes += d.length;
      if (bytes <= 8 << 20) out.push(d);
      else child.kill('SIGKILL');
    });
    child.on('close', (status) => {
      clearTimeout(timer);
      rmSync(dir, { recursive: true, force: true });
      resolve({ console: Buffer.concat(out).toString('latin1'), status });
    });
    child.stdin.end('prog.pl0\n');
  });
}

test('the longest of them on node build/web/pl0.js print what the reference loop prints', async () => {
  const longest = [...cases].sort((x, y) => y.console.length - x.console.length).slice(0, ON_NODE);
  for (let k = 0; k < longest.length; k += 4) {
    const group = longest.slice(k, k + 4);
    const runs = await Promise.all(group.map((c) => onNode(c.source)));
    runs.forEach((r, j) => {
      assert.equal(r.console, group[j].console, group[j].source);
      assert.equal(r.status, group[j].status, group[j].source);
    });
  }
});

// A var declaration of n variables named prefix1, prefix2, ...
function vars(prefix, n) {
  let out = '';
  for (let k = 1; k <= n; k++) out += (k === 1 ? 'var ' : ', ') + prefix + k;
  return out + (n > 0 ? ';\n' : '\n');
}

// p recurses n levels deep; every level calls q, whose frame does not fit
// where the fast loops would need room for the deepest expression too, and
// after q's ret p evaluates an expression that needs six cells.
function handOvers(pad, n) {
  let padding = '';
  for (let k = 1; k <= pad; k++) padding += `, m${k}`;
  return `var n, x${padding};\nprocedure q;\nbegin end;\nprocedure p;\n` +
    'begin n := n - 1; if n > 0 then call p; call q;\n' +
    '  x := 1 + (1 + (1 + (1 + (1 + 1)))); n := n + 1\nend;\n' +
    `begin n := ${n}; call p end.\n`;
}

// pl0 on a source typed in as prog.pl0, in a folder of its own.
function nativeRun(source) {
  const dir = mkdtempSync(join(tmpdir(), 'pl0-made-'));
  try {
    writeFileSync(join(dir, 'prog.pl0'), source);
    const r = spawnSync(join(root, 'build', 'default', 'pl0'), [], { cwd: dir, input: 'prog.pl0\n', timeout: CHILD_MS });
    return { console: r.stdout.toString('latin1'), status: r.status };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test('at the stack\'s last cells the module stops, hands over and leaves the stack as the reference loop does', async () => {
  const sources = [];
  for (let pad = 0; pad < 6; pad++) {
    for (let k = 0; k <= 4; k++) sources.push(`${vars('m', pad)}procedure p;\n${vars('v', k)}call p;\ncall p.\n`);
  }
  for (let pad = 0; pad < 3; pad++) {
    for (let n = 158; n <= 168; n++) sources.push(handOvers(pad, n));
  }
  const m = await openSession();
  const table = m.wasm.asm.__indirect_function_table;
  // The whole run in slices; the transcript, the status, the top and the
  // stack it left, and whether a module was made for it.
  const run = (source, naming) => {
    m.wasm._pl0_set_naming(m.session, naming ? 1 : 0);
    const before = table.length;
    m.compile(source);
    while (m.wasm._pl0_run(m.session, SLICE) === PHASE_CODE.running);
    const s = m.state();
    const stack = Array.from(m.wasm.HEAP16.subarray(s.stack >> 1, (s.stack >> 1) + STACK_SIZE));
    return { console: m.transcript(), status: s.status, t: s.t, stack, made: table.length - before };
  };
  let overflowed = 0;
  for (const source of sources) {
    const want = nativeRun(source);
    const reference = run(source, true);
    const got = run(source, false);
    assert.equal(reference.made, 0, 'the named view runs on the reference loop');
    assert.equal(got.made, 1, source);
    assert.equal(got.console, want.console, source);
    assert.equal(got.status, want.status, source);
    assert.equal(reference.console, want.console, source);
    assert.equal(got.t, reference.t, source);
    assert.deepEqual(got.stack, reference.stack, source);
    overflowed += got.console.includes('stack overflow');
  }
  assert.ok(overflowed >= 40, `only ${overflowed} programs overflowed`);
});
