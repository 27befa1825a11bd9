// The VS Code extension as make vscode packs it (build/vscode/pl0.vsix):
// what the package holds, its client started from the unpacked package
// alone (no npm package beside it) under node with a stand-in for the
// editor's vscode module (it starts the
// server the setting names, starts it again when the setting changes, and
// stops it), the grammar's colours against the scanner's symbols, and the
// language configuration against the scanner's characters.
//   node --test editors/vscode/test/extension.test.mjs   (after make vscode)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const extensionDir = path.resolve(here, '..');
const top = path.resolve(extensionDir, '../..');
const vsix = path.join(top, 'build/vscode/pl0.vsix');
const require = createRequire(path.join(extensionDir, 'package.json'));
const yauzl = require('yauzl');
const jsonc = require('jsonc-parser');

// The package's entries: name -> contents.
function unzip(file) {
  return new Promise((resolve, reject) => {
    const entries = new Map();
    yauzl.open(file, { lazyEntries: true }, (err, zip) => {
      if (err) return reject(err);
      zip.on('error', reject);
      zip.on('end', () => resolve(entries));
      zip.on('entry', (e) => {
        if (e.fileName.endsWith('/')) return zip.readEntry();
        zip.openReadStream(e, (err2, s) => {
          if (err2) return reject(err2);
          const parts = [];
          s.on('data', (d) => parts.push(d));
          s.on('end', () => {
            entries.set(e.fileName, Buffer.concat(parts));
            zip.readEntry();
          });
        });
      });
      zip.readEntry();
    });
  });
}
const entries = await unzip(vsix);
const manifest = JSON.parse(entries.get('extension/package.json'));

// The scanner's keywords (word[] of scanner/scanner.h) and its single
// characters (single_chars).
const scannerH = fs.readFileSync(path.join(top, 'scanner/scanner.h'), 'utf8');
const scannerWords = [...(/word\[NORW\] = \{([^}]*)\}/.exec(scannerH)[1]).matchAll(/"([a-z]+)"/g)].map((m) => m[1]);
const scannerChars = [...scannerH.matchAll(/\{'(.)', [a-z]+\}/g)].map((m) => m[1]);

