#!/usr/bin/env bash
# Installs the Debian packages a job needs, only those missing.
# usage: tools/install-deps.sh build|test|bench|windows|sounds
set -euo pipefail

build_packages=(cmake g++ make pkg-config patch dpf-source libjack-jackd2-dev libpulse-dev nlohmann-json3-dev nodejs
  libwebkit2gtk-4.1-dev libx11-dev zlib1g-dev)
# what the editor's web view needs at run time: GStreamer decoders for every format the page
# imports (WAV, FLAC, OGG, MP3 from base and good; AIFF and M4A/AAC from libav)
runtime_packages=(gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav)
test_packages=(libgtest-dev clang libclang-rt-14-dev ardour jalv lilv-utils jackd2 sox python3 bc pulseaudio chromium fonts-noto-color-emoji
  xvfb xdotool x11-utils locales)
bench_packages=(libbenchmark-dev libfftw3-dev util-linux)
# the Windows cross build (MinGW-w64, posix threads), its installer (NSIS) and its tests under wine
windows_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  nsis googletest wine wine64 libwine xvfb xauth pulseaudio pulseaudio-utils)
# what tools/make-builtin-sounds.sh makes the built-in sounds with
sounds_packages=(espeak-ng sox python3)

wanted=("${build_packages[@]}" "${runtime_packages[@]}")
case "${1:-build}" in
  build) ;;
  test) wanted+=("${test_packages[@]}" "${windows_packages[@]}") ;;
  bench) wanted+=("${bench_packages[@]}") ;;
  windows) wanted+=("${windows_packages[@]}") ;;
  sounds) wanted=("${sounds_packages[@]}") ;;
  *) echo "usage: $0 build|test|bench|windows|sounds" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
