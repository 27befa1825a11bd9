// The page's module in node, as the worker drives it: Continue on an
// endless loop that prints, for a minute. The module's memory stops
// growing once the history and the transcript it keeps are full, the
// transcript it keeps is always the latest of what the loop printed, and a
// step back still works at the end.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const site = join(root, 'build', 'web');
const { PAUSE_CODE } = await import(join(root, 'build', 'web-obj', 'core.js'));
const createPl0 = createRequire(import.meta.url)(join(site, 'pl0web.js'));

const CONTINUE_MS = 60000;
const SETTLED_MS = 10000; // by then the history and the transcript are full
const SLICE = 20000; // the worker's steps between two looks at the page
const MB = 1 << 20;
const TRANSCRIPT_MAX = 4 * MB; // Session::TRANSCRIPT_MAX
const HISTORY_MAX = 20000; // Session::HISTORY_MAX

test('Continue on an endless loop for a minute keeps the module\'s memory bounded', { timeout: 3 * CONTINUE_MS }, async () => {
  const wasm = await createPl0({ wasmBinary: readFileSync(join(site, 'pl0web.wasm')) });
  const session = wasm._pl0_new();
  const put = (text) => {
    const bytes = Buffer.from(text, 'latin1');
    const p = wasm._pl0_alloc(bytes.length);
    wasm.HEAPU8.set(bytes, p);
    return [p, bytes.length];
  };
  const [np, nl] = put('loop.pl0');
  const [sp, sl] = put('var x;\nbegin x := 0; while 1 = 1 do x := x + 1 end.\n');
  wasm._pl0_compile(session, np, nl, sp, sl);
  wasm._pl0_step(session); // START PL/0

  const t0 = Date.now();
  let settled = 0;
  let most = 0;
  let slices = 0;
  while (Date.now() - t0 < CONTINUE_MS) {
    assert.equal(wasm._pl0_continue(session, SLICE), PAUSE_CODE.budget);
    slices++;
    const bytes = wasm.HEAPU8.length;
    if (settled === 0 && Date.now() - t0 >= SETTLED_MS) settled = bytes;
    most = Math.max(most, bytes);
    assert.ok(wasm._pl0_transcript_len(session) <= TRANSCRIPT_MAX + 16, 'the transcript kept');
    assert.ok(wasm._pl0_history(session) <= HISTORY_MAX, 'the history kept');
  }
  console.log(`     ${slices} slices of ${SLICE} steps; the module's memory ${(settled / MB).toFixed(1)} MB ` +
    `after ${SETTLED_MS / 1000} s, ${(most / MB).toFixed(1)} MB at most`);
  assert.ok(wasm._pl0_transcript_base(session) > 0, 'the transcript was cut');
  assert.ok(most <= settled, `grew from ${settled} to ${most} bytes after ${SETTLED_MS} ms`);

  // What is kept is the end of what the loop printed: whole numbers, each
  // one more than the one before, 16 bits wrapping.
  const kept = Buffer.from(wasm.HEAPU8.subarray(wasm._pl0_transcript(session),
    wasm._pl0_transcript(session) + wasm._pl0_transcript_len(session))).toString('latin1');
  const values = kept.slice(kept.indexOf('\n') + 1, kept.lastIndexOf('\n')).split('\n').map(Number);
  assert.ok(values.length > 1000);
  for (let k = 1; k < values.length; k++) {
    assert.equal(values[k], values[k - 1] === 32767 ? -32768 : values[k - 1] + 1, `value ${k}`);
  }
  // A step back returns to the state before the last step.
  const p = wasm._pl0_p(session);
  wasm._pl0_step(session);
  assert.equal(wasm._pl0_back(session), 1);
  assert.equal(wasm._pl0_p(session), p);
});
