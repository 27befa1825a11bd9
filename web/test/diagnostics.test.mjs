// The page's module (build/web/pl0web.js) under node: for a table of
// sources and the source of every golden case, the errors and stops it
// reports equal, line for line, the messages pl0run writes on standard
// error for the same bytes. Then the column of a message back to a place
// in the editor's line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { columnRule } from '../src/columns.js';
import { diagnostics, message } from '../src/diagnostics.js';
import { core, openSession, root } from './module.mjs';

const pl0run = join(root, 'build', 'default', 'pl0run');
const STEPS = 1000000; // the step limit of both, for programs that loop

// pl0run's messages about the program, every error in one of its own
// (--all-errors), without the file name and without the notes under them.
function pl0runMessages(bytes) {
  const dir = mkdtempSync(join(tmpdir(), 'pl0-diag-'));
  try {
    writeFileSync(join(dir, 'prog.pl0'), bytes);
    const r = spawnSync(pl0run, ['--no-listing', '--all-errors', `--max-steps=${STEPS}`, 'prog.pl0'],
      { cwd: dir });
    return r.stderr.toString('latin1').split('\n')
      .filter((l) => l.startsWith('prog.pl0:'))
      .map((l) => l.slice('prog.pl0:'.length))
      .filter((l) => !/^\d+:\d+: note: /.test(l));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const module = await openSession();

// The module's messages for the same bytes, after a run of as many steps.
function moduleMessages(bytes) {
  module.compile(bytes);
  module.wasm._pl0_run(module.session, STEPS);
  return diagnostics(module.state().diagnostics).map(message);
}

const table = [
  ['":=" in a constant', 'const a := 1;\nbegin end.\n'],
  ['a symbol in the first column', 'var x;\nbegin\nx = 1\nend.\n'],
  ['after a tab', 'var x;\nbegin\n\tx = 1\nend.\n'],
  ['after a two-byte character', 'var x;\nbegin é x = 1 end.\n'],
  ['after a character of four bytes', 'var x;\nbegin 🙂 x = 1 end.\n'],
  ['a division by zero, at its operator', 'var x;\nbegin\n  x := 1 /\n    0\nend.\n'],
  ['a stack overflow, at the call', 'procedure p;\nbegin call p end;\ncall p.\n'],
  ['the source ends early', 'var x;\nbegin x := 1\n'],
  ['no errors', 'var x;\nbegin x := 1 end.\n'],
];
for (const [what, source] of table) {
  test(what, () => {
    const bytes = Buffer.from(source, 'utf8');
    const want = pl0runMessages(bytes);
    assert.deepEqual(moduleMessages(bytes), want);
    if (what !== 'no errors') assert.ok(want.length > 0);
  });
}

test('every golden case\'s source', () => {
  const golden = join(root, 'tests', 'golden');
  let compared = 0;
  let withMessages = 0;
  for (const c of readdirSync(golden).sort()) {
    const files = join(golden, c, 'files');
    if (!existsSync(files)) continue;
    for (const f of readdirSync(files).filter((x) => x.endsWith('.pl0'))) {
      const bytes = readFileSync(join(files, f));
      const want = pl0runMessages(bytes);
      assert.deepEqual(moduleMessages(bytes), want, `${c}/${f}`);
      compared++;
      if (want.length > 0) withMessages++;
    }
  }
  assert.ok(compared > 50 && withMessages > 20, `${compared} sources, ${withMessages} with messages`);
});

test('a column of a message is a place in the editor\'s line, and back', () => {
  const { columnAt, columnIndex } = columnRule(core.COLUMN_MODULE);
  const cases = [
    ['x = 1', 1, 0],
    ['x = 1', 3, 2],
    ['\tx = 1', 9, 1], // a tab reaches column 9
    ['ab\tx', 9, 3],
    ['12345678\tx', 17, 9],
    ['é x', 3, 2], // a character is one column
    ['🙂 x', 3, 3], // two UTF-16 units, one column
    ['\ufeffx', 2, 1], // a byte-order mark is a character too
    [`${'a'.repeat(100000)}\tx`, 100009, 100001], // longer than the module's memory at first
    ['x', 5, 1], // past the end: the end
  ];
  for (const [text, column, want] of cases) {
    const what = `${text.slice(0, 20)} ${column}`;
    assert.equal(columnIndex(text, column), want, what);
    if (want < text.length) assert.equal(columnAt(text, want), column, what);
  }
});
