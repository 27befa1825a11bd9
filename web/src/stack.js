// The compiler's recursion on a stack of its own. A worker's JavaScript
// stack is small (Chromium gives it half a megabyte, its main thread twice
// that), and each open construct of a program takes a frame or two of it.
// A call made through WebAssembly.promising runs on a stack of the
// engine's own, the size of a main thread's, so that the nesting limit of
// the native programs (5000 open constructs) holds in the page too. Where
// the browser has no such calls, the export is called as it is.
export function onOwnStack(wasm, name) {
  const raw = wasm.asm?.[name];
  if (typeof WebAssembly.promising === 'function' && typeof raw === 'function') {
    return WebAssembly.promising(raw);
  }
  const plain = wasm[`_${name}`];
  return async (...args) => plain(...args);
}
