// The errors read out of real transcripts of the native pl0: their lines
// and columns, before and after bytes above 127, and at run time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { diagnostics } from '../src/diagnostics.js';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

function transcript(source) {
  const dir = mkdtempSync(join(tmpdir(), 'pl0-diag-'));
  try {
    writeFileSync(join(dir, 'prog.pl0'), source);
    const r = spawnSync(join(root, 'build', 'default', 'pl0'), [], { cwd: dir, input: 'prog.pl0\n' });
    return r.stdout.toString('utf8');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const cases = [
  // ":=" in a constant: its last character is column 10.
  { source: 'const a := 1;\nbegin end.\n', want: [{ n: 1, line: 1, column: 10, running: false }] },
  // A symbol in the first column of its line.
  { source: 'var x;\nbegin\nx = 1\nend.\n', want: [{ n: 13, line: 3, column: 3, running: false }, { n: 24, line: 3, column: 3, running: false }] },
  // Two bytes of "é" count as one character in the editor.
  { source: 'var x;\nbegin é x = 1 end.\n', want: [{ n: 13, line: 2, column: 11, running: false }, { n: 24, line: 2, column: 11, running: false }] },
  // Division by zero is marked under the last line compiled.
  { source: 'var x;\nbegin\n  x := 1 / 0\nend.\n', want: [{ n: 31, line: 4, column: 4, running: true }] },
  { source: 'var x;\nbegin x := 1 end.\n', want: [] },
];

for (const c of cases) {
  test(JSON.stringify(c.source), () => {
    const got = diagnostics(transcript(c.source), c.source.split('\n'));
    assert.deepEqual(got, c.want);
  });
}
