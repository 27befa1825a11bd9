// The page's module in node, as the worker drives it: Continue on an
// endless loop that prints, for a minute. The module's memory stops
// growing once the history and the transcript it keeps are full, the
// transcript it keeps is always the latest of what the loop printed, and a
// step back still works at the end.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { core, openSession } from './module.mjs';

const { PAUSE_CODE } = core;

const CONTINUE_MS = 60000;
const SETTLED_MS = 10000; // by then the history and the transcript are full
const SLICE = 20000; // the worker's steps between two looks at the page
const MB = 1 << 20;
const TRANSCRIPT_MAX = 4 * MB; // Session::TRANSCRIPT_MAX
const HISTORY_MAX = 20000; // Session::HISTORY_MAX

test('Continue on an endless loop for a minute keeps the module\'s memory bounded', { timeout: 3 * CONTINUE_MS }, async () => {
  const module = await openSession();
  const { wasm, session } = module;
  module.compile('var x;\nbegin x := 0; while 1 = 1 do x := x + 1 end.\n', 'loop.pl0');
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
    const s = module.state();
    assert.ok(s.transcript_len <= TRANSCRIPT_MAX + 16, 'the transcript kept');
    assert.ok(s.history <= HISTORY_MAX, 'the history kept');
  }
  console.log(`     ${slices} slices of ${SLICE} steps; the module's memory ${(settled / MB).toFixed(1)} MB ` +
    `after ${SETTLED_MS / 1000} s, ${(most / MB).toFixed(1)} MB at most`);
  assert.ok(module.state().transcript_base > 0, 'the transcript was cut');
  assert.ok(most <= settled, `grew from ${settled} to ${most} bytes after ${SETTLED_MS} ms`);

  // What is kept is the end of what the loop printed: whole numbers, each
  // one more than the one before, 16 bits wrapping.
  const kept = module.transcript();
  const values = kept.slice(kept.indexOf('\n') + 1, kept.lastIndexOf('\n')).split('\n').map(Number);
  assert.ok(values.length > 1000);
  for (let k = 1; k < values.length; k++) {
    assert.equal(values[k], values[k - 1] === 32767 ? -32768 : values[k - 1] + 1, `value ${k}`);
  }
  // A step back returns to the state before the last step.
  const { p } = module.state();
  wasm._pl0_step(session);
  assert.equal(wasm._pl0_back(session), 1);
  assert.equal(module.state().p, p);
});
