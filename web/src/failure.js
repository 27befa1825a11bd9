// What the page says when the worker fails at a command, in place of the
// error's own text: the module's memory or the browser's ran out, the
// stack did, or the machine itself failed. Every such failure ends the run,
// and the page starts a new worker.
export function failure(err) {
  const text = String(err?.message ?? err);
  if (typeof WebAssembly.Exception === 'function' && err instanceof WebAssembly.Exception) {
    return 'out of memory'; // the one C++ exception that leaves the module
  }
  if (typeof err === 'number') return 'out of memory'; // the same, thrown the older way
  if (err instanceof RangeError && /call stack/i.test(text)) return 'nested too deeply for this browser\'s stack';
  if (/memory|allocation/i.test(text)) return 'out of memory';
  if (typeof WebAssembly.RuntimeError === 'function' && err instanceof WebAssembly.RuntimeError) {
    return `the machine failed (${text})`;
  }
  return `failed: ${text}`;
}
