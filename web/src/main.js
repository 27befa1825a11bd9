// The playground page: the editor, the examples, Run with its console,
// TAB.SYM and the errors (listed and marked in the editor), the machine
// view for stepping a run, the compiler view for stepping a compilation,
// the help, and Share. All the compiling and running happens in worker.js,
// so the page never waits. This file wires the parts together and holds
// what the buttons, the keys and the worker's reports do.
import { createClient } from './client.js';
import { createCompilerView } from './compiler.js';
import { createConsole } from './console.js';
import { $, store } from './dom.js';
import { createEditor } from './editor.js';
import { createErrorList } from './errors.js';
import { createLanguageClient } from './lsp.js';
import { createExamples, firstSource } from './examples.js';
import { renderHelp, showError } from './help.js';
import { createMachineView } from './machine.js';
import { COMMAND, REPORT, command } from './protocol.js';
import { fragmentOf, sourceOf } from './share.js';
import { pageState } from './state.js';
import { endText, statusText } from './status.js';
import { createTabs } from './tabs.js';
import { setUpTheme } from './theme.js';

// The most instructions a whole run executes, as pl0run --max-steps.
const STEP_LIMIT = 100000000;

const state = pageState();
state.stepLimit = STEP_LIMIT;

const client = createClient(state, onReport, { onNewWorker: () => language.reconnect() });
const language = createLanguageClient((m) => client.post(m), { explain: (n) => explain(n) });
const editor = createEditor({
  parent: $('editor'),
  doc: firstSource(store.get('pl0.source')),
  onRun: () => run(),
  onBreakpoints: () => lineBreaksChanged(),
  onChange(text) {
    keep(text);
    if (state.debugging) setStatus('source changed: Debug compiles it again');
    examples.changed();
    compilerView.changed();
  },
  onSymbol: (s) => symbolPointed(s),
  extensions: [language.extension()],
});

// The source is kept for the next visit a moment after the last change, or
// when the page goes; one that the browser's storage refuses is told so.
const KEEP_MS = 300;
let keepTimer = 0;
let unkept = null;
function keepNow() {
  clearTimeout(keepTimer);
  if (unkept === null) return;
  const text = unkept;
  unkept = null;
  if (store.set('pl0.source', text)) return;
  const mb = (text.length / (1 << 20)).toFixed(1);
  setStatus(`not saved: this browser cannot keep a source of ${mb} MB, a reload brings back the one saved before`);
}
function keep(text) {
  unkept = text;
  clearTimeout(keepTimer);
  keepTimer = setTimeout(keepNow, KEEP_MS);
}
window.addEventListener('pagehide', keepNow);
const examples = createExamples($('examples'), editor, { onKept: (name) => setStatus(`${name} loaded; your program is kept: Ctrl+Z or "(your program)" brings it back`) });
const showTab = createTabs((name) => { if (name === 'machine') machineView.drawArrows(); });
setUpTheme();
renderHelp();
$('step-limit').textContent = STEP_LIMIT.toLocaleString('en');
const terminal = createConsole(state);
function explain(n) {
  showTab('help');
  showError(n);
}
const showDiagnostics = createErrorList(state, { goTo: (line, column) => editor.goTo(line, column), explain });
const machineView = createMachineView(state, {
  editor,
  onBreakpoint: (index, on) => client.post(command.breakpoint(index, on)),
  afterShow: () => updateStepButtons(),
  onPointCode: (k) => codePointed(k),
  printed: (n) => terminal.printed(n),
});
const compilerView = createCompilerView(state, { editor });

// ---- status and buttons ----

function setStatus(text) {
  $('status').textContent = text;
  $('status').title = text;
}
function setRunning(on) {
  state.running = on;
  $('stop').disabled = !on;
  $('run').disabled = on;
  $('debug').disabled = on;
  $('watch').disabled = on;
  updateStepButtons();
}
function updateStepButtons() {
  const live = state.debugging && !state.running;
  $('step').disabled = !live || state.machine?.phase !== 'running';
  $('continue').disabled = !live || state.machine?.phase !== 'running';
  $('back').disabled = !live || !(state.machine?.history > 1);
  $('reset').disabled = !state.debugging || state.running;
}

// ---- source and code, both ways ----

