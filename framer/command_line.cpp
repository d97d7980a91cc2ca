#include "command_line.h"

#include "command_line_texts.h"
#include "console_text.h"

#include <getopt.h>

#include <cstdarg>
#include <cstring>

namespace {

const option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

}   // namespace

namespace {

constexpr std::size_t TEXT_SIZE = 2048;   // the help with a long path, with room to spare

// Formats into a buffer of its own and writes it as console text (console_text.h).
// The arguments are the program's name and a user's argument, never a format.
[[gnu::format(printf, 2, 3)]] void printText(std::FILE* stream, const char* format, ...) {
    char text[TEXT_SIZE];
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    writeConsoleText(stream, text);
}

// The program's own name, without the folder it was started from (a Windows shell
// gives the whole path, with backslashes).
const char* programName(const char* path) {
    if (!path || !*path) return "lanchat-framer";
    const char* name = path;
    for (const char* at = path; *at; ++at) {
        if (isFolderSeparator(*at) && at[1]) name = at + 1;
    }
    return name;
}

}   // namespace

bool framerShouldExit(int argc, char** argv, std::FILE* out, std::FILE* err, int* exitStatus) {
    const char* name = programName(argc > 0 ? argv[0] : nullptr);
    *exitStatus = 0;
    // "/?" is how Windows programs are asked for help; it is no option or folder
    // of icons on any system, so it means help everywhere.
    if (argc > 1 && std::strcmp(argv[1], "/?") == 0) {
        printText(out, FRAMER_HELP, name);
        return true;
    }
    opterr = 0;   // one line of our own instead of getopt's message
    optind = 0;   // a fresh scan each call (GNU getopt)
    int choice = getopt_long(argc, argv, "hV", LONG_OPTIONS, nullptr);
    if (choice == 'h') {
        printText(out, FRAMER_HELP, name);
        return true;
    }
    if (choice == 'V') {
        printText(out, "%s %s\n", name, CHAT_VERSION);
        return true;
    }
    *exitStatus = 2;
    if (choice == '?' && optopt != 0)
        printText(err, "%s: неизвестный ключ '-%c' (см. --help)\n", name, optopt);
    else if (choice == '?')
        printText(err, "%s: неизвестный ключ '%s' (см. --help)\n", name, argv[optind - 1]);
    else if (optind < argc)
        printText(err, "%s: лишний аргумент '%s': значки берутся из рабочей папки (см. --help)\n", name, argv[optind]);
    else
        *exitStatus = 0;
    return *exitStatus != 0;
}
