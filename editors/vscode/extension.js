// The PL/0 extension's client: for the .pl0 documents it starts the
// language server (the setting pl0.server.path, pl0lsp on PATH by default)
// and talks to it on its standard input and output; a change of the
// setting starts it again. Everything the editor shows beyond colours
// (errors, hover, definitions, rename, completion, formatting) is the
// server's answer.
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

const SECTION = 'pl0';
const PATH_SETTING = 'server.path';

// How to start the server, from the extension's settings (config, as
// vscode.workspace.getConfiguration(SECTION) gives them): the program
// alone, no arguments, its standard streams as the transport.
function serverOptions(config) {
  const command = String(config.get(PATH_SETTING) || '').trim() || 'pl0lsp';
  return { command, args: [] };
}

// Which documents the server is for: those in the PL/0 language, saved
// or not.
function clientOptions() {
  return {
    documentSelector: [{ language: 'pl0', scheme: 'file' }, { language: 'pl0', scheme: 'untitled' }],
  };
}

// The running client, if any.
const running = { client: null };

async function start() {
  const options = serverOptions(vscode.workspace.getConfiguration(SECTION));
  const client = new LanguageClient('pl0', 'PL/0', options, clientOptions());
  running.client = client;
  try {
    await client.start();
  } catch (err) {
    running.client = null;
    vscode.window.showErrorMessage(
      `PL/0: the language server ${options.command} did not start (${err.message}); set pl0.server.path to pl0lsp's path`);
  }
}

async function stop() {
  const { client } = running;
  running.client = null;
  if (client) await client.stop();
}

async function activate(context) {
  context.subscriptions.push(vscode.workspace.onDidChangeConfiguration(async (e) => {
    if (!e.affectsConfiguration(`${SECTION}.${PATH_SETTING}`)) return;
    await stop();
    await start();
  }));
  await start();
}

function deactivate() {
  return stop();
}

module.exports = { activate, deactivate, serverOptions, clientOptions };
