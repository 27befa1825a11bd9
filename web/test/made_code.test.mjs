// The machine as a WebAssembly module of its own, made from each program's
// code at run time (interpreter/wasm.cpp), against the native reference
// loop: generated programs (tests/support/generated_runs.cpp, the
// equivalence test's generator with longer loops) run in the page's module
// in slices, as the page runs them, and after every slice the steps, the
// registers and every cell of the stack, stale ones included, must be the
// reference loop's after as many steps; at the end the transcript and the
// status. Then the longest of them on node build/web/pl0.js, console and
// status. Every child is bounded in time and in output.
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
