// Places in the source as the library counts them (a line from 1, a column
// from 1 with tab stops every 8 and each character one column, counted by
// the library's own code: columns.js) and the symbols of a line as the
// scanner reads them, so that a place the compiler recorded finds its
// symbol in the editor and a symbol in the editor finds the instructions
// that come from it.
import { COLUMN_MODULE } from 'generated:core';
import { columnRule } from './columns.js';

// columnAt(text, index): the column at which text[index] stands.
// columnIndex(text, column): the index in text of the character at column,
// the end of the text when the column lies beyond it.
export const { columnAt, columnIndex } = columnRule(COLUMN_MODULE);

// One symbol as getsym reads it from the start of text: a name or keyword,
// a number, one of the three pairs (and "<>"), or one character. Blanks,
// controls and every character beyond ASCII separate symbols, as getsym
// skips them.
const SYMBOL = /^(?:[a-z][a-z0-9]*|[0-9]+|:=|<=|>=|<>|[^\s])/;

// The symbols of a line: [{ from, to, text }] by index in the line.
export function symbolsOf(text) {
  const out = [];
  let k = 0;
  while (k < text.length) {
    const code = text.charCodeAt(k);
    if (code <= 32 || code >= 128) {
      k++;
      continue;
    }
    const m = SYMBOL.exec(text.slice(k));
    const len = m[0].length;
    out.push({ from: k, to: k + len, text: m[0] });
    k += len;
  }
  return out;
}

// The symbol of text that starts at column, or that holds it; null when
// the column is past the symbols.
export function symbolAtColumn(text, column) {
  const index = columnIndex(text, column);
  return symbolsOf(text).find((s) => index >= s.from && index < s.to) ?? null;
}

// The symbol of text around index (the one the cursor is in, or just
// after); null between symbols.
export function symbolAtIndex(text, index) {
  const all = symbolsOf(text);
  return all.find((s) => index >= s.from && index < s.to) ?? all.find((s) => s.to === index) ?? null;
}
