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
#   7. (after 6) one 4-minute music file (panelsound) at a variable bitrate:
#      BladeEnc -V 2 (every core) vs lame --noreplaygain -V 2 (goal: <= 0.6 on
#      2 cores), and on one thread, as in 1
#   6. the sound at the joins: on a panel of test sounds (plucked notes dying
#      into near silence, clicks over silence, speech-like bursts, pink noise,
#      a music mix: panelsound, built with the tests; and real speech, a
#      French text read by espeak-ng over faint room noise), BladeEnc's MP3
#      cut into blocks against the one-thread MP3 (ENCODEUR_THREADS=1, byte
#      for byte lame --noreplaygain's), both decoded by libmpg123 and compared
#      with the source window by window (soundcompare), for every sound, rate,
#      channel count, bitrate and thread count of the lists below: the worst
#      window of 1152 samples near the joins and elsewhere (goal: its error at
#      most 3 dB above the one-thread MP3's, errors floored at one 16-bit step
#      a sample, so quiet windows count), and where it lies; the SNR (goal:
#      within 0.1 dB of the one-thread MP3's), the length (goal: exactly the
#      source's) and mp3val's verdict (goal: nothing wrong). Where the MP3's
#      rate is not the source's, both are compared with the source taken to
#      the MP3's rate by sox (libsoxr, as the encoder does).
# Both encoders use libmp3lame at its default quality, CBR 128 kbit/s (but
# in 7, and in 6 at each bitrate or quality of its list).
#
# Usage: scripts/bench-encoders.sh [BUILD_DIR]     (after scripts/build.sh; default build/)
# Environment: BENCH_ROUNDS (default 5), BENCH_LONG_SECONDS (default 3600),
#              BENCH_ONLY (a number: run that measure only),
#              BENCH_PANEL_SECONDS (default 360), BENCH_PANEL_THREADS (default 2),
#              BENCH_PANEL_SOUNDS (default "plucked clicks speech voice pink music"),
#              BENCH_PANEL_RATES (default 44100), BENCH_PANEL_CHANNELS (default 2),
#              BENCH_PANEL_BITRATES (default 128; "V2" for -V 2): lists, every combination
#              measured, e.g. BENCH_PANEL_THREADS="2 3" BENCH_PANEL_RATES="32000 44100 48000"
#              BENCH_PANEL_CHANNELS="1 2" BENCH_PANEL_BITRATES="48 64 96 128",
#              BENCH_TMP (where the test audio goes, about 1 GB; default: mktemp -d)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${1:-build}
BLADEENC=$(realpath "$BUILD_DIR/EncodeurMP3/Bladenc/BladeEnc")
SOUNDCOMPARE=$(realpath "$BUILD_DIR/tests/encoders/soundcompare")
PANELSOUND=$(realpath "$BUILD_DIR/tests/encoders/panelsound")
PANEL_SECONDS=${BENCH_PANEL_SECONDS:-360}
PANEL_THREADS=${BENCH_PANEL_THREADS:-2}
PANEL_SOUNDS=${BENCH_PANEL_SOUNDS:-plucked clicks speech voice pink music}
PANEL_RATES=${BENCH_PANEL_RATES:-44100}
PANEL_CHANNELS=${BENCH_PANEL_CHANNELS:-2}
PANEL_BITRATES=${BENCH_PANEL_BITRATES:-128}
ROUNDS=${BENCH_ROUNDS:-5}
LONG_SECONDS=${BENCH_LONG_SECONDS:-3600}
ONLY=${BENCH_ONLY:-}
wanted() { [ -z "$ONLY" ] || [ "$ONLY" = "$1" ]; }

