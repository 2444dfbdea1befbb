#!/bin/sh
# Builds the benchmarks in build-bench, runs them pinned to one core (BENCH_CORE, default 1) and
# prints the figures (bench/summarise.py): the transform and the spectral frame against FFTW;
# real-time factors per transition type, played with 1, 8 and 16 voices and rendered offline; the
# reading of one source through the band-limited kernel;
# whole blocks through the plug-in's block loop per block size while Morph, the tempo, the bend
# or the notes change; chords started in one block. BENCH_REPETITIONS (default 3) repeats the
# first two, BENCH_BLOCK_REPETITIONS (default 1) the block cases, which play thousands of blocks each.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
reps=${BENCH_REPETITIONS:-3}
block_reps=${BENCH_BLOCK_REPETITIONS:-1}
core=${BENCH_CORE:-1}

cmake -S "$root" -B "$build" -DTOLVANE_BENCH=ON -DTOLVANE_PLUGIN=OFF -DTOLVANE_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target tolvane_spectral_bench tolvane_render_bench tolvane_block_bench

results="$build/bench-results"
mkdir -p "$results"
rm -f "$results"/*.json
run() {  # run <program> <result file> <repetitions>
    aggregates=""
    [ "$3" -gt 1 ] && aggregates="--benchmark_report_aggregates_only=true"
    # shellcheck disable=SC2086
    taskset -c "$core" "$build/bench/$1" --benchmark_repetitions="$3" $aggregates \
        --benchmark_format=json >"$results/$2"
}
run tolvane_spectral_bench spectral.json "$reps"
run tolvane_render_bench render.json "$reps"
run tolvane_block_bench blocks.json "$block_reps"
python3 "$root/bench/summarise.py" "$results"

# A long sound arriving from the page in parts: time and peak memory.
if cmake --build "$build" -j2 --target tolvane_incoming_sample_bench >/dev/null; then
    taskset -c "$core" "$build/bench/tolvane_incoming_sample_bench"
fi
