// The page's module (build/web/pl0web.js) under node: for a table of
// sources and the source of every golden case, the errors and stops it
// reports equal, line for line, the messages pl0run writes on standard
// error for the same bytes; folded as the page shows them, with their
// notes, hints and counts, they equal pl0run's messages without
// --all-errors. Then the column of a message back to a place
// in the editor's line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { columnRule } from '../src/columns.js';
import { diagnostics, foldedWords, message } from '../src/diagnostics.js';
import { core, openSession, root } from './module.mjs';

const pl0run = join(root, 'build', 'default', 'pl0run');
const STEPS = 1000000; // the step limit of both, for programs that loop

// pl0run's messages about the program, every error in one of its own
// (--all-errors), without the file name and without the notes under them;
// or (folded) as pl0run shows them by default, each with the notes, hints
// and count of folded errors under it ("= ...", without the gutter).
function pl0runMessages(bytes, { folded = false } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'pl0-diag-'));
  try {
    writeFileSync(join(dir, 'prog.pl0'), bytes);
    const r = spawnSync(pl0run, ['--no-listing', ...(folded ? [] : ['--all-errors']), `--max-steps=${STEPS}`,
      'prog.pl0'], { cwd: dir });
    const lines = r.stderr.toString('utf8').split('\n');
    if (folded) {
      return lines.filter((l) => l.startsWith('prog.pl0:') || /^ += /.test(l))
        .map((l) => (l.startsWith('prog.pl0:') ? l.slice('prog.pl0:'.length) : l.trimStart()))
        .filter((l) => !/^= \d+ errors?\b|^= \d+ warnings?\b/.test(l));
    }
    return lines.filter((l) => l.startsWith('prog.pl0:'))
      .map((l) => l.slice('prog.pl0:'.length))
      .filter((l) => !/^\d+:\d+: note: /.test(l));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The page's folded list as lines in pl0run's form: each error shown, the
// note on what it left open, its hint and how many errors it folds.
function foldedLines(list) {
  return list.filter((d) => d.lead < 0).flatMap((d) => [
    message(d),
    ...(d.note && d.opened ? [`${d.opened.line}:${d.opened.column}: note: ${d.note}`] : []),
    ...(d.note && !d.opened ? [`= note: ${d.note}`] : []),
    ...(d.hint ? [`= hint: ${d.hint}`] : []),
    ...(d.folded > 0 ? [`= ${foldedWords(d.folded)} (--all-errors shows them)`] : []),
  ]);
}

const module = await openSession();

// The module's messages for the same bytes, after a run of as many steps.
function moduleMessages(bytes) {
  module.compile(bytes);
  module.wasm._pl0_run(module.session, STEPS);
  return diagnostics(module.state().diagnostics).map(message);
}
// The same, folded as the page shows them by default.
function moduleFolded(bytes) {
  module.compile(bytes);
  module.wasm._pl0_run(module.session, STEPS);
  return foldedLines(diagnostics(module.state().diagnostics));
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
  ['a misspelt keyword, one message with a hint and a count', 'var n;\nbegin\n  whiel n > 0 do n := n - 1\nend.\n'],
  ['"=" for ":=", folded with its hint', 'var x;\nbegin x = 5 end.\n'],
  ['a "(" left open, named in a note', 'var a, b;\nbegin\n  b := (a + 2 * (a - 1);\nend.\n'],
  ['a missing "then", first', 'var x, y;\nbegin\n  if x > 2\n  y := 1\nend.\n'],
];
for (const [what, source] of table) {
  test(what, () => {
    const bytes = Buffer.from(source, 'utf8');
    const want = pl0runMessages(bytes);
    assert.deepEqual(moduleMessages(bytes), want);
    assert.deepEqual(moduleFolded(bytes), pl0runMessages(bytes, { folded: true }));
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
      assert.deepEqual(moduleFolded(bytes), pl0runMessages(bytes, { folded: true }), `${c}/${f}, folded`);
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
