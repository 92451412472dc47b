#!/usr/bin/env bash
# Checks the program as `cmake --install` lays it out, in a prefix of its own.
# Usage: installed.sh files|start|open|package BUILD_DIR APP_ID
#   files  the layout, the command link, the icons, and the desktop entry and
#          AppStream file through their validators
#   start  the menu's command under a virtual X server: for the folder's owner
#          the output folder is the application folder's Mp3; for a user who
#          cannot write there, Mp3 in that user's music folder
#   open   the desktop entry's command with two sound files for %F, as
#          "Open with" runs it, for a user who cannot write the application
#          folder: both are encoded at start into that user's music folder
#   package the Debian package cpack makes from the build: its documents
#          and manual pages, programs stripped to the last note, and
#          lintian (when installed) with no error, no warning and no tag
#          about hardening or leftover sections
set -euo pipefail

mode=$1
build=$2
app_id=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Other users must reach the installed files, as under /usr.
chmod 755 "$work"

check_package() {
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack"; }
  local deb
  deb=$(find "$work/deb" -maxdepth 1 -name 'encodeur-mp3_*.deb')
  [ -f "$deb" ] || fail "cpack made no package"
  local root=$work/contenu
  dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"

  local doc=$root/usr/share/doc/encodeur-mp3
  head -n1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file is not machine-readable"
  zcat "$doc/changelog.gz" | head -n1 | grep -q "^encodeur-mp3 ($(dpkg-deb -f "$deb" Version)) " \
    || fail "the changelog does not begin with the package's version"

  # Each page in man1, compressed, rendered without a warning, and found
  # by the program's own name too (what man-db indexes).
  local page name out
  for page in encodeur-mp3:encodeur-mp3 encodeur-mp3-BladeEnc:BladeEnc encodeur-mp3-Plugger:Plugger; do
    name=${page#*:}
    page=$root/usr/share/man/man1/${page%%:*}.1.gz
    [ -f "$page" ] || fail "no manual page $page"
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) \
      || fail "man cannot render $page"
    [ -z "$out" ] || fail "man warns about $page: $out"
    lexgrog "$page" | grep -q "\"$name - " || fail "$page is not indexed under $name"
  done

  # Stripped: no symbols, no debugging sections, no compiler notes.
  local program sections
  for program in encodeur-mp3 Bladenc/BladeEnc Plugger/Plugger; do
    program=$root/usr/lib/encodeur-mp3/$program
    file -b "$program" | grep -q ', stripped' || fail "$program is not stripped"
    sections=$(readelf -SW "$program")
    ! grep -qE ' \.(comment|note|debug_[a-z]+|symtab) ' <<<"$sections" || fail "$program keeps notes: $sections"
  done

  if ! command -v lintian >/dev/null; then
    echo "package: all checks passed; lintian is not installed, not run"
    return
  fi
  # Informational tags are shown; those about hardening and leftover
  # sections fail as errors and warnings do.
  local report status=0
  report=$(lintian --fail-on error,warning --display-info --pedantic "$deb" 2>&1) || status=$?
  printf '%s\n' "$report"
  [ "$status" -eq 0 ] || fail "lintian finds errors or warnings (status $status)"
  ! grep -E '^[IP]: .*(hardening-no-|binary-has-unneeded-section)' <<<"$report" \
    || fail "lintian finds the programs not hardened or not stripped"
  echo "package: all checks passed, lintian included"
}

if [ "$mode" = package ]; then
  check_package
  exit 0
fi

prefix=$work/usr
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }
appdir=$prefix/lib/encodeur-mp3
desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml

