// Reads the errors out of a console transcript. Every source line is echoed
// behind seven blanks; a marker line "****", blanks, "-NN" stands under the
// echo of the line that holds the marked symbol, and the last digit of the
// number stands under that symbol's last character. Errors after
// "START PL/0" were found while running (division by zero): their markers
// stand under the last line compiled.
export const PROMPT = 'Zadej jmeno souboru obsahujiciho zdrojovy text: ';
const ECHO = '       ';
const MARKER = /^\*\*\*\*( *)-([ \d]\d)$/;

export function diagnostics(transcript, sourceLines) {
  const found = [];
  let line = 0;
  let running = false;
  const lines = transcript.split('\n');
  for (let k = 0; k < lines.length; k++) {
    let text = lines[k];
    if (k === 0 && text.startsWith(PROMPT)) text = text.slice(PROMPT.length);
    if (!running && text === 'START PL/0') {
      running = true;
      continue;
    }
    const m = MARKER.exec(text);
    if (m) {
      const n = parseInt(m[2], 10);
      const lastDigit = 4 + m[1].length + 2; // column of the number's last digit
      const byte = lastDigit - ECHO.length; // the symbol's last character, in bytes
      const index = sourceLines ? charIndex(sourceLines[line - 1] || '', byte) : Math.max(0, byte);
      found.push({ n, line: Math.max(1, line), column: index + 1, running });
    } else if (!running && text.startsWith(ECHO)) {
      line++;
    }
  }
  return found;
}

// The marker counts the bytes of the line as read; the editor counts
// characters. The character that holds byte number byte of text.
function charIndex(text, byte) {
  const encoder = new TextEncoder();
  let at = 0;
  let k = 0;
  for (const ch of text) {
    const next = at + encoder.encode(ch).length;
    if (byte < next) return k;
    at = next;
    k += ch.length;
  }
  return Math.max(0, Math.min(k, text.length));
}
