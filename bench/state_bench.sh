#!/bin/sh
# Builds the plug-in and the state benchmark in build-bench-states and prints the load and save
# figures of whole project states through the CLAP and VST3 builds.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench-states"
cmake -S "$root" -B "$build" -DTOLVANE_BENCH=ON -DTOLVANE_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target tolvane_state_bench
exec "$build/bench/tolvane_state_bench" "$build/bin/Tolvane.clap" \
    "$build/bin/Tolvane.vst3/Contents/x86_64-linux/Tolvane.so" "${BENCH_REPETITIONS:-3}"
