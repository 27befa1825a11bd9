// The worker that owns the compiler and the machine (pl0web.wasm). The page
// sends it commands; a run goes on in slices with a pause between two, so
// that a "stop" from the page is seen however long the run would go on.
/* global importScripts, createPl0 */
import { ENDING_NAME, FRAME, LIST, PAUSE_CODE, PAUSE_NAME, PHASE_CODE, PHASE_NAME, STACK_SIZE, VIEW } from 'generated:core';
import { blocks, table, watchSteps } from './compilation.js';
import { diagnostics } from './diagnostics.js';
import { COMMAND, machine, output, report, result } from './protocol.js';
import { failure } from './failure.js';
import { createLspPort } from './lsp_port.js';
import { onOwnStack } from './stack.js';
import { readView } from './view.js';

importScripts('pl0web.js');

const SLICE = 200000; // instructions between two looks at the page's messages
const CONTINUE_SLICE = 20000; // the same while continuing to a breakpoint
const LIVE_MS = 200; // how often a continue shows the machine as it stands

// What the worker holds between two messages.
const state = {
  wasm: null, // the module, once loaded
  session: 0, // the session made in it
  compile: null, // its pl0_compile, on a stack of its own
  sent: 0, // bytes of the transcript the page has
  storedSent: 0, // stores of the run whose sto the page has
  base: 0, // bytes the session dropped from the transcript's front
  job: null, // the command running in slices: { stop: bool }
  queue: Promise.resolve(), // the commands, one after another
  lsp: null, // the language server, for the editor (lsp_port.js)
};
const decoder = new TextDecoder('utf-8');
const ready = createPl0().then((wasm) => {
  state.wasm = wasm;
  state.session = wasm._pl0_new();
  state.compile = onOwnStack(wasm, 'pl0_compile');
  state.lsp = createLspPort(wasm, (body) => postMessage(report.lsp(body)));
});

function bytesIn(str) {
  const bytes = new TextEncoder().encode(str);
  const p = state.wasm._pl0_alloc(bytes.length);
  if (p === 0) throw new RangeError('out of memory');
  state.wasm.HEAPU8.set(bytes, p);
  return [p, bytes.length];
}

function text(ptr, len) {
  return decoder.decode(state.wasm.HEAPU8.subarray(ptr, ptr + len));
}

// The session's records (web/view.h): the session now (STATE), and what
// its last compilation left (COMPILATION) and did (STEPS).
const viewOf = (name, at) => readView(state.wasm, { VIEW, LIST }, name, at);
const sessionNow = () => viewOf('STATE', state.wasm._pl0_state(state.session));
const compilationNow = () => viewOf('COMPILATION', state.wasm._pl0_compilation(state.session));
const stepsNow = () => viewOf('STEPS', state.wasm._pl0_steps(state.session));

// How the session s stands (driver/result.h), as protocol.js's result.
const resultOf = (s) => result({
  ending: ENDING_NAME[s.ending], status: s.status, reported: s.reported, compileErrors: s.compile_errors,
  words: s.words, end: s.end,
});

// The stores of the session s whose sto the page has not seen, from the
// first one a step back took away; null when there are none.
function storedNow(s) {
  const len = s.stored_len;
  const from = Math.min(state.storedSent, len);
  if (from === len && len === state.storedSent) return null;
  state.storedSent = len;
  const at = Array.from(state.wasm.HEAP32.subarray((s.stored >> 2) + from, (s.stored >> 2) + len));
  return { from, at, count: s.stored_count };
}

// The part of the transcript of the session s the page has not seen; all
// of it again when a step back took some away.
function outputNow(s) {
  const base = s.transcript_base;
  if (base > state.base) { // a long continue: what the page has went first
    state.sent = Math.max(0, state.sent - (base - state.base));
    state.base = base;
  }
  const len = s.transcript_len;
  if (len < state.sent) {
    state.sent = len;
    state.storedSent = 0; // the page's stores go with its transcript
    return output(text(s.transcript, len), true, storedNow(s), base);
  }
  const delta = text(s.transcript + state.sent, len - state.sent);
  state.sent = len;
  return output(delta, false, storedNow(s));
}

// The machine of the session s: the stack up to the top, or to the current
// frame's links when the top is below them, and on to the last old value
// above it.
function machineNow(s) {
  const { t, b } = s;
  let top = Math.min(STACK_SIZE - 1, Math.max(t, b + FRAME.LINKS - 1, 0));
  const base = s.stack >> 1; // HEAP16 counts 16-bit words
  const cells = state.wasm.HEAP16.subarray(base, base + STACK_SIZE);
  for (let k = STACK_SIZE - 1; k > top; k--) {
    if (cells[k] !== 0) {
      top = k;
      break;
    }
  }
  return machine({
    phase: PHASE_NAME[s.phase],
    result: resultOf(s),
    p: s.p,
    b,
    t,
    stack: Array.from(cells.subarray(0, top + 1)),
    history: s.history,
    steps: s.steps,
  });
}

