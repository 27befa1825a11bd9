#!/usr/bin/env bash
# Packages the extension as build/vscode/pl0-VERSION.vsix (and a copy as
# build/vscode/pl0.vsix), with the npm packages pinned in
# editors/vscode/package-lock.json: the client (extension.js) and the
# language client it uses are bundled into dist/extension.js, the one
# script the package holds; the editor's own vscode module stays outside.
set -euo pipefail
cd "$(dirname "$0")"
out=../../build/vscode
mkdir -p "$out"
[ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] ||
  npm ci --no-audit --no-fund --prefer-offline
npx --no-install esbuild extension.js --bundle --platform=node --format=cjs --target=node18 \
  --external:vscode --minify --log-level=warning --outfile=dist/extension.js
version=$(node -p 'require("./package.json").version')
npx --no-install vsce package --no-dependencies --no-update-package-json --allow-missing-repository \
  --out "$out/pl0-$version.vsix"
cp "$out/pl0-$version.vsix" "$out/pl0.vsix"
