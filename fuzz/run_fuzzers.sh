#!/bin/sh
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UBSan in build-fuzz and
# runs each for the given number of seconds (default 10). Exits non-zero when a target crashes.
#   fuzz/run_fuzzers.sh        quick pass
#   fuzz/run_fuzzers.sh 600    longer run
set -eu

seconds="${1:-10}"
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(dirname "$here")"
build_dir="$source_dir/build-fuzz"
targets="fuzz_engine_settings fuzz_base64_decode fuzz_sound_state fuzz_preset_sample_file fuzz_wav_reader
         fuzz_window_storage fuzz_handoff_names fuzz_editor_commands fuzz_glue_state_clap
         fuzz_glue_state_vst3 fuzz_render_patch"

generator=""
if command -v ninja >/dev/null 2>&1; then generator="-G Ninja"; fi
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    # shellcheck disable=SC2086
    cmake -S "$source_dir" -B "$build_dir" $generator \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DTOLVANE_FUZZ=ON -DTOLVANE_SANITIZE=address,undefined \
        -DTOLVANE_PLUGIN=OFF -DTOLVANE_TESTS=OFF -DTOLVANE_BENCH=OFF
fi
cmake --build "$build_dir" --target tolvane_fuzzers -j 2

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"

failed=""
for target in $targets; do
    work="$build_dir/fuzz-corpus/$target"
    artifacts="$build_dir/fuzz-artifacts/$target"
    mkdir -p "$work" "$artifacts"
    echo "== $target ($seconds s)"
    # New inputs go to the working corpus; the seeds in the source tree stay as they are.
    if ! "$build_dir/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$artifacts/" "$work" "$here/corpus/$target"; then
        failed="$failed $target"
    fi
done

if [ -n "$failed" ]; then
    echo "Crashes in:$failed (inputs under $build_dir/fuzz-artifacts)" >&2
    exit 1
fi
echo "All fuzz targets ran $seconds s without a crash."
