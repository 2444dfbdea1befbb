#!/usr/bin/env bash
# Installs what is missing, builds the plug-ins (Release) and installs them for this user.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF
cmake --build build -j2
tools/install-plugins.sh build

# The main job: render the first factory preset with its built-in sounds.
mkdir -p out
build/bin/tolvane-render --preset "Voice to Loop" --bars 8 -o "out/Tolvane Voice to Loop 8 bars.wav"
