; The setup program: a per-user installation (no administrator rights) into
; %LOCALAPPDATA%\Programs\Corvanel, a Start-menu shortcut, an entry in the
; system's list of installed programs, and an uninstaller. Made by makensis
; from installer/CMakeLists.txt, which defines:
;   PRODUCT_VERSION, PUBLISHER   as the executable's version record says
;   EXECUTABLE, LOADER, ICON     the files to ship and the product's icon
;   RUNTIME_SETUP                the runtime step (runtime_setup/)
;   WEBVIEW_INSTALL_MODE         0 skip, 1 download the bootstrapper,
;                                2 bootstrapper inside setup, 3 offline installer
;   WEBVIEW_INSTALL_SILENT       1 to run the runtime's installer without its window
;   WEBVIEW_INSTALLER            for modes 2 and 3: the file to ship
;   OUTPUT                       where the setup program goes
;   SIGN_COMMAND                 optional: signs the setup and its uninstaller
;                                once made (cmake/sign.sh)
;
; Command line: /S silent, /D=FOLDER (last, unquoted) the folder,
; /WAITFOR=HANDLE (an update started by the running program, which hands
; over a handle to itself) waits for that program to end first. The
; uninstaller: /S silent, /REMOVEUSERDATA to remove the web view's profile
; folder as well. Exit statuses: 0 done, 1 cancelled, 2 failed (the reason
; was shown, and written to standard error when there is one).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define PRODUCT "Corvanel"
!define IDENTIFIER "com.corvanel.app"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define RUNTIME_SETUP_NAME "corvanel-webview-setup.exe"
; Microsoft's public link to the runtime's small bootstrapper.
!define BOOTSTRAPPER_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703"

Name "${PRODUCT}"
OutFile "${OUTPUT}"
!ifdef SIGN_COMMAND
  ; The uninstaller is signed as it is made, before it goes inside setup.
  !uninstfinalize '"${SIGN_COMMAND}" "%1"' = 0
  !finalize '"${SIGN_COMMAND}" "%1"' = 0
!endif
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade goes where the earlier version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
Icon "${ICON}"
UninstallIcon "${ICON}"
; A file in use (the program still running) fails the setup rather than
; being skipped.
AllowSkipFiles off

; The configuration's bundle section leaves the copyright unset.
!pragma warning disable 9100
VIProductVersion "${PRODUCT_VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${PRODUCT_VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\corvanel.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!define MUI_COMPONENTSPAGE_TEXT_TOP "The profile folder holds what the application keeps between runs (sign-ins, site data). It stays unless you tick it."
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Ends the setup with the reason: a box for a person, standard error for a
; script (a silent run shows no box), and the failure status.
!macro FAIL_WITH reason
  Push "${reason}"
  Call FailWith
!macroend

Function FailWith
  Exch $0
  DetailPrint "$0"
  System::Call 'kernel32::GetStdHandle(i -12) p.r1'
  ${If} $1 P<> 0
  ${AndIf} $1 P<> -1
    StrLen $2 "$0$\r$\n"
    System::Call 'kernel32::WriteFile(p r1, m "$0$\r$\n", i r2, *i .r3, p 0)'
  ${EndIf}
  MessageBox MB_OK|MB_ICONSTOP "$0" /SD IDOK
  Pop $0
  Abort
FunctionEnd

; The runtime comes first: when it cannot be had, setup ends before anything
; is written.
Section "-WebView2 Runtime"
!if ${WEBVIEW_INSTALL_MODE} != 0
  InitPluginsDir
  SetOutPath "$PLUGINSDIR"
  File "/oname=${RUNTIME_SETUP_NAME}" "${RUNTIME_SETUP}"
  !if ${WEBVIEW_INSTALL_SILENT} == 1
    !define RUNTIME_SILENT " --silent"
  !else
    !define RUNTIME_SILENT ""
  !endif
  !if ${WEBVIEW_INSTALL_MODE} == 1
    DetailPrint "Looking for the WebView2 Runtime, and downloading it from Microsoft if it is missing..."
    nsExec::ExecToStack '"$PLUGINSDIR\${RUNTIME_SETUP_NAME}" --download ${BOOTSTRAPPER_URL}${RUNTIME_SILENT}'
  !else
    File "/oname=WebView2RuntimeInstaller.exe" "${WEBVIEW_INSTALLER}"
    DetailPrint "Looking for the WebView2 Runtime, and installing it if it is missing..."
    nsExec::ExecToStack '"$PLUGINSDIR\${RUNTIME_SETUP_NAME}" --run "$PLUGINSDIR\WebView2RuntimeInstaller.exe"${RUNTIME_SILENT}'
  !endif
  Pop $0
  Pop $1
  ; The step's one line, without its line break.
  ${Do}
    StrCpy $2 $1 1 -1
    ${If} $2 != "$\n"
    ${AndIf} $2 != "$\r"
      ${ExitDo}
    ${EndIf}
    StrCpy $1 $1 -1
  ${Loop}
  ${If} $0 != 0
    ${If} $1 == ""
      StrCpy $1 "The WebView2 Runtime could not be installed ($0)."
    ${EndIf}
    !insertmacro FAIL_WITH "$1 ${PRODUCT} was not installed."
  ${EndIf}
  DetailPrint "$1"
  SetOutPath "$TEMP"
!endif
SectionEnd

Section "-Program"
  SetOutPath "$INSTDIR"
  File "/oname=corvanel.exe" "${EXECUTABLE}"
  File "/oname=WebView2Loader.dll" "${LOADER}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\corvanel.exe" "" "$INSTDIR\corvanel.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${PRODUCT_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\corvanel.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as the list of installed programs counts.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; The installation folder goes last, so that a script waiting for it to
; disappear knows that the uninstaller is done.
Section /o "un.Profile folder (${IDENTIFIER})" UN_PROFILE
  RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
SectionEnd

Section "un.Program" UN_PROGRAM
  SectionIn RO
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\corvanel.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever the user put there stays.
  RMDir "$INSTDIR"
SectionEnd

; An update: the program that started setup has to end before its file can
; be replaced, and it does so just after. A minute is far more than it
; takes; a setup that still finds the file in use fails, leaving the
; installed version as it was.
Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/WAITFOR=" $1
  ${IfNot} ${Errors}
    System::Call 'kernel32::WaitForSingleObject(p $1, i 60000) i .r2'
    System::Call 'kernel32::CloseHandle(p $1)'
  ${EndIf}
FunctionEnd

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEUSERDATA" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${UN_PROFILE} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
