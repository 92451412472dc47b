#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run, test and benchmark.
# Used by the README's commands and by CI; packages already present are left alone.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-translations-l10n
  dbus-daemon
  libgtest-dev
  libsndfile1-dev libmp3lame-dev libmpg123-dev libsoxr-dev
  fonts-liberation fonts-dejavu-core
  xdg-utils
  xvfb xauth x11-apps imagemagick
  lame sox mpg123 mp3val ffmpeg espeak-ng
  time util-linux locales
  desktop-file-utils appstream x11-utils
  dpkg-dev file lintian man-db
)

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
