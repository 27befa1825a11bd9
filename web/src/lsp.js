// The editor's language client: CodeMirror's LSP client, talking to the
// language server in the worker (lsp_port.js), the same server pl0lsp runs
// for every other editor. Its answers are the editor's errors and warnings
// as the program is typed with their quick fixes, hover, completion,
// rename (F2), go to definition (F12), references (Shift-F12) and
// formatting (Shift-Alt-f).
// The errors are marked as pl0run words them ("error N:" before the
// message, the errors it caused under it), with a button for each of the
// server's quick fixes of it and one that explains the number (explain).
import {
  LSPClient, LSPPlugin, findReferencesKeymap, formatKeymap, hoverTooltips, jumpToDefinitionKeymap,
  renameKeymap, serverCompletion, serverDiagnostics,
} from '@codemirror/lsp-client';
import { setDiagnostics } from '@codemirror/lint';
import { ViewPlugin, keymap } from '@codemirror/view';
import { label } from './diagnostics.js';
import { command } from './protocol.js';

// The one document the page edits, as the server knows it.
export const PROGRAM_URI = 'file:///playground/program.pl0';
// A request unanswered this long fails: the worker answers between two
// slices of a run, and loads its module first.
const TIMEOUT_MS = 10000;

const SEVERITY = ['error', 'error', 'warning', 'info', 'hint'];
// How soon after an edit the editor hands the server its changes; the
// server waits for the edits to settle before it compiles.
const SYNC_MS = 50;

// Hands the server the editor's changes SYNC_MS after the last of them.
const syncSoon = ViewPlugin.fromClass(class {
  constructor() { this.timer = null; }

  update(u) {
    if (!u.docChanged) return;
    clearTimeout(this.timer);
    this.timer = setTimeout(() => LSPPlugin.get(u.view)?.client.sync(), SYNC_MS);
  }

  destroy() { clearTimeout(this.timer); }
});

// The server's diagnostic d as the editor marks it, on the plugin's view,
// with the quick fixes of it (fixes, the server's code actions).
function markOf(plugin, d, explain, fixes = []) {
  const position = (p) => plugin.unsyncedChanges.mapPos(plugin.fromPosition(p, plugin.syncedDoc));
  const warning = d.severity === 2;
  const n = Number.isInteger(d.code) ? d.code : 0;
  const caused = (d.relatedInformation ?? []).map((r) => r.message);
  const actions = fixes.map((f) => ({ name: f.title, apply: f.apply }));
  if (n > 0) actions.push({ name: `what error ${n} means`, apply: () => explain(n) });
  return {
    from: position(d.range.start),
    to: position(d.range.end),
    severity: SEVERITY[d.severity ?? 1] ?? 'error',
    source: d.source,
    message: [`${label({ warning, n })} ${d.message}`, ...caused].join('\n'),
    actions,
  };
}

// Whether a code action fixes the diagnostic d: it names d's range and code.
const fixes = (action, d) => (action.diagnostics ?? []).some((a) => a.code === d.code &&
  JSON.stringify(a.range) === JSON.stringify(d.range));

// The code action's edit of the plugin's document as one change of the
// editor, while the document is the version the action was made for.
function applier(plugin, file, version, action) {
  return (view) => {
    if (file.version !== version) return;
    const edits = action.edit?.changes?.[file.uri] ?? [];
    const position = (p) => plugin.unsyncedChanges.mapPos(plugin.fromPosition(p, plugin.syncedDoc));
    view.dispatch({
      changes: edits.map((e) => ({ from: position(e.range.start), to: position(e.range.end), insert: e.newText })),
      userEvent: 'input.fix',
    });
  };
}

// The server's diagnostics as marks: those of the version the editor
// holds, or of no version. The quick fixes are asked for once the marks
// are shown, and join them when they come, for the same version.
function diagnosticMarks(explain) {
  const { clientCapabilities } = serverDiagnostics();
  return {
    clientCapabilities,
    editorExtension: syncSoon,
    notificationHandlers: {
      'textDocument/publishDiagnostics': (client, params) => {
        const file = client.workspace.getFile(params.uri);
        if (!file || (params.version != null && params.version !== file.version)) return false;
        const view = file.getView();
        const plugin = view && LSPPlugin.get(view);
        if (!plugin) return false;
        const { version } = file;
        const marks = (actions = []) => params.diagnostics.map((d) => markOf(plugin, d, explain,
          actions.filter((a) => fixes(a, d)).map((a) => ({ title: a.title, apply: applier(plugin, file, version, a) }))));
        view.dispatch(setDiagnostics(view.state, marks()));
        const errors = params.diagnostics.filter((d) => d.severity === 1);
        if (errors.length === 0 || client.hasCapability('codeActionProvider') === false) return true;
        client.request('textDocument/codeAction', {
          textDocument: { uri: file.uri },
          range: { start: { line: 0, character: 0 }, end: plugin.toPosition(plugin.syncedDoc.length, plugin.syncedDoc) },
          context: { diagnostics: errors, only: ['quickfix'] },
        }).then((actions) => {
          if (file.version !== version || !Array.isArray(actions) || actions.length === 0) return;
          view.dispatch(setDiagnostics(view.state, marks(actions)));
        }, () => {});
        return true;
      },
    },
  };
}

// post(message): hands a command to the worker. explain(n): shows what
// error n means.
export function createLanguageClient(post, { explain }) {
  const handlers = new Set();
  const transport = {
    send: (message) => post(command.lsp(message)),
    subscribe: (h) => handlers.add(h),
    unsubscribe: (h) => handlers.delete(h),
  };
  const client = new LSPClient({
    rootUri: 'file:///playground/',
    timeout: TIMEOUT_MS,
    extensions: [
      serverCompletion(),
      hoverTooltips(),
      keymap.of([...formatKeymap, ...renameKeymap, ...jumpToDefinitionKeymap, ...findReferencesKeymap]),
      diagnosticMarks(explain),
    ],
  });
  client.connect(transport);
  return {
    client,
    // The editor's extension: the program's document on this client.
    extension: () => client.plugin(PROGRAM_URI, 'pl0'),
    // A message of the server's, from the worker's lsp report.
    receive(body) {
      for (const h of handlers) h(body);
    },
    // A new worker, and so a new server: the client opens the program in
    // it again.
    reconnect() {
      client.disconnect();
      client.connect(transport);
    },
  };
}
