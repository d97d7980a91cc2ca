// lanchat-web's command line: where the page is served, and which Server the
// browsers' participants join.
#pragma once

#include "login.h"
#include "net.h"

#include <cstdio>

inline constexpr int WEB_PORT = 2501;         // the page's HTTP port, beside the chat's 2500
inline constexpr int MAX_ALLOWED_HOSTS = 8;   // --allow-host given at most this often
inline constexpr int HOST_NAME_SIZE = 254;    // a DNS name's 253 characters and the zero
// How long a joined browser's Server connection waits for its page to come back
// (a reload, a phone asleep, Wi-Fi lost) before the participant leaves.
inline constexpr int RESUME_GRACE_SECONDS = 120;
inline constexpr int MAX_RESUME_GRACE_SECONDS = 24 * 60 * 60;

struct BridgeOptions {
    bool exitNow = false;   // help, the version or a usage error has been printed
    int exitStatus = 0;     // with exitNow: 0 after help or the version, 2 after a usage error
    // The address the page is served on: dotted IPv4; 0.0.0.0 is every interface.
    char listenAddress[net::IP_TEXT_SIZE] = "0.0.0.0";
    int listenPort = WEB_PORT;
    // The Server, as the Client's login takes it: dotted IPv4 or a host name.
    char serverAddress[ADDRESS_TEXT_SIZE] = "127.0.0.1";
    // Names the page may be opened by beside the bridge's own (host_check.h).
    char allowedHosts[MAX_ALLOWED_HOSTS][HOST_NAME_SIZE] = {};
    int allowedHostCount = 0;
    // How long a browser's Server connection waits for its page to come back.
    int resumeGraceSeconds = RESUME_GRACE_SECONDS;
};

// Reads the arguments with getopt_long. Help and the version go to `out`; a usage
// error is one line on `err`. Nothing else is done, so this runs before anything listens.
BridgeOptions parseBridgeCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err);