// A symbol pointed at or under the cursor: its instructions marked.
function symbolPointed(s) {
  const indices = s ? state.code.flatMap((i, k) => (i.line === s.line && i.column === s.column ? [k] : [])) : [];
  machineView.markLinked(indices);
  const hint = $('linked-hint');
  hint.hidden = !s;
  if (s) {
    hint.textContent = indices.length
      ? `'${s.text}' compiles to instruction${indices.length > 1 ? 's' : ''} ${indices.join(', ')}`
      : `'${s.text}': no instruction of its own`;
  }
}
// An instruction pointed at: its source symbol marked.
function codePointed(k) {
  const i = k == null ? null : state.code[k];
  editor.markSymbols('linked', i && i.line ? [i] : []);
}

// ---- the worker's reports ----

function compiledNow(m) {
  $('tabsym').textContent = m.tabsym;
  state.code = m.code;
  state.sourceLines = state.pendingSource.split('\n');
  state.blocks = m.blocks;
  state.table = m.table;
  terminal.set(m.output.text, state.pendingName, m.output.stored);
  machineView.reset();
  codePointed(null);
}

function onReport(m) {
  switch (m.type) {
    case REPORT.compiled:
      compiledNow(m);
      if (m.command === COMMAND.watch) {
        state.debugging = false;
        machineView.show(null);
        showDiagnostics(m.diagnostics);
        compilerView.load(m.watch, m.diagnostics);
        $('watch-intro').hidden = true;
        showTab('compiler');
        const errors = m.result.compileErrors;
        setStatus(`compiling step by step: ${m.watch.length} steps${errors ? `, ${errors} compile error${errors > 1 ? 's' : ''}` : ''}`);
        updateStepButtons();
        break;
      }
      compilerView.clearMarks();
      if (m.command === COMMAND.run) { // a whole run shows no machine until it ends
        machineView.show(null);
        break;
      }
      state.debugging = m.machine !== null;
      if (state.debugging) {
        machineView.show(m.machine);
        showTab('machine');
        setStatus('stepping');
      } else {
        machineView.show(null);
        showDiagnostics(m.diagnostics);
        setStatus(statusText(m.result));
        if (m.phase === 'compiled_with_errors' || m.phase === 'finished') showTab('console');
      }
      updateStepButtons();
      break;
    case REPORT.output:
      terminal.append(m.output.text, m.dropped, m.output.stored);
      break;
    case REPORT.done:
      client.answered();
      setRunning(false);
      if (m.stopped) terminal.note('stopped');
      terminal.render();
      showDiagnostics(m.diagnostics);
      setStatus(m.stopped ? 'stopped' : statusText(m.result));
      // The machine as the run left it, with the reason, in the Machine tab.
      if (m.machine && m.phase === 'finished') {
        machineView.show(m.machine, { ended: m.stopped ? 'Stopped.' : endText(m.result, m.diagnostics) });
        editor.markSymbols('failed', m.diagnostics.filter((d) => d.running && d.line > 0));
      }
      break;
    case REPORT.progress: // a continue going on: the machine now and then
      if (m.machine) machineView.show(m.machine);
      else $('reg-steps').textContent = m.steps;
      break;
    case REPORT.state: {
      client.answered();
      if (m.output.reset) terminal.set(m.output.text, state.console.typedName, m.output.stored, m.output.dropped);
      else if (m.output.text || m.output.stored) terminal.append(m.output.text, 0, m.output.stored);
      setRunning(false);
      const { machine } = m;
      const over = machine.phase === 'finished';
      machineView.show(machine, { ended: over ? endText(machine.result, m.diagnostics) : '' });
      showDiagnostics(m.diagnostics);
      editor.markSymbols('failed', over ? m.diagnostics.filter((d) => d.running && d.line > 0) : []);
      if (over) {
        setStatus(`finished, ${statusText(machine.result)}`);
      } else {
        setStatus(m.stopped ? 'stopped' : m.pause === 'breakpoint' ? 'at a breakpoint' : 'stepping');
      }
      break;
    }
    case REPORT.lsp:
      language.receive(m.body);
      break;
    case REPORT.error: // the run is over, and the worker with it
      client.restart();
      state.debugging = false;
      machineView.show(null);
      terminal.set('', '');
      terminal.note(`stopped: ${m.message}`);
      terminal.render();
      setRunning(false);
      setStatus(`stopped: ${m.message}`);
      break;
    default:
      break;
  }
}

// ---- the commands ----

