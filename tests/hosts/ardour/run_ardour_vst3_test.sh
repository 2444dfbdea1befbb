#!/bin/bash
# The VST3 build in headless Ardour (ardour7-lua, dummy backend), with Ardour's default settings.
#   phase 1: new session at 100 bpm, MIDI track + instrument, one held note, parameters set, saved
#   then:    the fixture's states are written into the saved plug-in chunk
#   phase 2: load in a fresh process, read the parameters, bounce, save as "reloaded"
#   phase 3: load "reloaded" in a fresh process, the same, save as "reloaded2"
# usage: run_ardour_vst3_test.sh BIN_DIR WORK_DIR
# Prints "RESULT ardour-vst3-state pass|fail" and "RESULT ardour-vst3-play pass|fail".
set -u
export PYTHONDONTWRITEBYTECODE=1   # no caches in the source tree
BIN=$(cd "${1:?bin folder}" && pwd)
W=${2:?work folder}
HERE=$(cd "$(dirname "$0")" && pwd)
BPM=100   # not the engine's own 120, so the render shows the host's tempo reached it
TRANSITION_BARS=2
mkdir -p "$W/plugins" "$W/config" "$W/cache"
export XDG_CONFIG_HOME=$W/config XDG_CACHE_HOME=$W/cache   # private Ardour settings and scan cache
export VST3_PATH=$W/plugins                                 # read while Ardour's VST3 path is the default
unset LIMIT_N_AUTOMATABLES
fail() { echo "  $*"; echo "RESULT ardour-vst3-state fail"; echo "RESULT ardour-vst3-play fail"; exit 1; }
quiet() { grep -v -E "^PARAM|^\s*$|Butler drops" "$1" | tail -20 | sed 's/^/  | /'; }

cp -r "$BIN/Tolvane.vst3" "$W/plugins/"
python3 "$HERE/../make_fixture.py" "$W/fixture" || fail "fixture not written"

# ardour7-lua only reads the scan cache, and trusts it only when the module is older (whole seconds).
find "$W/plugins" -name '*.so' -exec touch -d "@$(( $(date +%s) - 5 ))" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$W/plugins/Tolvane.vst3" \
  > "$W/scan.log" 2>&1
CACHE=$(ls "$W"/cache/ardour7/vst/*.v3i 2>/dev/null | head -1)
[ -n "$CACHE" ] || fail "the scanner wrote no cache entry"
UID_=$(sed -n 's/.*<VST3Info uid="\([0-9A-F]*\)".*/\1/p' "$CACHE")
for want in 'name="Tolvane"' 'vendor="Quendal"' 'category="Instrument|Sampler|Stereo"' 'version="0.2.2"' \
            'n_aux_inputs="2"' 'n_outputs="2"' 'n_midi_inputs="1"'; do
  grep -qF "$want" "$CACHE" || fail "scanner: $want missing in $(grep -o '<VST3Info[^>]*>' "$CACHE")"
done
# class id {'Qndl', 'clas', 'Tlvn', 0}, each word little-endian as Ardour prints it
[ "$UID_" = "6C646E5173616C636E766C5400000000" ] || fail "class id $UID_"
echo "  scanner: class $UID_, Instrument|Sampler|Stereo, 2 aux inputs, MIDI in"

export SESS_DIR=$W/session SESS_NAME=hosttest PLUG_ID=$UID_ BPM TEST_LIB=$HERE PARAMS_LUA=$W/fixture/params.lua
run_phase() {  # log script [env...]
  local log=$1 script=$2; shift 2
  # stderr apart: the framework's messages from the audio thread would split the script's lines
  env "$@" timeout 120 ardour7-lua "$HERE/$script" > "$W/$log" 2> "$W/${log%.log}.err" ||
    { quiet "$W/$log"; grep -v "assertion failure" "$W/${log%.log}.err" | tail -5; fail "$log: Ardour failed"; }
  grep -E "^STEP" "$W/$log" | tail -1 | sed "s/^STEP */  $log: /"
}
run_phase phase1.log create_session.lua
grep -q "^INSTRUMENT|Tolvane|VST3|" "$W/phase1.log" || fail "no instrument: $(grep INSTRUMENT "$W/phase1.log")"
python3 "$HERE/session_state.py" inject "$W/session/hosttest.ardour" "$W/fixture/states.json" || fail "inject failed"
run_phase phase2.log reload_session.lua LOAD_SNAPSHOT=hosttest SAVE_AS=reloaded
run_phase phase3.log reload_session.lua LOAD_SNAPSHOT=reloaded SAVE_AS=reloaded2

state=pass
python3 "$HERE/check_session.py" params "$W/phase1.log" || state=fail
python3 "$HERE/check_session.py" values "$W/fixture/states.json" \
  "$W/phase2.log:$W/session/reloaded.ardour" "$W/phase3.log:$W/session/reloaded2.ardour" || state=fail
echo "RESULT ardour-vst3-state $state"

play=pass
bounces=$(grep -h "^BOUNCE|" "$W/phase2.log" "$W/phase3.log" | cut -d'|' -f4 | cut -d, -f1)
[ "$(echo "$bounces" | wc -w)" = 2 ] || { echo "  bounce files missing"; play=fail; }
crossover=$(echo "$TRANSITION_BARS * 4 * 60 / $BPM / 2" | bc -l)
[ $play = pass ] && { python3 "$HERE/../audio_check.py" morph "$crossover" $bounces || play=fail; }
echo "RESULT ardour-vst3-play $play"
