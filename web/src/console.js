// The console: the transcript as pl0's terminal would show it, with the
// name typed at the prompt, or without the prompt's line when the page is
// told to hide it (#console-prompt). A long run keeps its last MAX_CONSOLE
// characters and says how many went; while it goes on, only the last
// LIVE_TAIL are drawn, at most once a frame.
import { PROMPT } from 'generated:core';
import { $ } from './dom.js';

const MAX_CONSOLE = 2 << 20; // characters of a long run's output kept on the page
const LIVE_TAIL = 64 << 10; // characters shown while a run goes on

export function createConsole(state) {
  const c = state.console;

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
    } else if (c.text.startsWith(PROMPT) && state.promptHidden) {
      pre.textContent = c.text.slice(PROMPT.length);
    } else if (c.text.startsWith(PROMPT)) {
      const typed = document.createElement('span');
      typed.className = 'typed';
      typed.textContent = `${c.typedName}\n`;
      pre.append(document.createTextNode(PROMPT), typed, document.createTextNode(c.text.slice(PROMPT.length)));
    } else {
      pre.textContent = c.text;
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

  return {
    render,
    // A new transcript, with name typed at its prompt.
    set(text, name) {
      c.text = text;
      c.cut = 0;
      c.note = '';
      c.typedName = name;
      render();
    },
    // More of it; dropped characters were left out before text.
    append(text, dropped = 0) {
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
  };
}
