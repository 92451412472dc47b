#!/usr/bin/env bash
# Builds the application folder build/EncodeurMP3 and starts the program from it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/EncodeurMP3/encodeur-mp3
