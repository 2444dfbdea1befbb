#!/bin/bash
# Runs the plug-in binaries in real hosts: Ardour (VST3), jalv (LV2), the JACK standalone and a
# CLAP loader. One line per test, then "hosts: N passed, M failed"; exits non-zero on any failure.
# usage: run_host_tests.sh BUILD_BIN_DIR      (the folder with Tolvane.vst3, .clap, .lv2, Tolvane)
# env:   HOST_TESTS_VERBOSE=1  print every test's details
#        HOST_TESTS_KEEP=1     keep the work folder (it is always kept when a test fails)
# Needs: ardour7-lua, jackd (jackd2) with the jack example tools, jalv, lilv-utils, python3, a C and a
# C++ compiler, libjack's headers.
set -u
export PYTHONDONTWRITEBYTECODE=1   # no caches in the source tree
BIN=$(cd "${1:?usage: run_host_tests.sh BUILD_BIN_DIR}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-hosts.XXXXXX")
passed=0 failed=0

trap 'rm -rf "$WORK"; exit 130' INT TERM

# group: name, expected test names, then the command. Each script prints "RESULT name pass|fail".
run_group() {
  local group=$1 names=$2; shift 2
  local log=$WORK/$group.log t0=$(date +%s.%N)
  mkdir -p "$WORK/$group"
  "$@" > "$log" 2>&1
  local secs=$(printf '%.1f' "$(echo "$(date +%s.%N) - $t0" | bc)")
  [ "${HOST_TESTS_VERBOSE:-0}" = 1 ] && grep -v "^RESULT " "$log"
  for name in $names; do
    if grep -qx "RESULT $name pass" "$log"; then
      echo "PASS $name ($group: ${secs}s)"; passed=$((passed + 1))
    else
      echo "FAIL $name ($group: ${secs}s, details in $log)"; failed=$((failed + 1))
    fi
  done
}

need() {  # tool...: prints what is missing
  local missing=
  for t in "$@"; do command -v "$t" > /dev/null || missing="$missing $t"; done
  [ -z "$missing" ] || { echo "missing:$missing"; return 1; }
}

ardour_group() {
  need ardour7-lua python3 bc || return 1
  bash "$HERE/ardour/run_ardour_vst3_test.sh" "$BIN" "$WORK/ardour"
}
ardour_presets_group() {
  need ardour7-lua python3 || return 1
  bash "$HERE/ardour/run_ardour_presets_test.sh" "$BIN" "$WORK/ardour-presets" "$HERE/../.."
}
jalv_group() {
  need jackd jack_lsp jack_wait jack_midiseq jack_rec jack_transport jack_connect jalv python3 bc || return 1
  bash "$HERE/jack/run_jalv_test.sh" "$BIN" "$WORK/jalv"
}
lv2_presets_group() {
  need jackd jack_lsp jack_wait jack_midiseq jack_rec jack_connect jalv lv2ls python3 || return 1
  bash "$HERE/jack/run_lv2_presets_test.sh" "$BIN" "$WORK/lv2-presets" "$HERE/../.."
}
standalone_group() {
  need jackd jack_lsp jack_wait jack_midiseq jack_metro jack_rec jack_connect python3 || return 1
  bash "$HERE/jack/run_standalone_test.sh" "$BIN" "$WORK/standalone"
}
standalone_controllers_group() {
  need jackd jack_lsp jack_wait jack_rec jack_connect python3 ${CC:-cc} || return 1
  bash "$HERE/jack/run_standalone_controllers_test.sh" "$BIN" "$WORK/standalone-controllers" "$HERE/../.."
}
# The loader, compiled here against the framework's CLAP headers in the same build tree (CMake
# builds the same source as clap_load_test for ctest).
clap_loader() {
  mkdir -p "$WORK/clap"
  ${CXX:-c++} -std=c++17 -O1 -I"$BIN/../dpf-patched/distrho/src" "$HERE/clap_load_test.cpp" -ldl \
    -o "$WORK/clap/clap_load_test" >&2 || return 1
  echo "$WORK/clap/clap_load_test"
}
clap_group() {
  local loader
  loader=$(clap_loader) || { echo "the CLAP loader did not build"; return 1; }
  "$loader" "$BIN/Tolvane.clap" && echo "RESULT clap-load pass"
  echo "-- state saved through a stream that takes at most 1000 bytes per call"
  "$loader" "$BIN/Tolvane.clap" --partial-writes && echo "RESULT clap-state-partial-writes pass"
}

run_group ardour "ardour-vst3-state ardour-vst3-play" ardour_group
run_group ardour-presets "ardour-vst3-presets ardour-vst3-preset-play" ardour_presets_group
run_group jalv "lv2-jalv-load lv2-jalv-play" jalv_group
run_group lv2-presets "lv2-presets-bundle lv2-presets-jalv" lv2_presets_group
run_group standalone "jack-standalone" standalone_group
run_group standalone-controllers "jack-standalone-controllers" standalone_controllers_group
run_group clap "clap-load clap-state-partial-writes" clap_group
if [ $failed = 0 ] && [ "${HOST_TESTS_KEEP:-0}" != 1 ]; then rm -rf "$WORK"; else echo "work folder: $WORK"; fi
echo "hosts: $passed passed, $failed failed"
[ $failed = 0 ]