for tool in lame sox mp3val espeak-ng file /usr/bin/time "$BLADEENC" "$SOUNDCOMPARE" "$PANELSOUND"; do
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
# Real speech: a French text read by espeak-ng in four voices, one after the
# other as long as needed, peaks at -3 dBFS, over room noise at -66 dBFS;
# in stereo the voice a little off centre (the right side 1.4 dB lower and
# 0.4 ms late), the noise different on each side.
VOICE_TEXT="Bonjour et bienvenue. Aujourd'hui, nous parlons de la mer, des ports et des bateaux qui partent avant le jour. \
Le vieux pêcheur se lève à quatre heures. Il boit son café, il regarde le ciel, puis il descend au quai. Le vent vient \
de l'ouest. Les mouettes crient déjà. Vous entendez ce silence ? C'est le moment où tout commence. Une voile se lève, \
un moteur tousse, et la journée s'ouvre comme un livre. Dans le chapitre suivant, nous verrons comment les marées \
règlent la vie du village, et pourquoi les anciens comptent encore les jours sur leurs doigts."
make_voice() { # FILE SECONDS RATE CHANNELS
  local raw="$WORK/voice.wav" parts=() n=0
  if [ ! -f "$raw" ]; then
    while [ "$(awk -v n="$n" -v s="$2" 'BEGIN { print (n * 35 < s + 35) }')" = 1 ]; do
      for voice in fr fr+f3 fr+m3 fr+f2; do
        espeak-ng -v "$voice" -s 150 -g 8 -w "$WORK/voice-$n.wav" "$VOICE_TEXT"; parts+=("$WORK/voice-$n.wav"); n=$((n + 1))
      done
    done
    sox "${parts[@]}" "$raw"
  fi
  local voiced="$WORK/voiced.wav" room="$WORK/room.wav"
  if [ "$4" = 2 ]; then sox "$raw" -r "$3" -b 16 "$voiced" remix 1 1v0.85 delay 0 0.0004 rate -v gain -n -3 trim 0 "$2"
  else sox "$raw" -r "$3" -b 16 "$voiced" rate -v gain -n -3 trim 0 "$2"; fi
  sox -R -n -r "$3" -c "$4" -b 16 "$room" synth "$2" pinknoise vol -66 dB
  sox -m -v 1 "$voiced" -v 1 "$room" -b 16 "$1" trim 0 "$2"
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
if wanted 1 || wanted 3 || wanted 5; then make_wav "$WORK/six.wav" 360; fi
if wanted 2; then for i in 1 2 3 4 5 6 7 8; do make_wav "$WORK/set/piste$i.wav" 180; done; fi
if wanted 3; then
  cp "$WORK/six.wav" "$WORK/mix/longue.wav"
  for i in 1 2 3; do make_wav "$WORK/mix/courte$i.wav" 30; done
fi
if wanted 4; then make_wav "$WORK/minute.wav" 60; make_wav "$WORK/long.wav" "$LONG_SECONDS"; fi
if wanted 7; then "$PANELSOUND" music 240 "$WORK/four.wav"; fi
if wanted 6; then
  mkdir -p "$WORK/panel"
  for kind in $PANEL_SOUNDS; do
    for rate in $PANEL_RATES; do
      for channels in $PANEL_CHANNELS; do
        if [ "$kind" = voice ]; then make_voice "$WORK/panel/$kind-$rate-$channels.wav" "$PANEL_SECONDS" "$rate" "$channels"
        else "$PANELSOUND" "$kind" "$PANEL_SECONDS" "$WORK/panel/$kind-$rate-$channels.wav" "$rate" "$channels"; fi
      done
    done
  done
fi
echo "Machine: $(nproc) cores; $ROUNDS rounds, alternating, medians quoted."

# One file: BladeEnc with SWITCHES on every core, lame --noreplaygain with
# LAME_SWITCHES, BladeEnc on one thread, lame with ReplayGain, in turn.
one_file() { # NUMBER TITLE WAV SWITCHES LAME_SWITCHES
  local ours=() single=() same=() replaygain=() a c r s g identical mp3
  mp3="$WORK/out/$(basename "$3" .wav).mp3"
  for _ in $(seq "$ROUNDS"); do
    ours+=("$(wall "$BLADEENC" $4 -quit "$3" "-outdir=$WORK/out")")
    same+=("$(wall lame --quiet --noreplaygain $5 "$3" "$WORK/out/lame.mp3")")
    single+=("$(wall env ENCODEUR_THREADS=1 "$BLADEENC" $4 -quit "$3" "-outdir=$WORK/out")")
    replaygain+=("$(wall lame --quiet $5 "$3" "$WORK/out/lame-rg.mp3")")
  done
  a=$(printf '%s\n' "${ours[@]}" | median); c=$(printf '%s\n' "${same[@]}" | median); r=$(ratio "$a" "$c")
  s=$(printf '%s\n' "${single[@]}" | median); g=$(printf '%s\n' "${replaygain[@]}" | median)
  printf '%-24s BladeEnc %ss, lame --noreplaygain %ss, ratio %s (goal <= 0.6: %s)\n' "$1. $2:" "$a" "$c" "$r" "$(verdict "$r" 0.6)"
  identical=$(cmp -s "$mp3" "$WORK/out/lame.mp3" && echo "the two MP3 files are identical" || echo "the two MP3 files differ")
  echo "   one thread:           BladeEnc ${s}s, ratio $(ratio "$s" "$c") to lame --noreplaygain ($identical),"
  echo "                         ratio $(ratio "$s" "$g") to lame $5 (${g}s, with ReplayGain)"
}

# 1. One file.
if wanted 1; then one_file 1 "one 6-minute file" "$WORK/six.wav" -128 "-b 128"; fi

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

# 6. The sound at the joins, against the one-thread MP3, cell by cell.
if wanted 6; then
echo "6. sound at the joins, cut into blocks against one thread, both decoded (libmpg123) and compared with the source:"
printf '   %-8s %-7s %-2s %-4s %-3s | %-19s | %-19s | %-13s | %-6s | %s\n' sound rate ch kbps thr "near joins (at)" "elsewhere (at)" "SNR (1 thr.)" length mp3val
mkdir -p "$WORK/out/one" "$WORK/out/cut"
missed=0; cells=0
for kind in $PANEL_SOUNDS; do
  for rate in $PANEL_RATES; do
    for channels in $PANEL_CHANNELS; do
      src="$WORK/panel/$kind-$rate-$channels.wav"; name="$kind-$rate-$channels"
      for kbps in $PANEL_BITRATES; do
        cell=$(printf '%-8s %-7s %-2s %-4s' "$kind" "$rate" "$channels" "$kbps")
        case $kbps in V*) switches=(-V "${kbps#V}") ;; *) switches=("-$kbps") ;; esac
        ENCODEUR_THREADS=1 "$BLADEENC" "${switches[@]}" -quit "$src" "-outdir=$WORK/out/one" >/dev/null
        mp3rate=$(file -b "$WORK/out/one/$name.mp3" | grep -o '[0-9.]* kHz' | head -1)
        mp3hz=$(awk -v m="${mp3rate% kHz}" 'BEGIN { printf "%d", m * 1000 + 0.5 }')
        reference="$src"
        if [ "$mp3hz" != "$rate" ]; then
          reference="$WORK/panel/$name-at-$mp3hz.wav"
          [ -f "$reference" ] || sox -q "$src" -e floating-point -b 32 "$reference" rate -v "$mp3hz"
        fi
        for threads in $PANEL_THREADS; do
          ENCODEUR_THREADS=$threads "$BLADEENC" "${switches[@]}" -quit "$src" "-outdir=$WORK/out/cut" >/dev/null
          "$SOUNDCOMPARE" --threads "$threads" "$reference" "$WORK/out/cut/$name.mp3" "$WORK/out/one/$name.mp3" >"$WORK/compare.txt"
          value() { awk -v k="$1" -v f="$2" '$1 == k { print $f }' "$WORK/compare.txt"; }
          problems=$(mp3val "$WORK/out/cut/$name.mp3" | grep -E '^(WARNING|ERROR)' | grep -vc 'No supported tags' || true)
          length=$([ "$(value length 2)" = "$(value length 3)" ] && echo exact || echo "OFF $(value length 2)")
          near=$(value worst_near_joins 2); away=$(value worst_away_from_joins 2)
          ok=$(awk -v n="$near" -v w="$away" -v a="$(value snr 2)" -v b="$(value reference_snr 2)" -v v="$problems" -v l="$length" \
            'BEGIN { print (n <= 3 && w <= 3 && a >= b - 0.1 && v == 0 && l == "exact") ? "goal met" : "GOAL MISSED" }')
          cells=$((cells + 1)); [ "$ok" = "goal met" ] || missed=$((missed + 1))
          printf '   %s %-3s | %5.2f dB (%6.1f s) | %5.2f dB (%6.1f s) | %5.2f (%5.2f) | %-6s | %s (%s)\n' "$cell" "$threads" \
            "$near" "$(value worst_near_joins 3)" "$away" "$(value worst_away_from_joins 3)" \
            "$(value snr 2)" "$(value reference_snr 2)" "$length" "$problems" "$ok"
        done
      done
    done
  done
done
echo "   (worst window of 1152 samples: dB above the one-thread MP3's error, and where it starts; near joins: from"
echo "   2 frames before a planned join to 12 after the frames both blocks make; goal: every window <= 3 dB;"
echo "   SNR within 0.1 dB; exact length; mp3val clean): $missed of $cells cells missed the goal"
fi

# 7. One file at a variable bitrate.
if wanted 7; then one_file 7 "one 4-minute file, -V 2" "$WORK/four.wav" "-V 2" "-V 2"; fi
