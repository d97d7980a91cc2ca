/*
 * Turns the command line into a BridgeOptions value that starts from its defaults. Each option's
 * text is checked in full before it is stored, and the first bad one ends the scan with one line
 * on `err` and a result that tells the caller to exit. Help and the version end it likewise, with
 * status 0. The scan uses getopt's global variables, so two threads must not parse at once.
 */
#include "bridge_options.h"

#include "chat_protocol.h"

#include <getopt.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace {

// A printf format: its one %s and four %d must keep the number, order and types of the arguments
// given under case 'h'.
const char HELP[] =
    "Usage: %s [--listen ADDRESS:PORT] [--server ADDRESS] [--allow-host NAME]...\n"
    "       [--resume-grace SECONDS]\n"
    "Lets browsers join the LAN chat: serves the chat page over HTTP and joins the\n"
    "Server on TCP port %d for every browser, as a Client does.\n"
    "\n"
    "  --listen ADDRESS:PORT  where the page is served (default 0.0.0.0:%d, every\n"
    "                         interface); participants open http://THIS-COMPUTER:PORT/\n"
    "  --server ADDRESS       the Server's IPv4 address or host name (default 127.0.0.1)\n"
    "  --allow-host NAME      another name the page may be opened by (a DNS name of\n"
    "                         this computer); its addresses, host name and localhost\n"
    "                         always are; up to %d times\n"
    "  --resume-grace SECONDS how long a participant whose page lost its connection\n"
    "                         keeps its place for the page to come back (default %d)\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n";

