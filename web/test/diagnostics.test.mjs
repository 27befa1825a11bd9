// The page's module (build/web/pl0web.js) under node: for a table of
// sources and the source of every golden case, the errors and stops it
// reports equal, line for line, the messages pl0run writes on standard
// error for the same bytes. Then the column of a message back to a place
// in the editor's line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { columnIndex, diagnostics, message } from '../src/diagnostics.js';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const pl0run = join(root, 'build', 'default', 'pl0run');
const STEPS = 1000000; // the step limit of both, for programs that loop

// pl0run's messages about the program, without the file name.
function pl0runMessages(bytes) {
  const dir = mkdtempSync(join(tmpdir(), 'pl0-diag-'));
  try {
    writeFileSync(join(dir, 'prog.pl0'), bytes);
    const r = spawnSync(pl0run, ['--no-listing', `--max-steps=${STEPS}`, 'prog.pl0'], { cwd: dir });
    return r.stderr.toString('latin1').split('\n')
      .filter((l) => l.startsWith('prog.pl0:'))
      .map((l) => l.slice('prog.pl0:'.length));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The module's bytes handed in: under node its loader would fetch them.
const site = join(root, 'build', 'web');
const createPl0 = createRequire(import.meta.url)(join(site, 'pl0web.js'));
const M = await createPl0({ wasmBinary: readFileSync(join(site, 'pl0web.wasm')) });
const S = M._pl0_new();

// The module's messages for the same bytes, after a run of as many steps.
function moduleMessages(bytes) {
  const src = M._pl0_alloc(bytes.length);
  M.HEAPU8.set(bytes, src);
  const name = M._pl0_alloc(8);
  M.HEAPU8.set(Buffer.from('prog.pl0'), name);
  M._pl0_compile(S, name, 8, src, bytes.length);
  M._pl0_release(name);
  M._pl0_release(src);
  M._pl0_run(S, STEPS);
  return diagnostics(M, S).map(message);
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

test('a column of a message is a place in the editor\'s line', () => {
  const cases = [
    ['x = 1', 1, 0],
    ['x = 1', 3, 2],
    ['\tx = 1', 9, 1], // a tab reaches column 9
    ['ab\tx', 9, 3],
    ['12345678\tx', 17, 9],
    ['é x', 3, 2], // a character is one column
    ['🙂 x', 3, 3], // two UTF-16 units, one column
    ['x', 5, 1], // past the end: the end
  ];
  for (const [text, column, want] of cases) assert.equal(columnIndex(text, column), want, `${text} ${column}`);
});
