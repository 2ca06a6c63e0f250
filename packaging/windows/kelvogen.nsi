; The Windows installer of kelvogen, built by makensis from the files of a
; build. Defines: VERSION, EXE (kelvogen.exe), CLI (kelvogen-cli.exe), SHARE
; (the folder of kelvo.dtd, kelvo_view.xsl and kelvo_view.html), ICON,
; LICENSE (the licence's text), OUTFILE, and CONVERTER (kelvogen_convert.js)
; where the build made it.
;
; It offers kelvogen for stylesheets without taking them over: "Open with"
; and a "Convert to kelvo document" verb on .css files, which leave the
; program that opens them on a double click as it was. The uninstaller
; removes only the values and keys it wrote, and a key above them only when
; nothing else is left in it.

Target amd64-unicode
Unicode true
SetCompressor /SOLID lzma

!define KEY_UNINSTALL "Software\Microsoft\Windows\CurrentVersion\Uninstall\kelvogen"
!define KEY_APPLICATION "Software\Classes\Applications\kelvogen.exe"
!define KEY_VERB "Software\Classes\SystemFileAssociations\.css\shell\kelvogen.convert"
!define KEY_VIEW_VERB "Software\Classes\SystemFileAssociations\.css\shell\kelvogen.view"
!define KEY_OPEN_WITH "Software\Classes\.css\OpenWithList\kelvogen.exe"
!define KEY_ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define PUBLISHER "the kelvogen authors"

!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include StrFunc.nsh
!include WinMessages.nsh
${StrStr}
${UnStrRep}

Name "kelvogen ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\kelvogen"
RequestExecutionLevel admin
ShowInstDetails show
; Sharp text on a scaled screen instead of a blurred bitmap.
ManifestDPIAware true
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "kelvogen"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "Copyright (C) 2026 ${PUBLISHER}"
VIAddVersionKey "FileDescription" "kelvogen installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

; Deletes a key of HKLM only when it has neither subkeys nor values, its
; default value included. DeleteRegKey /ifempty looks at subkeys only, and
; SHDeleteEmptyKey deletes keys with values under wine.
!macro DeleteEmptyKey KEY
  Push $0
  Push $1
  ClearErrors
  EnumRegKey $0 HKLM "${KEY}" 0
  ${IfNot} ${Errors}
  ${AndIf} $0 == ""
    EnumRegValue $0 HKLM "${KEY}" 0
    ClearErrors
    ReadRegStr $1 HKLM "${KEY}" ""
    ; An unnamed first value is the default one; ReadRegStr fails on a
    ; missing one, or on one that is not text, which ReadRegDWORD reads.
    ${If} $0 == ""
    ${AndIf} ${Errors}
      ClearErrors
      ReadRegDWORD $1 HKLM "${KEY}" ""
      ${If} ${Errors}
        DeleteRegKey HKLM "${KEY}"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
!macroend

LicenseData "${LICENSE}"
Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "kelvogen"
  SectionIn RO
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${EXE}"
  File "${CLI}"
  File "${SHARE}\kelvo.dtd"
  File "${SHARE}\kelvo_view.xsl"
  File "${SHARE}\kelvo_view.html"
!ifdef CONVERTER
  File "${CONVERTER}"
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; kelvogen itself does nothing without a stylesheet: the Start menu
  ; opens the page that shows its documents instead.
  CreateDirectory "$SMPROGRAMS\kelvogen"
  CreateShortcut "$SMPROGRAMS\kelvogen\kelvo viewer.lnk" "$INSTDIR\kelvo_view.html"
  CreateShortcut "$SMPROGRAMS\kelvogen\Uninstall kelvogen.lnk" "$INSTDIR\uninstall.exe"
  ; Send To is each user's own folder. It adds each selected file as a word
  ; of its own, which --each takes as one stylesheet.
  SetShellVarContext current
  CreateShortcut "$SENDTO\kelvogen.lnk" "$INSTDIR\kelvogen.exe" "--each"
  SetShellVarContext all

  ; "Open with": the application, the types it supports, and its place in
  ; the list for .css, none of which sets the default.
  WriteRegStr HKLM "${KEY_APPLICATION}" "FriendlyAppName" "kelvogen"
  WriteRegStr HKLM "${KEY_APPLICATION}\DefaultIcon" "" "$INSTDIR\kelvogen.exe,0"
  WriteRegStr HKLM "${KEY_APPLICATION}\SupportedTypes" ".css" ""
  WriteRegStr HKLM "${KEY_APPLICATION}\shell\open\command" "" '"$INSTDIR\kelvogen.exe" --each "%1"'
  WriteRegStr HKLM "${KEY_OPEN_WITH}" "" ""
  ; A verb of its own for every .css file, whatever program opens them.
  WriteRegStr HKLM "${KEY_VERB}" "" "Convert to kelvo document"
  WriteRegStr HKLM "${KEY_VERB}" "Icon" "$INSTDIR\kelvogen.exe,0"
  ; A selection of up to 100 files, where the default stops at 15.
  WriteRegStr HKLM "${KEY_VERB}" "MultiSelectModel" "Player"
  WriteRegStr HKLM "${KEY_VERB}\command" "" '"$INSTDIR\kelvogen.exe" --each "%1"'
  WriteRegStr HKLM "${KEY_VIEW_VERB}" "" "Convert and view"
  WriteRegStr HKLM "${KEY_VIEW_VERB}" "Icon" "$INSTDIR\kelvogen.exe,0"
  WriteRegStr HKLM "${KEY_VIEW_VERB}" "MultiSelectModel" "Player"
  WriteRegStr HKLM "${KEY_VIEW_VERB}\command" "" '"$INSTDIR\kelvogen.exe" --view --each "%1"'

  WriteRegStr HKLM "${KEY_UNINSTALL}" "DisplayName" "kelvogen"
  WriteRegStr HKLM "${KEY_UNINSTALL}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${KEY_UNINSTALL}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${KEY_UNINSTALL}" "DisplayIcon" "$INSTDIR\kelvogen.exe,0"
  WriteRegStr HKLM "${KEY_UNINSTALL}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KEY_UNINSTALL}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${KEY_UNINSTALL}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${KEY_UNINSTALL}" "NoModify" 1
  WriteRegDWORD HKLM "${KEY_UNINSTALL}" "NoRepair" 1
SectionEnd

; Off unless asked for (in the list of parts, or /CLIPATH on the command
; line): the console program for cmd, PowerShell and scripts by its name.
Section /o "kelvogen-cli on PATH" SectionPath
  ReadRegStr $0 HKLM "${KEY_ENVIRONMENT}" "Path"
  ${StrStr} $1 ";$0;" ";$INSTDIR;"
  ${If} $1 == ""
    ${If} $0 == ""
      WriteRegExpandStr HKLM "${KEY_ENVIRONMENT}" "Path" "$INSTDIR"
    ${Else}
      WriteRegExpandStr HKLM "${KEY_ENVIRONMENT}" "Path" "$0;$INSTDIR"
    ${EndIf}
    ; So that the uninstaller takes out only what it put in.
    WriteRegStr HKLM "${KEY_UNINSTALL}" "AddedToPath" "$INSTDIR"
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
  ${EndIf}
SectionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/CLIPATH" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionPath}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  ReadRegStr $1 HKLM "${KEY_UNINSTALL}" "AddedToPath"
  ${If} $1 != ""
    ReadRegStr $0 HKLM "${KEY_ENVIRONMENT}" "Path"
    ${If} $0 == $1
      StrCpy $0 ""
    ${Else}
      ${UnStrRep} $0 ";$0;" ";$1;" ";"
      StrCpy $0 $0 -1 1
    ${EndIf}
    WriteRegExpandStr HKLM "${KEY_ENVIRONMENT}" "Path" $0
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
  ${EndIf}

  Delete "$INSTDIR\kelvogen.exe"
  Delete "$INSTDIR\kelvogen-cli.exe"
  Delete "$INSTDIR\kelvo.dtd"
  Delete "$INSTDIR\kelvo_view.xsl"
  Delete "$INSTDIR\kelvo_view.html"
  Delete "$INSTDIR\kelvogen_convert.js"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\kelvogen\kelvo viewer.lnk"
  Delete "$SMPROGRAMS\kelvogen\Uninstall kelvogen.lnk"
  RMDir "$SMPROGRAMS\kelvogen"
  SetShellVarContext current
  Delete "$SENDTO\kelvogen.lnk"
  SetShellVarContext all

  ; Each value the installer wrote, then each key on the way up, which goes
  ; only when nothing else is left in it.
  DeleteRegValue HKLM "${KEY_VERB}\command" ""
  !insertmacro DeleteEmptyKey "${KEY_VERB}\command"
  DeleteRegValue HKLM "${KEY_VERB}" ""
  DeleteRegValue HKLM "${KEY_VERB}" "Icon"
  DeleteRegValue HKLM "${KEY_VERB}" "MultiSelectModel"
  !insertmacro DeleteEmptyKey "${KEY_VERB}"
  DeleteRegValue HKLM "${KEY_VIEW_VERB}\command" ""
  !insertmacro DeleteEmptyKey "${KEY_VIEW_VERB}\command"
  DeleteRegValue HKLM "${KEY_VIEW_VERB}" ""
  DeleteRegValue HKLM "${KEY_VIEW_VERB}" "Icon"
  DeleteRegValue HKLM "${KEY_VIEW_VERB}" "MultiSelectModel"
  !insertmacro DeleteEmptyKey "${KEY_VIEW_VERB}"
  !insertmacro DeleteEmptyKey "Software\Classes\SystemFileAssociations\.css\shell"
  !insertmacro DeleteEmptyKey "Software\Classes\SystemFileAssociations\.css"

  DeleteRegValue HKLM "${KEY_OPEN_WITH}" ""
  !insertmacro DeleteEmptyKey "${KEY_OPEN_WITH}"
  !insertmacro DeleteEmptyKey "Software\Classes\.css\OpenWithList"
  !insertmacro DeleteEmptyKey "Software\Classes\.css"

  DeleteRegValue HKLM "${KEY_APPLICATION}\shell\open\command" ""
  !insertmacro DeleteEmptyKey "${KEY_APPLICATION}\shell\open\command"
  !insertmacro DeleteEmptyKey "${KEY_APPLICATION}\shell\open"
  !insertmacro DeleteEmptyKey "${KEY_APPLICATION}\shell"
  DeleteRegValue HKLM "${KEY_APPLICATION}\SupportedTypes" ".css"
  !insertmacro DeleteEmptyKey "${KEY_APPLICATION}\SupportedTypes"
  DeleteRegValue HKLM "${KEY_APPLICATION}\DefaultIcon" ""
  !insertmacro DeleteEmptyKey "${KEY_APPLICATION}\DefaultIcon"
  DeleteRegValue HKLM "${KEY_APPLICATION}" "FriendlyAppName"
  !insertmacro DeleteEmptyKey "${KEY_APPLICATION}"

  ; kelvogen's own entry, every value of which it wrote.
  DeleteRegKey HKLM "${KEY_UNINSTALL}"
SectionEnd
