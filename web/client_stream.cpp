/*
 * Walks a connection's bytes as a state machine that keeps its place between calls, so a head or a
 * frame header may be split at any byte. take() hands head bytes to takeHeadByte(), which switches
 * to frames after a head that asked for a WebSocket; from there each frame runs through its header
 * and payload back to the next frame's start.
 */
#include "client_stream.h"

#include <string_view>

#include "ascii_case.h"

namespace {

constexpr unsigned char MASK_BIT = 0x80;
constexpr unsigned char LENGTH_BITS = 0x7f;
constexpr unsigned char TWO_BYTE_LENGTH = 126;
constexpr unsigned char EIGHT_BYTE_LENGTH = 127;
constexpr int MASK_SIZE = 4;

}   // namespace

bool ClientStream::take(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && part_ != Part::Unmasked; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        switch (part_) {
        case Part::Head:
            takeHeadByte(static_cast<char>(byte));
            break;
        case Part::FrameStart:
            part_ = Part::Length;
            break;
        case Part::Length:
            if (!(byte & MASK_BIT)) {
                part_ = Part::Unmasked;
            } else if ((byte & LENGTH_BITS) >= TWO_BYTE_LENGTH) {
                // The 7-bit values 126 and 127 are markers: the real length follows in 2 or 8
                // bytes, highest first. After a second byte of 0xFE, the bytes 0x01 0x00 give 256.
                bytesLeft_ = (byte & LENGTH_BITS) == TWO_BYTE_LENGTH ? 2 : 8;
                length_ = 0;
                part_ = Part::LongLength;
            } else {
                length_ = byte & LENGTH_BITS;
                bytesLeft_ = MASK_SIZE;
                part_ = Part::Mask;
            }
            break;
        case Part::LongLength:
            length_ = (length_ << 8) | byte;
            if (--bytesLeft_ == 0) {
                bytesLeft_ = MASK_SIZE;
                part_ = Part::Mask;
            }
            break;
        case Part::Mask:
            // Payload is entered only with length_ above 0, so skip below is at least 1 and i
            // never steps back.
            if (--bytesLeft_ == 0) part_ = length_ == 0 ? Part::FrameStart : Part::Payload;
            break;
        case Part::Payload: {
            // Skipped whole, up to the frame's end or the bytes' end.
            const std::uint64_t rest = count - i;
            const std::uint64_t skip = rest < length_ ? rest : length_;
            length_ -= skip;
            // The loop's own ++i accounts for the last skipped byte: with i at 10 and skip 5, i
            // becomes 14 and the next byte looked at is 15.
            i += static_cast<std::size_t>(skip) - 1;
            if (length_ == 0) part_ = Part::FrameStart;
            break;
        }
        case Part::Unmasked:
            break;
        }
    }
    return part_ != Part::Unmasked;
}

void ClientStream::takeHeadByte(char c) {
    if (c == '\r') return;
    if (c != '\n') {
        if (lineLength_ < LINE_SIZE) line_[lineLength_] = lowerAscii(c);
        ++lineLength_;
        return;
    }
    const std::string_view line(line_, lineLength_ < LINE_SIZE ? lineLength_ : LINE_SIZE);
    if (lineLength_ == 0) {
        // The head's end: frames follow a request for a WebSocket, another head anything else.
        if (upgrade_) part_ = Part::FrameStart;
        upgrade_ = false;
    } else if (line.starts_with("upgrade:") && line.find("websocket") != std::string_view::npos) {
        upgrade_ = true;
    }
    lineLength_ = 0;
}
