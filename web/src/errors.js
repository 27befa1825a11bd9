// The list under the editor: each error or stop the library reported, as
// pl0run words it, on a button that moves the cursor to its line and
// column (goTo), with a button that explains its number (explain); those
// that came while the program ran are tagged "at run time". The errors of
// one slip are folded into its first, as the library folds them, with a
// line that counts them and a button that shows them all (and folds them
// again); under an error stand the note on the construct left open, on a
// button to the place it opened, and the likely fix. (The editor's marks
// are the language server's, lsp.js.)
import { $ } from './dom.js';
import { foldedWords, label, place } from './diagnostics.js';

export function createErrorList(state, { goTo, explain }) {
  let last = [];
  function line(className, text) {
    const p = document.createElement('div');
    p.className = className;
    p.textContent = text;
    return p;
  }
  function show(list = last) {
    last = list;
    const all = state.allErrors;
    const key = JSON.stringify([all, list]);
    if (key === state.diagnosticsShown) return;
    state.diagnosticsShown = key;
    const shown = all ? list : list.filter((d) => d.lead < 0);
    const ul = $('diagnostics');
    ul.textContent = '';
    for (const d of shown) {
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
      if (d.note && d.opened) {
        const opened = document.createElement('button');
        opened.className = 'opened';
        opened.textContent = `${d.opened.line}:${d.opened.column}: note: ${d.note}`;
        opened.title = `go to line ${d.opened.line}, column ${d.opened.column}`;
        opened.addEventListener('click', () => goTo(d.opened.line, d.opened.column));
        const p = document.createElement('div');
        p.className = 'note';
        p.append(opened);
        li.append(p);
      } else if (d.note) {
        li.append(line('note', `note: ${d.note}`));
      }
      if (d.hint) li.append(line('hint', `hint: ${d.hint}`));
      if (!all && d.folded > 0) {
        const p = line('folded', `${foldedWords(d.folded)} `);
        const more = document.createElement('button');
        more.className = 'show-all';
        more.textContent = 'show all';
        more.title = 'Show every error, each on its own';
        more.addEventListener('click', () => { state.allErrors = true; show(); });
        p.append(more);
        li.append(p);
      }
      ul.append(li);
    }
    if (all && list.some((d) => d.folded > 0)) {
      const li = document.createElement('li');
      const fold = document.createElement('button');
      fold.className = 'fold';
      fold.textContent = 'fold the errors of one slip';
      fold.addEventListener('click', () => { state.allErrors = false; show(); });
      li.append(fold);
      ul.append(li);
    }
  }
  return show;
}
