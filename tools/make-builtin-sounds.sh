#!/usr/bin/env bash
# Makes the two built-in sounds of the factory presets, presets/sounds/*.wav: spoken phrases
# from espeak-ng, put through sox to 16-bit PCM, mono, 22050 Hz, trimmed of the silence at both
# ends, peak-normalised to -1 dBFS and padded or cut to an exact frame count.
# The same program versions give the same bytes; the files are kept in the repository, so the
# build never runs this. Needs Debian's espeak-ng and sox.
# usage: tools/make-builtin-sounds.sh
set -euo pipefail
cd "$(dirname "$0")/.."
for program in espeak-ng sox; do
  command -v "$program" >/dev/null || { echo "needs $program (apt-get install espeak-ng sox)" >&2; exit 1; }
done

out=presets/sounds
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file, frames, speed (words per minute), pitch (0-99), phrase
make_sound() {
  local file=$1 frames=$2 speed=$3 pitch=$4 phrase=$5
  espeak-ng -v en-us -s "$speed" -p "$pitch" -w "$work/raw.wav" "$phrase"
  sox -D "$work/raw.wav" -r 22050 -c 1 -b 16 "$work/trimmed.wav" \
    silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse norm -1
  local have
  have=$(soxi -s "$work/trimmed.wav")
  if (( have < frames )); then
    sox -D "$work/trimmed.wav" "$out/$file" pad 0 "$((frames - have))s"
  else
    sox -D "$work/trimmed.wav" "$out/$file" trim 0 "${frames}s" fade t 0 "${frames}s" 200s
  fi
  echo "$out/$file: $(soxi -s "$out/$file") frames, $(soxi -r "$out/$file") Hz, $(soxi -c "$out/$file") channel"
}

make_sound feel-the-sunrise.wav 43322 80 45 "Feel the sunrise"
make_sound we-are-the-dreamers.wav 39994 80 55 "We are the dreamers"
