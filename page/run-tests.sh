#!/usr/bin/env bash
# Installs the page's npm packages, builds the page and runs the model tests (node --test) and
# the browser tests (Chromium through playwright-core). Last line: "page: N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")"
out=${TOLVANE_PAGE_TEST_OUT:-../build/page-test/tolvane.html}

if ! npm ci --no-audit --no-fund --loglevel=error >/dev/null; then
  echo "page: npm ci failed"; echo "page: 0 passed, 1 failed"; exit 1
fi
if ! node build.mjs --out "$out"; then
  echo "page: 0 passed, 1 failed"; exit 1
fi

passed=0
failed=0
run() {  # name, files...
  local name=$1; shift
  local log
  log=$(TOLVANE_PAGE_FILE=$(realpath "$out") node --test --test-reporter=tap "$@" 2>&1)
  local status=$?
  echo "$log" | grep -E '^\s*not ok|^# (pass|fail)' | sed "s/^/[$name] /"
  local p f
  p=$(echo "$log" | sed -n 's/^# pass \([0-9]*\)$/\1/p' | tail -1)
  f=$(echo "$log" | sed -n 's/^# fail \([0-9]*\)$/\1/p' | tail -1)
  passed=$((passed + ${p:-0}))
  failed=$((failed + ${f:-0}))
  if [[ $status -ne 0 && ${f:-0} -eq 0 ]]; then
    echo "$log" | tail -20; failed=$((failed + 1))
  fi
}
run model test/*.test.js
run browser --test-concurrency=1 test/browser/*.test.mjs

echo "page: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
