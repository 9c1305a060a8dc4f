; The KolvaneTube installer for 64-bit Windows. It takes the product from the portable zip's
; folder (the Windows install tree) and puts each part where Windows looks for it:
;   %CommonProgramFiles%\VST3\KolvaneTube.vst3                  the VST3 plug-in
;   %ProgramData%\VST3 Presets\Quillfen\KolvaneTube              the factory presets (VST3 hosts)
;   %ProgramFiles%\Quillfen\KolvaneTube                          the Standalone, the renderer, the
;                                                                Standalone's presets and the texts
;   the Start menu                                               the Standalone's entry
; and registers an uninstaller, which removes exactly these. /S installs (and uninstalls) silently.
;
;   makensis -DVERSION=1.0.0 -DSOURCE=<install tree> -DOUTFILE=<setup.exe> installer.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!include "LogicLib.nsh"
!include "MUI2.nsh"

!define PRODUCT "KolvaneTube"
!define COMPANY "Quillfen"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST3_BUNDLE "$COMMONFILES64\VST3\${PRODUCT}.vst3"
!define PRESETS_COMPANY "$APPDATA\VST3 Presets\${COMPANY}"
!define START_MENU_ENTRY "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
BrandingText "${COMPANY} ${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "GNU GPL version 3 or later"

!insertmacro MUI_PAGE_LICENSE "${SOURCE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Everything for every user of the machine: the shell folders are the shared ones
; ($APPDATA is %ProgramData%, the Start menu the one of all users).
Function .onInit
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetShellVarContext all
FunctionEnd

Section "KolvaneTube"
    SetOutPath "$INSTDIR"
    File "${SOURCE}\KolvaneTube.exe"
    File "${SOURCE}\kolvanetube-render.exe"
    File "${SOURCE}\README.txt"
    File "${SOURCE}\LICENSE.txt"
    File "${SOURCE}\COPYRIGHT.txt"
    SetOutPath "$INSTDIR\presets"
    File "${SOURCE}\presets\*.state"

    SetOutPath "${VST3_BUNDLE}"
    File /r "${SOURCE}\KolvaneTube.vst3\*"

    SetOutPath "${PRESETS_COMPANY}\${PRODUCT}"
    File "${SOURCE}\VST3 Presets\${COMPANY}\${PRODUCT}\*.vstpreset"

    SetOutPath "$INSTDIR"
    CreateShortcut "${START_MENU_ENTRY}" "$INSTDIR\KolvaneTube.exe"

    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\KolvaneTube.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes what the installer wrote, and the company's folders once nothing else is in them.
Section "Uninstall"
    Delete "${START_MENU_ENTRY}"
    RMDir /r "${VST3_BUNDLE}"
    RMDir /r "${PRESETS_COMPANY}\${PRODUCT}"
    RMDir "${PRESETS_COMPANY}"
    RMDir "$APPDATA\VST3 Presets"

    Delete "$INSTDIR\KolvaneTube.exe"
    Delete "$INSTDIR\kolvanetube-render.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\COPYRIGHT.txt"
    Delete "$INSTDIR\presets\*.state"
    RMDir "$INSTDIR\presets"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$INSTDIR\.."

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
