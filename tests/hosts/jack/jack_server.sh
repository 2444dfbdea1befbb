# Sourced by the JACK tests: a private jackd on the dummy driver, and cleanup of every process the
# test started. Needs $W (the test's work folder).
#
# JACK keeps eight server slots in shared memory and frees a killed server's slot only when a
# server of the same name starts again, so the tests reuse a few names (the first one that has no
# running server) and stop jackd gently.
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
PIDS=()      # clients, in start order
JACKD_PID=

stop_pid() {  # pid: SIGTERM, up to 3 s, then SIGKILL
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 30); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

# Clients end before the server, last started first (jack_transport ignores SIGTERM: SIGKILL).
cleanup() {
  exec 3>&- 4>&- 2>/dev/null
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do stop_pid "${PIDS[i]}"; done
  [ -n "$JACKD_PID" ] && stop_pid "$JACKD_PID"
  PIDS=() JACKD_PID=
}
trap cleanup EXIT

start_jackd() {
  for n in 1 2 3 4; do
    export JACK_DEFAULT_SERVER=tolvane-host-test-$n
    jack_lsp > /dev/null 2>&1 && continue   # in use by another run
    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$W/jackd.log" 2>&1 & JACKD_PID=$!
    jack_wait -w -t 10 > /dev/null 2>&1 && return 0
    echo "  jackd did not start"; cat "$W/jackd.log"; return 1
  done
  echo "  no free JACK server name"; return 1
}

# Waits up to 5 s for a port name to appear.
wait_port() {
  for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -qx "$1" && return 0; sleep 0.1; done
  echo "  port $1 did not appear"; return 1
}