check_files() {
  for f in encodeur-mp3 Bladenc/BladeEnc Plugger/Plugger; do
    [ -f "$appdir/$f" ] && [ -x "$appdir/$f" ] || fail "$appdir/$f is not an installed program"
  done
  [ -s "$appdir/lisez.moi" ] || fail "lisez.moi is missing"

  local link=$prefix/bin/encodeur-mp3
  [ -L "$link" ] || fail "bin/encodeur-mp3 is not a link"
  case $(readlink "$link") in /*) fail "bin/encodeur-mp3 points to an absolute path: $(readlink "$link")" ;; esac
  [ "$(readlink -f "$link")" = "$(readlink -f "$appdir/encodeur-mp3")" ] || fail "bin/encodeur-mp3 does not lead to the program"

  # desktop-file-validate passes warnings with status 0: any line fails.
  local out
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
  # The tree view also checks that the launchable desktop entry is installed.
  appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"

  grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry names another icon"
  grep -qx "Exec=encodeur-mp3 %F" "$desktop" || fail "the desktop entry's command is not encodeur-mp3 %F"
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
    || fail "the AppStream file launches another desktop entry"
  local size icon width height
  for size in 16 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    [ -f "$icon" ] || fail "no icon at $size px"
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    width=$(od -An -tu1 -j16 -N4 "$icon" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
    height=$(od -An -tu1 -j20 -N4 "$icon" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
    [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "the $size px icon is ${width}x$height"
  done
  echo "installed files: all checks passed"
}

# Starts a virtual X server and sets DISPLAY. No access control: the program
# runs as another user, who cannot read this user's authority file; the
# server listens on its local socket only.
start_x() {
  Xvfb -displayfd 3 -ac -nolisten tcp -screen 0 800x600x24 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local i
  for i in $(seq 600); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb gave no display"
  export DISPLAY=:$(head -n1 "$work/display")
}

# The command of the desktop entry, without its field codes.
menu_command() {
  sed -n 's/^Exec=//p' "$desktop" | sed 's/ *%[fFuU]//g'
}

# Starts COMMAND… as USER (empty: this user) with HOME, from the root
# folder, as a desktop would; sets program_pid.
launch() {
  local user=$1 home=$2
  shift 2
  local -a as=()
  if [ -n "$user" ]; then
    as=(setpriv --reuid="$user" --regid="$(id -gn "$user")" --clear-groups --)
  fi
  mkdir -p "$home/run"
  chmod 700 "$home/run"
  [ -n "$user" ] && chown -R "$user:$(id -gn "$user")" "$home"
  # A clean environment, as a menu would give, with the installed bin first;
  # no session bus, so that none is started on the user's behalf.
  (cd / && exec "${as[@]}" env -i HOME="$home" PATH="$prefix/bin:/usr/bin:/bin" DISPLAY="$DISPLAY" \
    XDG_RUNTIME_DIR="$home/run" LANG=C.UTF-8 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
    "$@") >"$work/program.log" 2>&1 &
  program_pid=$!
}

# Runs CHECK… every tenth of a second until it succeeds, for two minutes at
# most, while the program runs; then stops the program. Fails with WHAT
# when the check never succeeded.
until_then_stop() {
  local what=$1 i done=
  shift
  for i in $(seq 1200); do
    if "$@"; then done=1; break; fi
    kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; fail "the program ended"; }
    sleep 0.1
  done
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=
  [ -n "$done" ] || { cat "$work/program.log" >&2; fail "$what within two minutes"; }
}

# Whether the main window shows; its caption in `caption`.
caption=
window_shown() {
  caption=$(LC_ALL=C.UTF-8 xwininfo -root -tree | sed -n 's/^ *0x[0-9a-f]* "\( Encodeur MP3  (Résultat en .*)\)": .*/\1/p')
  [ -n "$caption" ]
}

# Runs the menu's command as USER (empty: this user) with HOME, waits for the
# main window and prints its caption; then stops the program.
caption_for() {
  # shellcheck disable=SC2046
  launch "$1" "$2" $(menu_command)
  until_then_stop "no main window" window_shown
  printf '%s\n' "$caption"
}

