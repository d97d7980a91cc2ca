// Follows what a browser sends on one connection, to hold it to the rule that
// Qt's WebSocket does not enforce: every frame from a client is masked
// (RFC 6455, 5.1: the server closes the connection on an unmasked frame). The
// mask keeps a page's script from choosing the bytes that a proxy on the way
// sees, which is how cache poisoning through a socket works.
//
// The connection starts with HTTP request heads; after a head that asks for a
// WebSocket (an Upgrade: websocket line) come frames, of which only the headers
// are looked at. Nothing is kept but a line of the head and the frame's counts.
#pragma once

#include <cstddef>
#include <cstdint>

class ClientStream {
public:
    // Takes the next bytes of the connection, in order. False once a frame
    // came without its mask, and for every call after.
    bool take(const char* bytes, std::size_t count);

private:
    enum class Part {
        Head,         // request lines, up to the empty one
        FrameStart,   // the first byte of a frame: FIN and opcode
        Length,       // the mask bit and the 7-bit length
        LongLength,   // 2 or 8 bytes of length
        Mask,         // the 4 bytes of the mask
        Payload,      // skipped
        Unmasked      // broken for good
    };
    static constexpr std::size_t LINE_SIZE = 64;   // enough for "upgrade: websocket"

    void takeHeadByte(char c);

    Part part_ = Part::Head;
    char line_[LINE_SIZE] = {};    // the head's current line, lower case, cut at LINE_SIZE
    std::size_t lineLength_ = 0;   // of the whole line, cut or not
    bool upgrade_ = false;         // this head asks for a WebSocket
    int bytesLeft_ = 0;            // of the long length or of the mask
    std::uint64_t length_ = 0;     // of the payload, while it is skipped
};
