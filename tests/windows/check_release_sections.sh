#!/usr/bin/env bash
# A Release binary for Windows as it ships: no debug sections (they live in a file of their own),
# still its relocations (a DLL may be loaded at another address) and its resources (version data).
# usage: check_release_sections.sh OBJDUMP FILE...
set -uo pipefail
objdump=$1; shift
status=0
for file in "$@"; do
  sections=$("$objdump" -h "$file" 2>/dev/null | awk '$1 ~ /^[0-9]+$/ { print $2 }')
  if [[ -z $sections ]]; then echo "  FAIL no sections read from $file"; status=1; continue; fi
  debug=$(grep -c '^\.debug' <<<"$sections")
  name=$(basename "$file")
  if [[ $debug -eq 0 ]]; then echo "  ok   $name: no debug sections"; else echo "  FAIL $name: $debug debug sections"; status=1; fi
  for kept in .reloc .rsrc; do
    if grep -qx -- "$kept" <<<"$sections"; then echo "  ok   $name: $kept kept"; else echo "  FAIL $name: no $kept"; status=1; fi
  done
  echo "       $name: $(stat -c %s "$file") bytes"
done
exit $status
