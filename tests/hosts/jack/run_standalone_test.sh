#!/bin/bash
# The JACK standalone under jackd's dummy driver: its ports appear, it takes clicks on the
# sidechain and a MIDI note, keeps running, and its output is recorded. The sidechain is never
# mixed into the output: before any note the output stays silent while the clicks run. The
# standalone has no saved state, so it plays what a fresh instance plays, the first factory
# program: the note is heard.
# usage: run_standalone_test.sh BIN_DIR WORK_DIR
# Prints "RESULT jack-standalone pass|fail".
set -u
export PYTHONDONTWRITEBYTECODE=1   # no caches in the source tree
BIN=$(cd "${1:?bin folder}" && pwd)
W=${2:?work folder}
HERE=$(cd "$(dirname "$0")" && pwd)
fail() { echo "  $*"; echo "RESULT jack-standalone fail"; exit 1; }
. "$HERE/jack_server.sh"

start_jackd || fail "no JACK server"
"$BIN/Tolvane" > "$W/standalone.log" 2>&1 & PIDS+=($!)
APP=$!
wait_port Tolvane:events-in || { cat "$W/standalone.log"; fail "the standalone did not start"; }
jack_lsp -p -t 2>/dev/null > "$W/ports.txt"
for port in "sidechain_left input audio" "sidechain_right input audio" \
            "audio_out_1 output audio" "audio_out_2 output audio" "events-in input midi"; do
  set -- $port
  block=$(grep -A2 -x "Tolvane:$1" "$W/ports.txt")
  { echo "$block" | grep -q "properties: $2" && echo "$block" | grep -q "$3"; } ||
    fail "port Tolvane:$1 ($2, $3) missing"
done
echo "  ports: sidechain pair, two outputs, MIDI in"

# clicks on both sidechain inputs and no note: the output stays silent
jack_metro -n clicks -b 240 -f 1000 -A 0.5 > "$W/metro.log" 2>&1 & PIDS+=($!)
wait_port clicks:240_bpm || fail "no click source"
jack_connect clicks:240_bpm Tolvane:sidechain_left && jack_connect clicks:240_bpm Tolvane:sidechain_right ||
  fail "connections failed"
jack_rec -f "$W/clicks.wav" -d 2 -b 16 clicks:240_bpm > "$W/rec-clicks.log" 2>&1 &
CLICKS_REC=$!
jack_rec -f "$W/quiet.wav" -d 2 -b 16 Tolvane:audio_out_1 Tolvane:audio_out_2 > "$W/rec-quiet.log" 2>&1
wait $CLICKS_REC
# then a held note half a second after the sequencer starts: the first program plays it
jack_midiseq notes 96000 24000 60 48000 > "$W/midiseq.log" 2>&1 & PIDS+=($!)
wait_port notes:out || fail "no MIDI sequencer"
jack_connect notes:out Tolvane:events-in || fail "the MIDI connection failed"
jack_rec -f "$W/out.wav" -d 3 -b 16 Tolvane:audio_out_1 Tolvane:audio_out_2 > "$W/rec.log" 2>&1
kill -0 $APP 2>/dev/null || fail "the standalone ended: $(tail -3 "$W/standalone.log")"
python3 "$HERE/../audio_check.py" loud "$W/clicks.wav" || fail "no clicks reached the sidechain"
python3 "$HERE/../audio_check.py" quiet "$W/quiet.wav" || fail "the sidechain reached the output"
python3 "$HERE/../audio_check.py" loud "$W/out.wav" || fail "the note was not heard"
echo "RESULT jack-standalone pass"
