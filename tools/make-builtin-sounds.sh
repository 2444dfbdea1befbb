#!/usr/bin/env bash
# Makes the two built-in sounds of the factory presets, presets/sounds/*.wav: spoken phrases
# from espeak-ng, put through sox to 16-bit PCM, mono, 22050 Hz, peak-normalised to -1 dBFS,
# trimmed of what lies below -60 dBFS at both ends and faded in over 5 ms and out over 20 ms
# (raised cosine), so that a sound looped from its end to its start neither gaps nor clicks;
# the words are faded out into and in from the silences between them over 5 ms
# (tools/fade-at-silences.py), which espeak-ng leaves as zeros followed by a word at full level.
# The same program versions give the same bytes; the files are kept in the repository, so the
# build never runs this. Needs Debian's espeak-ng, sox and python3 (tools/install-deps.sh sounds).
# usage: tools/make-builtin-sounds.sh
set -euo pipefail
cd "$(dirname "$0")/.."
for program in espeak-ng sox soxi python3; do
  command -v "$program" >/dev/null || { echo "needs $program (tools/install-deps.sh sounds)" >&2; exit 1; }
done

out=presets/sounds
rate=22050
fade_in=$((rate * 5 / 1000))    # frames
fade_out=$((rate * 20 / 1000))
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file, speed (words per minute), pitch (0-99), phrase
make_sound() {
  local file=$1 speed=$2 pitch=$3 phrase=$4
  espeak-ng -v en-us -s "$speed" -p "$pitch" -w "$work/raw.wav" "$phrase"
  sox -D "$work/raw.wav" -r "$rate" -c 1 -b 16 "$work/trimmed.wav" \
    norm -1 silence 1 1s -60d reverse silence 1 1s -60d reverse
  local frames
  frames=$(soxi -s "$work/trimmed.wav")
  python3 tools/fade-at-silences.py "$work/trimmed.wav" "$work/words.wav" --fade-ms 5 >/dev/null
  sox -D "$work/words.wav" "$out/$file" fade h "${fade_in}s" "${frames}s" "${fade_out}s"
  echo "$out/$file: $(soxi -s "$out/$file") frames, $(soxi -r "$out/$file") Hz, $(soxi -c "$out/$file") channel"
}

make_sound feel-the-sunrise.wav 80 45 "Feel the sunrise"
make_sound we-are-the-dreamers.wav 80 55 "We are the dreamers"
