// Feeds arbitrary datagrams to the discovery scanners: nothing may read outside
// the datagram, and an answer that is read must be exactly what the Server would
// write for the state read from it, so that the scanner accepts one form only.
#include "discovery.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so a read past its end is caught.
    std::vector<char> datagram(data, data + size);
    protocol::isDiscoveryRequest(datagram.data(), size);
    protocol::ServerState state;
    if (protocol::scanDiscoveryAnswer(datagram.data(), size, &state)) {
        char answer[DISCOVERY_ANSWER_MAX_LENGTH + 1];
        std::size_t length = protocol::formatDiscoveryAnswer(answer, sizeof answer, state);
        if (length != size || std::memcmp(answer, datagram.data(), size) != 0) std::abort();
    }
    return 0;
}
