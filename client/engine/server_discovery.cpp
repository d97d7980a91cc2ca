/*
 * Asks for chat servers by UDP broadcast and gathers the replies in the ServerDiscovery that the
 * caller keeps. startDiscovery ends an earlier search, opens the socket and sends one request to
 * several addresses; takeAnswers, called as datagrams arrive, records and lists new servers and
 * picks the first one that takes participants; stopDiscovery releases the socket and the library.
 * The socket field is the switch: once it is NO_SOCKET, takeAnswers reads nothing.
 */
#include "server_discovery.h"

#include "dialog_text.h"

namespace {

constexpr int DATAGRAMS_PER_TAKE = 64;

// The information list's line for a server: "Найден сервер 192.168.1.5: ожидает 2 из 5".
void reportServer(DialogPort* dialog, const FoundServer& server) {
    char address[net::IP_TEXT_SIZE];
    net::formatAddress(server.address, address, sizeof address);
    DialogText line;
    line.text("Найден сервер ").text(address).text(": ");
    const protocol::ServerState& state = server.state;
    if (state.phase == protocol::ServerState::Running)
        line.text("чат идёт, участников: ").number(state.live);
    else if (state.wanted == 0)
        line.text("ожидает участников");
    else
        line.text("ожидает ").number(state.taken).text(" из ").number(state.wanted);
    // Both controls are shown again at every line, so the first server heard brings them into
    // view.
    dialog::showControl(dialog, LOGIN_INFO_LABEL);
    dialog::showControl(dialog, LOGIN_INFO_LIST);
    dialog::appendLine(dialog, LOGIN_INFO_LIST, line);
}

bool heardBefore(const ServerDiscovery& discovery, std::uint32_t address) {
    for (int k = 0; k < discovery.foundCount; ++k)
        if (discovery.found[k].address == address) return true;
    return false;
}

}   // namespace

bool startDiscovery(ServerDiscovery& discovery, int port, std::uint32_t alsoAsk) {
    // Releases the socket of an earlier search first; overwriting the fields would lose it.
    stopDiscovery(discovery);
    discovery.port = port;
    discovery.foundCount = 0;
    discovery.chosen = -1;
    if (net::startup() != 0) return false;
    // Set only after startup succeeded, so that stopDiscovery calls cleanup once for each startup
    // that worked.
    discovery.socketsStarted = true;
    discovery.socket = net::createUdpSocket();
    if (discovery.socket == net::NO_SOCKET || net::enableBroadcast(discovery.socket) != 0) {
        stopDiscovery(discovery);
        return false;
    }
    char request[DISCOVERY_REQUEST_LENGTH];
    std::size_t length = protocol::formatDiscoveryRequest(request, sizeof request);
    std::uint32_t targets[net::MAX_BROADCAST_ADDRESSES + 2];
    int count = net::interfaceBroadcastAddresses(targets, net::MAX_BROADCAST_ADDRESSES);
    targets[count++] = net::LIMITED_BROADCAST;
    if (alsoAsk != 0) targets[count++] = alsoAsk;
    // A network that cannot be reached (no default route for 255.255.255.255)
    // refuses its send; the others still go.
    bool sent = false;
    for (int k = 0; k < count; ++k)
        if (net::sendDatagram(discovery.socket, request, length, targets[k], port) == static_cast<long>(length))
            sent = true;
    if (!sent) stopDiscovery(discovery);
    return sent;
}

bool startDiscoveryOnChatPort(ServerDiscovery& discovery) { return startDiscovery(discovery); }

bool takeAnswers(ServerDiscovery& discovery, DialogPort* dialog, std::uint32_t* chosenAddress) {
    bool chose = false;
    // A bounded number per call: a stream of datagrams must not keep the dialog
    // from its other events.
    for (int read = 0; read < DATAGRAMS_PER_TAKE && discovery.socket != net::NO_SOCKET; ++read) {
        // One byte more than the longest answer, so that an overlong datagram shows by its length
        // instead of passing as a cut one.
        char datagram[DISCOVERY_ANSWER_MAX_LENGTH + 1];
        std::uint32_t from = 0;
        int fromPort = 0;
        long length = net::receiveDatagram(discovery.socket, datagram, sizeof datagram, &from, &fromPort);
        if (length < 0 && net::wouldBlock(net::lastError())) break;
        // Only an answer, and only from the chat's port, counts.
        protocol::ServerState state;
        if (length < 0 || fromPort != discovery.port || length > DISCOVERY_ANSWER_MAX_LENGTH ||
            !protocol::scanDiscoveryAnswer(datagram, static_cast<std::size_t>(length), &state))
            continue;
        // A repeated answer, such as one server replying to two broadcasts, gives no second line;
        // with the table full, further servers are dropped.
        if (heardBefore(discovery, from) || discovery.foundCount == MAX_FOUND_SERVERS) continue;
        FoundServer& server = discovery.found[discovery.foundCount++];
        server = FoundServer{from, state};
        reportServer(dialog, server);
        // chosen stays set between calls, so at most one call per search returns true.
        if (discovery.chosen < 0 && protocol::takesParticipants(state)) {
            discovery.chosen = discovery.foundCount - 1;
            *chosenAddress = from;
            chose = true;
        }
    }
    return chose;
}

void stopDiscovery(ServerDiscovery& discovery) {
    if (discovery.socket != net::NO_SOCKET) net::closeSocket(discovery.socket);
    discovery.socket = net::NO_SOCKET;
    if (discovery.socketsStarted) net::cleanup();
    discovery.socketsStarted = false;
}
