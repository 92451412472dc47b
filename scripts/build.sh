#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/.
#   scripts/build.sh          the program, its encoders and every test program
#   scripts/build.sh --app    the program and its encoders only: no test
#                             program is built and no test library looked for
# Both use the one folder build/: switching between them rebuilds nothing
# already built (the tests only add targets of their own).
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  --app) testing=OFF; bash scripts/install-deps.sh --app ;;
  "") testing=ON; bash scripts/install-deps.sh ;;
  *) echo "usage: $0 [--app]" >&2; exit 2 ;;
esac
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=$testing
cmake --build build -j"$(nproc)"
