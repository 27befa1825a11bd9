// The playground page: the editor, the examples, Run with its console,
// TAB.SYM and clickable errors, and the machine view for stepping. All the
// compiling and running happens in worker.js, so the page never waits.
import { EditorState, StateEffect, StateField, RangeSet } from '@codemirror/state';
import {
  EditorView, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter,
  drawSelection, gutter, GutterMarker, Decoration,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { syntaxHighlighting, bracketMatching } from '@codemirror/language';
import { classHighlighter } from '@lezer/highlight';
import examples from 'generated:examples';
import { pl0Language } from './lang.js';
import { columnIndex, label, place } from './diagnostics.js';

const PROMPT = 'Zadej jmeno souboru obsahujiciho zdrojovy text: ';
const MNEMONIC = ['LIT', 'OPR', 'LOD', 'STO', 'CAL', 'RET', 'INT', 'JMP', 'JMC'];
const OPR_NAME = ['ret', 'neg', '+', '-', '*', '/', '%', 'odd', '=', '#', '<', '>=', '>', '<='];
const MAX_CONSOLE = 2 << 20; // characters of a long run's output kept on the page
const LIVE_TAIL = 64 << 10; // characters shown while a run goes on
const $ = (id) => document.getElementById(id);
const store = {
  get(k) { try { return localStorage.getItem(k); } catch { return null; } },
  set(k, v) { try { localStorage.setItem(k, v); } catch { /* private mode */ } },
};

// ---- editor: line breakpoints in the gutter, the current line marked ----

const toggleBreak = StateEffect.define();
const setBreaks = StateEffect.define();
const breakMarker = new (class extends GutterMarker {
  toDOM() {
    const e = document.createElement('span');
    e.className = 'bp-dot';
    e.textContent = '\u25cf';
    return e;
  }
})();
const breakField = StateField.define({
  create: () => RangeSet.empty,
  update(set, tr) {
    set = set.map(tr.changes);
    for (const e of tr.effects) {
      if (e.is(setBreaks)) set = RangeSet.of(e.value.map((pos) => breakMarker.range(pos)), true);
      if (e.is(toggleBreak)) {
        let has = false;
        set.between(e.value, e.value, () => { has = true; });
        set = has ? set.update({ filter: (from) => from !== e.value })
          : set.update({ add: [breakMarker.range(e.value)] });
      }
    }
    return set;
  },
});
const breakGutter = gutter({
  class: 'cm-bp-gutter',
  markers: (v) => v.state.field(breakField),
  initialSpacer: () => breakMarker,
  domEventHandlers: {
    mousedown(view, line) {
      view.dispatch({ effects: toggleBreak.of(line.from) });
      lineBreaksChanged();
      return true;
    },
  },
});
const setCurrent = StateEffect.define();
const currentLine = Decoration.line({ class: 'cm-current-instruction' });
const currentField = StateField.define({
  create: () => Decoration.none,
  update(deco, tr) {
    deco = deco.map(tr.changes);
    for (const e of tr.effects) {
      if (e.is(setCurrent)) deco = e.value == null ? Decoration.none : Decoration.set([currentLine.range(e.value)]);
    }
    return deco;
  },
  provide: (f) => EditorView.decorations.from(f),
});

function lineBreakpoints() {
  const lines = [];
  const doc = view.state.doc;
  view.state.field(breakField).between(0, doc.length, (from) => { lines.push(doc.lineAt(from).number); });
  return lines;
}

const saved = store.get('pl0.source');
const view = new EditorView({
  parent: $('editor'),
  state: EditorState.create({
    doc: saved ?? examples.find((e) => e.name === 'recursion.pl0')?.source ?? '',
    extensions: [
      breakGutter, lineNumbers(), highlightActiveLineGutter(), history(), drawSelection(),
      highlightActiveLine(), bracketMatching(), pl0Language, syntaxHighlighting(classHighlighter),
      breakField, currentField,
      keymap.of([
        { key: 'Mod-Enter', run: () => { run(); return true; } },
        { key: 'Mod-b', run: (v) => { v.dispatch({ effects: toggleBreak.of(v.state.doc.lineAt(v.state.selection.main.head).from) }); lineBreaksChanged(); return true; } },
        indentWithTab, ...defaultKeymap, ...historyKeymap,
      ]),
      EditorView.updateListener.of((u) => {
        if (u.docChanged) {
          store.set('pl0.source', u.state.doc.toString());
          if (debugging) setStatus('source changed: Step compiles it again');
          if (!sameAsExample()) $('examples').value = '';
        }
      }),
      EditorView.contentAttributes.of({ 'aria-label': 'PL/0 source' }),
    ],
  }),
});

// ---- examples ----

const select = $('examples');
select.append(new Option('(your program)', ''));
for (const e of examples) select.append(new Option(e.name, e.name));
function sameAsExample() {
  const text = view.state.doc.toString();
  return examples.find((e) => e.source === text);
}
select.value = sameAsExample()?.name ?? '';
select.addEventListener('change', () => {
  const e = examples.find((x) => x.name === select.value);
  if (!e) return;
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: e.source }, effects: setBreaks.of([]) });
  select.value = e.name;
});
// The name typed at the prompt: the example's own, or prog.pl0.
const fileName = () => sameAsExample()?.name ?? 'prog.pl0';

