#!/bin/bash
# The editor window on Linux under a virtual X display (Xvfb): the VST3 editor in a small host's
# window, the JACK standalone's own window and the LV2 editor in jalv.gtk3. One line per test, then "window: N passed, M failed".
# Screenshots stay in ${TMPDIR:-/tmp}/tolvane-window-shots for people to look at.
# usage: run_window_tests.sh BUILD_BIN_DIR [TEST_TOOLS_DIR]   (tools default to BUILD_BIN_DIR/tests)
# env:   WINDOW_TESTS_KEEP=1  keep the work folder (kept anyway when a test fails)
# Needs: Xvfb, xdotool, xwininfo (x11-utils), jackd (jackd2), jalv, python3.
set -u
export PYTHONDONTWRITEBYTECODE=1   # no caches in the source tree
BIN=$(cd "${1:?usage: run_window_tests.sh BUILD_BIN_DIR [TEST_TOOLS_DIR]}" && pwd)
TOOLS=$(cd "${2:-$BIN/tests}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
SHOTS=${TMPDIR:-/tmp}/tolvane-window-shots
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-window.XXXXXX")
NAMES="vst3-editor-page vst3-editor-size vst3-play-monitor vst3-hidden-then-shown-page vst3-hidden-then-shown
       vst3-helper-killed vst3-open-close-20 vst3-smallest-scale-fits vst3-host-death
       standalone-editor-page standalone-play-monitor standalone-plays-sound standalone-quits-cleanly
       lv2-jalv-editor-page lv2-jalv-editor-follows"

missing=
for tool in Xvfb xdotool xwininfo jackd jack_wait jack_lsp jalv.gtk3 python3; do
  command -v "$tool" > /dev/null || missing="$missing $tool"
done
for file in "$BIN/Tolvane.vst3/Contents/x86_64-linux/tolvane-webview" "$BIN/Tolvane" "$TOOLS/vst3_window_host" \
            "$TOOLS/window_shot"; do
  [ -x "$file" ] || missing="$missing $file"
done
[ -z "$missing" ] || { echo "missing:$missing"; echo "window: 0 passed, 1 failed"; exit 1; }

python3 "$HERE/window_tests.py" "$BIN" "$TOOLS" "$WORK" "$SHOTS" > "$WORK/tests.log" 2>&1
grep -v "^RESULT " "$WORK/tests.log"
passed=0 failed=0
for name in $NAMES; do
  if grep -qx "RESULT $name pass" "$WORK/tests.log"; then
    echo "PASS $name"; passed=$((passed + 1))
  else
    echo "FAIL $name (details in $WORK)"; failed=$((failed + 1))
  fi
done
echo "screenshots: $SHOTS"
if [ $failed = 0 ] && [ "${WINDOW_TESTS_KEEP:-0}" != 1 ]; then rm -rf "$WORK"; else echo "work folder: $WORK"; fi
echo "window: $passed passed, $failed failed"
[ $failed = 0 ]
