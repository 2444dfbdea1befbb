#!/bin/bash
# The VST3 build's factory presets in headless Ardour (ardour7-lua, dummy backend):
#   phase 1: the preset list Ardour reads from the plug-in; "Two Voices" loaded through Ardour's
#            preset interface; a held note bounced and saved
#   phase 2: the session loaded in a fresh process, bounced again, saved as "reloaded"
# Both bounces must match tolvane-render --preset "Two Voices" for the same length, and the saved
# plug-in state must hold the program, the preset's patch and its two built-in sounds.
# usage: run_ardour_presets_test.sh BIN_DIR WORK_DIR SOURCE_DIR
# Prints "RESULT ardour-vst3-presets pass|fail" and "RESULT ardour-vst3-preset-play pass|fail".
set -u
export PYTHONDONTWRITEBYTECODE=1
BIN=$(cd "${1:?bin folder}" && pwd)
W=${2:?work folder}
SRC=$(cd "${3:?source folder}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
PRESET="Two Voices"
mkdir -p "$W/plugins" "$W/config" "$W/cache"
export XDG_CONFIG_HOME=$W/config XDG_CACHE_HOME=$W/cache
export VST3_PATH=$W/plugins
unset LIMIT_N_AUTOMATABLES
fail() { echo "  $*"; echo "RESULT ardour-vst3-presets fail"; echo "RESULT ardour-vst3-preset-play fail"; exit 1; }

cp -r "$BIN/Tolvane.vst3" "$W/plugins/"
find "$W/plugins" -name '*.so' -exec touch -d "@$(( $(date +%s) - 5 ))" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$W/plugins/Tolvane.vst3" > "$W/scan.log" 2>&1
CACHE=$(ls "$W"/cache/ardour7/vst/*.v3i 2>/dev/null | head -1)
[ -n "$CACHE" ] || fail "the scanner wrote no cache entry"
UID_=$(sed -n 's/.*<VST3Info uid="\([0-9A-F]*\)".*/\1/p' "$CACHE")
echo 'return { ["Play Mode"] = 1, ["Timing"] = 0 }' > "$W/params.lua"

export SESS_DIR=$W/session SESS_NAME=presets PLUG_ID=$UID_ TEST_LIB=$HERE PARAMS_LUA=$W/params.lua PRESET
run_phase() {  # log script [env...]
  local log=$1 script=$2; shift 2
  env "$@" timeout 120 stdbuf -oL ardour7-lua "$HERE/$script" > "$W/$log" 2> "$W/${log%.log}.err" ||
    { grep -v -E "^\s*$" "$W/$log" | tail -15; fail "$log: Ardour failed"; }
  grep -E "^STEP" "$W/$log" | tail -1 | sed "s/^STEP */  $log: /"
}
run_phase phase1.log presets_create.lua
run_phase phase2.log reload_session.lua LOAD_SNAPSHOT=presets SAVE_AS=reloaded

presets=pass
python3 - "$W/phase1.log" "$SRC/presets/factory-presets.json" "$PRESET" <<'PY' || presets=fail
import json, sys
log = open(sys.argv[1]).read().splitlines()
names = [p['name'] for p in json.load(open(sys.argv[2]))['presets']]
listed = [l.split('|')[2] for l in log if l.startswith('PRESET|')]
ok = listed == names
print(f'  Ardour lists {len(listed)} factory presets' + ('' if ok else f': {listed}'))
loaded = [l.split('|', 1)[1] for l in log if l.startswith('LOADED|')]
if loaded != [sys.argv[3]]:
    print(f'  Ardour loaded {loaded}'); ok = False
for want in ('VALUE|Play Mode|1.000000', 'VALUE|Timing|0.000000'):
    if want not in log:
        print(f'  after the preset: {want} missing'); ok = False
sys.exit(0 if ok else 1)
PY
python3 - "$W/session/reloaded.ardour" "$SRC/presets/factory-presets.json" "$PRESET" <<PY || presets=fail
import base64, json, re, sys
sys.path.insert(0, '$HERE')
from session_state import split_container, _chunk_text
xml = open(sys.argv[1]).read()
_, chunks = split_container(base64.b64decode(_chunk_text(xml)))
parts = chunks['Comp'][:chunks['Comp'].index(b'\xfe')].split(b'\x00')
program = parts[parts.index(b'__dpf_program__') + 1].decode() if b'__dpf_program__' in parts else None
states = {}
if b'__dpf_state_begin__' in parts:
    i = parts.index(b'__dpf_state_begin__') + 1
    while parts[i] != b'__dpf_state_end__':
        states[parts[i].decode()] = parts[i + 1].decode(); i += 2
preset = next(p for p in json.load(open(sys.argv[2]))['presets'] if p['name'] == sys.argv[3])
record = json.loads(base64.b64decode(states.get('patch', '')) or b'null') or {}
ids = [states.get(f'source{k}', '').split('\n', 1)[0] for k in range(3)]
ok = program == '1' and record.get('presetName') == sys.argv[3] and record.get('patch') == preset['patch'] \
    and ids == ['sound-preset-feel-the-sunrise', 'sound-preset-we-are-the-dreamers', '']
print(f'  after a reload: program {program}, patch "{record.get("presetName")}", sounds {ids}')
sys.exit(0 if ok else 1)
PY
echo "RESULT ardour-vst3-presets $presets"

play=pass
"$BIN/tolvane-render" --preset "$PRESET" --beats 12 --bpm 120 --rate 48000 -o "$W/reference.wav" > "$W/render.log" 2>&1 ||
  { cat "$W/render.log"; play=fail; }
bounces=$(grep -h "^BOUNCE|" "$W/phase1.log" "$W/phase2.log" | cut -d'|' -f4 | cut -d, -f1)
[ "$(echo "$bounces" | wc -w)" = 2 ] || { echo "  bounce files missing"; play=fail; }
[ $play = pass ] && { python3 "$HERE/compare_render.py" "$W/reference.wav" $bounces || play=fail; }
echo "RESULT ardour-vst3-preset-play $play"