// ---- tabs ----

const tabs = ['console', 'tabsym', 'machine'];
function showTab(name) {
  for (const t of tabs) {
    const on = t === name;
    $(`tab-${t}`).setAttribute('aria-selected', String(on));
    $(`tab-${t}`).tabIndex = on ? 0 : -1;
    $(`panel-${t}`).hidden = !on;
  }
  if (name === 'machine') drawArrows();
}
tabs.forEach((t, k) => {
  const tab = $(`tab-${t}`);
  tab.addEventListener('click', () => showTab(t));
  tab.addEventListener('keydown', (e) => {
    const d = e.key === 'ArrowRight' ? 1 : e.key === 'ArrowLeft' ? -1 : 0;
    if (!d) return;
    const next = tabs[(k + d + tabs.length) % tabs.length];
    showTab(next);
    $(`tab-${next}`).focus();
  });
});

// ---- theme ----

function applyTheme(theme) {
  document.documentElement.dataset.theme = theme;
  store.set('pl0.theme', theme);
}
applyTheme(store.get('pl0.theme') ?? (matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light'));
$('theme').addEventListener('click', () => applyTheme(document.documentElement.dataset.theme === 'dark' ? 'light' : 'dark'));

// ---- the console ----

let consoleText = ''; // the program's own bytes, as decoded text
let consoleCut = 0; // characters dropped from the front of a long run
let typedName = '';
let consoleNote = ''; // said by the page after the transcript, not by the program
function setConsole(text, name) {
  consoleText = text;
  consoleCut = 0;
  consoleNote = '';
  typedName = name;
  renderConsole();
}
function appendConsole(text, dropped = 0) {
  if (dropped > 0) {
    consoleCut += consoleText.length + dropped;
    consoleText = '';
  }
  consoleText += text;
  if (consoleText.length > MAX_CONSOLE) {
    const drop = consoleText.length - MAX_CONSOLE / 2;
    consoleText = consoleText.slice(drop);
    consoleCut += drop;
  }
  scheduleRender();
}
let renderPending = false;
function scheduleRender() {
  if (renderPending) return;
  renderPending = true;
  requestAnimationFrame(() => { renderPending = false; renderConsole(); });
}
// The prompt, then the name as a terminal would show it typed, then the
// rest of what the program printed.
function renderConsole() {
  const pre = $('console');
  pre.textContent = '';
  if (running && consoleText.length > LIVE_TAIL) {
    pre.textContent = consoleText.slice(-LIVE_TAIL);
  } else if (consoleCut > 0) {
    const note = document.createElement('span');
    note.className = 'note';
    note.textContent = `(${consoleCut} characters of output not shown)\n`;
    pre.append(note, document.createTextNode(consoleText));
  } else if (consoleText.startsWith(PROMPT)) {
    const typed = document.createElement('span');
    typed.className = 'typed';
    typed.textContent = `${typedName}\n`;
    pre.append(document.createTextNode(PROMPT), typed, document.createTextNode(consoleText.slice(PROMPT.length)));
  } else {
    pre.textContent = consoleText;
  }
  if (consoleNote) {
    const note = document.createElement('span');
    note.className = 'note';
    note.textContent = `${consoleText.endsWith('\n') ? '' : '\n'}(${consoleNote})\n`;
    pre.append(note);
  }
  pre.parentElement.scrollTop = pre.parentElement.scrollHeight;
}

// Each error or stop the library reported, as pl0run words it: a button
// that moves the cursor to its line and column.
let shownDiagnostics = '';
function showDiagnostics(list = []) {
  const key = JSON.stringify(list);
  if (key === shownDiagnostics) return;
  shownDiagnostics = key;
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
      note.textContent = 'while running';
      li.append(' ', note);
    }
    ul.append(li);
  }
}
// Columns count as the library counts them: tab stops every 8.
function goTo(line, column) {
  const doc = view.state.doc;
  const l = doc.line(Math.min(line, doc.lines));
  const pos = l.from + Math.min(columnIndex(l.text, column), l.length);
  view.dispatch({ selection: { anchor: pos }, scrollIntoView: true });
  view.focus();
}

