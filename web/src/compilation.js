// What a compilation leaves in the module besides its code, as the worker
// hands it to the page: the identifier table, the blocks (for naming
// frames and cells) and the steps the compiler took (for watching it
// work), from the module's COMPILATION and STEPS records (view.js). The
// kinds and codes are core.js's.
import { KIND_NAME, SYMBOL_NAME, WATCH_NAME } from 'generated:core';

const entryOf = (e) => ({ name: e.name, kind: KIND_NAME[e.kind], level: e.level, adr: e.adr, size: e.size });

// The identifier table, entries 1 to txpom as TAB.SYM lists them: { index,
// name, kind, level, adr, size }, a constant's value in level.
export function table(c) {
  return c.table.map((e, k) => ({ index: k + 1, ...entryOf(e) }));
}

// The blocks in the order their bodies begin: { name ('' for the main
// program), level, begin, end, parent (the index of the block that
// declares it, -1 for the main program), size, variables: [{ name, adr }] }.
// The extents and the parents are the code's shape (compiler/shape.h).
export function blocks(c) {
  return c.blocks.map((b) => ({
    name: b.name, level: b.level, begin: b.begin, end: b.end, parent: b.parent, size: b.size,
    variables: b.variables.map((v) => ({ name: v.name, adr: v.adr })),
  }));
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
export function watchSteps(steps) {
  return steps.steps.map((w) => {
    const kind = WATCH_NAME[w.kind];
    switch (kind) {
      case 'read':
        return { kind, sym: w.n, line: w.line, column: w.column, endColumn: w.end_column, text: w.text };
      case 'entered':
      case 'filled':
        return { kind, index: w.n, entry: entryOf(w.entry) };
      case 'emitted':
      case 'fixed':
        return { kind, index: w.n, instruction: { ...w.instruction } };
      case 'recovering': {
        const stop = [];
        for (let s = 0; s < SYMBOL_NAME.length; s++) if ((w.stop >>> s) & 1) stop.push(s);
        return { kind, stop };
      }
      case 'error':
        return { kind, n: w.n, line: w.line, column: w.column };
      default:
        return { kind };
    }
  });
}
