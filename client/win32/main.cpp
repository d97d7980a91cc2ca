// Client: the chat participant's program on Windows, from the login to leaving the chat.
//
// A GUI program: there is no console window to hide. The one ClientState lives for
// the whole run; the login dialog fills it through the ConnectionWorker, the chat
// dialog opens only when `closed` says a chat was joined, and the socket and the
// socket library are released once at the end. A worker still blocked in connect or
// receive ends with the process: nothing waits for it.
#include "chat_dialog.h"
#include "client_state.h"
#include "engine_calls.h"
#include "login.h"
#include "login_dialog.h"
#include "traffic.h"

#include <windows.h>
#include <commctrl.h>

namespace {

// Read by the worker for the whole run, even after the login dialog has gone.
LoginRequest theLoginRequest;

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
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
        runChatDialog(chat);
    }
    closeClientSocket(state);
    return 0;
}