// ---- the worker ----

let worker = null;
let running = false; // a whole run or a continue goes on
let debugging = false;
let stopTimer = 0;
function startWorker() {
  worker = new Worker('worker.js');
  worker.onmessage = (e) => onWorker(e.data);
}
startWorker();

function setStatus(text) { $('status').textContent = text; }
function setRunning(on) {
  running = on;
  $('stop').disabled = !on;
  $('run').disabled = on;
  $('debug').disabled = on;
  updateStepButtons();
}
function updateStepButtons() {
  const live = debugging && !running;
  $('step').disabled = !live || machine?.phase !== 'running';
  $('continue').disabled = !live || machine?.phase !== 'running';
  $('back').disabled = !live || !(machine?.history > 1);
  $('reset').disabled = !debugging || running;
}

function statusText(phase, status) {
  if (phase === 'stopped') return 'stopped';
  if (phase === 'compiled_with_errors') return `compiled with errors, not run; exit status ${status}`;
  return `exit status ${status}`;
}

function onWorker(m) {
  switch (m.type) {
    case 'compiled':
      $('tabsym').textContent = m.tabsym;
      code = m.code;
      setConsole(m.output.reset ?? m.output.append, pendingName);
      if (m.debugging === undefined) showMachine(null); // a whole run shows no machine
      if (m.debugging !== undefined) {
        debugging = m.debugging;
        if (debugging) {
          showMachine(m);
          showTab('machine');
          setStatus('stepping');
        } else {
          machine = null;
          showMachine(null);
          showDiagnostics(m.diagnostics);
          setStatus(statusText(m.phase, m.status));
          if (m.phase === 'compiled_with_errors' || m.phase === 'finished') showTab('console');
        }
        updateStepButtons();
      }
      break;
    case 'output':
      appendConsole(m.output.append, m.dropped);
      break;
    case 'done':
      clearTimeout(stopTimer);
      setRunning(false);
      if (m.phase === 'stopped') consoleNote = 'stopped';
      renderConsole();
      showDiagnostics(m.diagnostics);
      setStatus(statusText(m.phase, m.status));
      break;
    case 'progress':
      $('reg-steps').textContent = m.steps;
      break;
    case 'state':
      clearTimeout(stopTimer);
      if (m.output.reset !== undefined) setConsole(m.output.reset, typedName);
      else if (m.output.append) appendConsole(m.output.append);
      setRunning(false);
      showMachine(m);
      showDiagnostics(m.diagnostics);
      if (m.phase === 'finished') {
        setStatus(`finished, ${statusText(m.phase, m.status)}`);
      } else {
        setStatus(m.pause === 'breakpoint' ? 'at a breakpoint' : m.pause === 'stopped' ? 'stopped' : 'stepping');
      }
      break;
    case 'error':
      setRunning(false);
      setStatus(`internal error: ${m.message}`);
      break;
    default:
      break;
  }
}

let pendingName = '';
function compileMessage(type) {
  pendingName = fileName();
  return {
    type,
    name: pendingName,
    source: view.state.doc.toString(),
    breakpoints: [...instrBreaks],
    lineBreakpoints: lineBreakpoints(),
  };
}
function run() {
  if (running) return;
  debugging = false;
  view.dispatch({ effects: setCurrent.of(null) });
  showDiagnostics([]);
  showTab('console');
  setStatus('running');
  setRunning(true);
  worker.postMessage(compileMessage('run'));
}
function debug() {
  if (running) return;
  showDiagnostics([]);
  instrBreaks.clear();
  setStatus('compiling');
  worker.postMessage(compileMessage('debug'));
}
// Stop: the worker stops between two slices; should it not answer, it is
// ended and a new one takes its place.
function stop() {
  if (!running) return;
  worker.postMessage({ type: 'stop' });
  stopTimer = setTimeout(() => {
    worker.terminate();
    startWorker();
    debugging = false;
    setRunning(false);
    setStatus('stopped');
  }, 2000);
}
function send(type) {
  if (!debugging || running) return;
  if ((type === 'step' || type === 'continue') && machine?.phase !== 'running') return;
  if (type === 'continue') setRunning(true);
  worker.postMessage({ type });
}

