#!/usr/bin/env bash
# Builds the front-end into the folder given: npm ci from the committed lock file when
# node_modules was not installed from this very lock file, then the type check and
# Vite's build. Builds of several build trees take turns on the one node_modules.
#
#   scripts/build-frontend.sh <output folder>
set -euo pipefail
out=$(realpath -m "$1")
cd "$(dirname "$0")/../frontend"

# Browsers come from Debian; no package may fetch one of its own.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
exec 9>".build.lock"
flock 9

if ! cmp -s package-lock.json node_modules/.orvikan-installed-lock 2>/dev/null; then
  npm ci --no-audit --no-fund --prefer-offline --loglevel=error
  cp package-lock.json node_modules/.orvikan-installed-lock
fi
npm run --silent build -- --outDir "$out" --logLevel warn
