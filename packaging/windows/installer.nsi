; The installer for Windows, built with makensis by scripts/package-windows.sh beside
; the zip, from the zip's own folder (paths here are relative to this folder):
;   makensis -DVERSION=1.0 -DSTAGE=<the zip's folder> -DOUTFILE=<setup.exe> installer.nsi
; It installs into Program Files, puts the Client and the Server into the Start menu,
; appears in the installed programs with its version, and lets Server.exe take chat
; connections on TCP port 2500 from private and domain networks. "setup.exe /S"
; installs and "uninstall.exe /S" removes everything again without a question, so
; that a classroom of PCs can be set up from one script.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!include LogicLib.nsh

!ifndef VERSION | STAGE | OUTFILE
  !error "give -DVERSION=, -DSTAGE= and -DOUTFILE="
!endif

!define PRODUCT "LAN chat"
!define FOLDER "LanChat"
!define PUBLISHER "The LAN chat developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${FOLDER}"
!define FIREWALL_RULE "LAN chat server"
!define START_MENU "$SMPROGRAMS\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${FOLDER}"
Icon "lanchat.ico"
UninstallIcon "lanchat.ico"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}, MIT License"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section
    SetShellVarContext all
    SetRegView 64
    SetOutPath "$INSTDIR"
    File "${STAGE}/Client.exe"
    File "${STAGE}/Server.exe"
    File "${STAGE}/framer.exe"
    File "${STAGE}/README.txt"
    File "${STAGE}/LICENSE.txt"
    SetOutPath "$INSTDIR\licenses"
    File "${STAGE}/licenses/*.txt"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "${START_MENU}"
    CreateShortcut "${START_MENU}\${PRODUCT} client.lnk" "$INSTDIR\Client.exe"
    CreateShortcut "${START_MENU}\${PRODUCT} server.lnk" "$INSTDIR\Server.exe"
    CreateShortcut "${START_MENU}\README.lnk" "$INSTDIR\README.txt"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Client.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" 900   ; KiB

    ; Incoming chat connections for Server.exe alone, and only where the network is
    ; trusted: a network marked Public stays closed. An old rule of an earlier
    ; install goes first, so that there is never more than one.
    nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}"'
    Pop $0
    nsExec::ExecToLog 'netsh advfirewall firewall add rule name="${FIREWALL_RULE}" dir=in action=allow program="$INSTDIR\Server.exe" protocol=TCP localport=2500 profile=private,domain enable=yes'
    Pop $0
    DetailPrint "Firewall rule for TCP port 2500: exit status $0"
SectionEnd

Section Uninstall
    SetShellVarContext all
    SetRegView 64
    nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}"'
    Pop $0

    Delete "${START_MENU}\${PRODUCT} client.lnk"
    Delete "${START_MENU}\${PRODUCT} server.lnk"
    Delete "${START_MENU}\README.lnk"
    RMDir "${START_MENU}"

    ; Only the files the installer put there: whatever a user saved in the folder stays.
    Delete "$INSTDIR\Client.exe"
    Delete "$INSTDIR\Server.exe"
    Delete "$INSTDIR\framer.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\licenses\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\licenses\GPL-3.txt"
    Delete "$INSTDIR\licenses\gcc-runtime.txt"
    Delete "$INSTDIR\licenses\mingw-w64.txt"
    RMDir "$INSTDIR\licenses"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"

    ; The uninstaller runs as a copy of itself in a folder of the temporary folder,
    ; which Windows would delete only at its next start. A hidden command shell that
    ; outlives the copy takes that folder away a moment after it has ended. Only that
    ; folder: run in place ("_?=" given), $EXEDIR is the installation's.
    StrCpy $1 "$TEMP\~nsu"
    StrLen $2 $1
    StrCpy $3 "$EXEDIR" $2
    ${If} $3 == $1
        ExecShell "open" "$SYSDIR\cmd.exe" '/c ping -n 3 127.0.0.1 >nul & cd /d "$TEMP" & rmdir /s /q "$EXEDIR"' SW_HIDE
    ${EndIf}
SectionEnd
