/*
 * Spots a missing display before the toolkit starts, and keeps its messages in memory while it
 * does. One check reads only the environment and the arguments. The other two functions work as a
 * pair around the start: the first puts holdMessage in place and saves the previous handler, the
 * second puts that handler back and replays the queue in order. A fatal message never reaches the
 * queue, as it ends the process at once.
 */
#include "toolkit_start.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

struct HeldMessage {
    QtMsgType type;
    // Copied, because the log context carries only a bare pointer to the category.
    QByteArray category;
    QString text;
};

const char* heldProgramName = "lanchat-client";
QtMessageHandler usualHandler = nullptr;
QList<HeldMessage> held;

void sayNoDisplay(const char* programName) {
    std::fprintf(stderr,
                 "%s: нет графического дисплея (не заданы ни DISPLAY для X11, ни WAYLAND_DISPLAY для Wayland); "
                 "запустите программу на рабочем столе\n",
                 programName);
}

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        held.append({type, QByteArray(context.category ? context.category : "default"), text});
        return;
    }
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    // With both variables set the X11 one is shown: ":0" and "wayland-0" give ":0".
    if (display.isEmpty() && wayland.isEmpty())
        sayNoDisplay(heldProgramName);
    else
        std::fprintf(stderr, "%s: не удается открыть графический дисплей %s; запустите программу на рабочем столе\n",
                     heldProgramName, (display.isEmpty() ? wayland : display).constData());
    // _Exit need not flush open streams.
    std::fflush(stderr);
    std::_Exit(1);   // the toolkit is half started: nothing of it may run on
}

bool asksForPlatform(int argc, char** argv) {
    // A variable that is set but empty counts as not set.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-platform" || argument == "--platform" || argument.startsWith("-platform=") ||
            argument.startsWith("--platform="))
            return true;
    }
    return false;
}

}   // namespace

bool toolkitHasNoDisplay(int argc, char** argv, const char* programName) {
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        asksForPlatform(argc, argv))
        return false;
    sayNoDisplay(programName);
    return true;
}

void holdToolkitStartMessages(const char* programName) {
    // The pointer is kept, not the text, so the string must outlive the holding.
    heldProgramName = programName;
    usualHandler = qInstallMessageHandler(holdMessage);
}

void releaseToolkitStartMessages() {
    // Restored before the replay, so a message raised during the loop goes straight out instead of
    // growing the list being walked.
    qInstallMessageHandler(usualHandler);
    for (const HeldMessage& message : held) {
        QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        if (usualHandler)
            usualHandler(message.type, context, message.text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(message.text));
    }
    held.clear();
}
