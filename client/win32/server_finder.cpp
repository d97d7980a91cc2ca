/*
 * Runs the discovery on the dialog's message loop: the start hands the socket to window messages
 * and sets a timer, a timer tick sends the next request and sets the timer again, and a socket
 * message takes the answers in and may fill the address control.
 */
#include "server_finder.h"

#include "socket_events.h"

#include <commctrl.h>

void startServerFinder(HWND dialog, ServerDiscovery& discovery, bool (*start)(ServerDiscovery&), DialogPort* port) {
    if (start == nullptr || !start(discovery)) return;
    if (!watchSocket(dialog, WM_DISCOVERY_SOCKET, discovery.socket)) {
        stopDiscovery(discovery);
        return;
    }
    showSearch(discovery, port);
    SetTimer(dialog, DISCOVERY_TIMER, static_cast<UINT>(nextRequestDelayMs(discovery)), nullptr);
}

// SetTimer on the same timer sets its new time.
void askFinderAgain(HWND dialog, ServerDiscovery& discovery) {
    // KillTimer leaves a WM_TIMER that is already posted in the queue, so a tick may still come
    // after the finder has stopped.
    if (discovery.socket == net::NO_SOCKET) {
        KillTimer(dialog, DISCOVERY_TIMER);
        return;
    }
    askAgain(discovery);
    SetTimer(dialog, DISCOVERY_TIMER, static_cast<UINT>(nextRequestDelayMs(discovery)), nullptr);
}

void takeFinderAnswers(HWND dialog, ServerDiscovery& discovery, DialogPort* port, bool fill) {
    std::uint32_t address = 0;
    if (!takeAnswers(discovery, port, &address) || !fill) return;
    HWND control = GetDlgItem(dialog, LOGIN_ADDRESS_INPUT);
    if (SendMessageW(control, IPM_ISBLANK, 0, 0) == 0) return;   // the user's own address stays
    // Network order: the first byte in memory is the address's first field.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
    SendMessageW(control, IPM_SETADDRESS, 0, MAKEIPADDRESS(bytes[0], bytes[1], bytes[2], bytes[3]));
}

// The timer and the watching end first, while the discovery still holds its socket.
void stopServerFinder(HWND dialog, ServerDiscovery& discovery) {
    KillTimer(dialog, DISCOVERY_TIMER);
    stopWatchingSocket(dialog, discovery.socket);
    stopDiscovery(discovery);
}
