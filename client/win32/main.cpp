// Client: the chat participant's program on Windows, from the login to leaving the chat.
//
// A GUI program: there is no console window to hide. The one ClientState lives for
// the whole run; the login dialog fills it through the ConnectionWorker, the chat
// dialog opens only when `closed` says a chat was joined, and the socket and the
// socket library are released once at the end. A worker still blocked in connect or
// receive ends with the process: nothing waits for it.
#include "chat_dialog.h"
#include "client_state.h"
#include "command_line.h"
#include "engine_calls.h"
#include "login.h"
#include "login_dialog.h"
#include "traffic.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

namespace {

// Read by the worker for the whole run, even after the login dialog has gone.
LoginRequest theLoginRequest;

// The options of this run; false when the run ends at once with *exitStatus, after
// the help, the version or a usage error has been shown.
bool readOptions(ClientOptions& options, int* exitStatus) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) return true;   // no arguments to be read: the defaults
    wchar_t message[2048];
    const CommandLineOutcome outcome = readCommandLine(argc, argv, options, message, 2048);
    LocalFree(argv);
    if (outcome == CommandLineOutcome::Run) return true;
    const bool error = outcome == CommandLineOutcome::Error;
    MessageBoxW(nullptr, message, L"Чат", MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
    *exitStatus = error ? 2 : 0;
    return false;
}

}   // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ClientOptions options;
    int exitStatus = 0;
    if (!readOptions(options, &exitStatus)) return exitStatus;

    ClientState& state = initClientState(theClientState());
    // The IPv4 address control of the login template; its result is not needed:
    // without it the login dialog cannot be shown, and the program ends.
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_INTERNET_CLASSES};
    InitCommonControlsEx(&classes);

    // Never destroyed: a late worker may still send to it while the process ends.
    static WindowPort* const loginPort = new WindowPort;

    const EngineCalls engine{ConnectionWorker, sendChatText,    pollAndReceive,
                             sendPendingTexts, hasPendingTexts, startDiscoveryOnChatPort};
    {
        LoginDialog login{state, theLoginRequest, *loginPort, engine};
        runLoginDialog(login);
    }
    if (!state.closed) {
        ChatDialog chat{state, engine, {}};
        chat.keepTranscript = options.keepTranscript;
        runChatDialog(chat);
    }
    closeClientSocket(state);
    return 0;
}