function stateReport(pause = null, stopped = false) {
  const s = sessionNow();
  return report.state({ machine: machineNow(s), output: outputNow(s), diagnostics: diagnostics(s.diagnostics), pause, stopped });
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
  const { wasm, session } = state;
  let pending = [];
  let pendingLen = 0;
  let dropped = 0;
  let posted = performance.now();
  const flush = () => {
    const stored = storedNow(sessionNow());
    if (pendingLen > 0 || dropped > 0 || stored) {
      postMessage(report.output(output(decoder.decode(concat(pending)), false, stored), dropped));
    }
    pending = [];
    pendingLen = 0;
    dropped = 0;
    posted = performance.now();
  };
  const done = (now, stopped) => {
    flush();
    const s = sessionNow();
    postMessage(report.done({
      phase: PHASE_NAME[now], result: resultOf(s), diagnostics: diagnostics(s.diagnostics),
      machine: machineNow(s), stopped,
    }));
  };
  for (;;) {
    const now = wasm._pl0_run(session, SLICE);
    const { transcript: ptr, transcript_len: len } = sessionNow();
    pending.push(wasm.HEAPU8.slice(ptr + state.sent, ptr + len));
    pendingLen += len - state.sent;
    wasm._pl0_drop_transcript(session);
    state.sent = 0;
    while (pendingLen > OUTPUT_TAIL && pending.length > 1) {
      const first = pending.shift();
      pendingLen -= first.length;
      dropped += first.length;
    }
    if (now !== PHASE_CODE.running) {
      done(now, false);
      return;
    }
    if (performance.now() - posted >= POST_MS) flush();
    await pause();
    if (job.stop) {
      done(now, true);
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

// A continue: slices until a breakpoint, the end or a stop, with the steps
// done after every slice and the machine every LIVE_MS, so that the page
// shows it going.
async function continueRun(job) {
  const { wasm, session } = state;
  let shown = performance.now();
  for (;;) {
    const why = wasm._pl0_continue(session, CONTINUE_SLICE);
    if (why !== PAUSE_CODE.budget) {
      postMessage(stateReport(PAUSE_NAME[why]));
      return;
    }
    const s = sessionNow();
    const live = performance.now() - shown >= LIVE_MS;
    if (live) shown = performance.now();
    postMessage(report.progress(s.steps, live ? machineNow(s) : null));
    const more = outputNow(s);
    if (more.text || more.stored) postMessage(report.output(more, 0));
    await pause();
    if (job.stop) {
      postMessage(stateReport(PAUSE_NAME[why], true));
      return;
    }
  }
}

async function compile(msg) {
  const { wasm, session } = state;
  const [np, nl] = bytesIn(msg.name);
  const [sp, sl] = bytesIn(msg.source);
  wasm._pl0_set_naming(session, msg.naming ? 1 : 0);
  await state.compile(session, np, nl, sp, sl);
  wasm._pl0_release(np);
  wasm._pl0_release(sp);
  state.sent = 0;
  state.base = 0;
  state.storedSent = 0;
  for (const k of msg.breakpoints || []) wasm._pl0_set_breakpoint(session, k, 1);
  for (const l of msg.lineBreakpoints || []) wasm._pl0_set_line_breakpoint(session, l, 1);
  const c = compilationNow();
  return { tabsym: text(c.tabsym, c.tabsym_len), code: c.code, table: table(c), blocks: blocks(c) };
}

// The answer to run, debug or watch; m, the machine when debug started
// it; steps, the compiler's for watch.
function compiled(answered, c, m = null, steps = null) {
  const s = sessionNow();
  return report.compiled({
    command: answered, ...c, output: outputNow(s), phase: PHASE_NAME[s.phase], result: resultOf(s),
    diagnostics: diagnostics(s.diagnostics), machine: m, watch: steps,
  });
}

async function handle(msg) {
  await ready;
  const { wasm, session } = state;
  switch (msg.type) {
    case COMMAND.run: {
      wasm._pl0_set_step_limit(session, msg.stepLimit || 0);
      postMessage(compiled(COMMAND.run, await compile(msg)));
      state.job = { stop: false };
      await runWhole(state.job);
      state.job = null;
      break;
    }
    case COMMAND.debug: {
      const c = await compile(msg);
      const started = sessionNow().phase === PHASE_CODE.ready;
      if (started) wasm._pl0_step(session); // "START PL/0" and the first frame
      postMessage(compiled(COMMAND.debug, c, started ? machineNow(sessionNow()) : null));
      break;
    }
    case COMMAND.watch: {
      const c = await compile(msg);
      postMessage(compiled(COMMAND.watch, c, null, watchSteps(stepsNow())));
      break;
    }
    case COMMAND.step:
      wasm._pl0_step(session);
      postMessage(stateReport());
      break;
    case COMMAND.back:
      // The start of the run is the first state shown; go no further back.
      if (sessionNow().history > 1) wasm._pl0_back(session);
      postMessage(stateReport());
      break;
    case COMMAND.continue:
      state.job = { stop: false };
      await continueRun(state.job);
      state.job = null;
      break;
    case COMMAND.breakpoint:
      wasm._pl0_set_breakpoint(session, msg.index, msg.on ? 1 : 0);
      break;
    case COMMAND.lineBreakpoint:
      wasm._pl0_set_line_breakpoint(session, msg.line, msg.on ? 1 : 0);
      break;
    default:
      break;
  }
}

// For tests and the curious: the bytes of memory the module holds.
// For tests and the curious: the bytes of memory the module holds, and
// how many of the transcript the session has dropped from its front.
self.pl0 = {
  get memory() { return state.wasm ? state.wasm.HEAPU8.length : 0; },
  get dropped() { return state.base; },
};

// Commands run one after another; "stop" goes straight to the running
// one, and the editor's messages to the language server, which keeps its
// own documents, go beside them.
onmessage = (e) => {
  if (e.data.type === COMMAND.stop) {
    if (state.job) state.job.stop = true;
    return;
  }
  if (e.data.type === COMMAND.lsp) {
    ready.then(() => state.lsp.receive(e.data.body)).catch(() => {});
    return;
  }
  state.queue = state.queue.then(() => handle(e.data)).catch((err) => postMessage(report.error(failure(err))));
};
