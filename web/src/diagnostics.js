// The session's errors, warnings and stops as the library reports them:
// each with its number (0 for a stop or a warning), its line and column
// (0: not known; columns as source.js counts them), whether the machine
// was running, whether it is a warning, and its message. The page shows
// them in the form of pl0run's messages, without the file name.

// Those of the DIAGNOSTIC records of the module's state (view.js).
export function diagnostics(records) {
  return records.map((d) => ({
    n: d.n, line: d.line, column: d.column, running: d.running !== 0, warning: d.kind === 2, text: d.text,
  }));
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
