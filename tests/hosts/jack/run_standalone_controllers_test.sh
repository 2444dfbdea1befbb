#!/bin/bash
# The JACK standalone and the controllers on channel 1: a bank select (CC 0) leaves every
# parameter alone, though each of ours keeps the framework's default controller number 0, and the
# mod wheel (CC 1) still reaches the instrument as MIDI. A program change picks "Hand Morph" (Free
# timing, Morph at 0.5), then key 60 plays three times: plain, after CC 0 = 127 and after
# CC 1 = 127. The second note sounds as the first (Morph still at 0.5); the wheel at full travel
# moves the third to the timeline's end.
# usage: run_standalone_controllers_test.sh BIN_DIR WORK_DIR SOURCE_DIR
# Prints "RESULT jack-standalone-controllers pass|fail".
set -u
export PYTHONDONTWRITEBYTECODE=1   # no caches in the source tree
BIN=$(cd "${1:?bin folder}" && pwd)
W=${2:?work folder}
SRC=$(cd "${3:?source folder}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
fail() { echo "  $*"; echo "RESULT jack-standalone-controllers fail"; exit 1; }
. "$HERE/jack_server.sh"

${CC:-cc} -std=c11 -O1 -Wall -o "$W/jack_midi_send" "$HERE/jack_midi_send.c" -ljack ||
  fail "the MIDI sender did not build"
program=$(python3 -c 'import json, sys
names = [p["name"] for p in json.load(open(sys.argv[1]))["presets"]]
print(names.index("Hand Morph"))' "$SRC/presets/factory-presets.json") || fail "no factory preset Hand Morph"

start_jackd || fail "no JACK server"
"$BIN/Tolvane" > "$W/standalone.log" 2>&1 & PIDS+=($!)
APP=$!
wait_port Tolvane:events-in || { cat "$W/standalone.log"; fail "the standalone did not start"; }
# times from the connection; the notes start 1.4 s apart, as audio_check.py is told
"$W/jack_midi_send" controllers "0:$(printf 'c0%02x' "$program")" \
  0.3:903c64 1.2:803c00 \
  1.6:b0007f 1.7:903c64 2.6:803c00 \
  3.0:b0017f 3.1:903c64 4.0:803c00 > "$W/send.log" 2>&1 & PIDS+=($!)
SEND=$!
wait_port controllers:out || fail "no MIDI sender"
jack_rec -f "$W/out.wav" -d 5 -b 16 Tolvane:audio_out_1 Tolvane:audio_out_2 > "$W/rec.log" 2>&1 &
REC=$!
wait_port jackrec:input2 || fail "the recorder did not start"
sleep 0.1   # and is connected before the first message
jack_connect controllers:out Tolvane:events-in || fail "the MIDI connection failed"
wait $SEND || fail "the sender failed: $(cat "$W/send.log")"
wait $REC
kill -0 $APP 2>/dev/null || fail "the standalone ended: $(tail -3 "$W/standalone.log")"
python3 "$HERE/../audio_check.py" notes 1.4 "$W/out.wav" same moved ||
  fail "a bank select moved Morph, or the wheel was not heard"
echo "RESULT jack-standalone-controllers pass"
