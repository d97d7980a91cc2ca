#include "image_loader.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtGlobal>

#include <cstdint>

namespace {

// A failed load is silent: the decoder's own warnings are dropped while it runs.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

Image* heldImageOf(const QImage& decoded) {
    QImage rgb = decoded.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull()) return nullptr;
    Image* image = createBlankImage(rgb.width(), rgb.height(), HELD_BITS_PER_PIXEL);
    if (!image) return nullptr;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* source = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        std::uint8_t* row = image->pixels + std::size_t(y) * image->rowBytes;
        for (int x = 0; x < rgb.width(); ++x) {
            row[4 * x] = std::uint8_t(qBlue(source[x]));
            row[4 * x + 1] = std::uint8_t(qGreen(source[x]));
            row[4 * x + 2] = std::uint8_t(qRed(source[x]));
            row[4 * x + 3] = 0;
        }
    }
    return image;
}

// Icons are small; a file that claims a huge picture is refused before it is decoded.
Image* decodeBmp(QIODevice* device, int limitMb) {
    QtMessageHandler previous = qInstallMessageHandler(dropMessage);
    // Only the BMP decoder, never a guess from the content: a file of another format is
    // not a bitmap to this tool.
    QImageReader reader(device, "bmp");
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(limitMb);
    QImage decoded;
    bool loaded = reader.read(&decoded);
    qInstallMessageHandler(previous);
    return loaded ? heldImageOf(decoded) : nullptr;
}

}  // namespace

Image* loadBmpImage(const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    return decodeBmp(&file, LOAD_LIMIT_MB);
}

Image* loadBmpImageFromBytes(const void* data, std::size_t size, int limitMb) {
    if (size > std::size_t(INT32_MAX)) return nullptr;
    QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
    return decodeBmp(&buffer, limitMb);
}
