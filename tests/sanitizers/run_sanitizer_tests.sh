#!/usr/bin/env bash
# Builds the libraries, the plug-in binaries and their tests with sanitizers and runs them:
# ThreadSanitizer on the threads' meeting points (the block loop, the slots, the CLAP glue's
# state loads against its audio thread), AddressSanitizer with UndefinedBehaviorSanitizer on every
# unit suite and on the framework glue of the CLAP, VST3 and LV2 builds (hosts that process before
# setting up or send longer blocks than they announced). Only the tested targets are compiled; the
# editor page is left out (the binaries show a blank editor).
set -euo pipefail
cd "$(dirname "$0")/../.."

configure() {  # build folder, sanitizers
  # -O1 as the sanitizers' own guides advise: half the compile time of -O2, the runs barely slower
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DTOLVANE_PLUGIN=ON -DTOLVANE_PAGE=OFF -DTOLVANE_TESTS=ON \
    -DTOLVANE_SANITIZE="$2" >/dev/null
}

echo "--- ThreadSanitizer: block loop stress, the CLAP glue"
configure build-tsan thread
cmake --build build-tsan -j2 --target plugin_tests plugin_glue_test
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
build-tsan/tests/plugin/plugin_tests --gtest_filter='BlockLoopStress*:SlotFixture.*'
build-tsan/tests/hosts/plugin_glue_test --gtest_brief=1 --gtest_filter='ClapThreads.*'
unset TSAN_OPTIONS

echo "--- AddressSanitizer + UndefinedBehaviorSanitizer: unit suites"
configure build-asan "address,undefined"
suites=(sounds_tests engine_tests plugin_tests editor_tests platform_tests tools_tests headless_tests plugin_glue_test)
cmake --build build-asan -j2 --target "${suites[@]}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for suite in "${suites[@]}"; do
  binary=$(find build-asan/tests -type f -name "$suite" | head -n 1)
  echo "--- $suite"
  "$binary" --gtest_brief=1
done
