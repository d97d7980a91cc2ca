// The client's list boxes in long chats. For each list, in one run:
//   - the main thread's CPU time for one line to be added and painted (the median of
//     200 lines), with an empty list and again with a history of 100 000 lines, and
//     their ratio;
//   - the wall time for a flood of 100 000 lines to be on screen (the last one painted).
// The chat list is fed the real way: ChatLines written into a socket, received by the
// engine's pollAndReceive from the dialog's socket notifier. The login dialog's lists
// get their lines as the worker's bridge delivers them, one queued call per line.
// The chat list runs twice: without a transcript, and with one in a temporary
// folder (every line written, one sync per receive), so the transcript's cost is
// the ratio of the two rows.
//
//   list_bench [HISTORY]      (default 100000; the platform is offscreen unless
//                              QT_QPA_PLATFORM says otherwise)
#include "chat_dialog.h"
#include "chat_record.h"
#include "client_state.h"
#include "dialog_bridge.h"
#include "engine_calls.h"
#include "login_dialog.h"
#include "traffic.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr int DEFAULT_HISTORY = 100000;
constexpr int SAMPLE_LINES = 200;   // single lines timed at each history length
constexpr int WAIT_SECONDS = 600;   // a list that never shows its line ends the run

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double wallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Counts the lines a list had when its viewport was last painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(TemplateListBox& list) : list_(list) { list.viewport()->installEventFilter(this); }
    int paintedLines() const { return painted_; }

    // Runs the event loop until `lines` lines have been painted. False on time-out.
    bool waitForPainted(int lines) const {
        const QDeadlineTimer deadline(WAIT_SECONDS * 1000);
        while (painted_ < lines) {
            if (deadline.hasExpired()) {
                std::fprintf(stderr, "only %d of %d lines were painted\n", painted_, lines);
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted_ = list_.count();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TemplateListBox& list_;
    int painted_ = 0;
};

// How a list gets its lines: one line at a time, or a flood of `count`.
struct Feed {
    std::function<void(int number)> one;
    std::function<void(int count)> flood;   // returns at once; the lines arrive later
    std::function<void()> floodDone = [] {};
};

struct Figures {
    double emptyMs = 0;     // CPU per line, empty list
    double historyMs = 0;   // CPU per line, after the flood
    double floodSeconds = 0;
    bool ok = false;
};

// CPU of the main thread for one line, the median over SAMPLE_LINES lines each shown
// before the next: the median keeps a line that met a busy machine out of the figure.
double perLineMs(const Feed& feed, const PaintWatch& watch, bool& ok) {
    std::vector<double> costs;
    for (int i = 0; i < SAMPLE_LINES && ok; ++i) {
        const int before = watch.paintedLines();
        const double start = threadCpuSeconds();
        feed.one(before);
        ok = watch.waitForPainted(before + 1);
        costs.push_back((threadCpuSeconds() - start) * 1000);
    }
    if (costs.empty()) {
        return 0;
    }
    std::nth_element(costs.begin(), costs.begin() + costs.size() / 2, costs.end());
    return costs[costs.size() / 2];
}

Figures measure(const Feed& feed, const PaintWatch& watch, int history) {
    Figures figures;
    figures.ok = true;
    figures.emptyMs = perLineMs(feed, watch, figures.ok);
    const int target = watch.paintedLines() + history;
    const double start = wallSeconds();
    feed.flood(history);
    figures.ok = figures.ok && watch.waitForPainted(target);
    figures.floodSeconds = wallSeconds() - start;
    feed.floodDone();
    figures.historyMs = perLineMs(feed, watch, figures.ok);
    return figures;
}

// A ChatLine from participant 0 in code page 1251: "Привет, ..." and a number.
std::string chatLine(int number) {
    return "0:\xCF\xF0\xE8\xE2\xE5\xF2, how is it going today? line " + std::to_string(number) + "\n";
}

bool writeAll(int socket, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(socket, bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// transcriptFolder nullptr: no transcript.
Figures benchChatList(int history, const char* transcriptFolder) {
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        return {};
    }
    ClientState& state = initClientState(theClientState());
    setSocket(state, ends[0]);
    state.ownIndex = 1;
    std::strcpy(state.nicknames[0], "\xE1\xEE\xF0\xE8\xF1");   // борис
    std::strcpy(state.nicknames[1], "\xE0\xED\xFF");           // аня
    state.userCount = 2;
    state.closed = false;

    const EngineCalls engine{nullptr, sendChatText, pollAndReceive};
    ChatDialog dialog(state, engine);
    if (transcriptFolder != nullptr && !startTranscript(state, &dialog, transcriptFolder)) {
        return {};
    }
    dialog.show();
    (void)QTest::qWaitForWindowExposed(&dialog);
    auto* list = dialog.control<TemplateListBox>(CHAT_LIST);
    PaintWatch watch(*list);

    std::thread writer;
    Feed feed;
    feed.one = [&](int number) { writeAll(ends[1], chatLine(number)); };
    feed.flood = [&](int count) {
        writer = std::thread([&, count] {
            std::string batch;
            for (int i = 0; i < count; ++i) {
                batch += chatLine(i);
                if (batch.size() > 64 * 1024 || i + 1 == count) {
                    writeAll(ends[1], batch);
                    batch.clear();
                }
            }
        });
    };
    feed.floodDone = [&] { writer.join(); };
    const Figures figures = measure(feed, watch, history);
    if (writer.joinable()) {
        writer.join();
    }
    dialog.hide();
    endTranscript(state);
    ::close(ends[1]);
    closeClientSocket(state);
    return figures;
}

Figures benchLoginList(int list, int history) {
    static ClientState state;
    static LoginRequest request;
    static DialogBridge* const bridge = new DialogBridge;   // outlives every dialog
    initClientState(state);
    LoginDialog dialog(state, request, *bridge, EngineCalls{});
    dialog.show();
    dialog.showControl(list);
    (void)QTest::qWaitForWindowExposed(&dialog);
    auto* box = dialog.control<TemplateListBox>(list);
    PaintWatch watch(*box);

    auto line = [](int number) { return "Пользователь участник номер " + std::to_string(number); };
    Feed feed;
    feed.one = [&](int number) { dialog.appendLine(list, line(number).c_str()); };
    feed.flood = [&](int count) {
        for (int i = 0; i < count; ++i) {
            QMetaObject::invokeMethod(
                &dialog, [&dialog, list, text = line(i)] { dialog.appendLine(list, text.c_str()); },
                Qt::QueuedConnection);
        }
    };
    return measure(feed, watch, history);
}

void printRow(const char* name, const Figures& figures) {
    if (!figures.ok) {
        std::printf("| %s | failed | | | |\n", name);
        return;
    }
    std::printf("| %s | %.3f | %.3f | %.2f | %.2f |\n", name, figures.emptyMs, figures.historyMs,
                figures.historyMs / figures.emptyMs, figures.floodSeconds);
    std::fflush(stdout);
}

}   // namespace

int main(int argc, char** argv) {
    int history = DEFAULT_HISTORY;
    if (argc > 1) {
        const std::string_view text(argv[1]);
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), history);
        if (error != std::errc() || end != text.data() + text.size() || history < 1) {
            std::fprintf(stderr, "usage: %s [HISTORY]\n", argv[0]);
            return 2;
        }
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setCursorFlashTime(0);   // no blinking cursor in the CPU figures

    std::printf("History: %d lines; CPU of the window's thread per line, median of 200.\n\n", history);
    std::printf("| List | ms per line, empty | ms per line at %d | ratio | %d-line flood on screen, s |\n", history,
                history);
    std::printf("|---|---|---|---|---|\n");
    std::fflush(stdout);
    const Figures chat = benchChatList(history, nullptr);
    printRow("chat list 1013", chat);
    QTemporaryDir transcripts;
    const Figures kept = benchChatList(history, transcripts.path().toLocal8Bit().constData());
    printRow("chat list 1013, transcript kept", kept);
    const Figures info = benchLoginList(LOGIN_INFO_LIST, history);
    printRow("information list 1008", info);
    const Figures participants = benchLoginList(LOGIN_PARTICIPANTS_LIST, history);
    printRow("participants list 1010", participants);
    if (chat.ok && kept.ok) {
        std::printf("\nTranscript kept / not kept: %.2f per line (empty list), %.2f for the flood\n",
                    kept.emptyMs / chat.emptyMs, kept.floodSeconds / chat.floodSeconds);
    }
    return chat.ok && kept.ok && info.ok && participants.ok ? 0 : 1;
}
