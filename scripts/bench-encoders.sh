#!/usr/bin/env bash
# Measures the encoder programs against the lame command-line program, on test
# audio that it generates itself, and prints the ratios:
#   1. one 6-minute file:      BladeEnc -128 (every core)  vs  lame --noreplaygain -b 128
#                              (goal: <= 0.6 on 2 cores); and BladeEnc on one
#                              thread (ENCODEUR_THREADS=1), whose MP3 is byte for
#                              byte lame --noreplaygain's, against it and against
#                              lame -b 128 (which also computes ReplayGain)
#   2. eight 3-minute files:   BladeEnc -128 "*.wav"  vs  lame on each file in turn
#                              (goal: <= 0.55 on 2 cores)
#   3. one 6-minute and three 30-second files, the same way (goal: <= 0.6)
#   4. peak memory of BladeEnc on a one-minute and a one-hour WAV (goal: about 1)
#   5. the read-back before -delete: BladeEnc -delete (the MP3 decoded again
#      and compared with the source) vs BladeEnc alone (a walk over the
#      frames), on the 6-minute file
#   6. the sound of BladeEnc's MP3 (cut into blocks on every core) against
#      lame --noreplaygain's, both decoded by libmpg123 and compared with the
#      source: the length (goal: exactly the source's), the signal-to-noise
#      ratio (goal: at most 1 dB below lame's), the worst window of 1152
#      samples (goal: its error at most 6 dB above lame's error in the same
#      window), and mp3val's verdict (goal: nothing wrong); on the 6-minute
#      file and on 6 minutes of hits (bursts of noise dying away)
# Both encoders use libmp3lame at its default quality, CBR 128 kbit/s.
#
# Usage: scripts/bench-encoders.sh [BUILD_DIR]     (after scripts/build.sh; default build/)
# Environment: BENCH_ROUNDS (default 5), BENCH_LONG_SECONDS (default 3600),
#              BENCH_ONLY (a number: run that measure only),
#              BENCH_TMP (where the test audio goes, about 1 GB; default: mktemp -d)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${1:-build}
BLADEENC=$(realpath "$BUILD_DIR/EncodeurMP3/Bladenc/BladeEnc")
SOUNDCOMPARE=$(realpath "$BUILD_DIR/tests/encoders/soundcompare")
ROUNDS=${BENCH_ROUNDS:-5}
LONG_SECONDS=${BENCH_LONG_SECONDS:-3600}
ONLY=${BENCH_ONLY:-}
wanted() { [ -z "$ONLY" ] || [ "$ONLY" = "$1" ]; }

for tool in lame sox mp3val /usr/bin/time "$BLADEENC" "$SOUNDCOMPARE"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (run scripts/install-deps.sh and scripts/build.sh)" >&2; exit 1; }
done

WORK=$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/bench-encoders.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/set" "$WORK/mix" "$WORK/out"