$('run').addEventListener('click', run);
$('debug').addEventListener('click', debug);
$('stop').addEventListener('click', stop);
$('step').addEventListener('click', () => send('step'));
$('back').addEventListener('click', () => send('back'));
$('continue').addEventListener('click', () => send('continue'));
$('reset').addEventListener('click', () => { if (!running) worker.postMessage({ ...compileMessage('debug'), breakpoints: [...instrBreaks] }); });
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && running) { e.preventDefault(); stop(); return; }
  if (e.key === 'F9') { e.preventDefault(); debug(); return; }
  if (e.key === 'F10') { e.preventDefault(); send(e.shiftKey ? 'back' : 'step'); return; }
  if (e.key === 'F8') { e.preventDefault(); send('continue'); return; }
  if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) { e.preventDefault(); run(); }
});
function lineBreaksChanged() {
  if (!debugging) return;
  const now = new Set(lineBreakpoints());
  for (let l = 1; l <= view.state.doc.lines; l++) worker.postMessage({ type: 'lineBreakpoint', line: l, on: now.has(l) });
}

// ---- the machine view ----

let code = [];
let machine = null;
const instrBreaks = new Set();

// A few words on an instruction: the operation of an OPR, the frame and
// offset of a LOD or STO, the target of a jump or call.
function describe(i) {
  if (i.f === 1) return `${OPR_NAME[i.a] ?? ''}`;
  if (i.f === 2 || i.f === 3) return `${i.l ? `${i.l} out ` : ''}+${i.a}`;
  if (i.f === 4 || i.f === 7 || i.f === 8) return `\u2192 ${i.a}`;
  return '';
}

function renderCode() {
  const ol = $('code');
  ol.textContent = '';
  code.forEach((i, k) => {
    const li = document.createElement('li');
    li.id = `code-${k}`;
    li.dataset.index = k;
    li.tabIndex = 0;
    li.setAttribute('role', 'button');
    li.setAttribute('aria-label', `instruction ${k}, breakpoint toggle`);
    li.innerHTML = '<span class="bp"></span><span class="idx"></span><span class="mn"></span><span class="l"></span><span class="a"></span><span class="desc"></span><span class="src"></span>';
    li.querySelector('.idx').textContent = k;
    li.querySelector('.mn').textContent = MNEMONIC[i.f] ?? '?';
    li.querySelector('.l').textContent = i.l;
    li.querySelector('.a').textContent = i.a;
    li.querySelector('.desc').textContent = describe(i);
    li.querySelector('.src').textContent = i.line ? `line ${i.line}` : '';
    li.querySelector('.src').title = i.line ? `from line ${i.line}, column ${i.column} of the source` : '';
    if (instrBreaks.has(k)) li.classList.add('has-bp');
    const toggle = () => {
      const on = !instrBreaks.has(k);
      if (on) instrBreaks.add(k); else instrBreaks.delete(k);
      li.classList.toggle('has-bp', on);
      worker.postMessage({ type: 'breakpoint', index: k, on });
    };
    li.addEventListener('click', toggle);
    li.addEventListener('keydown', (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); toggle(); } });
    ol.append(li);
  });
}

// Frames from the current one down the dynamic links: base, top, links.
function frames(s, b, t) {
  const out = [];
  let top = Math.max(t, b + 2);
  let base = b;
  while (base >= 1 && out.length < 200) {
    out.push({ base, top, sl: s[base], dl: s[base + 1], ra: s[base + 2] });
    top = base - 1;
    base = s[base + 1];
  }
  return out;
}

