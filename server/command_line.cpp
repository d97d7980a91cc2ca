#include "command_line.h"

#include "chat_protocol.h"
#include "help_text.h"
#include "userfiles.h"

#include <getopt.h>

#include <charconv>
#include <cstring>
#include <system_error>

namespace {

// The letters in the last column make each long option arrive as its short one; the row of zeros
// ends the table for getopt_long.
const option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The program's own name, without the folder it was started from (a Windows shell
// gives the whole path, with backslashes).
const char* programName(const char* path) {
    if (!path || !*path) return "lanchat-server";
    const char* name = path;
    for (const char* at = path; *at; ++at) {
        if (userfiles::isPathSeparator(*at) && at[1]) name = at + 1;
    }
    return name;
}

ServerOptions usageError() {
    ServerOptions options;
    options.exitNow = true;
    options.exitStatus = 2;
    return options;
}

// The whole argument as a decimal int, or false.
bool parseCount(const char* text, int* value) {
    const char* end = text + std::strlen(text);
    auto [stop, error] = std::from_chars(text, end, *value);
    // All three checks are needed: "5x" stops early, a number too large for int sets the error,
    // and empty text has nothing to parse. Leading blanks and a plus sign are refused too, but a
    // minus is accepted, so callers check the range.
    return error == std::errc() && stop == end && stop != text;
}

}   // namespace

ServerOptions parseServerCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err) {
    const char* name = programName(argc > 0 ? argv[0] : nullptr);
    // "/?" is how Windows programs are asked for help; it is no count or option on
    // any system, so it means help everywhere.
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "/?") == 0) {
            std::fprintf(out, SERVER_HELP, name, CHAT_PORT, MIN_CLIENTS, MAX_CLIENTS, name, CHAT_PORT);
            ServerOptions options;
            options.exitNow = true;
            return options;
        }
    }
    opterr = 0;   // one line of our own instead of getopt's message
    optind = 0;   // a fresh scan each call (GNU getopt)
    int choice;
    while ((choice = getopt_long(argc, argv, "hV", LONG_OPTIONS, nullptr)) != -1) {
        ServerOptions options;
        options.exitNow = true;
        switch (choice) {
        case 'h':
            std::fprintf(out, SERVER_HELP, name, CHAT_PORT, MIN_CLIENTS, MAX_CLIENTS, name, CHAT_PORT);
            return options;
        case 'V':
            std::fprintf(out, "%s %s\n", name, CHAT_VERSION);
            return options;
        default:
            if (optopt != 0)
                std::fprintf(err, "%s: unknown option '-%c' (see --help)\n", name, optopt);
            else
                std::fprintf(err, "%s: unknown option '%s' (see --help)\n", name, argv[optind - 1]);
            return usageError();
        }
    }

    ServerOptions options;
    if (optind >= argc) return options;
    if (argc - optind > 1) {
        std::fprintf(err, "%s: one participant count at most (see --help)\n", name);
        return usageError();
    }
    const char* text = argv[optind];
    int count = 0;
    if (!parseCount(text, &count)) {
        std::fprintf(err, "%s: '%s' is not a number of participants (see --help)\n", name, text);
        return usageError();
    }
    // The prompt's own check and message.
    if (count < MIN_CLIENTS || count > MAX_CLIENTS) {
        std::fprintf(err, "%s: Error! %d < %d or %d > %d\n", name, count, MIN_CLIENTS, count, MAX_CLIENTS);
        return usageError();
    }
    options.participantCount = count;
    return options;
}

std::chrono::milliseconds holdLimitFromEnvironment(const char* text, std::chrono::milliseconds fallback) {
    constexpr int DAY_MS = 24 * 60 * 60 * 1000;
    int value = 0;
    // The order matters: parseCount() cannot take null, and value means something only once it has
    // succeeded. "250" gives 250 ms, while "0", "10s" and 86400001, one past a day, give the
    // fallback.
    if (!text || !parseCount(text, &value) || value < 1 || value > DAY_MS) return fallback;
    return std::chrono::milliseconds(value);
}
