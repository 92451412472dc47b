#!/usr/bin/env bash
# Installs the Debian packages the project needs; packages already present are
# left alone. Used by the README's commands and by CI.
#   scripts/install-deps.sh          everything: build, run, test, benchmark, package
#   scripts/install-deps.sh --app    only what building and running the program needs
set -euo pipefail

# To build the program and its encoders, and to run them on a desktop.
APP_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-translations-l10n
  libsndfile1-dev libmp3lame-dev libmpg123-dev libsoxr-dev
  fonts-liberation fonts-dejavu-core
  xdg-utils
)
# To build and run the tests, the benchmarks and the package.
TEST_PACKAGES=(
  dbus-daemon
  libgtest-dev
  xvfb xauth x11-apps imagemagick
  lame sox mpg123 mp3val ffmpeg espeak-ng
  time util-linux locales
  desktop-file-utils appstream x11-utils
  dpkg-dev file lintian man-db
)

case "${1:-}" in
  --app) PACKAGES=("${APP_PACKAGES[@]}") ;;
  "") PACKAGES=("${APP_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: $0 [--app]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
