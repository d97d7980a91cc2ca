#include "chat_server.h"
#include "console_input.h"
#include "terminal.h"

#include <clocale>
#include <memory>

int main() {
    // The terminal's character set, for showing the participants' bytes.
    std::setlocale(LC_ALL, "");
    terminal::install();
    int status;
    {
        auto server = std::make_unique<ChatServer>();
        server->run();
        console::pause();
        status = server->exitStatus();
    }
    terminal::restore();
    return status;
}
