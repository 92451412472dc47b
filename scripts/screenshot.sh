#!/usr/bin/env bash
# Starts the program under a virtual X server and writes a PNG of its screen.
# Usage: scripts/screenshot.sh OUTPUT.png [BUILD_DIR]
# The application folder is BUILD_DIR/EncodeurMP3 (BUILD_DIR defaults to
# build); the program is built first when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
  echo "usage: $0 OUTPUT.png [BUILD_DIR]" >&2
  exit 2
fi
output=$(realpath -m "$1")
build=${2:-build}
program="$build/EncodeurMP3/encodeur-mp3"

if [ ! -x "$program" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
  cmake --build "$build" -j"$(nproc)"
fi

# Runs inside the virtual server: start the program, let it draw, capture
# the screen, stop the program.
capture() {
  "$1" &
  local pid=$!
  sleep "${SCREENSHOT_DELAY:-3}"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the program ended before the capture" >&2
    exit 1
  fi
  import -window root "$2"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

# xvfb-run is a POSIX shell script, which drops exported bash functions:
# hand the function over as text.
xvfb-run -a -s "-screen 0 800x600x24" \
  bash -c "$(declare -f capture); capture \"\$0\" \"\$1\"" "$(realpath "$program")" "$output"
echo "$output"
