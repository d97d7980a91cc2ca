// The login: find the server, connect, send the nickname, take in the roster.
// Runs on the ConnectionWorker thread and reports every step to the login dialog.
#include "login.h"

#include "dialog_text.h"
#include "net.h"
#include "roster.h"

#include <cstring>

namespace {

const char* const LOCAL_SERVER_ADDRESS = "127.0.0.1";

// Own result codes beside the errno values of failed socket calls.
constexpr int NAME_NOT_FOUND = -1;
constexpr int BROKEN_CONNECTION = -2;   // also: the connect timed out or was refused

void report(ClientState& state, const DialogText& line) {
    dialog::appendLine(state.dialogWindow, LOGIN_INFO_LIST, line);
}

void report(ClientState& state, const char* line) { report(state, DialogText(line)); }

void reportSocketsReady(ClientState& state) { report(state, "Сокеты готовы"); }
void reportAddressResolved(ClientState& state) { report(state, "Проверка адреса завершена!"); }
void reportConnected(ClientState& state) { report(state, "Соединение с сервером установлено!"); }

void callHook(ClientHook hook, ClientState& state) {
    if (hook) hook(state);
}

}   // namespace

int ConnectionWorker(ClientState& state, LoginRequest& request) {
    return connectionWorkerOnPort(state, request, CHAT_PORT);
}

int connectionWorkerOnPort(ClientState& state, LoginRequest& request, int port) {
    bool joined = connectAndRegisterOnPort(state, request.addressText, request.nickname, request.dialog, port);
    state.closed = !joined;
    if (!joined) {
        dialog::setTitle(request.dialog, DialogText("Чат - закрытие программы"));
        dialog::setControlText(request.dialog, LOGIN_FINAL_BUTTON, "Закрыть чат");
        dialog::showControl(request.dialog, LOGIN_FINAL_BUTTON);
    }
    return 0;
}

bool connectAndRegisterOnPort(ClientState& state, char* address, const char* nickname, DialogPort* dialog, int port) {
    state.dialogWindow = dialog;
    state.port = port;
    setSocket(state, net::NO_SOCKET);

    // The caller's field holds an empty text when the server runs on this computer;
    // it is at least ADDRESS_TEXT_SIZE bytes, like the LoginRequest's.
    if (address[0] == '\0') protocol::copyText(address, ADDRESS_TEXT_SIZE, LOCAL_SERVER_ADDRESS);
    protocol::copyText(state.serverAddress, SERVER_ADDRESS_SIZE, address);

    state.onSocketsReady = reportSocketsReady;
    state.onAddressResolved = reportAddressResolved;
    state.onConnected = reportConnected;

    int outcome = startSockets(state);
    if (outcome == 0) outcome = connectToServer(state);

    if (outcome == 0) {
        report(state, "Сервер продолжает искать клиентов...");
        return registerNickname(state, nickname);
    }
    if (outcome == NAME_NOT_FOUND) {
        report(state, "Ошибка! Неверная структура адреса!");
    } else if (outcome == BROKEN_CONNECTION) {
        report(state, "Ошибка! Неверный адрес или сервера на этом адресе не существует!");
    } else {
        report(state, DialogText("Ошибка создания клиента №").number(outcome));
    }
    return false;
}

int startSockets(ClientState& state) {
    // Windows Sockets need starting; with BSD sockets this step only announces itself.
    int failed = net::startup();
    if (failed != 0) return failed;
    state.socketsStarted = true;
    callHook(state.onSocketsReady, state);
    // A socket that cannot be created shows in the connect that follows, which
    // fails on the missing descriptor and reports its error code.
    setSocket(state, net::createTcpSocket());
    return 0;
}

int connectToServer(ClientState& state) {
    std::uint32_t server = 0;
    if (!net::parseDottedAddress(state.serverAddress, &server) && !net::lookUpAddress(state.serverAddress, &server)) {
        closeClientSocket(state);   // the socket and the socket library
        return NAME_NOT_FOUND;
    }
    callHook(state.onAddressResolved, state);

    int error = net::connectWithTimeout(currentSocket(state), server, state.port, state.connectTimeoutMs);
    if (error != 0) return net::isUnreachable(error) ? BROKEN_CONNECTION : error;
    // A server whose machine leaves the network ends the chat as a closed connection does.
    net::detectDeadPeer(currentSocket(state), state.deadPeerLimitMs);

    callHook(state.onConnected, state);
    return 0;
}

bool registerNickname(ClientState& state, const char* nickname) {
    net::Socket socket = currentSocket(state);
    DialogPort* dialog = state.dialogWindow;

    // A failed or short send shows in the receive that follows.
    net::sendBlocking(socket, nickname, strnlen(nickname, NICK_SIZE - 1));

    char roster[ROSTER_RECEIVE_SIZE + 1] = {};   // the roster is read as zero-terminated text
    int outcome = 0;
    if (net::receive(socket, roster, ROSTER_RECEIVE_SIZE) < 0) {
        int error = net::lastError();
        outcome = net::isDisconnect(error) ? BROKEN_CONNECTION : error;
    }

    report(state, "Клиенты подключены. Обработка полученных данных!");
    if (outcome == BROKEN_CONNECTION) {
        report(state, "Сервер разорвал соединение!Для окончания закройте окно!");
        state.closed = true;
        dialog::setTitle(dialog, DialogText("Чат - сервер разорвал соединение"));
        return false;
    }
    if (outcome != 0) {
        report(state, DialogText("Ошибка получения текста №").number(outcome).text("!"));
        return false;
    }

    if (!readRoster(state, nickname, roster)) return false;

    report(state, "Чат начат!");
    for (int index = 0; index < state.userCount && index < MAX_CLIENTS; ++index)
        dialog::appendLine(dialog, LOGIN_PARTICIPANTS_LIST, DialogText().wire(state.nicknames[index], NICK_SIZE - 1));

    // The final button ends the login dialog, and the entry then acts on `closed`:
    // it must be final before the button can be pressed.
    state.closed = false;
    dialog::setControlText(dialog, LOGIN_FINAL_BUTTON, "Начать чат");
    dialog::showControl(dialog, LOGIN_PARTICIPANTS_LABEL);
    dialog::showControl(dialog, LOGIN_PARTICIPANTS_LIST);
    dialog::showControl(dialog, LOGIN_FINAL_BUTTON);
    return true;
}
