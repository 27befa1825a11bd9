// bench/page.mjs: a whole run in the page's module (build/web/pl0web.js,
// after make web), as the page's worker makes it: a session with the page's
// step limit, run in slices of the worker's size until it ends, the
// transcript taken and dropped after every slice. Prints, for each program
// named, the median wall time in seconds of RUNS runs (after one to warm
// up) and the bytes of its transcript. PL0_WEB names another directory
// with a pl0web.js and pl0web.wasm (an older build) to time instead.
//   node bench/page.mjs RUNS STEP_LIMIT FILE.pl0...
// With --continue, each program runs as the playground's Continue runs it
// instead: stepped with its history kept, in the worker's slices, the
// session's state read after every slice, until it ends or STEP_LIMIT
// steps are done. Prints the median seconds of that, and of the same with
// the machine read after every slice as the page is shown it (the worker
// shows it far less often), and how much slower the second is.
//   node bench/page.mjs --continue RUNS STEP_LIMIT FILE.pl0...
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const site = process.env.PL0_WEB || join(root, 'build', 'web');
const core = await import(join(root, 'build', 'web-obj', 'core.js'));
const { PAUSE_CODE, PHASE_CODE, STACK_SIZE } = core;
const { readView } = await import(join(root, 'web', 'src', 'view.js'));
const createPl0 = createRequire(import.meta.url)(join(site, 'pl0web.js'));
const wasm = await createPl0({ wasmBinary: readFileSync(join(site, 'pl0web.wasm')) });

const SLICE = 200000; // as web/src/worker.js runs a whole run
const CONTINUE_SLICE = 20000; // and a continue
const continuing = process.argv[2] === '--continue';
const [runs, limit, ...files] = process.argv.slice(continuing ? 3 : 2);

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

const median = (times) => [...times].sort((a, b) => a - b)[times.length >> 1];

// A continue from the first step to the end or the step limit: its
// seconds. watched reads the machine after every slice as the worker's
// machineNow does: the state record and a copy of the stack.
function continued(name, source, watched) {
  const session = wasm._pl0_new();
  const [np, nl] = bytesIn(name);
  const [sp, sl] = bytesIn(source);
  const start = process.hrtime.bigint();
  wasm._pl0_compile(session, np, nl, sp, sl);
  wasm._pl0_step(session);
  let done = 0;
  for (;;) {
    const why = wasm._pl0_continue(session, CONTINUE_SLICE);
    const state = readView(wasm, core, 'STATE', wasm._pl0_state(session));
    if (watched) Array.from(wasm.HEAP16.subarray(state.stack >> 1, (state.stack >> 1) + STACK_SIZE));
    done += CONTINUE_SLICE;
    if (why !== PAUSE_CODE.budget || done >= Number(limit)) break;
  }
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  wasm._pl0_release(np);
  wasm._pl0_release(sp);
  wasm._pl0_free(session);
  return seconds;
}

if (continuing) {
  for (const file of files) {
    const source = readFileSync(file, 'latin1');
    const plain = [];
    const watched = [];
    continued(basename(file), source, true); // warm-up
    for (let k = 0; k < Number(runs); k++) { // the two interleaved, so that both see the same machine
      plain.push(continued(basename(file), source, false));
      watched.push(continued(basename(file), source, true));
    }
    const [a, b] = [median(plain), median(watched)];
    console.log(`${basename(file, '.pl0')} ${a.toFixed(4)} ${b.toFixed(4)} ${((b / a - 1) * 100).toFixed(1)}%`);
  }
  process.exit(0);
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
