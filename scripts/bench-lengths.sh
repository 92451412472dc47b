#!/usr/bin/env bash
# Compares how exactly the MP3 files of the encoder programs and of the lame
# command-line program play back the length of their source, at every input
# rate and every bitrate the programs offer, in stereo and in mono.
#
# For each case it writes 3.000 s of sound with sox, encodes it with Plugger
# (the same encoding as BladeEnc) and with `lame --noreplaygain -b N`, decodes
# both with mpg123 (which, like players, uses the information frame to drop
# the encoder's delay and padding) and prints how far each decoded length is
# from 3.000 s, in milliseconds. A case is "worse" when the encoder's MP3 is
# further from the source's length than lame's by more than one sample of
# its own rate. The exit status is 1 when a case is worse.
#
# Usage: scripts/bench-lengths.sh [BUILD_DIR]     (after scripts/build.sh; default build/)
# Environment: LENGTHS_RATES, LENGTHS_BITRATES, LENGTHS_CHANNELS (lists with
#              blanks) narrow the table; LENGTHS_SECONDS the length (3).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${1:-build}
PLUGGER=$(realpath "$BUILD_DIR/EncodeurMP3/Plugger/Plugger")
RATES=${LENGTHS_RATES:-"8000 11025 12000 16000 22050 24000 32000 44100 48000"}
BITRATES=${LENGTHS_BITRATES:-"32 40 48 56 64 80 96 112 128 160 192 224 256 320"}
CHANNELS=${LENGTHS_CHANNELS:-"2 1"}
SECONDS_LONG=${LENGTHS_SECONDS:-3}

for tool in lame sox soxi mpg123 "$PLUGGER"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (run scripts/install-deps.sh and scripts/build.sh)" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/bench-lengths.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# "RATE SAMPLES" of an MP3 as mpg123 decodes it.
decoded() {
  mpg123 -q -w "$WORK/decoded.wav" "$1" 2>/dev/null
  echo "$(soxi -r "$WORK/decoded.wav") $(soxi -s "$WORK/decoded.wav")"
}
# Milliseconds between SAMPLES at RATE and the source's length.
error_ms() { awk -v r="$1" -v n="$2" -v s="$SECONDS_LONG" 'BEGIN { e = n / r - s; if (e < 0) e = -e; printf "%.3f", e * 1000 }'; }

printf '%-5s %-6s %-5s | %-22s | %-22s | %s\n' "chan" "rate" "kbps" "encoder: rate  error" "lame: rate  error" "verdict"
worse=0; cases=0; exact=0
for ch in $CHANNELS; do
  for rate in $RATES; do
    src="$WORK/source-$ch-$rate.wav"
    sox -q -n -r "$rate" -c "$ch" -b 16 "$src" synth "$SECONDS_LONG" sine 440 vol 0.5
    for kbps in $BITRATES; do
      "$PLUGGER" -b "$kbps" "$src" "$WORK/ours.mp3" >/dev/null
      lame --quiet --noreplaygain -b "$kbps" "$src" "$WORK/lame.mp3"
      read -r our_rate our_n < <(decoded "$WORK/ours.mp3")
      read -r ref_rate ref_n < <(decoded "$WORK/lame.mp3")
      ours=$(error_ms "$our_rate" "$our_n"); ref=$(error_ms "$ref_rate" "$ref_n")
      verdict=$(awk -v o="$ours" -v r="$ref" -v rate="$our_rate" \
        'BEGIN { if (o == 0) print "exact"; else if (o <= r + 1000 / rate) print "as exact or more"; else print "WORSE" }')
      cases=$((cases + 1))
      [ "$verdict" = exact ] && exact=$((exact + 1))
      [ "$verdict" = WORSE ] && worse=$((worse + 1))
      printf '%-5s %-6s %-5s | %6s Hz %9s ms | %6s Hz %9s ms | %s\n' "$ch" "$rate" "$kbps" "$our_rate" "$ours" "$ref_rate" "$ref" "$verdict"
    done
  done
done
echo "$cases cases: $exact exact, $worse worse than lame."
[ "$worse" -eq 0 ]
