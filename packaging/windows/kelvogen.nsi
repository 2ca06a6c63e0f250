; The Windows installer of kelvogen, built by makensis from the files of a
; build. Defines: VERSION, EXE (kelvogen.exe), SHARE (the folder of
; kelvo.dtd and kelvo_view.xsl), ICON, OUTFILE.
;
; It offers kelvogen for stylesheets without taking them over: "Open with"
; and a "Convert to kelvo document" verb on .css files, which leave the
; program that opens them on a double click as it was.

Target amd64-unicode
Unicode true
SetCompressor /SOLID lzma

!define KEY_UNINSTALL "Software\Microsoft\Windows\CurrentVersion\Uninstall\kelvogen"
!define KEY_APPLICATION "Software\Classes\Applications\kelvogen.exe"
!define KEY_VERB "Software\Classes\SystemFileAssociations\.css\shell\kelvogen.convert"
!define KEY_VIEW_VERB "Software\Classes\SystemFileAssociations\.css\shell\kelvogen.view"
!define KEY_OPEN_WITH "Software\Classes\.css\OpenWithList\kelvogen.exe"

Name "kelvogen ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\kelvogen"
RequestExecutionLevel admin
ShowInstDetails show
; There is no copyright line to give in the version information.
!pragma warning disable 9100
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "kelvogen"
VIAddVersionKey "FileDescription" "kelvogen installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

; Deletes a key of HKLM only when it has neither subkeys nor values, which
; DeleteRegKey /ifempty does not look at.
!macro DeleteEmptyKey KEY
  System::Call 'shlwapi::SHDeleteEmptyKeyW(p 0x80000002, w "${KEY}") i'
!macroend

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "kelvogen"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${EXE}"
  File "${SHARE}\kelvo.dtd"
  File "${SHARE}\kelvo_view.xsl"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\kelvogen"
  CreateShortcut "$SMPROGRAMS\kelvogen\kelvogen.lnk" "$INSTDIR\kelvogen.exe"
  CreateShortcut "$SMPROGRAMS\kelvogen\Uninstall kelvogen.lnk" "$INSTDIR\uninstall.exe"
  ; Send To is each user's own folder.
  SetShellVarContext current
  CreateShortcut "$SENDTO\kelvogen.lnk" "$INSTDIR\kelvogen.exe"
  SetShellVarContext all

  ; "Open with": the application, the types it supports, and its place in
  ; the list for .css, none of which sets the default.
  WriteRegStr HKLM "${KEY_APPLICATION}" "FriendlyAppName" "kelvogen"
  WriteRegStr HKLM "${KEY_APPLICATION}\DefaultIcon" "" "$INSTDIR\kelvogen.exe,0"
  WriteRegStr HKLM "${KEY_APPLICATION}\SupportedTypes" ".css" ""
  WriteRegStr HKLM "${KEY_APPLICATION}\shell\open\command" "" '"$INSTDIR\kelvogen.exe" "%1"'
  WriteRegStr HKLM "${KEY_OPEN_WITH}" "" ""
  ; A verb of its own for every .css file, whatever program opens them.
  WriteRegStr HKLM "${KEY_VERB}" "" "Convert to kelvo document"
  WriteRegStr HKLM "${KEY_VERB}" "Icon" "$INSTDIR\kelvogen.exe,0"
  WriteRegStr HKLM "${KEY_VERB}\command" "" '"$INSTDIR\kelvogen.exe" "%1"'
  WriteRegStr HKLM "${KEY_VIEW_VERB}" "" "Convert and view"
  WriteRegStr HKLM "${KEY_VIEW_VERB}" "Icon" "$INSTDIR\kelvogen.exe,0"
  WriteRegStr HKLM "${KEY_VIEW_VERB}\command" "" '"$INSTDIR\kelvogen.exe" --view "%1"'

  WriteRegStr HKLM "${KEY_UNINSTALL}" "DisplayName" "kelvogen"
  WriteRegStr HKLM "${KEY_UNINSTALL}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${KEY_UNINSTALL}" "DisplayIcon" "$INSTDIR\kelvogen.exe,0"
  WriteRegStr HKLM "${KEY_UNINSTALL}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KEY_UNINSTALL}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${KEY_UNINSTALL}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${KEY_UNINSTALL}" "NoModify" 1
  WriteRegDWORD HKLM "${KEY_UNINSTALL}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$INSTDIR\kelvogen.exe"
  Delete "$INSTDIR\kelvo.dtd"
  Delete "$INSTDIR\kelvo_view.xsl"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\kelvogen\kelvogen.lnk"
  Delete "$SMPROGRAMS\kelvogen\Uninstall kelvogen.lnk"
  RMDir "$SMPROGRAMS\kelvogen"
  SetShellVarContext current
  Delete "$SENDTO\kelvogen.lnk"
  SetShellVarContext all

  DeleteRegKey HKLM "${KEY_VERB}"
  DeleteRegKey HKLM "${KEY_VIEW_VERB}"
  DeleteRegKey HKLM "${KEY_OPEN_WITH}"
  DeleteRegKey HKLM "${KEY_APPLICATION}"
  DeleteRegKey HKLM "${KEY_UNINSTALL}"
  ; The keys above these were made for kelvogen's, unless something else
  ; uses them: each goes only when it holds no key and no value.
  !insertmacro DeleteEmptyKey "Software\Classes\.css\OpenWithList"
  !insertmacro DeleteEmptyKey "Software\Classes\.css"
  !insertmacro DeleteEmptyKey "Software\Classes\SystemFileAssociations\.css\shell"
  !insertmacro DeleteEmptyKey "Software\Classes\SystemFileAssociations\.css"
SectionEnd
