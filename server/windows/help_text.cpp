/*
 * Holds the server's usage text as one printf-style format string, to be filled in by the code
 * that prints it.
 */
#include "help_text.h"

// The arguments must come in this order: program name, TCP port, smallest and largest count,
// program name again, UDP port.
const char SERVER_HELP[] =
    "Usage: %s [COUNT]\n"
    "Hosts one text chat for the local network on TCP port %d.\n"
    "\n"
    "  COUNT          the number of participants, %d to %d. Without it the server asks\n"
    "                 for it; it can also come on standard input:  echo 5| %s\n"
    "  -h, --help, /? show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "While it waits for participants, Enter starts the chat with the users connected\n"
    "(at least 2 that have sent their nickname). Esc in the server's window ends the\n"
    "chat. Clients find the server by broadcasting on UDP port %d. Colours are left\n"
    "out when NO_COLOR is set (set NO_COLOR=1) or TERM is \"dumb\".\n";
