#include "wire_text.h"

#include "client_state.h"
#include "codepage.h"
#include "input_rules.h"

std::size_t toWire(const QString& text, char* out, std::size_t cap) {
    return inputrules::toWire(QStringView(text).utf16(), static_cast<std::size_t>(text.size()), out, cap).length;
}

QString fromWire(const char* wireText) {
    // The dialogs show nicknames and addresses, none longer than a receive buffer.
    char utf8[codepage::MAX_SHOWN_BYTES_PER_WIRE_BYTE * CHUNK_RECEIVE_SIZE + 1];
    const std::size_t length = codepage::utf8Decoder().decode(wireText, utf8, sizeof utf8);
    return QString::fromUtf8(utf8, static_cast<qsizetype>(length));
}
