#!/usr/bin/env bash
# The rate and bitrate matrix: at every bitrate the programs offer, for
# sources at 16, 22.05, 44.1 and 48 kHz, mono and stereo, music and speech
# (panelsound, built with the tests), the MP3 of Plugger (the same encoding
# as BladeEnc) against that of `lame --noreplaygain -b N` on the same source,
# and at every variable bitrate quality asked (`-V N`, against
# `lame --noreplaygain -V N`):
#   - the MP3's rate;
#   - the band signal-to-noise ratio: each MP3 decoded (mpg123), resampled to
#     the source's rate (sox), lined up with the source, and compared with it
#     in 1/3-octave bands from 200 Hz to 8 kHz (bandcompare, built with the
#     tests; the mean of the bands, in dB);
#   - the bandwidth: where the decoded sound first falls 30 dB below the
#     source's;
#   - the decoded length, in mpg123 and in ffmpeg (which, like players, use
#     the information frame to drop the encoder's delay and padding), against
#     the source's: "exact" within a sample at the MP3's rate (the
#     resampler's rounding), or how far off in milliseconds;
#   - the size of the MP3 over lame's.
# A cell is WORSE when the encoder's band SNR is more than 0.5 dB below
# lame's, its bandwidth more than 0.5 kHz narrower, its length not exact
# in either decoder, or at a variable bitrate its size more than 5 % off
# lame's. The exit status is 1 when a cell is worse.
#
# Usage: scripts/bench-lengths.sh [BUILD_DIR]     (after scripts/build.sh; default build/)
# Environment: LENGTHS_RATES, LENGTHS_BITRATES, LENGTHS_QUALITIES,
#              LENGTHS_CHANNELS, LENGTHS_SOUNDS (lists with blanks; an empty
#              one leaves that part out) narrow or widen the matrix;
#              LENGTHS_SECONDS the length of each source (8: encoded whole;
#              from 20, sources at the MP3's rate or taken to it are cut into
#              blocks on every core); LENGTHS_BITS the sample size of the
#              sources (16, or 24).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${1:-build}
PLUGGER=$(realpath "$BUILD_DIR/EncodeurMP3/Plugger/Plugger")
PANELSOUND=$(realpath "$BUILD_DIR/tests/encoders/panelsound")
BANDCOMPARE=$(realpath "$BUILD_DIR/tests/encoders/bandcompare")
RATES=${LENGTHS_RATES:-"16000 22050 44100 48000"}
BITRATES=${LENGTHS_BITRATES-"32 40 48 56 64 80 96 112 128 160 192 224 256 320"}
QUALITIES=${LENGTHS_QUALITIES-"0 2 4.5 7 9"}
CHANNELS=${LENGTHS_CHANNELS:-"2 1"}
SOUNDS=${LENGTHS_SOUNDS:-"music speech"}
SECONDS_LONG=${LENGTHS_SECONDS:-8}
BITS=${LENGTHS_BITS:-16}

for tool in lame sox soxi mpg123 ffmpeg "$PLUGGER" "$PANELSOUND" "$BANDCOMPARE"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (run scripts/install-deps.sh and scripts/build.sh)" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/bench-lengths.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# "RATE BAND_SNR BANDWIDTH_KHZ MPEG123_LENGTH FFMPEG_LENGTH" of MP3 against SOURCE.
measure() { # MP3 SOURCE
  local rate frames
  mpg123 -q -w "$WORK/decoded.wav" "$1" 2>/dev/null
  ffmpeg -v error -y -i "$1" -f wav "$WORK/ffmpeg.wav"
  rate=$(soxi -r "$WORK/decoded.wav")
  frames=$(soxi -s "$2")
  sox -q "$WORK/decoded.wav" -e floating-point -b 32 -r "$(soxi -r "$2")" "$WORK/resampled.wav" rate -v
  "$BANDCOMPARE" "$2" "$WORK/resampled.wav" >"$WORK/bands.txt"
  echo "$rate $(awk '$1 == "band_snr" { print $2 }' "$WORK/bands.txt")" \
       "$(awk '$1 == "bandwidth" { printf "%.1f", $2 / 1000 }' "$WORK/bands.txt")" \
       "$(length "$(soxi -s "$WORK/decoded.wav")" "$rate" "$frames" "$(soxi -r "$2")")" \
       "$(length "$(soxi -s "$WORK/ffmpeg.wav")" "$(soxi -r "$WORK/ffmpeg.wav")" "$frames" "$(soxi -r "$2")")"
}
# "exact", or how many milliseconds DECODED samples at RATE are off the
# source's FRAMES at SOURCE_RATE.
length() { # DECODED RATE FRAMES SOURCE_RATE
  awk -v n="$1" -v r="$2" -v f="$3" -v s="$4" 'BEGIN { e = n - f * r / s; if (e < 0) e = -e;
    if (e <= (r == s ? 0 : 1)) print "exact"; else printf "%+.0fms\n", (n - f * r / s) * 1000 / r }'
}

