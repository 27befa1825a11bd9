// The console: the transcript as pl0's terminal would show it, with the
// name typed at the prompt, or without the prompt's line when the page is
// told to hide it (#console-prompt); with #console-names, each value the
// program stored with the name of its variable ("x = 5"), the target of
// the sto that stored it, as the compiler placed it (state.code). A long run keeps its last MAX_CONSOLE
// characters and says how many went; while it goes on, only the last
// LIVE_TAIL are drawn, at most once a frame.
import { PROMPT } from 'generated:core';
import { $ } from './dom.js';

const MAX_CONSOLE = 2 << 20; // characters of a long run's output kept on the page
const LIVE_TAIL = 64 << 10; // characters shown while a run goes on
const START = 'START PL/0\n'; // the line before the values a run stores

export function createConsole(state) {
  const c = state.console;

  // The transcript with each value after "START PL/0" named: the k-th
  // line that is a number is the k-th value stored.
  function named(text) {
    const start = text.indexOf(START);
    if (start < 0) return text;
    let k = 0;
    const values = text.slice(start + START.length).replace(/^-?\d+$/gm, (v) => {
      const name = state.code[c.stored[k++]]?.target;
      return name ? `${name} = ${v}` : v;
    });
    return text.slice(0, start + START.length) + values;
  }

  // The prompt, then the name as a terminal would show it typed, then the
  // rest of what the program printed.
  function render() {
    const pre = $('console');
    pre.textContent = '';
    if (state.running && c.text.length > LIVE_TAIL) {
      pre.textContent = c.text.slice(-LIVE_TAIL);
    } else if (c.cut > 0) {
      const note = document.createElement('span');
      note.className = 'note';
      note.textContent = `(${c.cut} characters of output not shown)\n`;
      pre.append(note, document.createTextNode(c.text));
    } else {
      const text = state.namedValues ? named(c.text) : c.text;
      if (text.startsWith(PROMPT) && state.promptHidden) {
        pre.textContent = text.slice(PROMPT.length);
      } else if (text.startsWith(PROMPT)) {
        const typed = document.createElement('span');
        typed.className = 'typed';
        typed.textContent = `${c.typedName}\n`;
        pre.append(document.createTextNode(PROMPT), typed, document.createTextNode(text.slice(PROMPT.length)));
      } else {
        pre.textContent = text;
      }
    }
    if (c.note) {
      const note = document.createElement('span');
      note.className = 'note';
      note.textContent = `${c.text.endsWith('\n') ? '' : '\n'}(${c.note})\n`;
      pre.append(note);
    }
    pre.parentElement.scrollTop = pre.parentElement.scrollHeight;
  }

  function scheduleRender() {
    if (c.renderPending) return;
    c.renderPending = true;
    requestAnimationFrame(() => { c.renderPending = false; render(); });
  }

  const prompt = $('console-prompt');
  prompt.addEventListener('change', () => { state.promptHidden = !prompt.checked; render(); });
  const names = $('console-names');
  names.addEventListener('change', () => { state.namedValues = names.checked; render(); });

  // The stores output tells of (protocol.js), in place of those from its from.
  function keep(stored) {
    if (!stored) return;
    c.stored.length = Math.min(c.stored.length, stored.from);
    for (const at of stored.at) c.stored.push(at);
  }

  return {
    render,
    // A new transcript, with name typed at its prompt, and its stores; cut
    // characters of it went before text.
    set(text, name, stored = null, cut = 0) {
      c.stored = [];
      keep(stored);
      c.text = text;
      c.cut = cut;
      c.note = '';
      c.typedName = name;
      render();
    },
    // More of it and of its stores; dropped characters were left out
    // before text.
    append(text, dropped = 0, stored = null) {
      keep(stored);
      if (dropped > 0) {
        c.cut += c.text.length + dropped;
        c.text = '';
      }
      c.text += text;
      if (c.text.length > MAX_CONSOLE) {
        const drop = c.text.length - MAX_CONSOLE / 2;
        c.text = c.text.slice(drop);
        c.cut += drop;
      }
      scheduleRender();
    },
    // Said after the transcript at the next render.
    note(text) { c.note = text; },
    // The whole transcript, or null when its start was dropped.
    transcript: () => (c.cut === 0 ? c.text : null),
    // The last n lines of what the run printed, from the line that starts
    // it on; when the window has dropped that line, from the first whole
    // line kept, for all that is kept came after it. Empty before the run.
    printed(n) {
      let from = c.text.indexOf(START);
      if (from < 0) {
        if (c.cut === 0) return '';
        from = c.text.indexOf('\n') + 1;
      }
      return c.text.slice(from).split('\n').slice(-n).join('\n');
    },
  };
}
