// core.js, the module web/core_js.cpp prints for the page, against the
// programs themselves: native pl0's listing in TAB.SYM against the code the
// page's module holds, read through the records VIEW lays out and named
// with FCT;
// each operator against the OPR it compiles to; the keywords, the prompt,
// the sizes; the frame a call makes; and the session's Phase and Pause
// codes against what the module's session does.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { core, openSession, root } from './module.mjs';

const { CODE_SIZE, FCT, FCT_CODE, FRAME, KEYWORDS, OPR, OPR_CODE, PAUSE_CODE, PHASE_CODE, PROMPT, STACK_SIZE } = core;
const native = join(root, 'build', 'default', 'pl0');

// pl0 on a source typed in as prog.pl0: its console and the code of its
// TAB.SYM, each instruction with the mnemonic field as printed.
function nativeRun(source) {
  const dir = mkdtempSync(join(tmpdir(), 'pl0-core-'));
  try {
    writeFileSync(join(dir, 'prog.pl0'), source);
    const r = spawnSync(native, [], { cwd: dir, input: 'prog.pl0\n' });
    let listing = '';
    try { listing = readFileSync(join(dir, 'TAB.SYM'), 'latin1'); } catch { /* none written */ }
    const code = [];
    const section = listing.split('generovany kod:')[1]?.split('tabulka symbolu:')[0] ?? '';
    for (const line of section.split('\r\n')) {
      const m = /^ *(\d+) (.{5}) *(-?\d+) +(-?\d+)$/.exec(line);
      if (m) code.push({ index: Number(m[1]), mnemonic: m[2], l: Number(m[3]), a: Number(m[4]) });
    }
    return { stdout: r.stdout.toString('latin1'), status: r.status, code };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The page's module and one session in it, as the worker has them.
const module = await openSession();
const { wasm, session, compile } = module;

// The code store as the worker reads it.
const moduleCode = () => module.compilation().code.map(({ f, l, a }) => ({ f, l, a }));

const cell = (k) => wasm.HEAP16[(module.state().stack >> 1) + k];
const machine = () => module.state();

test('each instruction of the examples has the mnemonic the listing prints for it', () => {
  const seen = new Set();
  const dir = join(root, 'examples');
  for (const f of readdirSync(dir).filter((x) => x.endsWith('.pl0')).sort()) {
    if (f === 'errors.pl0') continue; // not run, its code not listed whole
    const source = readFileSync(join(dir, f), 'utf8');
    const listed = nativeRun(source).code;
    compile(source);
    const held = moduleCode();
    assert.equal(held.length, listed.length, f);
    assert.ok(held.length > 0, f);
    held.forEach((i, k) => {
      assert.deepEqual({ index: k, mnemonic: FCT[i.f]?.mnemonic, l: i.l, a: i.a }, listed[k], `${f} ${k}`);
      seen.add(i.f);
    });
  }
  assert.deepEqual([...seen].sort((x, y) => x - y), FCT.map((op) => op.code), 'every operation occurs');
});

test('each operator compiles to the OPR of its symbol or name', () => {
  const body = {
    opr_neg: 'x := -y',
    opr_add: 'x := y + z',
    opr_sub: 'x := y - z',
    opr_mul: 'x := y * z',
    opr_div: 'x := y / z',
    opr_mod: 'x := y % z',
    opr_odd: 'if odd y then x := 1',
    opr_eql: 'if y = z then x := 1',
    opr_neq: 'if y # z then x := 1',
    opr_lss: 'if y < z then x := 1',
    opr_geq: 'if y >= z then x := 1',
    opr_gtr: 'if y > z then x := 1',
    opr_leq: 'if y <= z then x := 1',
  };
  assert.deepEqual(Object.keys(body).sort(), OPR.filter((op) => op.code !== OPR_CODE.opr_none).map((op) => op.enumerator).sort());
  for (const [enumerator, statement] of Object.entries(body)) {
    const { code } = nativeRun(`var x, y, z;\nbegin ${statement} end.\n`);
    const oprs = code.filter((i) => i.mnemonic === FCT[FCT_CODE.opr].mnemonic);
    assert.equal(oprs.length, 1, statement);
    const op = OPR[oprs[0].a];
    assert.equal(op.enumerator, enumerator, statement);
    assert.ok(` ${statement} `.includes(op.pops === 2 ? ` ${op.mnemonic} ` : op.mnemonic), `${statement}: ${op.mnemonic}`);
  }
});

test('each keyword cannot name a variable', () => {
  assert.ok(KEYWORDS.length > 5);
  for (const word of KEYWORDS) {
    assert.doesNotMatch(nativeRun(`var ${word};\nbegin end.\n`).stdout, /no error in PL\/0 program/, word);
    assert.match(nativeRun(`var ${word}x;\nbegin end.\n`).stdout, /no error in PL\/0 program/, `${word}x`);
  }
});

test('the prompt, the stack size and the code size are the program\'s', () => {
  assert.ok(nativeRun('begin end.\n').stdout.startsWith(PROMPT));
  assert.match(nativeRun('procedure p;\nbegin call p end;\ncall p.\n').stdout, new RegExp(`more than ${STACK_SIZE} cells`));
  // jmp, int and ret around assignments of two instructions (lit, sto)
  // and of three (lit, opr neg, sto): CODE_SIZE instructions fit, one more
  // does not.
  const program = (n) => {
    const threes = (n - 3) % 2;
    const twos = (n - 3 - 3 * threes) / 2;
    return `var x;\nbegin\n${[...Array(twos).fill('x := 1'), ...Array(threes).fill('x := -1')].join(';\n')}\nend.\n`;
  };
  const fits = nativeRun(program(CODE_SIZE));
  assert.equal(fits.code.length, CODE_SIZE);
  assert.equal(fits.status, 0);
  const over = nativeRun(program(CODE_SIZE + 1));
  assert.match(over.stdout, /program too long/);
});

test('a call makes the frame FRAME describes', () => {
  // p and q are declared in the main program; p calls q, so q's static
  // link is the main program's frame and its dynamic link p's.
  const source = 'var x;\nprocedure q;\n  begin x := 1 end;\nprocedure p;\n  var y;\n  begin y := 1; call q end;\nbegin call p end.\n';
  assert.equal(compile(source), PHASE_CODE.ready);
  const code = moduleCode();
  const ints = code.filter((i) => i.f === FCT_CODE.ing).map((i) => i.a);
  assert.deepEqual(ints, [FRAME.LINKS, FRAME.LINKS + 1, FRAME.LINKS + 1], 'the links, then the variables');
  wasm._pl0_step(session); // the start
  const main = machine().b;
  const calls = [];
  for (let n = 0; n < 100 && machine().phase === PHASE_CODE.running; n++) {
    const caller = { p: machine().p, b: machine().b };
    wasm._pl0_step(session);
    if (code[caller.p].f !== FCT_CODE.cal) continue;
    const { b } = machine();
    calls.push(caller.b);
    assert.notEqual(b, caller.b);
    assert.equal(cell(b + FRAME.STATIC_LINK), main, 'declared in the main program');
    assert.equal(cell(b + FRAME.DYNAMIC_LINK), caller.b, 'called from there');
    assert.equal(cell(b + FRAME.RETURN_ADDRESS), caller.p + 1);
  }
  assert.equal(calls.length, 2);
  assert.notEqual(calls[1], main, 'q is called from p\'s frame');
});

test('the phases and pauses are those the session reports', () => {
  assert.equal(compile('var x;\nbegin x = 1 end.\n'), PHASE_CODE.compiled_with_errors);
  assert.equal(machine().phase, PHASE_CODE.compiled_with_errors);
  const loop = 'var x;\nbegin\n  x := 0;\n  while x < 3 do x := x + 1\nend.\n';
  assert.equal(compile(loop), PHASE_CODE.ready);
  assert.equal(wasm._pl0_step(session), PHASE_CODE.running);
  assert.equal(wasm._pl0_continue(session, 2), PAUSE_CODE.budget);
  const store = moduleCode().findIndex((i) => i.f === FCT_CODE.sto);
  wasm._pl0_set_breakpoint(session, store, 1);
  assert.equal(wasm._pl0_continue(session, 1000), PAUSE_CODE.breakpoint);
  assert.equal(machine().p, store);
  wasm._pl0_set_breakpoint(session, store, 0);
  assert.equal(wasm._pl0_continue(session, 1000), PAUSE_CODE.finished);
  assert.equal(machine().phase, PHASE_CODE.finished);
  assert.equal(compile(loop), PHASE_CODE.ready);
  assert.equal(wasm._pl0_run(session, 1000), PHASE_CODE.finished);
});
