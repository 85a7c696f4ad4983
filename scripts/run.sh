#!/usr/bin/env bash
# Sets everything up, builds a release and starts the launcher.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVIKAN_BUILD_TESTS=OFF \
  ${ORVIKAN_MSA_CLIENT_ID:+"-DORVIKAN_MSA_CLIENT_ID=$ORVIKAN_MSA_CLIENT_ID"}
cmake --build "$build" -j "$(nproc)"
exec "$build/src/orvikan" "$@"
