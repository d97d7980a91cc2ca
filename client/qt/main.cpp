// Client: the chat participant's program, from the login to leaving the chat.
//
// There is no console window to hide on Linux. The one ClientState lives for the
// whole run; the login dialog fills it through the ConnectionWorker, the chat
// dialog opens only when `closed` says a chat was joined, and the socket is closed
// once at the end. A worker still blocked in connect or receive ends with the
// process: nothing waits for it. Every chat is written to a transcript as it goes
// (chat_record.h), unless --no-transcript says not to.
#include "chat_dialog.h"
#include "chat_record.h"
#include "client_state.h"
#include "command_line.h"
#include "dialog_bridge.h"
#include "engine_calls.h"
#include "login.h"
#include "login_dialog.h"
#include "qt_translation.h"
#include "toolkit_start.h"
#include "traffic.h"
#include "window_icon.h"

#include <QApplication>

namespace {

// Read by the worker for the whole run, even after the login dialog has gone.
LoginRequest theLoginRequest;

}   // namespace

int main(int argc, char** argv) {
    int exitStatus = 0;
    ClientOptions options;
    if (clientShouldExit(argc, argv, &exitStatus, &options)) return exitStatus;

    if (toolkitHasNoDisplay(argc, argv, clientProgramName(argc, argv))) return 1;
    holdToolkitStartMessages(clientProgramName(argc, argv));
    QApplication application(argc, argv);
    releaseToolkitStartMessages();
    application.setApplicationName(QStringLiteral("Client"));
    application.setDesktopFileName(QStringLiteral("lanchat-client"));
    application.setWindowIcon(clientWindowIcon());
    installRussianQtTranslation(application);

    // Never destroyed: a late worker may still call it while the process ends.
    static DialogBridge* const bridge = new DialogBridge;

    ClientState& state = initClientState(theClientState());
    const EngineCalls engine{ConnectionWorker, sendChatText,    pollAndReceive,
                             sendPendingTexts, hasPendingTexts, startDiscoveryOnChatPort};
    {
        LoginDialog login(state, theLoginRequest, *bridge, engine);
        login.exec();
    }
    if (!state.closed) {
        ChatDialog chat(state, engine);
        // Before the first line comes, so that the transcript has them all.
        if (options.transcript) startTranscript(state, &chat);
        chat.exec();
        endTranscript(state);
    }
    closeClientSocket(state);
    bridge->shutDown();
    return 0;
}
