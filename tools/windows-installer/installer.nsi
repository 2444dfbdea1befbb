; The Windows installer: the VST3 bundle to Common Files\VST3, the CLAP module to Common Files\CLAP
; (each a component, both chosen), an uninstaller and its entry in Windows' list of programs.
; Installing over an earlier version replaces it in place. The uninstaller removes what was
; installed and nothing of the user's (presets, recordings and settings under %APPDATA%).
; /S runs either silently.
;   makensis -INPUTCHARSET UTF8 -DDESCRIPTION=<file> [-DVERSION=... -DVST3_BUNDLE=... -DOUTPUT=...] installer.nsi
; DESCRIPTION names the file the build writes (installer_description.nsh); a define given on the
; command line wins over the one in it.
Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "${DESCRIPTION}"
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"

Name "${NAME} ${VERSION}"
OutFile "${OUTPUT}"
InstallDir "$PROGRAMFILES64\${MAKER}\${NAME}"
BrandingText "${MAKER}"

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs ${NAME} ${VERSION}, an instrument plug-in by ${MAKER}, for the music programs (hosts) that load VST3 or CLAP plug-ins.$\r$\n$\r$\nClose your host before you go on: a plug-in that is loaded cannot be replaced."
!insertmacro MUI_PAGE_WELCOME
!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "${NAME} is installed"
!define MUI_FINISHPAGE_TEXT "Open your host and let it look for new plug-ins; ${NAME} is listed among the instruments by ${MAKER}.$\r$\n$\r$\nThe editor needs the Microsoft Edge WebView2 Runtime, which comes with current Windows 10 and 11. Without it the editor says where to get it, and ${NAME} plays on."
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${MAKER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${NAME} ${VERSION} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COPYRIGHT}"

Section "VST3 plug-in" VST3_PART
  ; an earlier version's bundle goes as a whole, so that none of its files is left over
  RMDir /r "$COMMONFILES64\VST3\${NAME}.vst3"
  SetOutPath "$COMMONFILES64\VST3"
  File /r "${VST3_BUNDLE}"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VST3" 1
SectionEnd

Section "CLAP plug-in" CLAP_PART
  SetOutPath "$COMMONFILES64\CLAP"
  File "${CLAP_FILE}"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "CLAP" 1
SectionEnd

Section "-Uninstaller"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${HOME_PAGE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Uninstall.exe"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; in KiB: the parts chosen this time
  StrCpy $0 0
  ${If} ${SectionIsSelected} ${VST3_PART}
    SectionGetSize ${VST3_PART} $1
    IntOp $0 $0 + $1
  ${EndIf}
  ${If} ${SectionIsSelected} ${CLAP_PART}
    SectionGetSize ${CLAP_PART} $1
    IntOp $0 $0 + $1
  ${EndIf}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; (after the sections, whose numbers it uses)
Function .onInit
  SetRegView 64
  ${DisableX64FSRedirection}
  ; an upgrade keeps the parts the earlier install left out
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    ReadRegDWORD $1 HKLM "${UNINSTALL_KEY}" "VST3"
    ReadRegDWORD $2 HKLM "${UNINSTALL_KEY}" "CLAP"
    ${If} $1 <> 1
    ${AndIf} $2 = 1
      !insertmacro UnselectSection ${VST3_PART}
    ${ElseIf} $2 <> 1
    ${AndIf} $1 = 1
      !insertmacro UnselectSection ${CLAP_PART}
    ${EndIf}
  ${EndIf}
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${VST3_PART} "For most hosts. Goes to $COMMONFILES64\VST3\${NAME}.vst3."
  !insertmacro MUI_DESCRIPTION_TEXT ${CLAP_PART} "For hosts that load CLAP plug-ins. Goes to $COMMONFILES64\CLAP\${NAME}.clap."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function un.onInit
  SetRegView 64
  ${DisableX64FSRedirection}
FunctionEnd

Section "Uninstall"
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "VST3"
  ${If} $0 = 1
    RMDir /r "$COMMONFILES64\VST3\${NAME}.vst3"
  ${EndIf}
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "CLAP"
  ${If} $0 = 1
    Delete "$COMMONFILES64\CLAP\${NAME}.clap"
  ${EndIf}
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  ; the maker's folder, when nothing of another product is in it
  RMDir "$PROGRAMFILES64\${MAKER}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
