#!/usr/bin/env bash
# Installs what the playground needs: Debian's Emscripten (the compiler),
# node and npm, Chromium (the browser tests), and the npm packages pinned
# in web/package-lock.json.
set -euo pipefail
cd "$(dirname "$0")"
missing=()
command -v em++ >/dev/null || missing+=(emscripten)
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
command -v chromium >/dev/null || [ -n "${PL0_CHROMIUM:-}" ] || missing+=(chromium)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  else
    echo "web-deps: install these Debian packages first: ${missing[*]}" >&2
    exit 1
  fi
fi
npm ci --no-audit --no-fund
