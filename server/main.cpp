#include "chat_server.h"
#include "console_input.h"
#include "terminal.h"

#include <clocale>
#include <memory>

int main() {
    // The terminal's character set, for showing the participants' bytes.
    std::setlocale(LC_ALL, "");
    terminal::install();
    {
        auto server = std::make_unique<ChatServer>();
        server->run();
        console::pause();
    }
    terminal::restore();
    return 0;
}
