// The list under the editor: each error or stop the library reported, as
// pl0run words it, on a button that moves the cursor to its line and
// column (goTo), with a button that explains its number (explain); those
// that came while the program ran are tagged "at run time". The same list marks the
// editor (setMarks).
import { $ } from './dom.js';
import { label, place } from './diagnostics.js';

export function createErrorList(state, { goTo, explain, setMarks }) {
  return function showDiagnostics(list = []) {
    const key = JSON.stringify(list);
    if (key === state.diagnosticsShown) return;
    state.diagnosticsShown = key;
    setMarks(list.filter((d) => d.line > 0).map((d) => ({
      line: d.line, column: d.column, message: `${label(d)} ${d.text}`, severity: d.warning ? 'warning' : 'error',
    })));
    const ul = $('diagnostics');
    ul.textContent = '';
    for (const d of list) {
      const li = document.createElement('li');
      const b = document.createElement('button');
      b.className = 'diagnostic';
      b.dataset.line = d.line;
      b.dataset.column = d.column;
      b.innerHTML = '<span class="where"></span> <span class="num"></span> <span class="what"></span>';
      b.querySelector('.where').textContent = place(d);
      b.querySelector('.num').textContent = label(d);
      b.querySelector('.what').textContent = d.text;
      b.title = d.line > 0 ? `go to line ${d.line}${d.column > 0 ? `, column ${d.column}` : ''}` : '';
      b.disabled = d.line <= 0;
      b.addEventListener('click', () => goTo(d.line, d.column));
      li.append(b);
      if (d.running) {
        const note = document.createElement('span');
        note.className = 'when';
        note.textContent = 'at run time';
        li.append(' ', note);
      }
      if (d.n > 0) {
        const why = document.createElement('button');
        why.className = 'explain';
        why.textContent = '?';
        why.title = `What error ${d.n} means`;
        why.setAttribute('aria-label', `What error ${d.n} means`);
        why.addEventListener('click', () => explain(d.n));
        li.append(' ', why);
      }
      ul.append(li);
    }
  };
}
