#!/usr/bin/env bash
# The Windows build under wine: cross-builds build-win/ (with its installer), runs its unit
# suites, the VST3 and CLAP loaders and editors, the checks of what ships (version resources,
# moduleinfo.json, sections, imports) and the installer's round trip (in a fresh prefix of its
# own) through ctest in a private headless wine prefix, then renders "Voice to Loop" with
# tolvane-render.exe and compares it with the Linux render.
# usage: tests/windows/run_windows_tests.sh [LINUX_BIN]   (LINUX_BIN: the Linux build's bin/, default build/bin)
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
linux_bin=$(realpath -m "${1:-build/bin}")
build=$root/${TOLVANE_WINDOWS_BUILD:-build-win}
# the largest sample difference allowed between the Windows and the Linux render: the different
# maths libraries left 6e-8 at most (a few float steps) when this was set
tolerance=${TOLVANE_RENDER_TOLERANCE:-1e-6}

TOLVANE_WINDOWS_BUILD=${build#"$root"/} tools/build-windows.sh || { echo "the Windows build failed"; exit 1; }

# a private, headless 64-bit prefix under the build dir; nothing reaches the real home
export WINEPREFIX=$build/wine/prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono/Gecko install prompts
export HOME=$build/wine/home
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
stop_wine() { wineserver -k >/dev/null 2>&1 </dev/null || true; }
trap stop_wine EXIT
if [[ ! -f $WINEPREFIX/.tolvane-ready ]]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 </dev/null
  wineserver -w
  # no crash debugger: a crash then exits at once with the exception code's low byte
  wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1 </dev/null
  # the user folders become real folders inside the prefix instead of links into $HOME
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    [[ -L $link ]] && { rm "$link"; mkdir "$link"; }
  done
  wineserver -w
  touch "$WINEPREFIX/.tolvane-ready"
fi
# start the server and the system processes once, with no pipes of ours: otherwise they keep
# the first test's output open and ctest waits on every test
wineserver -p >/dev/null 2>&1 </dev/null
wine wineboot >/dev/null 2>&1 </dev/null

status=0
ctest --test-dir "$build" --output-on-failure -j2 </dev/null || status=1

echo "--- render: \"Voice to Loop\", 8 bars, Windows against Linux"
renders=$build/wine/renders
mkdir -p "$renders"
if [[ ! -x $linux_bin/tolvane-render ]]; then
  echo "no Linux render tool at $linux_bin/tolvane-render"; status=1
elif ! "$linux_bin/tolvane-render" --preset "Voice to Loop" --bars 8 -o "$renders/linux.wav" >/dev/null; then
  echo "the Linux render failed"; status=1
elif ! wine "$build/bin/tolvane-render.exe" --preset "Voice to Loop" --bars 8 -o "$renders/windows.wav" </dev/null; then
  echo "the Windows render failed"; status=1
else
  python3 tests/windows/compare_renders.py "$renders/linux.wav" "$renders/windows.wav" "$tolerance" || status=1
fi
exit $status
