#!/bin/bash
# Private wine prefix and PulseAudio server for the Windows service tests. The prefix is the one
# in WINEPREFIX when a caller has made it ready (the Windows test run shares its own), else DIR/prefix.
#   wine_fixture.sh prefix DIR          make (once) and start the prefix
#   wine_fixture.sh stop DIR            stop the prefix's wine server (only a prefix of our own)
#   wine_fixture.sh run DIR PROGRAM...  run a Windows program in the prefix, with no display
#   wine_fixture.sh run-x DIR PROGRAM...  the same on a display of its own (Xvfb)
#   wine_fixture.sh pulse-start DIR     a PulseAudio of our own with a 440 Hz sine source as default input
#   wine_fixture.sh pulse-stop DIR      stop that PulseAudio
set -eu
what=$1 dir=$(realpath -m "$2")
shift 2
mkdir -p "$dir"
shared=0
if [ -n "${WINEPREFIX:-}" ] && [ -f "$WINEPREFIX/.tolvane-ready" ]; then
  shared=1
else
  # nothing of wine's reaches the real home
  export WINEPREFIX=$dir/prefix HOME=$dir/home
  mkdir -p "$HOME"
fi
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
case $what in
run)
  exec wine "$@" </dev/null
  ;;
run-x)
  exec xvfb-run -a -s "-screen 0 1024x768x24" wine "$@" </dev/null
  ;;
prefix)
  if [ ! -f "$WINEPREFIX/.tolvane-ready" ]; then
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null
    wineserver -w
    # a crash then ends the test with the exception's code instead of waiting in a debugger
    wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1 </dev/null || true
    # wine links Documents, Desktop, ... to $HOME: make them real folders inside the prefix
    for link in "$WINEPREFIX"/drive_c/users/*/*; do
      if [ -L "$link" ]; then rm "$link"; mkdir "$link"; fi
    done
    wineserver -w
    touch "$WINEPREFIX/.tolvane-ready"
  fi
  # one persistent server started without our pipes, so that no test waits for its output to close
  wineserver -p >/dev/null 2>&1 </dev/null || true  # already running: the shared prefix of the Windows run
  wine wineboot >/dev/null 2>&1 </dev/null
  # wine's audio only through PulseAudio, so that a machine's own sound card never shows up as a
  # microphone in the tests
  if [ ! -f "$WINEPREFIX/.tolvane-pulse-only" ]; then
    wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null 2>&1 </dev/null
    touch "$WINEPREFIX/.tolvane-pulse-only"
  fi
  ;;
stop)
  if [ $shared = 0 ] && [ -d "$WINEPREFIX" ]; then wineserver -k >/dev/null 2>&1 </dev/null || true; fi
  ;;
pulse-start)
  export XDG_RUNTIME_DIR=$dir/pulse-run HOME=$dir/pulse-home
  mkdir -p "$XDG_RUNTIME_DIR" "$HOME"; chmod 700 "$XDG_RUNTIME_DIR"
  [ -f "$dir/pulse.pid" ] && kill "$(cat "$dir/pulse.pid")" 2>/dev/null || true
  rm -f "$XDG_RUNTIME_DIR/pulse/native"
  pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n \
    -L "module-null-sink sink_name=nullsink" \
    -L "module-sine-source source_name=sine frequency=440 rate=48000" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse/native" \
    -L "module-always-sink" >"$dir/pulse.log" 2>&1 </dev/null &
  echo $! >"$dir/pulse.pid"
  for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break; sleep 0.1; done
  export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
  pactl set-default-source sine
  pactl set-default-sink nullsink
  ;;
pulse-stop)
  if [ -f "$dir/pulse.pid" ]; then kill "$(cat "$dir/pulse.pid")" 2>/dev/null || true; rm -f "$dir/pulse.pid"; fi
  ;;
esac
