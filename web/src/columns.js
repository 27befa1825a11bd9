// Columns of a line as the compiler counts them (a column from 1, tab
// stops every 8, each character one column): the library's own
// display_column and column_index, compiled into the small module that
// core.js carries as COLUMN_MODULE (web/column.cpp). A line goes into the
// module's memory as UTF-8, as the compiler reads it; only the indices of
// the page's strings (UTF-16) are worked out here.
const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

// The two functions on the module of bytes.
export function columnRule(bytes) {
  const m = new WebAssembly.Instance(new WebAssembly.Module(bytes), {}).exports;
  // The bytes at the free end of the module's memory, grown to hold them.
  const put = (b) => {
    const at = m.__heap_base.value;
    const short = at + b.length - m.memory.buffer.byteLength;
    if (short > 0) m.memory.grow(Math.ceil(short / 65536));
    new Uint8Array(m.memory.buffer, at, b.length).set(b);
    return at;
  };
  return {
    // The column at which text[index] stands.
    columnAt(text, index) {
      const b = encoder.encode(text.slice(0, index));
      return m.pl0_display_column(put(b), b.length);
    },
    // The index in text of the character at column; the end of the text
    // when the column lies beyond it.
    columnIndex(text, column) {
      const b = encoder.encode(text);
      const k = m.pl0_column_index(put(b), b.length, column);
      return decoder.decode(b.subarray(0, k)).length;
    },
  };
}
