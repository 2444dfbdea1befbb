#!/usr/bin/env bash
# The Windows installer as a user meets it, in a fresh wine prefix: a silent install of an
# earlier version (made here from this build's files, with one more file in the bundle), a
# silent upgrade over it with this version, another over an install that left the CLAP module
# out, and a silent uninstall. Checks the installed files, the uninstall entry and the version
# resources of installer and uninstaller, then that nothing of the product is left while a file
# in the user's data folder stays.
# usage: installer_test.sh WORK INSTALLER MAKENSIS SCRIPT DESCRIPTION VERSION_READER VERSION VST3_BUNDLE CLAP_FILE
set -uo pipefail
work=$1 installer=$2 makensis=$3 script=$4 description=$5 reader=$6 version=$7 bundle=$8 clap=$9
earlier=0.2.1

rm -rf "$work"
mkdir -p "$work/home"
export WINEPREFIX=$work/prefix HOME=$work/home WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k >/dev/null 2>&1 </dev/null || true' EXIT

failed=0
check() {  # WHAT COMMAND...: prints the check, counts a failed one
  local what=$1; shift
  if "$@" >/dev/null 2>&1; then echo "  ok   $what"; else echo "  FAIL $what"; failed=$((failed + 1)); fi
}
absent() { [[ ! -e $1 ]]; }
run() { wine "$@" </dev/null >/dev/null 2>&1; }  # wine waits for the program
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane'
value() {  # NAME: one value of the uninstall entry (as `reg query` prints it), empty when missing
  wine reg query "$key" /v "$1" </dev/null 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}
no_entry() { ! wine reg query "$key" </dev/null >/dev/null 2>&1; }
installed() {  # the installed files are this build's
  cmp "$bundle/Contents/x86_64-win/Tolvane.vst3" "$vst3/Contents/x86_64-win/Tolvane.vst3" &&
    cmp "$bundle/Contents/Resources/moduleinfo.json" "$vst3/Contents/Resources/moduleinfo.json"
}

wineboot -i >/dev/null 2>&1 </dev/null
wineserver -w
# one server for every run below, so that no start of wine waits for a new one
wineserver -p >/dev/null 2>&1 </dev/null
drive=$WINEPREFIX/drive_c
common="$drive/Program Files/Common Files"
vst3="$common/VST3/Tolvane.vst3"
home="$drive/Program Files/Quendal/Tolvane"
user=$(find "$drive/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
data="$user/AppData/Roaming/Quendal/Tolvane"

echo "--- an earlier version ($earlier), installed silently"
mkdir -p "$work/earlier"
cp -r "$bundle" "$work/earlier/"
echo "a file of the earlier version only" >"$work/earlier/Tolvane.vst3/Contents/Resources/earlier-only.txt"
"$makensis" -V2 -WX -INPUTCHARSET UTF8 "-DDESCRIPTION=$description" "-DVERSION=$earlier" \
  "-DVST3_BUNDLE=$work/earlier/Tolvane.vst3" "-DOUTPUT=$work/earlier-setup.exe" "$script" >/dev/null ||
  { echo "  FAIL the earlier installer could not be made"; exit 1; }
run "$work/earlier-setup.exe" /S
check "the VST3 bundle in Common Files\\VST3, with its moduleinfo.json" installed
check "the earlier version's own file with it" test -f "$vst3/Contents/Resources/earlier-only.txt"
check "the CLAP module in Common Files\\CLAP" cmp "$clap" "$common/CLAP/Tolvane.clap"
check "the uninstall entry names version $earlier" test "$(value DisplayVersion)" = "$earlier"
mkdir -p "$data/WebView2"
echo "the user's own" >"$data/window-storage.txt"
echo "the web view's own" >"$data/WebView2/state"

echo "--- this version ($version), installed silently over it"
run "$installer" /S
check "the VST3 bundle is this build's" installed
check "nothing of the earlier bundle is left" absent "$vst3/Contents/Resources/earlier-only.txt"
check "the CLAP module is this build's" cmp "$clap" "$common/CLAP/Tolvane.clap"
check "DisplayName Tolvane" test "$(value DisplayName)" = Tolvane
check "DisplayVersion $version" test "$(value DisplayVersion)" = "$version"
check "Publisher Quendal" test "$(value Publisher)" = Quendal
check "UninstallString, quoted" test "$(value UninstallString)" = '"C:\Program Files\Quendal\Tolvane\Uninstall.exe"'
check "InstallLocation" test "$(value InstallLocation)" = 'C:\Program Files\Quendal\Tolvane'
files_kib=$(( ($(du -sb "$vst3" | cut -f1) + $(stat -c %s "$clap")) / 1024 ))
size=$(( $(value EstimatedSize) ))
check "EstimatedSize $size KiB, the files' $files_kib KiB" test $((size * 10)) -ge $((files_kib * 9)) -a $((size * 10)) -le $((files_kib * 11))
entries=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' </dev/null 2>/dev/null | grep -ci tolvane)
check "one uninstall entry ($entries)" test "$entries" = 1
wine "$reader" "$version" "$installer" 'C:\Program Files\Quendal\Tolvane\Uninstall.exe' </dev/null 2>/dev/null |
  tr -d '\r' | sed 's/^/  /' | grep -v "checks passed\|checks failed"
check "the installer's and the uninstaller's version resources" wine "$reader" "$version" "$installer" 'C:\Program Files\Quendal\Tolvane\Uninstall.exe'

echo "--- this version over an install that left the CLAP module out"
rm "$common/CLAP/Tolvane.clap"
wine reg delete "$key" /v CLAP /f </dev/null >/dev/null 2>&1
run "$installer" /S
check "the VST3 bundle is updated" installed
check "the CLAP module stays out" absent "$common/CLAP/Tolvane.clap"

echo "--- the uninstaller, silently"
wine reg add "$key" /v CLAP /t REG_DWORD /d 1 /f </dev/null >/dev/null 2>&1
cp "$clap" "$common/CLAP/Tolvane.clap"
run 'C:\Program Files\Quendal\Tolvane\Uninstall.exe' /S
# it goes on from a copy of itself in the temporary folder; removing the entry is its last step
for _ in $(seq 60); do no_entry && break; sleep 0.5; done
sleep 0.5
check "the VST3 bundle is gone" absent "$vst3"
check "the CLAP module is gone" absent "$common/CLAP/Tolvane.clap"
check "the uninstaller and its folders are gone" absent "$drive/Program Files/Quendal"
check "the uninstall entry is gone" no_entry
check "the user's data folder stays" test -f "$data/window-storage.txt" -a -f "$data/WebView2/state"
left=$(find "$drive" -iname '*tolvane*' ! -path "$data" ! -path "$work/*" | grep -v "^$data" )
check "no file of the product left (${left:-none})" test -z "$left"
# the server writes the registry to its files as it stops
wineserver -k >/dev/null 2>&1 </dev/null
wineserver -w
check "nothing of the product in the registry" bash -c "! grep -qi tolvane '$WINEPREFIX/system.reg' '$WINEPREFIX/user.reg'"

if [[ $failed -eq 0 ]]; then
  echo "installer: all checks passed"
  rm -rf "$work"
else
  echo "installer: $failed checks failed (the prefix stays in $work)"
fi
[[ $failed -eq 0 ]]
