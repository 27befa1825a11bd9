// The page's module (build/web/pl0web.js) under node, with a session in it
// driven as the worker drives it: a source goes in as bytes, and the
// session's records (web/view.h) are read with core.js's layouts by the
// worker's own reader (web/src/view.js).
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readView } from '../src/view.js';

export const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const core = await import(join(root, 'build', 'web-obj', 'core.js'));
const site = join(root, 'build', 'web');
const createPl0 = createRequire(import.meta.url)(join(site, 'pl0web.js'));

// A new module with one session: wasm, session (the pointer the exports
// take), compile, and the records.
export async function openSession() {
  // The module's bytes handed in: under node its loader would fetch them.
  const wasm = await createPl0({ wasmBinary: readFileSync(join(site, 'pl0web.wasm')) });
  const session = wasm._pl0_new();
  const put = (bytes) => {
    const p = wasm._pl0_alloc(bytes.length);
    wasm.HEAPU8.set(bytes, p);
    return p;
  };
  return {
    wasm,
    session,
    // Compiles source (a string, as UTF-8, or bytes) as typed name; the phase.
    compile(source, name = 'prog.pl0') {
      const bytes = typeof source === 'string' ? Buffer.from(source, 'utf8') : source;
      const typed = Buffer.from(name, 'latin1');
      const sp = put(bytes);
      const np = put(typed);
      const phase = wasm._pl0_compile(session, np, typed.length, sp, bytes.length);
      wasm._pl0_release(np);
      wasm._pl0_release(sp);
      return phase;
    },
    state: () => readView(wasm, core, 'STATE', wasm._pl0_state(session)),
    compilation: () => readView(wasm, core, 'COMPILATION', wasm._pl0_compilation(session)),
    // The transcript the session keeps, as latin1.
    transcript() {
      const s = readView(wasm, core, 'STATE', wasm._pl0_state(session));
      return Buffer.from(wasm.HEAPU8.subarray(s.transcript, s.transcript + s.transcript_len)).toString('latin1');
    },
  };
}
