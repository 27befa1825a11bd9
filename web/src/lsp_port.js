// The language server in the page's module (web/lsp_web.cpp), as the
// worker runs it: each message of the editor's client goes in whole, and
// every message the server hands back goes to send, in order; the
// diagnostics it holds back until an edit has settled go when it says they
// are due. Calls into the module run one after another, each on a stack of
// its own (stack.js), as a compilation in the worker does.
import { onOwnStack } from './stack.js';

const decoder = new TextDecoder('utf-8');
const encoder = new TextEncoder();

// wasm: the loaded module; send(text): hands one message on; now(): the
// clock in milliseconds.
export function createLspPort(wasm, send, now = () => performance.now()) {
  const port = wasm._pl0_lsp_new();
  const receive = onOwnStack(wasm, 'pl0_lsp_receive');
  const tick = onOwnStack(wasm, 'pl0_lsp_tick');
  let queue = Promise.resolve();
  let timer = null;

  function sendAll(count) {
    for (let k = 0; k < count; k++) {
      const p = wasm._pl0_lsp_message(port, k);
      send(decoder.decode(wasm.HEAPU8.subarray(p, p + wasm._pl0_lsp_message_len(port, k))));
    }
  }
  // The next tick, when the server wants one.
  function schedule() {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const due = wasm._pl0_lsp_next_due(port);
    if (due < 0) return;
    timer = setTimeout(() => {
      timer = null;
      run(async () => sendAll(await tick(port, now()))).catch(() => {});
    }, Math.max(0, due - now()));
  }
  // A call that failed (the module out of memory) fails alone: the calls
  // after it still run.
  function run(call) {
    const done = queue.then(call).finally(schedule);
    queue = done.catch(() => {});
    return done;
  }
  return {
    // One message (a JSON text) from the client; resolves when the
    // server's answers are sent.
    receive(text) {
      return run(async () => {
        const bytes = encoder.encode(text);
        const p = wasm._pl0_alloc(bytes.length);
        if (p === 0) throw new RangeError('out of memory');
        wasm.HEAPU8.set(bytes, p);
        try {
          sendAll(await receive(port, p, bytes.length, now()));
        } finally {
          wasm._pl0_release(p);
        }
      });
    },
  };
}
