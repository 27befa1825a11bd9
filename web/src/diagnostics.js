// The session's errors, warnings and stops, read out of the module as the
// library reports them: each with its number (0 for a stop or a warning),
// its line and column (0: not known; the column counts tab stops every 8
// and a character as one), whether the machine was running, whether it is
// a warning, and its message. The page shows them in the form of pl0run's
// messages, without the file name.
const decoder = new TextDecoder('utf-8');

// The C string at ptr in the module's memory.
export function cString(wasm, ptr) {
  const end = wasm.HEAPU8.indexOf(0, ptr);
  return decoder.decode(wasm.HEAPU8.subarray(ptr, end < 0 ? ptr : end));
}

// Those of session in the module wasm.
export function diagnostics(wasm, session) {
  const out = [];
  const count = wasm._pl0_diagnostics(session);
  for (let k = 0; k < count; k++) {
    out.push({
      n: wasm._pl0_diagnostic_n(session, k),
      line: wasm._pl0_diagnostic_line(session, k),
      column: wasm._pl0_diagnostic_column(session, k),
      running: wasm._pl0_diagnostic_running(session, k) !== 0,
      warning: wasm._pl0_diagnostic_kind(session, k) === 2,
      text: cString(wasm, wasm._pl0_diagnostic_text(session, k)),
    });
  }
  return out;
}

// "LINE:COLUMN:", "LINE:" or nothing, as pl0run puts it after the file name.
export function place(d) {
  if (d.line <= 0) return '';
  return d.column > 0 ? `${d.line}:${d.column}:` : `${d.line}:`;
}

// "error N:" for a numbered error, "error:" for a stop, "warning:".
export function label(d) {
  if (d.warning) return 'warning:';
  return d.n > 0 ? `error ${d.n}:` : 'error:';
}

// The whole message, as pl0run writes it after "FILE:".
export function message(d) {
  const where = place(d);
  return `${where ? `${where} ` : ' '}${label(d)} ${d.text}`;
}

// The index in text of the character at a column counted as the library
// counts it (tab stops every 8, each character one column); the end of the
// text when the column lies beyond it.
export function columnIndex(text, column) {
  let col = 1;
  let k = 0;
  for (const ch of text) {
    if (col >= column) return k;
    col = ch === '\t' ? Math.floor((col - 1) / 8 + 1) * 8 + 1 : col + 1;
    k += ch.length;
  }
  return text.length;
}
