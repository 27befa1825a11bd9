#!/usr/bin/env bash
# Installs what the playground needs: Debian's Emscripten (the compiler),
# node and npm, Chromium (the browser tests) and the JSON headers of the
# language server compiled into the page, as packaging/debian-packages
# lists them, and the npm packages pinned in web/package-lock.json.
set -euo pipefail
cd "$(dirname "$0")"
bash ../packaging/deps.sh web
npm ci --no-audit --no-fund
