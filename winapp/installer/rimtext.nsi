; The Windows installer: build-windows/dist/rimtext-setup-x64.exe, made by
; tools/make-windows-dist.sh from the same folder it packs into the zip.
; A per-user install with no administrator: the program goes into
; %LOCALAPPDATA%\Programs\Rimtext, a folder the user may write, so that
; rimtext.ini and CAD mode's rimtext.dxf stay beside rimtext.exe.
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.21b -DSTAGE=DIR -DLICENCES=NSH -DOUTFILE=FILE rimtext.nsi
;
; LICENCES names a file of File lines, one for each licence in the folder, in
; a fixed order (a wildcard takes the folder's order, which changes from one
; copy to the next, and with it the installer's bytes).

!ifndef VERSION | STAGE | LICENCES | OUTFILE
  !error "rimtext.nsi needs -DVERSION, -DSTAGE (the packed folder), -DLICENCES and -DOUTFILE"
!endif

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
; No file times in the installer: the same build makes the same bytes.
SetDateSave off

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Rimtext"
!define SHORTCUT "$SMPROGRAMS\Rimtext 袋文字.lnk"

Name "Rimtext 袋文字"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Rimtext"
RequestExecutionLevel user
ShowInstDetails show
ShowUninstDetails show

!include "MUI2.nsh"
!define MUI_FINISHPAGE_RUN "$INSTDIR\rimtext.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

Function .onInit
  ; The user's own folders: Start menu and %LOCALAPPDATA% of this user.
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "${STAGE}\rimtext.exe"
  File "${STAGE}\rimtext-cli.exe"
  File "${STAGE}\README.md"
  SetOutPath "$INSTDIR\licenses"
  !include "${LICENCES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\rimtext.exe" "" "$INSTDIR\rimtext.exe" 0

  WriteRegStr HKCU "${KEY}" "DisplayName" "Rimtext 袋文字"
  WriteRegStr HKCU "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${KEY}" "DisplayIcon" "$INSTDIR\rimtext.exe"
  WriteRegStr HKCU "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${KEY}" "NoRepair" 1
SectionEnd

; What the installer put there goes, with CAD mode's lock file. The user's
; settings (rimtext.ini) and the last CAD-mode drawing (rimtext.dxf, which
; may be the only copy of what the window made while no CAD was running)
; stay, and with them the folder; a new install finds them again.
Section "Uninstall"
  Delete "$INSTDIR\rimtext.exe"
  Delete "$INSTDIR\rimtext-cli.exe"
  Delete "$INSTDIR\README.md"
  RMDir /r "$INSTDIR\licenses"
  Delete "$INSTDIR\rimtext.dxf.lock"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${KEY}"
SectionEnd
