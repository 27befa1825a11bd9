// The page's module under node at the compiler's nesting limit, again and
// again in one instance, as the page's worker uses it: the deepest programs
// it accepts compile and run as pl0 runs them every time, also once the
// engine has optimised the compiler's code, whose frames are not those of
// its first runs; one level more stops as pl0 stops. Every compile, run,
// step and continue gives back all of the module's own stack (the one
// Emscripten keeps in its memory), whether the program ended, stopped at a
// fatal condition, failed while running or was left in the middle by the
// page. It runs in a node of its own whose stack is a fifth smaller than
// node's and the browsers' usual (984 KB), so that the limit holds with
// that to spare.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { core, openSession, root } from './module.mjs';

const { PHASE_CODE } = core;
const native = join(root, 'build', 'default', 'pl0');
const ROUNDS = 10;
const SLICE = 200000; // the worker's slice of a whole run
const STACK_KB = 800;

const repeat = (s, n) => s.repeat(n);
const CASES = [
  ['5000 parentheses', `var x;\nx := ${repeat('(\n', 5000)}1${repeat(')\n', 5000)}.\n`],
  ['5000 begins', `var x;\n${repeat('begin\n', 5000)}x := 1\n${repeat('end\n', 5000)}.\n`],
  ['2500 begins around 2500 parentheses',
    `var x;\n${repeat('begin\n', 2500)}x := ${repeat('(\n', 2500)}1${repeat(')\n', 2500)}${repeat('end\n', 2500)}.\n`],
  ['5001 parentheses', `var x;\nx := ${repeat('(\n', 5001)}1${repeat(')\n', 5001)}.\n`],
  ['5001 begins', `var x;\n${repeat('begin\n', 5001)}x := 1\n${repeat('end\n', 5001)}.\n`],
  ['a division by zero while running', 'var x;\nbegin x := 7; x := x / 0 end.\n'],
  ['the machine\'s stack overflowing', 'var n;\nprocedure p;\nbegin n := n + 1; call p end;\ncall p.\n'],
];
const ENDLESS = 'var x;\nbegin x := 0; while 1 = 1 do x := x + 1 end.\n';

// pl0 on a source in a fresh directory: its console and exit status.
function nativeRun(source) {
  const dir = mkdtempSync(join(tmpdir(), 'pl0-stack-'));
  try {
    writeFileSync(join(dir, 'p.pl0'), source);
    const r = spawnSync(native, [], { cwd: dir, input: 'p.pl0\n', maxBuffer: 1 << 24 });
    return { transcript: r.stdout.toString('latin1'), status: r.status };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const own = process.execArgv.includes(`--stack-size=${STACK_KB}`);

if (!own) test(`the test below, on a stack of ${STACK_KB} KB`, () => {
  const env = { ...process.env };
  delete env.NODE_TEST_CONTEXT; // the child reports in plain text, not to this runner
  const r = spawnSync(process.execPath, [`--stack-size=${STACK_KB}`, fileURLToPath(import.meta.url)],
    { encoding: 'utf8', maxBuffer: 1 << 24, env });
  assert.equal(r.status, 0, r.stdout.slice(-3000) + r.stderr.slice(-1000));
});

if (own) test(`the deepest programs, ${ROUNDS} times in one module, end as in pl0 and give back the module's stack`, async () => {
  const wants = CASES.map(([, source]) => nativeRun(source));
  assert.deepEqual(wants.slice(0, 3).map((w) => w.status), [0, 0, 0], 'pl0 accepts the deepest programs');
  const module = await openSession();
  const { wasm, session } = module;
  const top = wasm.stackSave();
  const given = (what) => assert.equal(wasm.stackSave(), top, `${what}: the module's stack is given back`);
  for (let round = 1; round <= ROUNDS; round++) {
    for (const [k, [what, source]] of CASES.entries()) {
      const at = `round ${round}, ${what}`;
      module.compile(source, 'p.pl0');
      given(`${at}, compiled`);
      while (wasm._pl0_run(session, SLICE) === PHASE_CODE.running) given(`${at}, a slice`);
      given(`${at}, run`);
      assert.deepEqual({ transcript: module.transcript(), status: module.state().status }, wants[k], at);
    }
    // Stepped, continued and left in the middle, as the page leaves a run
    // it stops: the next compile starts afresh.
    module.compile(ENDLESS, 'p.pl0');
    wasm._pl0_step(session);
    wasm._pl0_continue(session, 1000);
    wasm._pl0_run(session, 1000);
    given(`round ${round}, a run left in the middle`);
  }
});
