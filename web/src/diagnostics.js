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
      let index = lastDigit - ECHO.length; // the symbol's last character
      const length = sourceLines ? (sourceLines[line - 1] || '').length : index + 1;
      index = Math.max(0, Math.min(index, length));
      found.push({ n, line: Math.max(1, line), column: index + 1, running });
    } else if (!running && text.startsWith(ECHO)) {
      line++;
    }
  }
  return found;
}
