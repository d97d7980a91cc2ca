// Shows both dialogs on the display it is given, as the program would, for checks
// from outside the process: what a screen reader reads of them (AT-SPI) and how large
// they open on a small screen with large fonts. Prints each window's frame, its
// minimum and the screen's available area, then "ready", and ends when its standard
// input closes.
#include "chat_dialog.h"
#include "dialog_bridge.h"
#include "fake_engine.h"
#include "login_dialog.h"
#include "traffic.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

void printWindow(const char* name, const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect room = window.screen()->availableGeometry();
    std::printf("%s frame %d %d %d %d minimum %d %d room %d %d %d %d\n", name, frame.x(), frame.y(), frame.width(),
                frame.height(), window.minimumWidth(), window.minimumHeight(), room.x(), room.y(), room.width(),
                room.height());
}

}   // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("dialogs_probe"));

    ClientState state;
    initClientState(state);
    std::strcpy(state.nicknames[0], "amber");
    std::strcpy(state.nicknames[1], "birch");
    state.ownIndex = 1;
    state.userCount = 2;
    state.closed = false;

    LoginRequest request;
    DialogBridge bridge;
    LoginDialog login(state, request, bridge, fakeEngine());
    login.show();
    login.appendLine(LOGIN_INFO_LIST, "Сервер ожидает 1 из 3 участников...");

    ChatDialog chat(state, fakeEngine());
    chat.show();
    dispatchChunk(state, &chat, "0:first line\n0:\xE2\xF2\xEE\xF0\xE0\xFF\n");   // "вторая"

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char byte = 0;
        if (read(STDIN_FILENO, &byte, 1) <= 0) application.quit();
    });
    // Once both are on the screen.
    QTimer shown;
    QObject::connect(&shown, &QTimer::timeout, &application, [&] {
        for (const QWidget* window : {static_cast<QWidget*>(&login), static_cast<QWidget*>(&chat)}) {
            if (window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) return;
        }
        shown.stop();
        printWindow("login", login);
        printWindow("chat", chat);
        std::printf("ready\n");
        std::fflush(stdout);
    });
    shown.start(20);
    return application.exec();
}