check_start() {
  start_x
  # A user who cannot write the application folder: another user when this
  # is root; otherwise this user, with the folder made read-only.
  local other= home=$work/autre
  mkdir -p "$home"
  if [ "$(id -u)" -eq 0 ]; then
    other=nobody
  else
    chmod a-w "$appdir"
  fi
  local caption
  caption=$(caption_for "$other" "$home")
  [ "$caption" = " Encodeur MP3  (Résultat en $home/Music/Mp3)" ] || fail "caption for a user who cannot write: $caption"
  [ -d "$home/Music/Mp3" ] || fail "$home/Music/Mp3 was not created"
  if [ -n "$other" ]; then
    [ "$(stat -c %U "$home/Music/Mp3")" = "$other" ] || fail "$home/Music/Mp3 does not belong to $other"
  fi
  [ ! -e "$appdir/Mp3" ] || fail "Mp3 appeared in the application folder"
  chmod u+w "$appdir"

  # The folder's owner, through the bin link: the program finds its real
  # folder (not bin/) and keeps its output there.
  local own=$work/proprietaire
  mkdir -p "$own"
  caption=$(caption_for "" "$own")
  [ "$caption" = " Encodeur MP3  (Résultat en $appdir/Mp3)" ] || fail "caption for the owner: $caption"
  [ -d "$appdir/Mp3" ] || fail "$appdir/Mp3 was not created"
  [ ! -e "$own/Music" ] || fail "the owner's music folder was used"
  echo "installed program: both starts passed"
}

mp3=
other=
copy=
mp3s_and_copy_written() { [ -s "$mp3" ] && [ -s "$other" ] && [ -f "$copy" ]; }

# The desktop entry's command with two files in place of %F, each one
# argument.
check_open() {
  start_x
  local user= home=$work/autre
  if [ "$(id -u)" -eq 0 ]; then
    user=nobody
  else
    chmod a-w "$appdir"
  fi
  local sounds="$home/Mes Sons"
  mkdir -p "$sounds"
  sox -n -r 44100 -c 2 -b 16 "$sounds/ma chanson.wav" synth 2 sine 440 || fail "sox"
  sox -n -r 44100 -c 2 -b 16 "$sounds/autre.wav" synth 3 sine 440 || fail "sox"
  local -a command=()
  local word
  for word in $(sed -n 's/^Exec=//p' "$desktop"); do
    if [ "$word" = "%F" ]; then command+=("$sounds/ma chanson.wav" "$sounds/autre.wav"); else command+=("$word"); fi
  done
  [ "${#command[@]}" -eq 3 ] || fail "the desktop entry's command takes no files: ${command[*]}"
  launch "$user" "$home" "${command[@]}"
  # The blanks of the first make the job copy it into Mp3 as achanson.cor,
  # then one run encodes the copy into achanson.mp3 and the second file
  # into autre.mp3. Stopped by SIGTERM, the program closes as by its close
  # box, which removes the copy.
  mp3="$home/Music/Mp3/achanson.mp3"
  other="$home/Music/Mp3/autre.mp3"
  copy="$home/Music/Mp3/achanson.cor"
  until_then_stop "no MP3 files beside the copy achanson.cor" mp3s_and_copy_written
  chmod u+w "$appdir"
  [ ! -e "$copy" ] || fail "the copy achanson.cor is still there after the program closed"
  [ -f "$sounds/ma chanson.wav" ] && [ -f "$sounds/autre.wav" ] || fail "a sound file is gone"
  # Two and three seconds of sound: decoded, about that long.
  local file seconds expected
  for file in "$mp3:2" "$other:3"; do
    expected=${file##*:}
    lame --quiet --decode "${file%:*}" "$work/decoded.wav" || fail "lame cannot decode ${file%:*}"
    seconds=$(soxi -D "$work/decoded.wav")
    awk -v s="$seconds" -v e="$expected" 'BEGIN { exit !(s > e - 0.1 && s < e + 0.2) }' \
      || fail "${file%:*} lasts $seconds s, not $expected"
  done
  echo "installed program: both files given to the menu's command were encoded"
}

case $mode in
  files) check_files ;;
  start) check_start ;;
  open) check_open ;;
  *) fail "unknown mode $mode" ;;
esac