# Stereo 16-bit 44.1 kHz: pink noise under a chord, different on each side.
# Always the same sound (-R: sox's repeatable random numbers).
make_wav() { # FILE SECONDS
  sox -R -q -n -r 44100 -c 2 -b 16 "$1" synth "$2" pinknoise sine 220 sine 330 remix 1v0.6,2v0.4 1v0.6,3v0.4 vol 0.5
}
# Transients everywhere: a hit (120 ms of pink noise dying away) every 0.29 s
# over the same kind of sound, softer, for 6 minutes.
make_hits() { # FILE
  sox -R -V1 -n -r 44100 -c 2 -b 16 "$WORK/hit.wav" synth 0.12 pinknoise fade q 0 0.12 0.115 vol 0.9 pad 0 0.17
  sox -R -V1 "$WORK/hit.wav" "$WORK/hits.wav" repeat 1240
  sox -R -V1 -n -r 44100 -c 2 -b 16 "$WORK/bed.wav" synth 359.89 pinknoise sine 220 sine 330 \
    remix 1v0.6,2v0.4 1v0.6,3v0.4 vol 0.15
  sox -R -V1 -m "$WORK/hits.wav" "$WORK/bed.wav" "$1"
  rm -f "$WORK/hit.wav" "$WORK/hits.wav" "$WORK/bed.wav"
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

# Times BladeEnc with a pattern against lame on each file, alternating, and
# prints the two medians.
folder_medians() { # FOLDER
  local ours=() theirs=()
  for _ in $(seq "$ROUNDS"); do
    ours+=("$(wall bash -c "$BLADE_PATTERN" _ "$1" "$BLADEENC" "$WORK/out")")
    theirs+=("$(wall bash -c "$LAME_EACH" _ "$1" lame "$WORK/out")")
  done
  echo "$(printf '%s\n' "${ours[@]}" | median) $(printf '%s\n' "${theirs[@]}" | median)"
}

echo "Generating test audio in $WORK ..."
if wanted 1 || wanted 3 || wanted 5 || wanted 6; then make_wav "$WORK/six.wav" 360; fi
if wanted 2; then for i in 1 2 3 4 5 6 7 8; do make_wav "$WORK/set/piste$i.wav" 180; done; fi
if wanted 3; then
  cp "$WORK/six.wav" "$WORK/mix/longue.wav"
  for i in 1 2 3; do make_wav "$WORK/mix/courte$i.wav" 30; done
fi
if wanted 4; then make_wav "$WORK/minute.wav" 60; make_wav "$WORK/long.wav" "$LONG_SECONDS"; fi
if wanted 6; then make_hits "$WORK/frappes.wav"; fi
echo "Machine: $(nproc) cores; $ROUNDS rounds, alternating, medians quoted."

# 1. One file.
if wanted 1; then
ours=(); single=(); same=(); replaygain=()
for _ in $(seq "$ROUNDS"); do
  ours+=("$(wall "$BLADEENC" -128 -quit "$WORK/six.wav" "-outdir=$WORK/out")")
  same+=("$(wall lame --quiet --noreplaygain -b 128 "$WORK/six.wav" "$WORK/out/lame.mp3")")
  single+=("$(wall env ENCODEUR_THREADS=1 "$BLADEENC" -128 -quit "$WORK/six.wav" "-outdir=$WORK/out")")
  replaygain+=("$(wall lame --quiet -b 128 "$WORK/six.wav" "$WORK/out/lame-rg.mp3")")
done
a=$(printf '%s\n' "${ours[@]}" | median); c=$(printf '%s\n' "${same[@]}" | median); r=$(ratio "$a" "$c")
s=$(printf '%s\n' "${single[@]}" | median); g=$(printf '%s\n' "${replaygain[@]}" | median)
echo "1. one 6-minute file:    BladeEnc ${a}s, lame --noreplaygain ${c}s, ratio $r (goal <= 0.6: $(verdict "$r" 0.6))"
identical=$(cmp -s "$WORK/out/six.mp3" "$WORK/out/lame.mp3" && echo "the two MP3 files are identical" || echo "the two MP3 files differ")
echo "   one thread:           BladeEnc ${s}s, ratio $(ratio "$s" "$c") to lame --noreplaygain ($identical),"
echo "                         ratio $(ratio "$s" "$g") to lame -b 128 (${g}s, with ReplayGain)"
fi

# 2. Eight files.
if wanted 2; then
read -r a b < <(folder_medians "$WORK/set"); r=$(ratio "$a" "$b")
echo "2. eight 3-minute files: BladeEnc (pattern) ${a}s, lame one after the other ${b}s, ratio $r (goal <= 0.55: $(verdict "$r" 0.55))"
fi

# 3. One long file and three short ones.
if wanted 3; then
read -r a b < <(folder_medians "$WORK/mix"); r=$(ratio "$a" "$b")
echo "3. 6 minutes + 3 x 30 s: BladeEnc (pattern) ${a}s, lame one after the other ${b}s, ratio $r (goal <= 0.6: $(verdict "$r" 0.6))"
fi

# 4. Memory.
if wanted 4; then
short=$(measure "$BLADEENC" -128 -quit "$WORK/minute.wav" "-outdir=$WORK/out" | cut -d' ' -f2)
long=$(measure "$BLADEENC" -128 -quit "$WORK/long.wav" "-outdir=$WORK/out" | cut -d' ' -f2)
r=$(ratio "$long" "$short")
echo "4. peak memory: one minute ${short} KiB, ${LONG_SECONDS} s ${long} KiB, ratio $r (goal: about 1: $(verdict "$r" 1.10))"
fi

# 5. The read-back that -delete adds. Each -delete round encodes a fresh copy
# (the copy is not timed).
if wanted 5; then
mkdir -p "$WORK/del"
plain=(); checked=()
for _ in $(seq "$ROUNDS"); do
  plain+=("$(wall "$BLADEENC" -128 -quit "$WORK/six.wav" "-outdir=$WORK/out")")
  cp "$WORK/six.wav" "$WORK/del/six.wav"
  checked+=("$(wall "$BLADEENC" -128 -quit -delete "$WORK/del/six.wav" "-outdir=$WORK/out")")
done
a=$(printf '%s\n' "${plain[@]}" | median); b=$(printf '%s\n' "${checked[@]}" | median)
echo "5. read-back: BladeEnc ${a}s, BladeEnc -delete ${b}s, ratio $(ratio "$b" "$a") (the decoding adds $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", b - a }')s)"
fi

# 6. The sound, against lame's.
if wanted 6; then
echo "6. sound against lame --noreplaygain -b 128, both decoded (libmpg123) and compared with the source:"
for name in six frappes; do
  src="$WORK/$name.wav"
  "$BLADEENC" -128 -quit "$src" "-outdir=$WORK/out" >/dev/null
  lame --quiet --noreplaygain -b 128 "$src" "$WORK/out/$name-lame.mp3"
  "$SOUNDCOMPARE" "$src" "$WORK/out/$name.mp3" "$WORK/out/$name-lame.mp3" >"$WORK/compare.txt"
  read -r _ got want < <(grep '^length ' "$WORK/compare.txt")
  snr=$(awk '$1 == "snr" { print $2 }' "$WORK/compare.txt")
  lamesnr=$(awk '$1 == "reference_snr" { print $2 }' "$WORK/compare.txt")
  read -r _ worst at < <(grep '^worst_window ' "$WORK/compare.txt")
  problems=$(mp3val "$WORK/out/$name.mp3" | grep -E '^(WARNING|ERROR)' | grep -vc 'No supported tags' || true)
  ok_length=$([ "$got" = "$want" ] && echo "goal met" || echo "GOAL MISSED")
  ok_snr=$(awk -v a="$snr" -v b="$lamesnr" 'BEGIN { print (a >= b - 1) ? "goal met" : "GOAL MISSED" }')
  ok_val=$([ "$problems" = 0 ] && echo "goal met" || echo "GOAL MISSED")
  echo "   $name: length $got samples, source $want ($ok_length); SNR ${snr} dB, lame ${lamesnr} dB ($ok_snr);"
  echo "   $name: worst window ${worst} dB above lame's, at ${at} s ($(verdict "$worst" 6)); mp3val: $problems warnings or errors ($ok_val)"
done
fi
