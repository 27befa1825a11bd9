// The help panel: what each button does, the keys, the machine's
// instructions with their effects (core.js, from the core's opcode lists)
// and the error table (docs/errors.md, bundled when the page is built):
// each entry under the sentence that says plainly what went wrong, its
// messages with the places of their symbols in words.
import { FCT, OPR } from 'generated:core';
import errors from 'generated:errors';
import { $ } from './dom.js';

// Text with `code` spans as in the docs, into el.
function prose(el, text) {
  text.split('`').forEach((part, k) => {
    if (k % 2) {
      const c = document.createElement('code');
      c.textContent = part;
      el.append(c);
    } else {
      el.append(part.replace(/\[([^\]]*)\]\([^)]*\)/g, '$1'));
    }
  });
  return el;
}

// A message of docs/errors.md as a sentence: its holes for the symbols
// of the program it is about in words.
export function plain(wording) {
  return wording
    .replace(/'\{symbol\}'/g, 'the marked symbol')
    .replace(/'\{before\}'/g, 'the symbol before it')
    .replace(/'\{other\}'/g, 'another name')
    .replace(/ \{symbol\}/g, '')
    .replace(/line \{line\}/g, 'an earlier line')
    .replace(/\{(\w+)\}/g, 'the $1');
}

function row(tbody, cells, head = false) {
  const tr = document.createElement('tr');
  for (const c of cells) {
    const td = document.createElement(head ? 'th' : 'td');
    if (c instanceof Node) td.append(c);
    else td.textContent = c;
    tr.append(td);
  }
  tbody.append(tr);
  return tr;
}

const code = (text) => {
  const c = document.createElement('code');
  c.textContent = text;
  return c;
};

export function renderHelp() {
  const fct = $('help-instructions');
  fct.textContent = '';
  for (const op of FCT) row(fct, [code(op.mnemonic.trimEnd()), op.name, op.effect]);
  const opr = $('help-operations');
  opr.textContent = '';
  for (const op of OPR) row(opr, [code(String(op.code)), op.mnemonic ? code(op.mnemonic) : '', op.name, op.effect]);
  const list = $('help-errors');
  list.textContent = '';
  for (const e of errors) {
    const item = document.createElement('details');
    item.id = `help-error-${e.n}`;
    const summary = document.createElement('summary');
    const num = document.createElement('span');
    num.className = 'num';
    num.textContent = `error ${e.n}`;
    summary.append(num, ' ', prose(document.createElement('span'), e.title || e.meaning));
    item.append(summary);
    const meaning = prose(document.createElement('p'), e.meaning);
    meaning.className = 'meaning';
    item.append(meaning);
    let ul = null;
    for (const t of e.text) {
      if (t.startsWith('- ')) {
        if (!ul) item.append(ul = document.createElement('ul'));
        ul.append(prose(document.createElement('li'), plain(t.slice(2))));
      } else {
        ul = null;
        item.append(prose(document.createElement('p'), t.replace('In the words of `pl0run`:', 'The messages of this error:')));
      }
    }
    if (e.example) {
      const pre = document.createElement('pre');
      pre.textContent = e.example;
      pre.setAttribute('aria-label', `a program that draws error ${e.n}`);
      item.append(pre);
    }
    list.append(item);
  }
}

// Opens the entry of error n in the help panel and scrolls it into view.
export function showError(n) {
  const item = $(`help-error-${n}`);
  if (!item) return false;
  item.open = true;
  // Its top at the panel's top, whole as far as the panel holds it; the
  // focus moves without scrolling it back to the nearest edge.
  item.querySelector('summary').focus({ preventScroll: true });
  item.scrollIntoView({ block: 'start' });
  return true;
}
