// The worker that owns the compiler and the machine (pl0web.wasm). The page
// sends it commands; a run goes on in slices with a pause between two, so
// that a "stop" from the page is seen however long the run would go on.
/* global importScripts, createPl0 */
import { diagnostics } from './diagnostics.js';

importScripts('pl0web.js');

const SLICE = 200000; // instructions between two looks at the page's messages
const PHASE = ['compiled_with_errors', 'ready', 'running', 'finished'];
const PAUSE = ['finished', 'breakpoint', 'budget'];

let M = null; // the module
let S = 0; // the session
let sent = 0; // bytes of the transcript the page has
let busy = null; // the command running in slices: { stop: bool }
const decoder = new TextDecoder('utf-8');
const ready = createPl0().then((m) => {
  M = m;
  S = M._pl0_new();
});

function bytesIn(str) {
  const bytes = new TextEncoder().encode(str);
  const p = M._pl0_alloc(bytes.length);
  M.HEAPU8.set(bytes, p);
  return [p, bytes.length];
}

function text(ptr, len) {
  return decoder.decode(M.HEAPU8.subarray(ptr, ptr + len));
}

function transcript() {
  return text(M._pl0_transcript(S), M._pl0_transcript_len(S));
}

// The part of the transcript the page has not seen; all of it again when
// a step back took some away.
function output() {
  const len = M._pl0_transcript_len(S);
  if (len < sent) {
    sent = len;
    return { reset: transcript() };
  }
  const delta = text(M._pl0_transcript(S) + sent, len - sent);
  sent = len;
  return { append: delta };
}

function code() {
  const cx = M._pl0_cx(S);
  const base = M._pl0_code(S) >> 1;
  const out = [];
  for (let k = 0; k < cx; k++) {
    const h = M.HEAP16;
    out.push({
      f: h[base + 3 * k], l: h[base + 3 * k + 1], a: h[base + 3 * k + 2],
      line: M._pl0_line_of(S, k), column: M._pl0_column_of(S, k),
    });
  }
  return out;
}

function state(extra = {}) {
  const t = M._pl0_t(S);
  const b = M._pl0_b(S);
  const top = Math.min(499, Math.max(t, b + 2, 0));
  const base = M._pl0_stack(S) >> 1;
  return {
    type: 'state',
    phase: PHASE[M._pl0_phase(S)],
    status: M._pl0_status(S),
    p: M._pl0_p(S),
    b,
    t,
    stack: Array.from(M.HEAP16.subarray(base, base + top + 1)),
    history: M._pl0_history(S),
    steps: M._pl0_steps_done(S),
    output: output(),
    diagnostics: diagnostics(M, S),
    ...extra,
  };
}

// A pause that lets the page's messages in.
function pause() {
  return new Promise((resolve) => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => resolve();
    ch.port2.postMessage(0);
  });
}

// A whole run keeps no history: its output goes to the page at most every
// POST_MS, and of a flood only the last OUTPUT_TAIL bytes.
const POST_MS = 80;
const OUTPUT_TAIL = 256 << 10;

async function runWhole(job) {
  let pending = [];
  let pendingLen = 0;
  let dropped = 0;
  let posted = performance.now();
  const flush = () => {
    if (pendingLen > 0 || dropped > 0) {
      postMessage({ type: 'output', output: { append: decoder.decode(concat(pending)) }, dropped });
    }
    pending = [];
    pendingLen = 0;
    dropped = 0;
    posted = performance.now();
  };
  for (;;) {
    const phase = PHASE[M._pl0_run(S, SLICE)];
    const len = M._pl0_transcript_len(S);
    const ptr = M._pl0_transcript(S);
    pending.push(M.HEAPU8.slice(ptr + sent, ptr + len));
    pendingLen += len - sent;
    M._pl0_drop_transcript(S);
    sent = 0;
    while (pendingLen > OUTPUT_TAIL && pending.length > 1) {
      const first = pending.shift();
      pendingLen -= first.length;
      dropped += first.length;
    }
    if (phase !== 'running') {
      flush();
      postMessage({ type: 'done', phase, status: M._pl0_status(S), diagnostics: diagnostics(M, S) });
      return;
    }
    if (performance.now() - posted >= POST_MS) flush();
    await pause();
    if (job.stop) {
      flush();
      postMessage({ type: 'done', phase: 'stopped', status: M._pl0_status(S), diagnostics: diagnostics(M, S) });
      return;
    }
  }
}

function concat(chunks) {
  const all = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
  let at = 0;
  for (const c of chunks) {
    all.set(c, at);
    at += c.length;
  }
  return all;
}

async function continueRun(job) {
  for (;;) {
    const why = PAUSE[M._pl0_continue(S, 20000)];
    if (why !== 'budget') {
      postMessage(state({ pause: why }));
      return;
    }
    postMessage({ type: 'progress', steps: M._pl0_steps_done(S) });
    await pause();
    if (job.stop) {
      postMessage(state({ pause: 'stopped' }));
      return;
    }
  }
}

function compile(msg) {
  const [np, nl] = bytesIn(msg.name);
  const [sp, sl] = bytesIn(msg.source);
  M._pl0_compile(S, np, nl, sp, sl);
  M._pl0_release(np);
  M._pl0_release(sp);
  sent = 0;
  for (const k of msg.breakpoints || []) M._pl0_set_breakpoint(S, k, 1);
  for (const l of msg.lineBreakpoints || []) M._pl0_set_line_breakpoint(S, l, 1);
  const tabsymText = text(M._pl0_tabsym(S), M._pl0_tabsym_len(S));
  return { tabsym: tabsymText, code: code() };
}

async function handle(msg) {
  await ready;
  switch (msg.type) {
    case 'run': {
      const c = compile(msg);
      postMessage({
        type: 'compiled', ...c, output: output(), phase: PHASE[M._pl0_phase(S)], status: M._pl0_status(S),
        diagnostics: diagnostics(M, S),
      });
      busy = { stop: false };
      await runWhole(busy);
      busy = null;
      break;
    }
    case 'debug': {
      const c = compile(msg);
      const phase = PHASE[M._pl0_phase(S)];
      if (phase === 'ready') M._pl0_step(S); // "START PL/0" and the first frame
      postMessage({ ...state(), type: 'compiled', ...c, debugging: phase === 'ready' });
      break;
    }
    case 'step':
      M._pl0_step(S);
      postMessage(state());
      break;
    case 'back':
      // The start of the run is the first state shown; go no further back.
      if (M._pl0_history(S) > 1) M._pl0_back(S);
      postMessage(state());
      break;
    case 'continue':
      busy = { stop: false };
      await continueRun(busy);
      busy = null;
      break;
    case 'breakpoint':
      M._pl0_set_breakpoint(S, msg.index, msg.on ? 1 : 0);
      break;
    case 'lineBreakpoint':
      M._pl0_set_line_breakpoint(S, msg.line, msg.on ? 1 : 0);
      break;
    default:
      break;
  }
}

// Commands run one after another; "stop" goes straight to the running one.
let queue = Promise.resolve();
onmessage = (e) => {
  if (e.data.type === 'stop') {
    if (busy) busy.stop = true;
    return;
  }
  queue = queue.then(() => handle(e.data)).catch((err) => postMessage({ type: 'error', message: String(err) }));
};
