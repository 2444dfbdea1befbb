#!/usr/bin/env bash
# Installs what is missing, builds the plug-ins (Release) and installs them for this user.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF
cmake --build build -j2
tools/install-plugins.sh build
