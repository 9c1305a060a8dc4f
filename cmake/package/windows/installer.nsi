; The KolvaneTube installer for 64-bit Windows. It takes the product from the portable zip's
; folder (the Windows install tree) and puts each part where Windows looks for it:
;   %CommonProgramFiles%\VST3\KolvaneTube.vst3                  the VST3 plug-in
;   %ProgramData%\VST3 Presets\Quillfen\KolvaneTube              the factory presets (VST3 hosts)
;   %ProgramFiles%\Quillfen\KolvaneTube                          the Standalone, the renderer, the
;                                                                Standalone's presets and the texts
;   the Start menu                                               the Standalone's entry
; and registers an uninstaller, which removes exactly these, and the folders it made for them
; once they are empty again. What the Standalone saved for a user (%APPDATA%\KolvaneTube) is
; that user's and stays. /S installs (and uninstalls) silently.
;
;   makensis -DVERSION=1.0.0 -DSOURCE=<install tree> -DICON=<.ico> -DOUTFILE=<setup.exe> installer.nsi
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
!define VST3_FOLDER "$COMMONFILES64\VST3"
!define VST3_BUNDLE "${VST3_FOLDER}\${PRODUCT}.vst3"
!define PRESETS_FOLDER "$APPDATA\VST3 Presets"
!define PRESETS_COMPANY "${PRESETS_FOLDER}\${COMPANY}"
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

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

; The Modern UI gives every page the caption " ", which the window title would end in
; ("KolvaneTube 1.0.0 Setup "): each page sets the title without it as it is shown.
!macro PAGE_TITLED page
    !define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowTitle
    !insertmacro MUI_PAGE_${page}
!macroend
!macro UNPAGE_TITLED page
    !define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ShowTitle
    !insertmacro MUI_UNPAGE_${page}
!macroend
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowTitle
!insertmacro MUI_PAGE_LICENSE "${SOURCE}\LICENSE.txt"
!insertmacro PAGE_TITLED DIRECTORY
!insertmacro PAGE_TITLED INSTFILES
!insertmacro PAGE_TITLED FINISH
!insertmacro UNPAGE_TITLED CONFIRM
!insertmacro UNPAGE_TITLED INSTFILES
!insertmacro UNPAGE_TITLED FINISH
!insertmacro MUI_LANGUAGE "English"

Function ShowTitle
    SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:$(^SetupCaption)"
FunctionEnd

Function un.ShowTitle
    SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:$(^UninstallCaption)"
FunctionEnd

; Records that the installer makes `folder`, a folder other programs may share, unless an
; earlier install recorded it already: the uninstaller removes such a folder only if it made
; it, and only once nothing is left in it.
!macro REMEMBER_IF_MADE folder value
    ${IfNot} ${FileExists} "${folder}\*.*"
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" "${value}" 1
    ${EndIf}
!macroend
!macro REMOVE_IF_MADE folder value
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "${value}"
    ${If} $0 = 1
        RMDir "${folder}"
    ${EndIf}
!macroend

; Everything for every user of the machine: the shell folders are the shared ones
; ($APPDATA is %ProgramData%, the Start menu the one of all users).
Function .onInit
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetShellVarContext all
FunctionEnd

Section "KolvaneTube" PRODUCT_SECTION
    !insertmacro REMEMBER_IF_MADE "$INSTDIR\.." MadeInstallFolderParent
    !insertmacro REMEMBER_IF_MADE "${VST3_FOLDER}" MadeVst3Folder
    !insertmacro REMEMBER_IF_MADE "${PRESETS_FOLDER}" MadePresetsFolder
    !insertmacro REMEMBER_IF_MADE "${PRESETS_COMPANY}" MadePresetsCompanyFolder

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
    ; Explorer shows the bundle with the product's icon (its desktop.ini) in a system folder.
    SetFileAttributes "${VST3_BUNDLE}\desktop.ini" HIDDEN|SYSTEM
    SetFileAttributes "${VST3_BUNDLE}" SYSTEM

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
    ; The size Settings > Apps shows, in KiB: the files this section installs.
    SectionGetSize ${PRODUCT_SECTION} $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes what the installer wrote, and the folders it made for it once they are empty again.
Section "Uninstall"
    Delete "${START_MENU_ENTRY}"
    RMDir /r "${VST3_BUNDLE}"
    !insertmacro REMOVE_IF_MADE "${VST3_FOLDER}" MadeVst3Folder
    RMDir /r "${PRESETS_COMPANY}\${PRODUCT}"
    !insertmacro REMOVE_IF_MADE "${PRESETS_COMPANY}" MadePresetsCompanyFolder
    !insertmacro REMOVE_IF_MADE "${PRESETS_FOLDER}" MadePresetsFolder

    Delete "$INSTDIR\KolvaneTube.exe"
    Delete "$INSTDIR\kolvanetube-render.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\COPYRIGHT.txt"
    Delete "$INSTDIR\presets\*.state"
    RMDir "$INSTDIR\presets"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    !insertmacro REMOVE_IF_MADE "$INSTDIR\.." MadeInstallFolderParent

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
