/*
 * Parses the command line, runs one chat server between installing and restoring the terminal, and
 * returns the server's exit status.
 */
#include "chat_server.h"
#include "command_line.h"
#include "console_input.h"
#include "terminal.h"

#include <clocale>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    ServerOptions options = parseServerCommandLine(argc, argv, stdout, stderr);
    if (options.exitNow) return options.exitStatus;

    // The terminal's character set, for showing the participants' bytes.
    std::setlocale(LC_ALL, "");
    terminal::install();
    int status;
    {
        // The inner block destroys the server before terminal::restore(), so its destructor still
        // runs with the terminal installed; status is copied out first.
        auto server = std::make_unique<ChatServer>();
        server->givenParticipantCount = options.participantCount;
        server->holdLimit = holdLimitFromEnvironment(std::getenv("LANCHAT_HOLD_LIMIT_MS"), HOLD_LIMIT);
        server->deadPeerLimitMs = net::deadPeerLimitMs();
        server->run();
        console::pause();
        status = server->exitStatus();
    }
    terminal::restore();
    return status;
}
