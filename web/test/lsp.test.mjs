// The language server in the page's module (build/web/pl0web.js), run as
// the worker runs it (web/src/lsp_port.js), beside pl0lsp: the same
// messages get the same answers, request by request, and the same
// diagnostics, those of an edit too once it has settled. Only the page
// that a diagnostic's code links to may differ (the guide to the errors
// where it is installed, or the page's own), not the entry on it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { createLspPort } from '../src/lsp_port.js';
import { root } from './module.mjs';

const pl0lsp = join(root, 'build', 'default', 'pl0lsp');
const site = join(root, 'build', 'web');
const createPl0 = createRequire(import.meta.url)(join(site, 'pl0web.js'));

// A client of one server: send(message) hands it a message (an object),
// and each message the server sends goes to take (an object).
function client(send) {
  let next = 1;
  const waiting = new Map(); // id -> resolve
  const published = []; // { uri, version, diagnostics }
  const watchers = [];
  return {
    take(m) {
      if (m.id !== undefined && waiting.has(m.id)) {
        waiting.get(m.id)(m);
        waiting.delete(m.id);
      } else if (m.method === 'textDocument/publishDiagnostics') {
        published.push(m.params);
        for (const w of watchers.splice(0)) w();
      }
    },
    // A request's answer: its result, or its error.
    request(method, params) {
      const id = next++;
      return new Promise((resolve) => {
        waiting.set(id, (m) => resolve('error' in m ? { error: m.error } : { result: m.result }));
        send({ jsonrpc: '2.0', id, method, params });
      });
    },
    notify(method, params) {
      send({ jsonrpc: '2.0', method, params });
    },
    // A raw text, for what is no JSON.
    raw: (text) => send(text),
    // The diagnostics of uri at version, once they are sent (the test's
    // timeout bounds the wait).
    async diagnostics(uri, version) {
      for (;;) {
        const got = published.find((p) => p.uri === uri && p.version === version);
        if (got) return got.diagnostics;
        await new Promise((resolve) => { watchers.push(resolve); });
      }
    },
  };
}

// pl0lsp on its standard streams, framed.
function nativeServer() {
  const child = spawn(pl0lsp, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const c = client((m) => {
    const body = Buffer.from(typeof m === 'string' ? m : JSON.stringify(m), 'utf8');
    child.stdin.write(Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]));
  });
  let buf = Buffer.alloc(0);
  child.stdout.on('data', (d) => {
    buf = Buffer.concat([buf, d]);
    for (;;) {
      const head = buf.indexOf('\r\n\r\n');
      if (head < 0) return;
      const len = Number(/Content-Length: *(\d+)/i.exec(buf.subarray(0, head).toString('latin1'))[1]);
      if (buf.length < head + 4 + len) return;
      c.take(JSON.parse(buf.subarray(head + 4, head + 4 + len).toString('utf8')));
      buf = buf.subarray(head + 4 + len);
    }
  });
  const ended = new Promise((resolve) => { child.on('exit', (status) => resolve(status)); });
  return { ...c, ended, kill: () => child.kill('SIGKILL') };
}

// The server in the page's module, through the worker's port.
async function pageServer() {
  const wasm = await createPl0({ wasmBinary: readFileSync(join(site, 'pl0web.wasm')) });
  let c = null;
  const port = createLspPort(wasm, (text) => c.take(JSON.parse(text)));
  c = client((m) => { port.receive(typeof m === 'string' ? m : JSON.stringify(m)); });
  return { ...c, ended: Promise.resolve(0), kill() {} };
}

// What may differ: the page a diagnostic's code links to, not the entry
// on it (the anchor after "#").
function unlinked(value) {
  return JSON.parse(JSON.stringify(value), (k, v) => (k === 'href' ? v.slice(v.indexOf('#')) : v));
}