let renderedCode = null;
function showMachine(m) {
  machine = m;
  if (renderedCode !== code) { renderCode(); renderedCode = code; }
  for (const li of $('code').querySelectorAll('.current')) li.classList.remove('current');
  const stack = $('stack');
  stack.textContent = '';
  if (!m) {
    for (const r of ['p', 'b', 't']) $(`reg-${r}`).textContent = '-';
    $('arrows').textContent = '';
    $('printed').textContent = '';
    return;
  }
  $('reg-p').textContent = m.p;
  $('reg-b').textContent = m.b;
  $('reg-t').textContent = m.t;
  $('reg-steps').textContent = m.steps;
  const cur = $(`code-${m.p}`);
  if (cur && m.phase === 'running') {
    cur.classList.add('current');
    cur.scrollIntoView({ block: 'nearest' });
  }
  const line = m.phase === 'running' ? code[m.p]?.line : 0;
  if (line && line <= view.state.doc.lines) {
    view.dispatch({ effects: setCurrent.of(view.state.doc.line(line).from) });
  } else {
    view.dispatch({ effects: setCurrent.of(null) });
  }
  // Cells from the top down, grouped into frames.
  const fs = m.phase === 'running' ? frames(m.stack, m.b, m.t) : [];
  for (const f of fs) {
    const box = document.createElement('div');
    box.className = 'frame';
    box.dataset.base = f.base;
    box.dataset.sl = f.sl;
    box.dataset.dl = f.dl;
    box.dataset.ra = f.ra;
    const title = document.createElement('div');
    title.className = 'frame-title';
    title.textContent = f.base === 1 ? 'main program' : `frame at ${f.base}`;
    box.append(title);
    for (let c = f.top; c >= f.base; c--) {
      const cell = document.createElement('div');
      cell.className = 'cell';
      cell.id = `cell-${c}`;
      if (c > m.t) cell.classList.add('above-top');
      const role = c - f.base;
      const label = role === 0 ? `static link \u2192 ${m.stack[c]}` : role === 1 ? `dynamic link \u2192 ${m.stack[c]}`
        : role === 2 ? `return to ${m.stack[c]}` : `+${role}`;
      cell.innerHTML = '<span class="addr"></span><span class="val"></span><span class="role"></span>';
      cell.querySelector('.addr').textContent = c;
      cell.querySelector('.val').textContent = m.stack[c];
      cell.querySelector('.role').textContent = label + (c === m.t ? ' \u00b7 t' : '') + (c === m.b ? ' \u00b7 b' : '');
      if (role < 3) cell.classList.add(['sl', 'dl', 'ra'][role]);
      box.append(cell);
    }
    stack.append(box);
  }
  const run = consoleText.indexOf('START PL/0\n');
  $('printed').textContent = run < 0 ? '' : consoleText.slice(run).split('\n').slice(-6).join('\n');
  drawArrows();
  updateStepButtons();
}

// Arrows from each frame's link cells: the static and dynamic links to the
// frames they name, the return address to its instruction.
function drawArrows() {
  const svg = $('arrows');
  svg.textContent = '';
  const host = $('machine-view');
  if (!machine || host.offsetParent === null) return;
  const hr = host.getBoundingClientRect();
  svg.setAttribute('width', host.scrollWidth);
  svg.setAttribute('height', host.scrollHeight);
  const ns = 'http://www.w3.org/2000/svg';
  svg.innerHTML = '<defs>' + ['sl', 'dl', 'ra'].map((k) => `<marker id="head-${k}" class="head ${k}" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" markerHeight="7" orient="auto-start-reverse"><path d="M0,0 L10,5 L0,10 z"/></marker>`).join('') + '</defs>';
  const box = (el) => {
    const r = el.getBoundingClientRect();
    return { x: r.left - hr.left + host.scrollLeft, y: r.top - hr.top + host.scrollTop, w: r.width, h: r.height };
  };
  const path = (d, kind) => {
    const p = document.createElementNS(ns, 'path');
    p.setAttribute('d', d);
    p.setAttribute('class', `arrow ${kind}`);
    p.setAttribute('marker-end', `url(#head-${kind})`);
    svg.append(p);
  };
  for (const frame of $('stack').querySelectorAll('.frame')) {
    const base = Number(frame.dataset.base);
    if (base === 1) continue; // the main program's links are 0
    for (const [kind, off, out] of [['sl', 0, 14], ['dl', 1, 30]]) {
      const from = $(`cell-${base + off}`);
      const to = $(`cell-${frame.dataset[kind]}`);
      if (!from || !to) continue;
      const a = box(from);
      const b = box(to);
      const x = a.x + a.w;
      path(`M${x},${a.y + a.h / 2} C${x + out},${a.y + a.h / 2} ${x + out},${b.y + b.h / 2} ${b.x + b.w},${b.y + b.h / 2}`, kind);
    }
    const from = $(`cell-${base + 2}`);
    const to = $(`code-${frame.dataset.ra}`);
    if (from && to) {
      const a = box(from);
      const b = box(to);
      const y1 = a.y + a.h / 2;
      const y2 = b.y + b.h / 2;
      const x2 = b.x + b.w;
      path(`M${a.x},${y1} C${a.x - 24},${y1} ${x2 + 24},${y2} ${x2},${y2}`, 'ra');
    }
  }
}
window.addEventListener('resize', drawArrows);
$('stack').addEventListener('scroll', drawArrows);
$('code').addEventListener('scroll', drawArrows);

// For tests and the curious: the raw transcript and the machine.
window.pl0 = {
  get transcript() { return consoleCut === 0 ? consoleText : null; },
  get machine() { return machine; },
  get view() { return view; },
  run, debug, stop, send,
};
