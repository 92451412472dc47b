#!/usr/bin/env bash
# Measures the encoder programs against the lame command-line program, on test
# audio that it generates itself, and prints the ratios:
#   1. one 3-minute file:      BladeEnc -128   vs  lame --quiet -b 128 (goal: <= 1.05),
#                              and, for reference, vs lame --noreplaygain, whose
#                              MP3 frames are byte for byte the same as BladeEnc's
#   2. eight 3-minute files:   BladeEnc -128 "*.wav" (parallel)
#                              vs lame on each file in turn           (goal: <= 0.55 on 2 cores)
#   3. peak memory of BladeEnc on a one-minute and a one-hour WAV      (goal: about 1)
#   4. the read-back before -delete: BladeEnc -delete (the MP3 decoded again
#      and compared with the source) vs BladeEnc alone (a walk over the
#      frames), on the 3-minute file
# Both encoders use libmp3lame at its default quality, CBR 128 kbit/s.
#
# Usage: scripts/bench-encoders.sh [BUILD_DIR]     (after scripts/build.sh; default build/)
# Environment: BENCH_ROUNDS (default 5), BENCH_LONG_SECONDS (default 3600),
#              BENCH_ONLY (a number: run that measure only),
#              BENCH_TMP (where the test audio goes, about 700 MB; default: mktemp -d)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${1:-build}
BLADEENC=$(realpath "$BUILD_DIR/EncodeurMP3/Bladenc/BladeEnc")
ROUNDS=${BENCH_ROUNDS:-5}
LONG_SECONDS=${BENCH_LONG_SECONDS:-3600}
ONLY=${BENCH_ONLY:-}
wanted() { [ -z "$ONLY" ] || [ "$ONLY" = "$1" ]; }

for tool in lame sox /usr/bin/time "$BLADEENC"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (run scripts/install-deps.sh and scripts/build.sh)" >&2; exit 1; }
done

WORK=$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/bench-encoders.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/set" "$WORK/out"

# Stereo 16-bit 44.1 kHz: pink noise under a chord, different on each side.
make_wav() { # FILE SECONDS
  sox -q -n -r 44100 -c 2 -b 16 "$1" synth "$2" pinknoise sine 220 sine 330 remix 1v0.6,2v0.4 1v0.6,3v0.4 vol 0.5
}

# Runs a command and prints "WALL_SECONDS PEAK_RSS_KIB".
measure() {
  local t="$WORK/time.txt"
  /usr/bin/time -f '%e %M' -o "$t" "$@" >/dev/null 2>"$WORK/stderr.txt" || {
    echo "failed: $*" >&2; cat "$WORK/stderr.txt" >&2; exit 1; }
  cat "$t"
}
wall() { measure "$@" | cut -d' ' -f1; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g) ? "goal met" : "GOAL MISSED" }'; }

# The pattern is handed to BladeEnc unexpanded, as the front end does.
BLADE_PATTERN='cd "$1" && exec "$2" -128 -quit "*.wav" "-outdir=$3"'
LAME_EACH='for f in "$1"/*.wav; do lame --quiet -b 128 "$f" "$3/$(basename "$f" .wav).mp3"; done'

echo "Generating test audio in $WORK ..."
make_wav "$WORK/one.wav" 180
if wanted 2; then for i in 1 2 3 4 5 6 7 8; do make_wav "$WORK/set/piste$i.wav" 180; done; fi
if wanted 3; then make_wav "$WORK/minute.wav" 60; make_wav "$WORK/long.wav" "$LONG_SECONDS"; fi
echo "Machine: $(nproc) cores; $ROUNDS rounds, alternating, medians quoted."

# 1. One file.
if wanted 1; then
ours=(); theirs=(); same=()
for _ in $(seq "$ROUNDS"); do
  ours+=("$(wall "$BLADEENC" -128 -quit "$WORK/one.wav" "-outdir=$WORK/out")")
  theirs+=("$(wall lame --quiet -b 128 "$WORK/one.wav" "$WORK/out/lame.mp3")")
  same+=("$(wall lame --quiet --noreplaygain -b 128 "$WORK/one.wav" "$WORK/out/lame.mp3")")
done
a=$(printf '%s\n' "${ours[@]}" | median); b=$(printf '%s\n' "${theirs[@]}" | median); r=$(ratio "$a" "$b")
c=$(printf '%s\n' "${same[@]}" | median)
echo "1. one 3-minute file:   BladeEnc ${a}s, lame ${b}s, ratio $r (goal <= 1.05: $(verdict "$r" 1.05))"
identical=$(cmp -s "$WORK/out/one.mp3" "$WORK/out/lame.mp3" && echo "the two MP3 files are identical" || echo "the two MP3 files differ")
echo "   same work:           lame --noreplaygain ${c}s, ratio $(ratio "$a" "$c") ($identical)"
fi

# 2. Eight files.
if wanted 2; then
ours=(); theirs=()
for _ in $(seq "$ROUNDS"); do
  ours+=("$(wall bash -c "$BLADE_PATTERN" _ "$WORK/set" "$BLADEENC" "$WORK/out")")
  theirs+=("$(wall bash -c "$LAME_EACH" _ "$WORK/set" lame "$WORK/out")")
done
a=$(printf '%s\n' "${ours[@]}" | median); b=$(printf '%s\n' "${theirs[@]}" | median); r=$(ratio "$a" "$b")
echo "2. eight 3-minute files: BladeEnc (pattern) ${a}s, lame one after the other ${b}s, ratio $r (goal <= 0.55: $(verdict "$r" 0.55))"
fi

# 3. Memory.
if wanted 3; then
short=$(measure "$BLADEENC" -128 -quit "$WORK/minute.wav" "-outdir=$WORK/out" | cut -d' ' -f2)
long=$(measure "$BLADEENC" -128 -quit "$WORK/long.wav" "-outdir=$WORK/out" | cut -d' ' -f2)
r=$(ratio "$long" "$short")
echo "3. peak memory: one minute ${short} KiB, ${LONG_SECONDS} s ${long} KiB, ratio $r (goal: about 1: $(verdict "$r" 1.10))"
fi

# 4. The read-back that -delete adds. Each -delete round encodes a fresh copy
# (the copy is not timed).
if wanted 4; then
mkdir -p "$WORK/del"
plain=(); checked=()
for _ in $(seq "$ROUNDS"); do
  plain+=("$(wall "$BLADEENC" -128 -quit "$WORK/one.wav" "-outdir=$WORK/out")")
  cp "$WORK/one.wav" "$WORK/del/one.wav"
  checked+=("$(wall "$BLADEENC" -128 -quit -delete "$WORK/del/one.wav" "-outdir=$WORK/out")")
done
a=$(printf '%s\n' "${plain[@]}" | median); b=$(printf '%s\n' "${checked[@]}" | median)
echo "4. read-back: BladeEnc ${a}s, BladeEnc -delete ${b}s, ratio $(ratio "$b" "$a") (the decoding adds $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", b - a }')s)"
fi
