// The Client's side of the latency benchmark: one participant through the client
// engine, as the Client's dialogs drive it. It joins with the nickname given,
// then sends every line of standard input as one text with sendChatText, at once
// when the line comes, and keeps taking what the Server sends; "ended" once the
// engine has ended the chat (the dead-peer test waits for it).
//   engine_participant NICKNAME [ADDRESS]     (the Server at ADDRESS or 127.0.0.1, port 2500)
#include "client_state.h"
#include "login.h"
#include "traffic.h"
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

int chatEnded() {
    std::printf("ended\n");
    return 0;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: engine_participant NICKNAME [ADDRESS]\n");
        return 2;
    }
    static ClientState state;
    initClientState(state);
    LoginRequest request;
    protocol::copyText(request.nickname, sizeof request.nickname, argv[1]);
    if (argc == 3) protocol::copyText(request.addressText, sizeof request.addressText, argv[2]);
    ConnectionWorker(state, request);
    if (state.closed) {
        std::fprintf(stderr, "engine_participant: no chat\n");
        return 1;
    }
    std::printf("joined\n");
    std::fflush(stdout);

    // Waits on the Server and standard input together, as the Client's notifier does.
    char pending[4 * (CHAT_TEXT_MAX_LENGTH + 1)] = {};
    std::size_t held = 0;
    for (;;) {
        pollfd watches[2] = {{static_cast<int>(currentSocket(state)), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(watches, 2, -1) < 0) continue;
        if (watches[0].revents != 0) {
            pollAndReceive(state, nullptr);
            if (state.closed) return chatEnded();
        }
        if (watches[1].revents == 0) continue;
        const ssize_t got = ::read(STDIN_FILENO, pending + held, sizeof pending - 1 - held);
        if (got <= 0) return 0;
        held += static_cast<std::size_t>(got);
        pending[held] = '\0';
        // Every whole line is one text, sent the moment it is read.
        char* start = pending;
        for (char* end = std::strchr(start, '\n'); end; end = std::strchr(start, '\n')) {
            *end = '\0';
            if (*start != '\0') sendChatText(state, start, nullptr);
            start = end + 1;
        }
        if (state.closed) return chatEnded();   // a send found the connection gone
        held = static_cast<std::size_t>(pending + held - start);
        std::memmove(pending, start, held);
    }
}
