#!/usr/bin/env bash
# Packages the extension as build/vscode/pl0-VERSION.vsix (and a copy as
# build/vscode/pl0.vsix), with the npm packages pinned in
# editors/vscode/package-lock.json: the language client goes into the
# package, the packaging tool and the test's grammar reader do not.
set -euo pipefail
cd "$(dirname "$0")"
out=../../build/vscode
mkdir -p "$out"
[ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] ||
  npm ci --no-audit --no-fund --prefer-offline
version=$(node -p 'require("./package.json").version')
npx --no-install vsce package --no-update-package-json --allow-missing-repository --out "$out/pl0-$version.vsix"
cp "$out/pl0-$version.vsix" "$out/pl0.vsix"
