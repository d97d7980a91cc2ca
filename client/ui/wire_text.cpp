/*
 * Converts between Qt strings and the wire's code page 1251, with UTF-8 as the step between in
 * both directions.
 */
#include "wire_text.h"

#include "codepage.h"

std::size_t toWire(const QString& text, char* out, std::size_t cap) {
    const QByteArray utf8 = text.toUtf8();
    return codepage::utf8ToWire(utf8.constData(), static_cast<std::size_t>(utf8.size()), out, cap);
}

QString fromWire(const char* wireText) {
    // Built once, at the first call, and used again by later ones.
    static const codepage::WireDecoder decoder("UTF-8", codepage::Controls::Keep);
    // Every 1251 byte takes at most three bytes in UTF-8.
    char utf8[3 * 2500 + 1];
    const std::size_t length = decoder.decode(wireText, utf8, sizeof utf8);
    return QString::fromUtf8(utf8, static_cast<qsizetype>(length));
}
