/*
 * Parses the command line without an application object and tells the caller whether to stop, and
 * with which status. The arguments are matched against the client's own options and the toolkit's
 * hidden ones, then judged in a fixed order: parse errors, help, version, stray positional
 * arguments. Only a run that passes all of these gets its options filled in. argv is read but not
 * changed, so the toolkit's options are still there afterwards.
 */
#include "command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

// The toolkit's own options (QGuiApplication and QApplication). They are accepted here
// and stay in argv for QApplication, which acts on them.
const char* const TOOLKIT_OPTIONS_WITH_VALUE[] = {
    "platform",   "platformpluginpath", "platformtheme", "plugin",      "display",  "style",
    "stylesheet", "qwindowgeometry",    "qwindowtitle",  "qwindowicon", "geometry", "session",
};
const char* const TOOLKIT_FLAGS[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

const char DESCRIPTION[] =
    "Участник текстового чата в локальной сети: окно входа (ник и IPv4-адрес сервера, TCP-порт 2500),\n"
    "затем окно чата. Esc или кнопка закрытия окна — выход.\n"
    "Переписка каждого чата сохраняется в отдельный файл в $XDG_DATA_HOME/lanchat/\n"
    "(обычно ~/.local/share/lanchat/), с именем по дате и времени начала чата.\n"
    "Понимает и ключи самого Qt: -platform, -display, -style и другие.";

void addToolkitOptions(QCommandLineParser& parser) {
    for (const char* name : TOOLKIT_OPTIONS_WITH_VALUE) {
        // The value name makes the option take a value. Without it, the "xcb" of "-platform xcb"
        // would count as a positional argument and end the run with status 2.
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : TOOLKIT_FLAGS) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// The argument as it was typed ("--bogus=1") for an unknown option's name ("bogus").
QString typedArgument(const QStringList& arguments, const QString& optionName) {
    for (const QString& argument : arguments) {
        // Strips every leading dash, then compares what stands before the first '=': "--bogus=1"
        // becomes "bogus=1", then "bogus". The first match wins.
        QString bare = argument;
        while (bare.startsWith(QLatin1Char('-'))) bare.remove(0, 1);
        if (argument.startsWith(QLatin1Char('-')) && bare.section(QLatin1Char('='), 0, 0) == optionName)
            return argument;
    }
    // No argument matched, so the message shows the bare name.
    return optionName;
}

}   // namespace

// Keeps what follows the last slash: "/usr/bin/lanchat-client" gives "lanchat-client". A missing
// or empty argv[0] gives the default name. The result points into argv or at a literal, so the
// caller must not free it.
const char* clientProgramName(int argc, char** argv) {
    const char* name = argc > 0 && argv[0][0] ? argv[0] : "lanchat-client";
    const char* slash = std::strrchr(name, '/');
    return slash ? slash + 1 : name;
}

bool clientShouldExit(int argc, char** argv, int* exitStatus, ClientOptions* options) {
    const char* name = clientProgramName(argc, argv);
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // "-platform xcb" as the toolkit writes its options, not as -p -l -a ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QString::fromUtf8(DESCRIPTION));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("показать эту справку и выйти"));
    const QCommandLineOption version(QStringList{QStringLiteral("V"), QStringLiteral("version")},
                                     QStringLiteral("показать версию и выйти"));
    const QCommandLineOption noTranscript(QStringLiteral("no-transcript"), QStringLiteral("не сохранять переписку"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(noTranscript);
    addToolkitOptions(parser);

    *exitStatus = 2;
    // parse() only reports failure, whereas process() would print and exit by itself; this way the
    // wording and the status stay with this function.
    if (!parser.parse(arguments)) {
        if (!parser.unknownOptionNames().isEmpty())
            std::fprintf(stderr, "%s: неизвестный ключ '%s' (см. --help)\n", name,
                         qPrintable(typedArgument(arguments, parser.unknownOptionNames().constFirst())));
        else
            std::fprintf(stderr, "%s: %s (см. --help)\n", name, qPrintable(parser.errorText()));
        return true;
    }
    *exitStatus = 0;
    // Tested before the version and the positional arguments, so "-h -V extra" prints the help and
    // ends with 0.
    if (parser.isSet(help)) {
        // The parser's frame in the interface's language; without an application object
        // it cannot know the program's name either.
        QString text = parser.helpText();
        // Each replacement looks for the parser's exact English wording; where that is not found,
        // the text stays as it is.
        text.replace(QStringLiteral("Usage:"), QStringLiteral("Использование:"))
            .replace(QStringLiteral("<executable_name>"), QString::fromLocal8Bit(name))
            .replace(QStringLiteral("[options]"), QStringLiteral("[ключи]"))
            .replace(QStringLiteral("Options:"), QStringLiteral("Ключи:"));
        std::fputs(qPrintable(text), stdout);
        return true;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", name, CHAT_VERSION);
        return true;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "%s: лишний аргумент '%s' (см. --help)\n", name,
                     qPrintable(parser.positionalArguments().constFirst()));
        *exitStatus = 2;
        return true;
    }
    // Reached only when the run goes on; after an early return *options keeps what the caller put
    // there.
    if (options != nullptr) options->transcript = !parser.isSet(noTranscript);
    return false;
}
