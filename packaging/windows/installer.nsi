; The installer for Windows, built with makensis by scripts/package-windows.sh beside
; the zip, from the zip's own folder (paths here are relative to this folder):
;   makensis -DVERSION=1.0 -DSTAGE=<the zip's folder> -DOUTFILE=<setup.exe> installer.nsi
; It installs into Program Files, puts the Client and the Server into the Start menu,
; appears in the installed programs with its version, and lets Server.exe take chat
; connections on TCP port 2500, and the clients' questions for it on UDP port 2500,
; from private and domain networks. Its pages and Start menu entries are Russian on a
; Russian Windows and English on every other (the language of the user's Windows
; picks one of the two). "setup.exe /S"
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

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${FOLDER}"
Icon "lanchat-client.ico"
UninstallIcon "lanchat-client.ico"
BrandingText "${PRODUCT} ${VERSION}"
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

; English first: the one a Windows in a third language gets.
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Russian.nlf"

; The Start menu's folder and entries, in each language. The uninstaller removes the
; entries of both: the Windows may have changed its language since the install.
!define MENU_EN "LAN chat"
!define CLIENT_EN "LAN chat client"
!define SERVER_EN "LAN chat server"
!define README_EN "README"
!define MENU_RU "Чат для локальной сети"
!define CLIENT_RU "Клиент чата"
!define SERVER_RU "Сервер чата"
!define README_RU "Описание"
LangString MENU ${LANG_ENGLISH} "${MENU_EN}"
LangString MENU ${LANG_RUSSIAN} "${MENU_RU}"
LangString CLIENT ${LANG_ENGLISH} "${CLIENT_EN}"
LangString CLIENT ${LANG_RUSSIAN} "${CLIENT_RU}"
LangString SERVER ${LANG_ENGLISH} "${SERVER_EN}"
LangString SERVER ${LANG_RUSSIAN} "${SERVER_RU}"
LangString README ${LANG_ENGLISH} "${README_EN}"
LangString README ${LANG_RUSSIAN} "${README_RU}"
LangString CLIENT_TIP ${LANG_ENGLISH} "Take part in a chat"
LangString CLIENT_TIP ${LANG_RUSSIAN} "Участвовать в чате"
LangString SERVER_TIP ${LANG_ENGLISH} "Hold a chat for the participants"
LangString SERVER_TIP ${LANG_RUSSIAN} "Провести чат для участников"
LangString TCP_RULE ${LANG_ENGLISH} "Firewall rule for TCP port 2500: exit status"
LangString TCP_RULE ${LANG_RUSSIAN} "Правило брандмауэра для TCP-порта 2500: код выхода"
LangString UDP_RULE ${LANG_ENGLISH} "Firewall rule for UDP port 2500: exit status"
LangString UDP_RULE ${LANG_RUSSIAN} "Правило брандмауэра для UDP-порта 2500: код выхода"

; removeMenu <folder> <client> <server> <readme>: one language's Start menu entries.
!macro removeMenu FOLDER CLIENT SERVER README
    Delete "$SMPROGRAMS\${FOLDER}\${CLIENT}.lnk"
    Delete "$SMPROGRAMS\${FOLDER}\${SERVER}.lnk"
    Delete "$SMPROGRAMS\${FOLDER}\${README}.lnk"
    RMDir "$SMPROGRAMS\${FOLDER}"
!macroend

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

    ; A reinstall in the other language leaves one set of entries, not two.
    !insertmacro removeMenu "${MENU_EN}" "${CLIENT_EN}" "${SERVER_EN}" "${README_EN}"
    !insertmacro removeMenu "${MENU_RU}" "${CLIENT_RU}" "${SERVER_RU}" "${README_RU}"
    CreateDirectory "$SMPROGRAMS\$(MENU)"
    CreateShortcut "$SMPROGRAMS\$(MENU)\$(CLIENT).lnk" "$INSTDIR\Client.exe" "" "" "" SW_SHOWNORMAL "" "$(CLIENT_TIP)"
    CreateShortcut "$SMPROGRAMS\$(MENU)\$(SERVER).lnk" "$INSTDIR\Server.exe" "" "" "" SW_SHOWNORMAL "" "$(SERVER_TIP)"
    CreateShortcut "$SMPROGRAMS\$(MENU)\$(README).lnk" "$INSTDIR\README.txt"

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
    DetailPrint "$(TCP_RULE) $0"
    ; The participants' programs find the server by asking on UDP port 2500. Both rules
    ; carry one name, so that the one delete above and at uninstall removes them both.
    nsExec::ExecToLog 'netsh advfirewall firewall add rule name="${FIREWALL_RULE}" dir=in action=allow program="$INSTDIR\Server.exe" protocol=UDP localport=2500 profile=private,domain enable=yes'
    Pop $0
    DetailPrint "$(UDP_RULE) $0"
SectionEnd

Section Uninstall
    SetShellVarContext all
    SetRegView 64
    nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}"'
    Pop $0

    !insertmacro removeMenu "${MENU_EN}" "${CLIENT_EN}" "${SERVER_EN}" "${README_EN}"
    !insertmacro removeMenu "${MENU_RU}" "${CLIENT_RU}" "${SERVER_RU}" "${README_RU}"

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
    ; which Windows would delete only at its next start (and then leave empty). A
    ; hidden command shell that outlives the copy takes that folder away once the
    ; copy has ended: it tries after 2, 5, 15 and 45 seconds, in case the copy is
    ; slow to end. The uninstaller's window closes by itself when it is done, so that
    ; the copy ends at once, not when someone clicks "Close". Only that folder: run
    ; in place ("_?=" given), $EXEDIR is the installation's.
    StrCpy $1 "$TEMP\~nsu"
    StrLen $2 $1
    StrCpy $3 "$EXEDIR" $2
    ${If} $3 == $1
        SetAutoClose true
        ; The shell starts in $OUTDIR, and its console with it: a process's current
        ; folder cannot be removed, so neither must be the copy's.
        SetOutPath "$TEMP"
        !define REMOVE_COPY 'rmdir /s /q "$EXEDIR" 2>nul'
        ExecShell "open" "$SYSDIR\cmd.exe" '/c ping -n 3 127.0.0.1 >nul & ${REMOVE_COPY} & ping -n 4 127.0.0.1 >nul & ${REMOVE_COPY} & ping -n 11 127.0.0.1 >nul & ${REMOVE_COPY} & ping -n 31 127.0.0.1 >nul & ${REMOVE_COPY}' SW_HIDE
    ${EndIf}
SectionEnd