printf '%-6s %-2s %-5s %-4s | %-37s | %-37s | %-5s | %s\n' sound ch rate kbps \
  "encoder: rate  SNR  band  mpg123 ffmpeg" "lame: rate  SNR  band  mpg123 ffmpeg" size "verdict"
cells=0; worse=0; exact=0; lame_exact=0; worst_snr=-99; worst_band=-99
for sound in $SOUNDS; do
  for ch in $CHANNELS; do
    for rate in $RATES; do
      src="$WORK/$sound-$ch-$rate.wav"
      "$PANELSOUND" "$sound" "$SECONDS_LONG" "$src" "$rate" "$ch"
      if [ "$BITS" != 16 ]; then
        sox -q "$src" -b "$BITS" "$WORK/wider.wav" && mv "$WORK/wider.wav" "$src"
      fi
      # A bitrate ("128": -b 128) or a quality ("V2": -V 2).
      for kbps in $BITRATES $(for q in $QUALITIES; do echo "V$q"; done); do
        case $kbps in V*) setting=(-V "${kbps#V}") ;; *) setting=(-b "$kbps") ;; esac
        "$PLUGGER" "${setting[@]}" "$src" "$WORK/ours.mp3" >/dev/null
        lame --quiet --noreplaygain "${setting[@]}" "$src" "$WORK/lame.mp3"
        size=$(awk -v a="$(stat -c %s "$WORK/ours.mp3")" -v b="$(stat -c %s "$WORK/lame.mp3")" 'BEGIN { printf "%.3f", a / b }')
        read -r o_rate o_snr o_band o_mpg o_ff < <(measure "$WORK/ours.mp3" "$src")
        read -r l_rate l_snr l_band l_mpg l_ff < <(measure "$WORK/lame.mp3" "$src")
        d_snr=$(awk -v a="$o_snr" -v b="$l_snr" 'BEGIN { printf "%.2f", b - a }')
        d_band=$(awk -v a="$o_band" -v b="$l_band" 'BEGIN { printf "%.1f", b - a }')
        verdict=$(awk -v s="$d_snr" -v b="$d_band" -v m="$o_mpg" -v f="$o_ff" -v z="$size" -v v="${kbps%%[0-9]*}" \
          'BEGIN { print (s > 0.5 || b > 0.5 || m != "exact" || f != "exact" || (v == "V" && (z > 1.05 || z < 0.95))) ? "WORSE" : "ok" }')
        cells=$((cells + 1))
        [ "$verdict" = WORSE ] && worse=$((worse + 1))
        [ "$o_mpg" = exact ] && [ "$o_ff" = exact ] && exact=$((exact + 1))
        [ "$l_mpg" = exact ] && [ "$l_ff" = exact ] && lame_exact=$((lame_exact + 1))
        worst_snr=$(awk -v a="$worst_snr" -v b="$d_snr" 'BEGIN { print (b > a) ? b : a }')
        worst_band=$(awk -v a="$worst_band" -v b="$d_band" 'BEGIN { print (b > a) ? b : a }')
        printf '%-6s %-2s %-5s %-4s | %5s %6.2f %5.1f %-6s %-6s | %5s %6.2f %5.1f %-6s %-6s | %5s | %s\n' "$sound" "$ch" "$rate" "$kbps" \
          "$o_rate" "$o_snr" "$o_band" "$o_mpg" "$o_ff" "$l_rate" "$l_snr" "$l_band" "$l_mpg" "$l_ff" "$size" "$verdict"
      done
    done
  done
done
echo "$cells cells: $worse worse than lame; lengths exact in mpg123 and ffmpeg: encoder $exact, lame $lame_exact."
echo "Largest shortfall against lame: band SNR $worst_snr dB, bandwidth $worst_band kHz (negative: better than lame)."
[ "$worse" -eq 0 ]
