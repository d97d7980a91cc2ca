/*
 * Holds the server's usage text as one printf format, so the ports and count limits are filled in
 * by whoever prints it.
 */
#include "help_text.h"

// Arguments go in this order: program name, TCP port, least and greatest COUNT, program name
// again, UDP port.
const char SERVER_HELP[] =
    "Usage: %s [COUNT]\n"
    "Hosts one text chat for the local network on TCP port %d.\n"
    "\n"
    "  COUNT          the number of participants, %d to %d. Without it the server asks\n"
    "                 for it; it can also come on standard input: printf '5\\n' | %s\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "While it waits for participants, Enter starts the chat with the users connected\n"
    "(at least 2 that have sent their nickname). Esc ends the chat. Clients find the\n"
    "server by broadcasting on UDP port %d. Colours are left out when NO_COLOR is set\n"
    "or TERM is \"dumb\".\n";
