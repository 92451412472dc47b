#!/usr/bin/env bash
# Builds the program and its encoders (no test program) into the application
# folder build/EncodeurMP3, then starts the program from it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh --app
exec build/EncodeurMP3/encodeur-mp3 "$@"