// With a null flag pointer, getopt_long returns the letter in the last column, which the switch
// then handles. The row of zeros ends the table. A new option that takes a value also needs its
// letter in the default branch's check for missing values.
const option LONG_OPTIONS[] = {
    {"listen", required_argument, nullptr, 'l'},
    {"server", required_argument, nullptr, 's'},
    {"allow-host", required_argument, nullptr, 'a'},
    {"resume-grace", required_argument, nullptr, 'g'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

const char* programName(const char* path) {
    // argv may be empty, in which case the caller passes null. Otherwise only the part after the
    // last slash is kept: /usr/bin/lanchat-web gives lanchat-web.
    if (!path || !*path) return "lanchat-web";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

BridgeOptions usageError() {
    // Starts from fresh defaults, so values read before the error do not reach the caller.
    BridgeOptions options;
    options.exitNow = true;
    options.exitStatus = 2;
    return options;
}

// "A.B.C.D:PORT" with a port of 1 to 65535.
bool parseListen(const char* text, BridgeOptions* options) {
    const char* colon = std::strrchr(text, ':');
    if (!colon) return false;
    const std::size_t addressLength = static_cast<std::size_t>(colon - text);
    if (addressLength == 0 || addressLength >= sizeof options->listenAddress) return false;
    char address[sizeof options->listenAddress] = {};
    std::memcpy(address, text, addressLength);
    std::uint32_t parsed = 0;
    // inet_addr's rule takes 255.255.255.255 for "no address"; it is no place to listen anyway.
    if (!net::parseDottedAddress(address, &parsed)) return false;

    const char* end = text + std::strlen(text);
    int port = 0;
    auto [stop, error] = std::from_chars(colon + 1, end, port);
    // The digits must reach the end of the text: 80x stops early and is refused, as is an empty
    // port. A number too large for int comes back as an error. `options` is written only after
    // this, so a refused text leaves it unchanged.
    if (error != std::errc() || stop != end || port < 1 || port > 65535) return false;
    std::memcpy(options->listenAddress, address, sizeof address);
    options->listenPort = port;
    return true;
}

// Letters, digits, dots and hyphens, as a Host header carries a DNS name (no
// port: the port is never compared).
bool isHostName(const char* text) {
    const std::size_t length = std::strlen(text);
    // At most 253 characters pass, so the name and its zero fit a row of allowedHosts.
    if (length == 0 || length >= HOST_NAME_SIZE) return false;
    for (const char* c = text; *c; ++c) {
        const bool letterOrDigit = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        // A colon is not among the allowed characters, so a name with a port, such as myhost:2501,
        // is refused.
        if (!letterOrDigit && *c != '.' && *c != '-') return false;
    }
    return true;
}

}   // namespace

BridgeOptions parseBridgeCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err) {
    const char* name = programName(argc > 0 ? argv[0] : nullptr);
    BridgeOptions options;
    opterr = 0;   // one line of our own instead of getopt's message
    optind = 0;   // a fresh scan each call (GNU getopt)
    int choice;
    // Only help and the version have short forms. The options with a value exist in the long form
    // alone, and their letters come from LONG_OPTIONS.
    while ((choice = getopt_long(argc, argv, "hV", LONG_OPTIONS, nullptr)) != -1) {
        switch (choice) {
        case 'h':
            std::fprintf(out, HELP, name, CHAT_PORT, WEB_PORT, MAX_ALLOWED_HOSTS, RESUME_GRACE_SECONDS);
            options.exitNow = true;
            // Returns at once, so arguments after this one are not checked.
            return options;
        case 'V':
            std::fprintf(out, "%s %s\n", name, CHAT_VERSION);
            options.exitNow = true;
            return options;
        case 'l':
            if (!parseListen(optarg, &options)) {
                std::fprintf(err, "%s: '%s' is not ADDRESS:PORT with an IPv4 address (see --help)\n", name, optarg);
                return usageError();
            }
            break;
        case 's':
            // A text that would not fit with its zero is refused here, before the copy. Whether
            // the name can be resolved is not checked.
            if (optarg[0] == '\0' || std::strlen(optarg) >= sizeof options.serverAddress) {
                std::fprintf(err, "%s: '%s' is no server address (see --help)\n", name, optarg);
                return usageError();
            }
            protocol::copyText(options.serverAddress, sizeof options.serverAddress, optarg);
            break;
        // The braces give the variables a scope of their own; without them the jump to a later
        // case would skip their initialisation, which C++ forbids.
        case 'g': {
            const char* end = optarg + std::strlen(optarg);
            int seconds = 0;
            auto [stop, error] = std::from_chars(optarg, end, seconds);
            // The whole text must be one number in range: 90 passes, while 1.5 stops at the dot
            // and is refused, as are 0 and 86401.
            if (error != std::errc() || stop != end || stop == optarg || seconds < 1 ||
                seconds > MAX_RESUME_GRACE_SECONDS) {
                std::fprintf(err, "%s: '%s' is not a number of seconds from 1 to %d (see --help)\n", name, optarg,
                             MAX_RESUME_GRACE_SECONDS);
                return usageError();
            }
            options.resumeGraceSeconds = seconds;
            break;
        }
        case 'a':
            if (!isHostName(optarg)) {
                std::fprintf(err, "%s: '%s' is no host name (see --help)\n", name, optarg);
                return usageError();
            }
            // Checked before the write: eight names fill rows 0 to 7, and a ninth is refused.
            // Unlike the other options, where the last value given wins, this one adds up.
            if (options.allowedHostCount == MAX_ALLOWED_HOSTS) {
                std::fprintf(err, "%s: --allow-host at most %d times (see --help)\n", name, MAX_ALLOWED_HOSTS);
                return usageError();
            }
            protocol::copyText(options.allowedHosts[options.allowedHostCount], HOST_NAME_SIZE, optarg);
            ++options.allowedHostCount;
            break;
        default:
            // For a long option without its value, getopt_long puts that option's letter in
            // optopt; for an unknown long option it leaves 0. By then optind has moved past the
            // word, so argv[optind - 1] is the one to name.
            if (optopt == 'l' || optopt == 's' || optopt == 'a' || optopt == 'g')
                std::fprintf(err, "%s: '%s' needs a value (see --help)\n", name, argv[optind - 1]);
            else if (optopt != 0)
                std::fprintf(err, "%s: unknown option '-%c' (see --help)\n", name, optopt);
            else
                std::fprintf(err, "%s: unknown option '%s' (see --help)\n", name, argv[optind - 1]);
            return usageError();
        }
    }
    // What is left from optind on is no option, including words after a bare --. The program takes
    // none, so the first is reported.
    if (optind < argc) {
        std::fprintf(err, "%s: unexpected argument '%s' (see --help)\n", name, argv[optind]);
        return usageError();
    }
    return options;
}
