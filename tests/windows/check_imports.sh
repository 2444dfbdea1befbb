#!/usr/bin/env bash
# Every DLL the given Windows binaries import must come with Windows: no MinGW runtime
# (libgcc_s, libstdc++, libwinpthread) and nothing else a user would have to install.
# usage: check_imports.sh OBJDUMP FILE...
set -uo pipefail
objdump=$1; shift
system='^(kernel32|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|comctl32|comdlg32|msvcrt|ucrtbase|api-ms-win-.*|ntdll|ws2_32|winmm|version|dwmapi|uxtheme|imm32|rpcrt4|crypt32|bcrypt|setupapi|propsys|avrt|mmdevapi|dbghelp|secur32|userenv|shcore)\.dll$'
status=0
for file in "$@"; do
  if [[ ! -f $file ]]; then echo "missing: $file"; status=1; continue; fi
  imports=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
  if [[ -z $imports ]]; then echo "no imports read from $file"; status=1; continue; fi
  while read -r dll; do
    if [[ ${dll,,} =~ $system ]]; then
      echo "  ok   $(basename "$file"): $dll"
    else
      echo "  FAIL $(basename "$file"): $dll is not a system DLL"; status=1
    fi
  done <<<"$imports"
done
exit $status
