// The playground page: the editor, the examples, Run with its console,
// TAB.SYM and clickable errors, and the machine view for stepping. All the
// compiling and running happens in worker.js, so the page never waits. This
// file wires the parts together and holds what the buttons, the keys and
// the worker's reports do.
import { createClient } from './client.js';
import { createConsole } from './console.js';
import { $, store } from './dom.js';
import { createEditor } from './editor.js';
import { createErrorList } from './errors.js';
import { createExamples, firstSource } from './examples.js';
import { createMachineView } from './machine.js';
import { COMMAND, REPORT, command } from './protocol.js';
import { pageState } from './state.js';
import { createTabs } from './tabs.js';
import { setUpTheme } from './theme.js';

const state = pageState();

const editor = createEditor({
  parent: $('editor'),
  doc: firstSource(store.get('pl0.source')),
  onRun: () => run(),
  onBreakpoints: () => lineBreaksChanged(),
  onChange(text) {
    keep(text);
    if (state.debugging) setStatus('source changed: Step compiles it again');
    examples.changed();
  },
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
const examples = createExamples($('examples'), editor);
const showTab = createTabs((name) => { if (name === 'machine') machineView.drawArrows(); });
setUpTheme();
const terminal = createConsole(state);
const showDiagnostics = createErrorList(state, (line, column) => editor.goTo(line, column));
const client = createClient(state, onReport);
const machineView = createMachineView(state, {
  editor,
  onBreakpoint: (index, on) => client.post(command.breakpoint(index, on)),
  afterShow: () => updateStepButtons(),
});

// ---- status and buttons ----

function setStatus(text) { $('status').textContent = text; }
function setRunning(on) {
  state.running = on;
  $('stop').disabled = !on;
  $('run').disabled = on;
  $('debug').disabled = on;
  updateStepButtons();
}
function updateStepButtons() {
  const live = state.debugging && !state.running;
  $('step').disabled = !live || state.machine?.phase !== 'running';
  $('continue').disabled = !live || state.machine?.phase !== 'running';
  $('back').disabled = !live || !(state.machine?.history > 1);
  $('reset').disabled = !state.debugging || state.running;
}

function statusText(phase, status) {
  if (phase === 'compiled_with_errors') return `compiled with errors, not run; exit status ${status}`;
  return `exit status ${status}`;
}

// ---- the worker's reports ----

function onReport(m) {
  switch (m.type) {
    case REPORT.compiled:
      $('tabsym').textContent = m.tabsym;
      state.code = m.code;
      terminal.set(m.output.text, state.pendingName);
      if (m.command === COMMAND.run) { // a whole run shows no machine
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
        setStatus(statusText(m.phase, m.status));
        if (m.phase === 'compiled_with_errors' || m.phase === 'finished') showTab('console');
      }
      updateStepButtons();
      break;
    case REPORT.output:
      terminal.append(m.output.text, m.dropped);
      break;
    case REPORT.done:
      client.answered();
      setRunning(false);
      if (m.stopped) terminal.note('stopped');
      terminal.render();
      showDiagnostics(m.diagnostics);
      setStatus(m.stopped ? 'stopped' : statusText(m.phase, m.status));
      break;
    case REPORT.progress:
      $('reg-steps').textContent = m.steps;
      break;
    case REPORT.state: {
      client.answered();
      if (m.output.reset) terminal.set(m.output.text, state.console.typedName);
      else if (m.output.text) terminal.append(m.output.text);
      setRunning(false);
      const { machine } = m;
      machineView.show(machine);
      showDiagnostics(m.diagnostics);
      if (machine.phase === 'finished') {
        setStatus(`finished, ${statusText(machine.phase, machine.status)}`);
      } else {
        setStatus(m.stopped ? 'stopped' : m.pause === 'breakpoint' ? 'at a breakpoint' : 'stepping');
      }
      break;
    }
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
  return {
    name: state.pendingName,
    source: editor.text(),
    breakpoints: [...state.instrBreaks],
    lineBreakpoints: editor.lineBreakpoints(),
  };
}
function run() {
  if (state.running) return;
  state.debugging = false;
  editor.markLine(null);
  showDiagnostics([]);
  showTab('console');
  setStatus('running');
  setRunning(true);
  client.post(command.run(program()));
}
function debug() {
  if (state.running) return;
  showDiagnostics([]);
  state.instrBreaks.clear();
  setStatus('compiling');
  client.post(command.debug(program()));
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

$('run').addEventListener('click', run);
$('debug').addEventListener('click', debug);
$('stop').addEventListener('click', stop);
$('step').addEventListener('click', () => send(COMMAND.step));
$('back').addEventListener('click', () => send(COMMAND.back));
$('continue').addEventListener('click', () => send(COMMAND.continue));
$('reset').addEventListener('click', reset);
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && state.running) { e.preventDefault(); stop(); return; }
  if (e.key === 'F9') { e.preventDefault(); debug(); return; }
  if (e.key === 'F10') { e.preventDefault(); send(e.shiftKey ? COMMAND.back : COMMAND.step); return; }
  if (e.key === 'F8') { e.preventDefault(); send(COMMAND.continue); return; }
  if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) { e.preventDefault(); run(); }
});

// For tests and the curious: the raw transcript and the machine.
window.pl0 = {
  get transcript() { return terminal.transcript(); },
  get machine() { return state.machine; },
  get view() { return editor.view; },
  run, debug, stop, send,
};
