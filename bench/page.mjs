// bench/page.mjs: a whole run in the page's module (build/web/pl0web.js,
// after make web), as the page's worker makes it: a session with the page's
// step limit, run in slices of the worker's size until it ends, the
// transcript taken and dropped after every slice. Prints, for each program
// named, the median wall time in seconds of RUNS runs (after one to warm
// up) and the bytes of its transcript. PL0_WEB names another directory
// with a pl0web.js and pl0web.wasm (an older build) to time instead.
//   node bench/page.mjs RUNS STEP_LIMIT FILE.pl0...
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const site = process.env.PL0_WEB || join(root, 'build', 'web');
const core = await import(join(root, 'build', 'web-obj', 'core.js'));
const { PHASE_CODE } = core;
const { readView } = await import(join(root, 'web', 'src', 'view.js'));
const createPl0 = createRequire(import.meta.url)(join(site, 'pl0web.js'));
const wasm = await createPl0({ wasmBinary: readFileSync(join(site, 'pl0web.wasm')) });

const SLICE = 200000; // as web/src/worker.js runs a whole run
const [runs, limit, ...files] = process.argv.slice(2);

// The bytes of transcript the session holds: from its state record, or
// from the getter of an older build that has no records.
const transcriptLength = (session) => (wasm._pl0_transcript_len
  ? wasm._pl0_transcript_len(session)
  : readView(wasm, core, 'STATE', wasm._pl0_state(session)).transcript_len);

function bytesIn(text) {
  const bytes = Buffer.from(text, 'utf8');
  const p = wasm._pl0_alloc(bytes.length);
  wasm.HEAPU8.set(bytes, p);
  return [p, bytes.length];
}

// One whole run: the seconds it took and the steps the session counted.
function wholeRun(name, source) {
  const session = wasm._pl0_new();
  wasm._pl0_set_step_limit(session, Number(limit));
  const [np, nl] = bytesIn(name);
  const [sp, sl] = bytesIn(source);
  const start = process.hrtime.bigint();
  wasm._pl0_compile(session, np, nl, sp, sl);
  let printed = 0;
  while (wasm._pl0_run(session, SLICE) === PHASE_CODE.running) {
    printed += transcriptLength(session);
    wasm._pl0_drop_transcript(session);
  }
  printed += transcriptLength(session);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  wasm._pl0_release(np);
  wasm._pl0_release(sp);
  wasm._pl0_free(session);
  return { seconds, printed };
}

for (const file of files) {
  const source = readFileSync(file, 'latin1');
  const times = [];
  let printed = 0;
  wholeRun(basename(file), source); // warm-up
  for (let k = 0; k < Number(runs); k++) {
    const r = wholeRun(basename(file), source);
    times.push(r.seconds);
    printed = r.printed;
  }
  times.sort((a, b) => a - b);
  console.log(`${basename(file, '.pl0')} ${times[times.length >> 1].toFixed(4)} ${printed}`);
}