// The messages of an editor's session, and every answer in order.
async function session(server) {
  const out = [];
  const uri = 'file:///work/prog.pl0';
  const other = 'file:///work/scope.pl0';
  const errors = readFileSync(join(root, 'examples', 'errors.pl0'), 'utf8');
  const scope = readFileSync(join(root, 'examples', 'scope.pl0'), 'utf8');
  const at = (u, line, character) => ({ textDocument: { uri: u }, position: { line, character } });
  const init = await server.request('initialize', { processId: null, rootUri: null, capabilities: {} });
  out.push(['initialize', init.result.capabilities]);
  server.notify('initialized', {});
  server.notify('textDocument/didOpen', { textDocument: { uri, languageId: 'pl0', version: 1, text: errors } });
  server.notify('textDocument/didOpen', { textDocument: { uri: other, languageId: 'pl0', version: 1, text: scope } });
  out.push(['diagnostics', await server.diagnostics(uri, 1)]);
  out.push(['diagnostics', await server.diagnostics(other, 1)]);
  const lines = scope.split('\n');
  // Every name, number and keyword of scope.pl0: hover, definition,
  // references and highlights on its first character.
  for (let l = 0; l < lines.length; l++) {
    for (const m of lines[l].matchAll(/[a-z][a-z0-9]*|[0-9]+|:=/g)) {
      for (const method of ['hover', 'definition', 'documentHighlight']) {
        out.push([method, l, m.index, await server.request(`textDocument/${method}`, at(other, l, m.index))]);
      }
      out.push(['references', l, m.index, await server.request('textDocument/references',
        { ...at(other, l, m.index), context: { includeDeclaration: true } })]);
    }
  }
  out.push(['symbols', await server.request('textDocument/documentSymbol', { textDocument: { uri: other } })]);
  out.push(['completion', await server.request('textDocument/completion', at(other, lines.length - 3, 2))]);
  out.push(['formatting', await server.request('textDocument/formatting',
    { textDocument: { uri: other }, options: { tabSize: 2, insertSpaces: true } })]);
  const name = lines.findIndex((t) => /var /.test(t));
  const column = lines[name].indexOf('var ') + 4;
  for (const newName of ['renamed', 'begin', 'x'.repeat(12)]) {
    out.push(['rename', newName, await server.request('textDocument/rename', { ...at(other, name, column), newName })]);
  }
  out.push(['codeAction', await server.request('textDocument/codeAction', {
    textDocument: { uri }, range: { start: { line: 0, character: 0 }, end: { line: 12, character: 0 } },
    context: { diagnostics: [] },
  })]);
  // An edit, its diagnostics once it settles, and what is asked of it.
  server.notify('textDocument/didChange', {
    textDocument: { uri, version: 2 }, contentChanges: [{ text: 'var x;\nbegin x := y + 1 end.\n' }],
  });
  out.push(['hover after an edit', await server.request('textDocument/hover', at(uri, 1, 6))]);
  out.push(['diagnostics after an edit', await server.diagnostics(uri, 2)]);
  // Bad input: each answered with the protocol's error.
  out.push(['unknown method', await server.request('textDocument/noSuchThing', {})]);
  out.push(['closed document', await server.request('textDocument/hover', at('file:///work/none.pl0', 0, 0))]);
  server.raw('{"jsonrpc": "2.0", "id": 99, "method": ');
  server.notify('textDocument/didClose', { textDocument: { uri } });
  out.push(['after a close', await server.request('textDocument/hover', at(uri, 1, 6))]);
  out.push(['shutdown', await server.request('shutdown', null)]);
  server.notify('exit', null);
  out.push(['exit', await server.ended]);
  return unlinked(out);
}

test("the page's server answers as pl0lsp does", { timeout: 120000 }, async () => {
  const native = nativeServer();
  try {
    const want = await session(native);
    const got = await session(await pageServer());
    assert.ok(want.length > 100, `${want.length} answers`);
    assert.equal(got.length, want.length);
    for (let k = 0; k < want.length; k++) assert.deepEqual(got[k], want[k], JSON.stringify(want[k]).slice(0, 200));
    // The script reached every kind of answer.
    const hovered = want.filter(([kind, , , a]) => kind === 'hover' && a.result);
    assert.ok(hovered.length > 10, `${hovered.length} hovers`);
    assert.ok(want.find(([kind]) => kind === 'unknown method')[1].error, 'an unknown method is an error');
  } finally {
    native.kill();
  }
});