function program() {
  state.pendingName = examples.fileName();
  state.pendingSource = editor.text();
  return {
    name: state.pendingName,
    source: state.pendingSource,
    breakpoints: [...state.instrBreaks],
    lineBreakpoints: editor.lineBreakpoints(),
    stepLimit: state.stepLimit,
    naming: state.namedValues,
  };
}
function clearMarks() {
  editor.markCurrent(null);
  editor.markSymbols('failed', []);
  compilerView.clearMarks();
}
function run() {
  if (state.running) return;
  state.debugging = false;
  clearMarks();
  showDiagnostics([]);
  showTab('console');
  setStatus('running');
  setRunning(true);
  client.post(command.run(program()));
}
function debug() {
  if (state.running) return;
  clearMarks();
  showDiagnostics([]);
  state.instrBreaks.clear();
  setStatus('compiling');
  client.post(command.debug(program()));
}
function watch() {
  if (state.running) return;
  clearMarks();
  showDiagnostics([]);
  setStatus('compiling');
  client.post(command.watch(program()));
}
// Stop: the worker stops between two slices, or is replaced.
function stop() {
  if (!state.running) return;
  client.stop(() => {
    state.debugging = false;
    setRunning(false);
    setStatus('stopped');
  });
}
// type: step, back or continue.
function send(type) {
  if (!state.debugging || state.running) return;
  if ((type === COMMAND.step || type === COMMAND.continue) && state.machine?.phase !== 'running') return;
  if (type === COMMAND.continue) setRunning(true);
  client.post(command[type]());
}
function reset() {
  if (!state.running) client.post(command.debug(program()));
}
function lineBreaksChanged() {
  if (!state.debugging) return;
  const now = new Set(editor.lineBreakpoints());
  for (let l = 1; l <= editor.lines(); l++) client.post(command.lineBreakpoint(l, now.has(l)));
}
// Share: the program into the address, which is copied when the browser lets us.
async function share() {
  const fragment = await fragmentOf(editor.text());
  history.replaceState(null, '', fragment);
  state.sharedHash = location.hash;
  let copied = false;
  try {
    await navigator.clipboard.writeText(location.href);
    copied = true;
  } catch { /* no clipboard here: the address bar has it */ }
  setStatus(copied ? 'the address holds the program and is copied' : 'the address holds the program: copy it from the address bar');
}
// An address that holds a program loads it.
async function openShared() {
  if (location.hash === state.sharedHash) return;
  const text = await sourceOf(location.hash);
  if (text == null) return;
  state.sharedHash = location.hash;
  editor.load(text);
  setStatus('the program from the address is loaded');
}

$('run').addEventListener('click', run);
$('debug').addEventListener('click', debug);
$('watch').addEventListener('click', watch);
$('stop').addEventListener('click', stop);
$('share').addEventListener('click', share);
$('help').addEventListener('click', () => { showTab('help'); $('tab-help').focus(); });
$('step').addEventListener('click', () => send(COMMAND.step));
$('back').addEventListener('click', () => send(COMMAND.back));
$('continue').addEventListener('click', () => send(COMMAND.continue));
$('reset').addEventListener('click', reset);
$('watch-next').addEventListener('click', () => compilerView.next());
$('watch-back').addEventListener('click', () => compilerView.back());
$('watch-next-code').addEventListener('click', () => compilerView.nextInstruction());
$('watch-next-error').addEventListener('click', () => compilerView.nextError());
$('watch-end').addEventListener('click', () => compilerView.end());
window.addEventListener('hashchange', openShared);
document.addEventListener('keydown', (e) => {
  const compiling = showTab.current() === 'compiler' && compilerView.active();
  if (e.key === 'Escape' && state.running) { e.preventDefault(); stop(); return; }
  if (e.key === 'F9') { e.preventDefault(); if (e.shiftKey) watch(); else debug(); return; }
  if (e.key === 'F10') {
    e.preventDefault();
    if (compiling) { if (e.shiftKey) compilerView.back(); else compilerView.next(); return; }
    send(e.shiftKey ? COMMAND.back : COMMAND.step);
    return;
  }
  if (e.key === 'F8') { e.preventDefault(); if (compiling) compilerView.nextInstruction(); else send(COMMAND.continue); return; }
  if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) { e.preventDefault(); run(); }
});
openShared();

// For tests and the curious: the raw transcript and the machine.
window.pl0 = {
  get transcript() { return terminal.transcript(); },
  get machine() { return state.machine; },
  get code() { return state.code; },
  get view() { return editor.view; },
  get compiler() { return compilerView; },
  // The step limit of whole runs, which a test may lower.
  get stepLimit() { return state.stepLimit; },
  set stepLimit(n) { state.stepLimit = n; },
  run, debug, watch, stop, send, share,
  // A new worker in place of this one, as after a failure.
  restartWorker: () => client.restart(),
};
