#!/usr/bin/env bash
# Cross-builds the 64-bit Windows VST3, CLAP and tolvane-render.exe (and their tests) into
# build-win/ with MinGW-w64, and the installer build-win/Tolvane-<version>-Windows-x64-setup.exe
# with NSIS; extra arguments go to CMake's configure step.
# usage: tools/build-windows.sh [-DTOLVANE_TESTS=OFF ...]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh windows
build=${TOLVANE_WINDOWS_BUILD:-build-win}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" --toolchain cmake/toolchain-mingw64.cmake -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j"${TOLVANE_JOBS:-2}"
