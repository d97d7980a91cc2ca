/*
 * Replaces the engine with plain functions that follow a script and record their calls in two
 * process-wide objects. A test resets those objects, hands fakeEngine() to a dialog and then reads
 * what was recorded. The worker's record is guarded by a mutex, so the worker may run on another
 * thread; the traffic record has no lock.
 */
#include "fake_engine.h"

#include <sys/socket.h>
#include <unistd.h>

FakeWorker& FakeWorker::instance() {
    static FakeWorker worker;
    return worker;
}

// Call it only when no worker is running: one still blocked is not woken here, and one that ends
// later would set `finished` for the new run.
void FakeWorker::reset(WorkerScript newScript) {
    std::lock_guard guard(lock);
    script = newScript;
    runs = 0;
    finished = false;
    released = false;
    nickname.clear();
    addressText.clear();
    dialog = nullptr;
}

// The flag stays set until reset(), so a release that comes before the worker starts waiting is
// not lost.
void FakeWorker::release() {
    std::lock_guard guard(lock);
    released = true;
    changed.notify_all();
}

// True only after the worker's last call on the dialog.
bool FakeWorker::isFinished() {
    std::lock_guard guard(lock);
    return finished;
}

int FakeWorker::runCount() {
    std::lock_guard guard(lock);
    return runs;
}

namespace {

int fakeConnectionWorker(ClientState& state, LoginRequest& request) {
    FakeWorker& worker = FakeWorker::instance();
    WorkerScript script;
    {
        // The request is recorded before any wait, so a test can check it while the worker is
        // blocked. Waiting gives up the lock, which lets release() in.
        std::unique_lock guard(worker.lock);
        ++worker.runs;
        worker.nickname = request.nickname;
        worker.addressText = request.addressText;
        worker.dialog = request.dialog;
        script = worker.script;
        if (script == WorkerScript::Block) {
            worker.changed.wait(guard, [&] { return worker.released; });
        }
    }
    // The dialog is called without the lock, so isFinished() and runCount() are not held up
    // meanwhile.
    DialogPort* dialog = request.dialog;
    switch (script) {
    case WorkerScript::Record:
        break;
    case WorkerScript::Succeed:
    case WorkerScript::Block:
        dialog->appendLine(LOGIN_INFO_LIST, "Сокеты готовы");
        dialog->appendLine(LOGIN_INFO_LIST, "Чат начат!");
        dialog->appendLine(LOGIN_PARTICIPANTS_LIST, "борис");
        dialog->appendLine(LOGIN_PARTICIPANTS_LIST, "анна");
        // Set before the final button is shown, so a click on it finds the outcome in place.
        state.closed = false;
        dialog->setControlText(LOGIN_FINAL_BUTTON, "Начать чат");
        dialog->showControl(LOGIN_PARTICIPANTS_LABEL);
        dialog->showControl(LOGIN_PARTICIPANTS_LIST);
        dialog->showControl(LOGIN_FINAL_BUTTON);
        break;
    case WorkerScript::Fail:
        dialog->appendLine(LOGIN_INFO_LIST, "Ошибка! Неверный адрес или сервера на этом адресе не существует!");
        state.closed = true;
        dialog->setTitle("Чат - закрытие программы");
        dialog->setControlText(LOGIN_FINAL_BUTTON, "Закрыть чат");
        dialog->showControl(LOGIN_FINAL_BUTTON);
        break;
    }
    std::lock_guard guard(worker.lock);
    worker.finished = true;
    worker.changed.notify_all();
    return 0;
}

void fakeSendChatText(ClientState& state, const char* text, DialogPort* chatWindow) {
    FakeTraffic& traffic = FakeTraffic::instance();
    traffic.sent.emplace_back(text);
    chatWindow->appendLine(CHAT_LIST, text);
    chatWindow->setControlText(CHAT_INPUT, "");
    // With `waitingAfterSend` at 2, two sends leave 4 waiting, and four fakeSendPendingTexts calls
    // bring that to 0. `closeOnSend` stays set, so later sends close the chat too, until reset().
    traffic.waiting += traffic.waitingAfterSend;
    if (traffic.closeOnSend) {
        state.closed = true;
        chatWindow->appendLine(CHAT_LIST, "Сервер разорвал соединение! Нажмите пробел для окончания!");
    }
}

// Reads what is waiting; the end of the connection closes the chat.
void fakePollAndReceive(ClientState& state, DialogPort* chatWindow) {
    FakeTraffic& traffic = FakeTraffic::instance();
    ++traffic.polls;
    // The extra zero byte keeps a full chunk terminated.
    char chunk[CHUNK_RECEIVE_SIZE + 1] = {};
    const ssize_t received = recv(currentSocket(state), chunk, CHUNK_RECEIVE_SIZE, MSG_DONTWAIT);
    // A negative result, as when nothing is waiting, leaves the chat open and adds no line.
    if (received > 0) {
        chatWindow->appendLine(CHAT_LIST, chunk);
    } else if (received == 0) {
        state.closed = true;
        chatWindow->appendLine(CHAT_LIST, "Сервер разорвал соединение! Для окончания закройте окно!");
    }
}

// Writes one waiting text per call, as a socket with little room would.
void fakeSendPendingTexts(ClientState&, DialogPort*) {
    FakeTraffic& traffic = FakeTraffic::instance();
    ++traffic.pendingCalls;
    if (traffic.waiting > 0) {
        --traffic.waiting;
        ++traffic.writes;
    }
}

// A closed chat has nothing pending, even while `waiting` is above zero.
bool fakeHasPendingTexts(const ClientState& state) { return !state.closed && FakeTraffic::instance().waiting > 0; }

}   // namespace

FakeTraffic& FakeTraffic::instance() {
    static FakeTraffic traffic;
    return traffic;
}

// Assigns into the same object, so references from instance() stay valid.
void FakeTraffic::reset() { *this = FakeTraffic{}; }

EngineCalls fakeEngine() {
    return EngineCalls{fakeConnectionWorker, fakeSendChatText, fakePollAndReceive, fakeSendPendingTexts,
                       fakeHasPendingTexts};
}
