#!/bin/bash
# The LV2 build in jalv under jackd's dummy driver: its ports and the control values of a state
# folder restored with `jalv -l`; then a held note at the host's tempo plays the restored sounds
# and settings (the slots are empty without them), recorded.
# usage: run_jalv_test.sh BIN_DIR WORK_DIR
# Prints "RESULT lv2-jalv-load pass|fail" and "RESULT lv2-jalv-play pass|fail".
set -u
export PYTHONDONTWRITEBYTECODE=1   # no caches in the source tree
BIN=$(cd "${1:?bin folder}" && pwd)
W=${2:?work folder}
HERE=$(cd "$(dirname "$0")" && pwd)
URI=urn:quendal:tolvane
BPM=150
TRANSITION_BARS=2
fail() { echo "  $*"; echo "RESULT lv2-jalv-load fail"; echo "RESULT lv2-jalv-play fail"; exit 1; }
. "$HERE/jack_server.sh"

mkdir -p "$W/lv2" && cp -r "$BIN/Tolvane.lv2" "$W/lv2/"
export LV2_PATH=$W/lv2:/usr/lib/lv2
python3 "$HERE/../make_fixture.py" "$W/fixture" &&
  python3 "$HERE/write_lv2_state.py" "$W/fixture/states.json" "$URI" "$W/state" || fail "state folder not written"
start_jackd || fail "no JACK server"

# jalv quits when its console input closes: feed it from a FIFO held open on fd 3
mkfifo "$W/jalv.in" "$W/transport.in"
jalv -x -n tolvane -l "$W/state" "$URI" < "$W/jalv.in" > "$W/jalv.log" 2>&1 & PIDS+=($!)
exec 3> "$W/jalv.in"
wait_port tolvane:lv2_audio_out_2 || { cat "$W/jalv.log"; fail "jalv did not start"; }

ports=pass
jack_lsp -p -t 2>/dev/null > "$W/ports.txt"
for port in "lv2_sidechain_left input audio" "lv2_sidechain_right input audio" \
            "lv2_audio_out_1 output audio" "lv2_audio_out_2 output audio" "lv2_events_in input midi"; do
  set -- $port
  block=$(grep -A2 -x "tolvane:$1" "$W/ports.txt")
  { echo "$block" | grep -q "properties: $2" && echo "$block" | grep -q "$3"; } ||
    { echo "  port tolvane:$1 ($2, $3) missing"; ports=fail; }
done
[ $ports = pass ] && echo "  ports: $(grep -c '^tolvane:' "$W/ports.txt") (sidechain pair, two outputs, events in)"

# the song's tempo: jack_transport as timebase master, rolling
jack_transport < "$W/transport.in" > "$W/transport.log" 2>&1 & PIDS+=($!)
exec 4> "$W/transport.in"
printf 'master\ntempo %s\nplay\n' "$BPM" >&4
# one note held for 18 s of a 20 s loop, starting 1 s after the sequencer (a note at its very
# start would be sent before the connection); the check measures from the sound's start
jack_midiseq notes 960000 48000 60 864000 > "$W/midiseq.log" 2>&1 & PIDS+=($!)
wait_port notes:out || fail "no MIDI sequencer"
jack_connect notes:out tolvane:lv2_events_in
jack_rec -f "$W/out.wav" -d 6 -b 16 tolvane:lv2_audio_out_1 tolvane:lv2_audio_out_2 > "$W/rec.log" 2>&1
cleanup   # jalv writes its console output at exit
# jalv prints the control values it applied from the state folder
for value in "morph = 0.370000" "playMode = 2.000000" "attack = 20.000000" "outputLevel = -3.000000"; do
  grep -qx "$value" "$W/jalv.log" || { echo "  control not restored: $value"; ports=fail; }
done
echo "RESULT lv2-jalv-load $ports"

play=pass
crossover=$(echo "$TRANSITION_BARS * 4 * 60 / $BPM / 2" | bc -l)
python3 "$HERE/../audio_check.py" morph "$crossover" "$W/out.wav" || { grep -i -E "error|fail" "$W/jalv.log" | head -5; play=fail; }
echo "RESULT lv2-jalv-play $play"
