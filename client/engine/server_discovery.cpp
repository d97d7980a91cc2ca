/*
 * Sends discovery requests over one UDP socket and turns the answers into lines of the login
 * dialog's information list. startDiscovery resets the shared ServerDiscovery, opens the socket
 * and sends the first request; after that the caller repeats askAgain at the pace of
 * nextRequestDelayMs and calls takeAnswers to read what has come. An answer is checked, matched to
 * a known server by its address, shown in the list, and then weighed as the choice. A socket equal
 * to net::NO_SOCKET means the discovery is off: askAgain and takeAnswers then do nothing.
 */
#include "server_discovery.h"

#include "dialog_text.h"

namespace {

// Counts datagrams read, not answers accepted: ignored ones use up the allowance too.
constexpr int DATAGRAMS_PER_TAKE = 64;

// The information list's line for a server: "Найден сервер 192.168.1.5: ожидает 2 из 5".
DialogText serverLine(const FoundServer& server) {
    char address[net::IP_TEXT_SIZE];
    net::formatAddress(server.address, address, sizeof address);
    DialogText line;
    line.text("Найден сервер ").text(address).text(": ");
    // A wanted count of 0 gives no total to show, so that case is taken before the line with both
    // numbers.
    const protocol::ServerState& state = server.state;
    if (state.phase == protocol::ServerState::Running)
        line.text("чат идёт, участников: ").number(state.live);
    else if (state.wanted == 0)
        line.text("ожидает участников");
    else
        line.text("ожидает ").number(state.taken).text(" из ").number(state.wanted);
    return line;
}

void showInformationList(DialogPort* dialog) {
    dialog::showControl(dialog, LOGIN_INFO_LABEL);
    dialog::showControl(dialog, LOGIN_INFO_LIST);
}

// A new server's line: in the search line's place for the first one, else below
// the others.
void listServer(ServerDiscovery& discovery, DialogPort* dialog, FoundServer& server) {
    // takeAnswers has counted this server already, so the third one gets row 2. Rows match the
    // list only while nothing but the search line and the server lines is put into it.
    server.row = discovery.foundCount - 1;
    if (server.row == 0 && discovery.searchShown) {
        dialog::replaceLine(dialog, LOGIN_INFO_LIST, 0, serverLine(server));
        return;
    }
    showInformationList(dialog);
    dialog::appendLine(dialog, LOGIN_INFO_LIST, serverLine(server));
}

// The address alone identifies a server, since takeAnswers has already dropped answers from other
// ports.
FoundServer* heardBefore(ServerDiscovery& discovery, std::uint32_t address) {
    for (int k = 0; k < discovery.foundCount; ++k)
        if (discovery.found[k].address == address) return &discovery.found[k];
    return nullptr;
}

}   // namespace

bool startDiscovery(ServerDiscovery& discovery, int port, std::uint32_t alsoAsk) {
    // A restart must first release the socket and library hold of the previous run, before the
    // fields that record them are reused.
    stopDiscovery(discovery);
    discovery.port = port;
    discovery.foundCount = 0;
    discovery.chosen = -1;
    discovery.requestsSent = 0;
    discovery.searchShown = false;
    discovery.alsoAsk = alsoAsk;
    if (net::startup() != 0) return false;
    // Set before the socket is made, so that stopDiscovery on the failure path below balances the
    // startup.
    discovery.socketsStarted = true;
    discovery.socket = net::createUdpSocket();
    if (discovery.socket == net::NO_SOCKET || net::enableBroadcast(discovery.socket) != 0) {
        stopDiscovery(discovery);
        return false;
    }
    askAgain(discovery);
    return true;
}

bool startDiscoveryOnChatPort(ServerDiscovery& discovery) { return startDiscovery(discovery); }

void showSearch(ServerDiscovery& discovery, DialogPort* dialog) {
    if (discovery.foundCount > 0 || discovery.searchShown) return;
    showInformationList(dialog);
    dialog::appendLine(dialog, LOGIN_INFO_LIST, DialogText("Поиск сервера в сети…"));
    discovery.searchShown = true;
}

