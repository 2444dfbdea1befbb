#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite:
# unit tests, sanitizer builds, fuzzers (briefly) and the real-host tests.
set -uo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh test || exit 1

passed=0
failed=0
failures=()
suite() {  # name, command...
  local name=$1; shift
  echo "=== $name"
  local start=$SECONDS
  if "$@"; then
    passed=$((passed + 1)); echo "=== $name: ok ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1)); failures+=("$name"); echo "=== $name: FAILED ($((SECONDS - start)) s)"
  fi
}

build_main() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=ON >/dev/null &&
    cmake --build build -j2
}
unit_tests() { ctest --test-dir build --output-on-failure -j2; }
host_tests() { tests/hosts/run_host_tests.sh build/bin; }
fuzzers() { fuzz/run_fuzzers.sh "${TOLVANE_FUZZ_SECONDS:-5}"; }

suite build build_main || true
if [[ $failed -eq 0 ]]; then
  suite unit-tests unit_tests
  [[ -x tests/hosts/run_host_tests.sh ]] && suite host-tests host_tests
  [[ -x tests/window/run_window_tests.sh ]] && suite window tests/window/run_window_tests.sh build/bin
  [[ -x tests/windows/run_windows_tests.sh ]] && suite windows tests/windows/run_windows_tests.sh build/bin
fi
[[ -x tests/sanitizers/run_sanitizer_tests.sh ]] && suite sanitizers tests/sanitizers/run_sanitizer_tests.sh
[[ -x fuzz/run_fuzzers.sh ]] && suite fuzzers fuzzers
[[ -x page/run-tests.sh ]] && suite page page/run-tests.sh

[[ ${#failures[@]} -gt 0 ]] && echo "failed suites: ${failures[*]}"
echo "suites: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
