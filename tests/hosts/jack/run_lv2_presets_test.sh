#!/bin/bash
# The LV2 build's factory presets: lilv lists the plug-in, presets.ttl and the manifest hold the
# sixteen presets with their states (lv2_presets_check.py), and jalv lists them and loads "Two
# Voices" through its preset command: the controls take the preset's values, and a held note
# then plays its built-in sounds (the slots are empty before).
# usage: run_lv2_presets_test.sh BIN_DIR WORK_DIR SOURCE_DIR
# Prints "RESULT lv2-presets-bundle pass|fail" and "RESULT lv2-presets-jalv pass|fail".
set -u
export PYTHONDONTWRITEBYTECODE=1
BIN=$(cd "${1:?bin folder}" && pwd)
W=${2:?work folder}
SRC=$(cd "${3:?source folder}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
URI=urn:quendal:tolvane
. "$HERE/jack_server.sh"

mkdir -p "$W/lv2" && cp -r "$BIN/Tolvane.lv2" "$W/lv2/"
export LV2_PATH=$W/lv2:/usr/lib/lv2

bundle=pass
lv2ls 2>/dev/null | grep -qx "$URI" || { echo "  lv2ls does not list $URI"; bundle=fail; }
python3 "$HERE/../lv2_presets_check.py" "$W/lv2/Tolvane.lv2" "$SRC" || bundle=fail
echo "RESULT lv2-presets-bundle $bundle"

jalv_result() { echo "RESULT lv2-presets-jalv $1"; exit 0; }
start_jackd || jalv_result fail
mkfifo "$W/jalv.in"
jalv -x -n tolvane-presets "$URI" < "$W/jalv.in" > "$W/jalv.log" 2>&1 & PIDS+=($!)
exec 3> "$W/jalv.in"
wait_port tolvane-presets:lv2_audio_out_2 || { cat "$W/jalv.log"; jalv_result fail; }
printf 'presets\n' >&3
sleep 1
printf 'preset %s#preset002\n' "$URI" >&3
sleep 1
printf 'controls\n' >&3
jack_midiseq notes 240000 48000 60 192000 > "$W/midiseq.log" 2>&1 & PIDS+=($!)
wait_port notes:out || jalv_result fail
jack_connect notes:out tolvane-presets:lv2_events_in
jack_rec -f "$W/out.wav" -d 3 -b 16 tolvane-presets:lv2_audio_out_1 tolvane-presets:lv2_audio_out_2 > "$W/rec.log" 2>&1
cleanup   # jalv writes its console output at exit

play=pass
python3 - "$W/jalv.log" "$SRC/presets/factory-presets.json" <<'PY' || play=fail
import json, re, sys
log = open(sys.argv[1]).read()
names = [p['name'] for p in json.load(open(sys.argv[2]))['presets']]
listed = re.findall(r'^(?:> )?urn:quendal:tolvane#preset\d{3} \((.*)\)$', log, re.M)
# the controls jalv printed last: those after the preset command
last = dict(re.findall(r'^(?:> )*(\w+) = (-?[\d.]+)$', log, re.M))
ok = True
if sorted(listed) != sorted(names):
    print(f'  jalv lists {len(listed)} presets: {listed}'); ok = False
else:
    print(f'  jalv lists the {len(listed)} presets')
# "Two Voices": Play Mode Ping-pong (1), Timing "Sync to song" (position 0), Keys transpose on
for key, want in (('playMode', 1.0), ('sync', 0.0), ('keysTranspose', 1.0), ('release', 250.0)):
    if key not in last or float(last[key]) != want:
        print(f'  control not set by the preset: {key} = {last.get(key)}, not {want}'); ok = False
sys.exit(0 if ok else 1)
PY
python3 "$HERE/../audio_check.py" loud "$W/out.wav" || { echo "  no sound after the preset"; play=fail; }
jalv_result $play
