// The session's errors, warnings and stops as the library reports them:
// each with its number (0 for a stop or a warning), its line and column
// (0: not known; columns as source.js counts them), whether the machine
// was running, whether it is a warning, and its message. The page shows
// them in the form of pl0run's messages, without the file name. Each has
// the likely fix (hint) and the note on the construct left open, with the
// place it opened (opened, or null), as the library words them; and the
// library's folding of one slip's errors into its first: lead the index
// of the one it is folded into (-1: it is shown), folded how many are
// folded into it.

// Those of the DIAGNOSTIC records of the module's state (view.js).
export function diagnostics(records) {
  return records.map((d) => ({
    n: d.n, line: d.line, column: d.column, running: d.running !== 0, warning: d.kind === 2, text: d.text,
    hint: d.hint, note: d.note, opened: d.opened_line > 0 ? { line: d.opened_line, column: d.opened_column } : null,
    lead: d.lead, folded: d.folded,
  }));
}

// "and 2 more errors caused by this", under a slip's first error.
export function foldedWords(count) {
  return `and ${count} more ${count === 1 ? 'error' : 'errors'} caused by this`;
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