test('the package holds the extension, its client bundled and its licence, not its sources, tools or tests', () => {
  for (const name of ['extension/package.json', 'extension/dist/extension.js', 'extension/language-configuration.json',
    'extension/syntaxes/pl0.tmLanguage.json', 'extension/LICENSE.txt', 'extension/readme.md']) {
    assert.ok(entries.has(name), `${name} is in the package`);
  }
  const names = [...entries.keys()].filter((n) => n.startsWith('extension/'));
  assert.deepEqual(names.filter((n) => n.endsWith('.js')), ['extension/dist/extension.js'], 'one script');
  assert.ok(!names.some((n) => /^extension\/(node_modules|test)\//.test(n) || n === 'extension/build.sh'),
    'no npm packages, test or build script');
  assert.match(entries.get('extension/LICENSE.txt').toString(), /^MIT License/);
  // The bundle holds the language client, and leaves the editor's module
  // to the editor.
  const bundle = entries.get('extension/dist/extension.js').toString();
  assert.match(bundle, /require\("vscode"\)/);
  assert.doesNotMatch(bundle, /require\("vscode-languageclient/);
});

test('what the manifest contributes is in the package', () => {
  const wanted = [manifest.main, ...manifest.contributes.languages.map((l) => l.configuration),
    ...manifest.contributes.grammars.map((g) => g.path)];
  for (const file of wanted) {
    const name = path.posix.join('extension', file);
    assert.ok(entries.has(name), `${file} is in the package`);
  }
  assert.deepEqual(manifest.contributes.languages.map((l) => [l.id, l.extensions]), [['pl0', ['.pl0']]]);
  assert.equal(manifest.contributes.configuration.properties['pl0.server.path'].default, 'pl0lsp');
});

// A stand-in for the editor's vscode module: every name is a function
// that returns another stand-in, except those the client reads as values;
// getConfiguration gives the setting, and onDidChangeConfiguration keeps
// its listener.
function standIn(setting) {
  const listeners = [];
  const values = {
    'vscode.version': '1.90.0', 'vscode.env.appName': 'stand-in', 'vscode.env.language': 'en',
    'vscode.workspace.textDocuments': [], 'vscode.workspace.workspaceFolders': undefined,
    'vscode.workspace.getConfiguration': () => ({ get: (k) => (k === 'server.path' ? setting.path : undefined) }),
    'vscode.workspace.onDidChangeConfiguration': (f) => {
      listeners.push(f);
      return { dispose() {} };
    },
    'vscode.window.showErrorMessage': (text) => {
      setting.errors.push(text);
      return Promise.resolve(undefined);
    },
  };
  const make = (name) => new Proxy(function stub() {}, {
    get(_, k) {
      if (typeof k === 'symbol' || k === 'then') return undefined;
      const full = `${name}.${k}`;
      return full in values ? values[full] : make(full);
    },
    apply: () => make(`${name}()`),
    construct: () => make(`new ${name}`),
  });
  return { module: make('vscode'), listeners };
}

// A server that writes each method it is sent (but the optional $/ ones),
// one a line, to its log,
// answers initialize and shutdown, and ends at exit.
const SERVER = `#!/usr/bin/env node
const fs = require('fs');
let buf = Buffer.alloc(0);
const send = (id, result) => {
  const body = JSON.stringify({ jsonrpc: '2.0', id, result });
  process.stdout.write('Content-Length: ' + Buffer.byteLength(body) + '\\r\\n\\r\\n' + body);
};
process.stdin.on('data', (d) => {
  buf = Buffer.concat([buf, d]);
  for (;;) {
    const h = buf.indexOf('\\r\\n\\r\\n');
    if (h < 0) return;
    const len = Number(/Content-Length: *(\\d+)/i.exec(buf.subarray(0, h).toString())[1]);
    if (buf.length < h + 4 + len) return;
    const m = JSON.parse(buf.subarray(h + 4, h + 4 + len).toString());
    buf = buf.subarray(h + 4 + len);
    if (!m.method.startsWith('$/')) fs.appendFileSync(process.argv[1] + '.log', m.method + '\\n');
    if (m.method === 'initialize') send(m.id, { capabilities: { textDocumentSync: 1, hoverProvider: true } });
    if (m.method === 'shutdown') send(m.id, null);
    if (m.method === 'exit') process.exit(0);
  }
});
process.stdin.on('end', () => process.exit(0));
`;

test('the client from the package starts the server the setting names, again when it changes, and stops it', { timeout: 60000 }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pl0-vsix-'));
  try {
    for (const [name, data] of entries) {
      const file = path.join(dir, name);
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(file, data);
    }
    const servers = ['first', 'second'].map((n) => {
      const file = path.join(dir, `${n}-server`);
      fs.writeFileSync(file, SERVER, { mode: 0o755 });
      return file;
    });
    const log = (k) => (fs.existsSync(`${servers[k]}.log`) ? fs.readFileSync(`${servers[k]}.log`, 'utf8') : '');
    // The servers write their logs on their own time: while a log is the
    // start of what is wanted, the rest is awaited (the test's timeout
    // bounds the wait).
    const logged = async (k, want) => {
      while (log(k) !== want && want.startsWith(log(k))) await new Promise((r) => { setTimeout(r, 10); });
      assert.equal(log(k), want);
    };
    const setting = { path: servers[0], errors: [] };
    const vscode = standIn(setting);
    const load = createRequire(path.join(dir, 'extension/package.json'));
    const Module = load('module');
    const original = Module._load;
    Module._load = function loadWithStandIn(request, ...rest) {
      return request === 'vscode' ? vscode.module : original.call(this, request, ...rest);
    };
    try {
      const extension = load(path.join(dir, 'extension', manifest.main));
      assert.deepEqual(extension.serverOptions({ get: () => undefined }), { command: 'pl0lsp', args: [] });
      assert.deepEqual(extension.clientOptions().documentSelector.map((d) => d.language), ['pl0', 'pl0']);
      await extension.activate({ subscriptions: [] });
      assert.deepEqual(setting.errors, []);
      await logged(0, 'initialize\ninitialized\n');
      // A change of another setting leaves the server alone; of the path,
      // the old one is stopped and the new one started.
      setting.path = servers[1];
      for (const f of vscode.listeners) await f({ affectsConfiguration: (s) => s === 'editor.fontSize' });
      assert.equal(log(1), '');
      for (const f of vscode.listeners) await f({ affectsConfiguration: (s) => s === 'pl0.server.path' });
      await logged(0, 'initialize\ninitialized\nshutdown\nexit\n');
      await logged(1, 'initialize\ninitialized\n');
      await extension.deactivate();
      await logged(1, 'initialize\ninitialized\nshutdown\nexit\n');
      // A server that is not there is told of, and the client goes on.
      setting.path = path.join(dir, 'no-such-server');
      for (const f of vscode.listeners) await f({ affectsConfiguration: (s) => s === 'pl0.server.path' });
      assert.ok(setting.errors.some((e) => /no-such-server did not start .*pl0\.server\.path/.test(e)), setting.errors.join('\n'));
      await extension.deactivate();
    } finally {
      Module._load = original;
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// The grammar from the package, read as the editor reads it.
async function grammar() {
  const tm = require('vscode-textmate');
  const onig = require('vscode-oniguruma');
  await onig.loadWASM(fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer);
  const registry = new tm.Registry({
    onigLib: Promise.resolve({ createOnigScanner: (p) => new onig.OnigScanner(p), createOnigString: (s) => new onig.OnigString(s) }),
    loadGrammar: async () => tm.parseRawGrammar(entries.get('extension/syntaxes/pl0.tmLanguage.json').toString(), 'pl0.tmLanguage.json'),
  });
  return registry.loadGrammar('source.pl0');
}

// A line's tokens as [text, its last scope without ".pl0"], blanks left out.
function tokens(g, line) {
  return g.tokenizeLine(line, null).tokens.map((t) => [line.slice(t.startIndex, t.endIndex), t.scopes.at(-1)])
    .filter(([text]) => text.trim() !== '')
    .map(([text, scope]) => [text, scope.replace(/\.pl0$/, '')]);
}

test('the grammar colours symbols as the scanner reads them', async () => {
  const g = await grammar();
  const V = 'variable.other';
  const N = 'constant.numeric.integer.decimal';
  const C = 'keyword.control';
  const cases = [
    { line: 'procedure p1;', want: [['procedure', 'storage.type.procedure'], ['p1', 'entity.name.function'], [';', 'punctuation.terminator.statement']] },
    { line: 'const k = 10, m = 2;', want: [['const', 'storage.type'], ['k', V], ['=', 'keyword.operator.comparison'], ['10', N], [',', 'punctuation.separator.comma'], ['m', V], ['=', 'keyword.operator.comparison'], ['2', N], [';', 'punctuation.terminator.statement']] },
    { line: 'if odd x then call q', want: [['if', C], ['odd', 'keyword.operator.word'], ['x', V], ['then', C], ['call', 'keyword.control.call'], ['q', 'entity.name.function.call']] },
    // A keyword inside an identifier is the identifier; after digits it is
    // a keyword, as the scanner ends a number at the first letter.
    { line: 'beginx := 1begin', want: [['beginx', V], [':=', 'keyword.operator.assignment'], ['1', N], ['begin', C]] },
    // Upper case is no letter to the scanner: an error, then an identifier.
    { line: 'Begin end.', want: [['B', 'invalid.illegal'], ['egin', V], ['end', C], ['.', 'punctuation.terminator.program']] },
    { line: 'a <> b # c <= d >= e < f > g', want: [['a', V], ['<>', 'keyword.operator.comparison'], ['b', V], ['#', 'keyword.operator.comparison'], ['c', V], ['<=', 'keyword.operator.comparison'], ['d', V], ['>=', 'keyword.operator.comparison'], ['e', V], ['<', 'keyword.operator.comparison'], ['f', V], ['>', 'keyword.operator.comparison'], ['g', V]] },
    { line: 'x := (y+z)*w/2%3-v', want: [['x', V], [':=', 'keyword.operator.assignment'], ['(', 'punctuation.parenthesis.open'], ['y', V], ['+', 'keyword.operator.arithmetic'], ['z', V], [')', 'punctuation.parenthesis.close'], ['*', 'keyword.operator.arithmetic'], ['w', V], ['/', 'keyword.operator.arithmetic'], ['2', N], ['%', 'keyword.operator.arithmetic'], ['3', N], ['-', 'keyword.operator.arithmetic'], ['v', V]] },
    // A colon without its equals sign, and characters that are no symbol.
    { line: 'x : 1 ! {y}', want: [['x', V], [':', 'invalid.illegal'], ['1', N], ['!', 'invalid.illegal'], ['{', 'invalid.illegal'], ['y', V], ['}', 'invalid.illegal']] },
  ];
  for (const c of cases) assert.deepEqual(tokens(g, c.line), c.want, c.line);
  // Every keyword of the scanner is coloured as one, and nothing else
  // made of letters is.
  for (const w of scannerWords) {
    const [[text, scope]] = tokens(g, w);
    assert.equal(text, w);
    assert.notEqual(scope, V, `${w} is a keyword`);
  }
  for (const w of ['ends', 'iff', 'odds', 'variable', 'procedures', 'x']) assert.deepEqual(tokens(g, w), [[w, V]]);
  // The examples that compile (all but errors.pl0) have no character the
  // grammar calls invalid, and every one of their letters is coloured.
  const examples = fs.readdirSync(path.join(top, 'examples')).filter((f) => f.endsWith('.pl0') && f !== 'errors.pl0');
  assert.ok(examples.length >= 4);
  for (const f of examples) {
    let stack = null;
    for (const line of fs.readFileSync(path.join(top, 'examples', f), 'utf8').split('\n')) {
      const r = g.tokenizeLine(line, stack);
      stack = r.ruleStack;
      for (const t of r.tokens) {
        const text = line.slice(t.startIndex, t.endIndex);
        assert.ok(!t.scopes.at(-1).startsWith('invalid'), `${f}: ${text} is valid`);
        if (/[a-z0-9]/.test(text)) assert.notEqual(t.scopes.at(-1), 'source.pl0', `${f}: ${text} is coloured`);
      }
    }
  }
});

test("the language configuration's brackets are the scanner's, and it has no comments, as the scanner has none", () => {
  const errors = [];
  const config = jsonc.parse(entries.get('extension/language-configuration.json').toString(), errors);
  assert.deepEqual(errors, []);
  assert.equal(config.comments, undefined);
  assert.deepEqual(config.brackets, [['(', ')']]);
  for (const [open, close] of config.brackets) {
    assert.ok(scannerChars.includes(open) && scannerChars.includes(close), `${open}${close} are symbols`);
  }
  const word = new RegExp(`^(${config.wordPattern})$`);
  for (const w of [...scannerWords, 'x1', '2048']) assert.match(w, word);
});
