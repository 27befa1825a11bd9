// What a compilation leaves in the module besides its code, read out as the
// worker hands it to the page: the identifier table, the blocks (for naming
// frames and cells) and the steps the compiler took (for watching it work).
// The kinds and codes are core.js's.
import { KIND_NAME, SYMBOL_NAME, WATCH_NAME } from 'generated:core';

const decoder = new TextDecoder('utf-8');

function cString(wasm, ptr) {
  const end = wasm.HEAPU8.indexOf(0, ptr);
  return decoder.decode(wasm.HEAPU8.subarray(ptr, end < 0 ? ptr : end));
}

// The identifier table, entries 1 to txpom as TAB.SYM lists them: { index,
// name, kind, level, adr, size }, a constant's value in level.
export function table(wasm, session) {
  const out = [];
  const n = wasm._pl0_table_count(session);
  for (let i = 1; i <= n; i++) {
    out.push({
      index: i,
      name: cString(wasm, wasm._pl0_table_name(session, i)),
      kind: KIND_NAME[wasm._pl0_table_kind(session, i)],
      level: wasm._pl0_table_level(session, i),
      adr: wasm._pl0_table_adr(session, i),
      size: wasm._pl0_table_size(session, i),
    });
  }
  return out;
}

// The blocks in the order their bodies begin: { name ('' for the main
// program), level, begin, end, parent (the index of the block that
// declares it, -1 for the main program), size, variables: [{ name, adr }] }.
// The extents and the parents are the code's shape (compiler/shape.h).
export function blocks(wasm, session) {
  const out = [];
  const n = wasm._pl0_blocks(session);
  for (let k = 0; k < n; k++) {
    const variables = [];
    for (let j = 0; j < wasm._pl0_block_variables(session, k); j++) {
      variables.push({
        name: cString(wasm, wasm._pl0_block_variable_name(session, k, j)),
        adr: wasm._pl0_block_variable_adr(session, k, j),
      });
    }
    out.push({
      name: cString(wasm, wasm._pl0_block_name(session, k)),
      level: wasm._pl0_block_level(session, k),
      begin: wasm._pl0_block_begin(session, k),
      end: wasm._pl0_block_end(session, k),
      parent: wasm._pl0_block_parent(session, k),
      size: wasm._pl0_block_size(session, k),
      variables,
    });
  }
  return out;
}

// The steps of the compilation (web/session.h, WATCHSTEP), each with the
// fields its kind has:
//   read        sym, line, column, endColumn, text
//   entered     index, entry { name, kind, level, adr, size }
//   filled      index, entry
//   emitted     index, instruction { f, l, a }
//   fixed       index, instruction
//   recovering  stop: the symbols' codes
//   recovered
//   error       n, line, column
export function watchSteps(wasm, session) {
  const out = [];
  const n = wasm._pl0_watch_steps(session);
  for (let k = 0; k < n; k++) {
    const kind = WATCH_NAME[wasm._pl0_watch_kind(session, k)];
    const num = wasm._pl0_watch_n(session, k);
    switch (kind) {
      case 'read':
        out.push({
          kind, sym: num, line: wasm._pl0_watch_line(session, k), column: wasm._pl0_watch_column(session, k),
          endColumn: wasm._pl0_watch_end_column(session, k), text: cString(wasm, wasm._pl0_watch_text(session, k)),
        });
        break;
      case 'entered':
      case 'filled':
        out.push({
          kind, index: num,
          entry: {
            name: cString(wasm, wasm._pl0_watch_name(session, k)),
            kind: KIND_NAME[wasm._pl0_watch_entry_kind(session, k)],
            level: wasm._pl0_watch_entry_level(session, k),
            adr: wasm._pl0_watch_entry_adr(session, k),
            size: wasm._pl0_watch_entry_size(session, k),
          },
        });
        break;
      case 'emitted':
      case 'fixed':
        out.push({
          kind, index: num,
          instruction: { f: wasm._pl0_watch_f(session, k), l: wasm._pl0_watch_l(session, k), a: wasm._pl0_watch_a(session, k) },
        });
        break;
      case 'recovering': {
        const bits = wasm._pl0_watch_stop(session, k);
        const stop = [];
        for (let s = 0; s < SYMBOL_NAME.length; s++) if ((bits >>> s) & 1) stop.push(s);
        out.push({ kind, stop });
        break;
      }
      case 'error':
        out.push({ kind, n: num, line: wasm._pl0_watch_line(session, k), column: wasm._pl0_watch_column(session, k) });
        break;
      default:
        out.push({ kind });
        break;
    }
  }
  return out;
}
