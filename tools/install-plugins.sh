#!/usr/bin/env bash
# Copies the built plug-ins into the user's plug-in folders and says where they are.
# usage: tools/install-plugins.sh [build folder]
set -euo pipefail
bin="${1:-build}/bin"
for artifact in Tolvane.vst3 Tolvane.clap Tolvane.lv2 Tolvane; do
  [[ -e "$bin/$artifact" ]] || { echo "missing $bin/$artifact: build first" >&2; exit 1; }
done
install_to() {  # source, destination folder
  mkdir -p "$2"
  rm -rf "$2/$(basename "$1")"
  cp -r "$1" "$2/"
  echo "  $2/$(basename "$1")"
}
# the editor's web view runs in tolvane-webview, which each binary looks for beside itself
for helper in "$bin"/Tolvane.vst3/Contents/*-linux/tolvane-webview "$bin/Tolvane.lv2/tolvane-webview" \
              "$bin/tolvane-webview"; do
  [[ -x "$helper" ]] || { echo "missing $helper: build first" >&2; exit 1; }
done
echo "Installed:"
install_to "$bin/Tolvane.vst3" "$HOME/.vst3"
install_to "$bin/Tolvane.clap" "$HOME/.clap"
install_to "$bin/tolvane-webview" "$HOME/.clap"
install_to "$bin/Tolvane.lv2" "$HOME/.lv2"
install_to "$bin/Tolvane" "$HOME/.local/bin"
install_to "$bin/tolvane-webview" "$HOME/.local/bin"