// The interfaces are asked for anew each time: a network that came up since the
// last request is asked too.
bool askAgain(ServerDiscovery& discovery) {
    if (discovery.socket == net::NO_SOCKET) return false;
    char request[DISCOVERY_REQUEST_LENGTH];
    std::size_t length = protocol::formatDiscoveryRequest(request, sizeof request);
    // Two slots beyond the interfaces' share: one for the limited broadcast, one for alsoAsk.
    std::uint32_t targets[net::MAX_BROADCAST_ADDRESSES + 2];
    int count = net::interfaceBroadcastAddresses(targets, net::MAX_BROADCAST_ADDRESSES);
    targets[count++] = net::LIMITED_BROADCAST;
    if (discovery.alsoAsk != 0) targets[count++] = discovery.alsoAsk;
    // A network that cannot be reached (no default route for 255.255.255.255)
    // refuses its send; the others still go.
    bool sent = false;
    for (int k = 0; k < count; ++k)
        if (net::sendDatagram(discovery.socket, request, length, targets[k], discovery.port) ==
            static_cast<long>(length))
            sent = true;
    // Counted even when every send failed, so the delay keeps growing while no network is up.
    ++discovery.requestsSent;
    return sent;
}

int nextRequestDelayMs(const ServerDiscovery& discovery) {
    int delay = DISCOVERY_FIRST_REPEAT_MS;
    // After 1, 2, 3 and 4 requests the delay is 250, 500, 1000 and 2000 ms; after 5 it reaches
    // 4000 and is cut to 3000. Stopping at the maximum also keeps the doubling from overflowing.
    for (int k = 1; k < discovery.requestsSent && delay < DISCOVERY_REPEAT_MAX_MS; ++k) delay *= 2;
    return delay < DISCOVERY_REPEAT_MAX_MS ? delay : DISCOVERY_REPEAT_MAX_MS;
}

bool takeAnswers(ServerDiscovery& discovery, DialogPort* dialog, std::uint32_t* chosenAddress) {
    bool chose = false;
    // A bounded number per call: a stream of datagrams must not keep the dialog
    // from its other events.
    for (int read = 0; read < DATAGRAMS_PER_TAKE && discovery.socket != net::NO_SOCKET; ++read) {
        // One byte more than the longest answer, so that an overlong datagram is not mistaken for
        // a valid one cut to size.
        char datagram[DISCOVERY_ANSWER_MAX_LENGTH + 1];
        std::uint32_t from = 0;
        int fromPort = 0;
        long length = net::receiveDatagram(discovery.socket, datagram, sizeof datagram, &from, &fromPort);
        // Only an empty socket ends the reading; after another error the loop goes on to the next
        // datagram.
        if (length < 0 && net::wouldBlock(net::lastError())) break;
        // Only an answer, and only from the chat's port, counts.
        protocol::ServerState state;
        // The negative length is ruled out first, before the cast to an unsigned size.
        if (length < 0 || fromPort != discovery.port || length > DISCOVERY_ANSWER_MAX_LENGTH ||
            !protocol::scanDiscoveryAnswer(datagram, static_cast<std::size_t>(length), &state))
            continue;
        FoundServer* server = heardBefore(discovery, from);
        if (server != nullptr) {
            // Skipping the choice below loses nothing: this state was weighed when it was stored.
            if (server->state == state) continue;   // the answer to a repeated request
            server->state = state;
            dialog::replaceLine(dialog, LOGIN_INFO_LIST, server->row, serverLine(*server));
        } else {
            // With the table full a new server is neither listed nor chosen, but known ones are
            // still updated.
            if (discovery.foundCount == MAX_FOUND_SERVERS) continue;
            server = &discovery.found[discovery.foundCount++];
            *server = FoundServer{from, state};
            listServer(discovery, dialog, *server);
        }
        // The choice is made once per discovery: it stays even if that server fills up later,
        // until startDiscovery resets it.
        if (discovery.chosen < 0 && protocol::takesParticipants(state)) {
            discovery.chosen = static_cast<int>(server - discovery.found);
            *chosenAddress = from;
            chose = true;
        }
    }
    return chose;
}

void stopDiscovery(ServerDiscovery& discovery) {
    // The socket is closed before the library is released. Resetting both marks makes a second
    // call do nothing, while the found servers stay readable.
    if (discovery.socket != net::NO_SOCKET) net::closeSocket(discovery.socket);
    discovery.socket = net::NO_SOCKET;
    if (discovery.socketsStarted) net::cleanup();
    discovery.socketsStarted = false;
}
