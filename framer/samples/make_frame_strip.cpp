// Writes a picture of frames side by side as a PNG, for the documentation:
//   make_frame_strip READY_FOLDER OUT.png FIRST LAST
// Each frame is enlarged three times, pixel for pixel, on a light background.
#include <QImage>
#include <QString>

#include <cstdio>

namespace {

constexpr int SCALE = 3;
constexpr int GAP = 8;

bool parseFrameNumber(const char* text, int* number) {
    bool ok = false;
    *number = QString::fromLocal8Bit(text).toInt(&ok);
    return ok && *number >= 1 && *number <= 9999;
}

}   // namespace

int main(int argc, char** argv) {
    int first = 0, last = 0;
    if (argc != 5 || !parseFrameNumber(argv[3], &first) || !parseFrameNumber(argv[4], &last) || last < first) {
        std::fprintf(stderr, "usage: %s READY_FOLDER OUT.png FIRST LAST\n", argv[0]);
        return 2;
    }
    QList<QImage> frames;
    for (int n = first; n <= last; ++n) {
        QString name = QString::fromLocal8Bit(argv[1]) + QString("/%1.bmp").arg(n);
        QImage frame(name, "BMP");
        if (frame.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", name.toLocal8Bit().constData());
            return 1;
        }
        frames.append(frame.convertToFormat(QImage::Format_RGB32));
    }
    int width = GAP, height = 0;
    for (const QImage& frame : frames) {
        width += frame.width() * SCALE + GAP;
        height = qMax(height, frame.height() * SCALE);
    }
    QImage strip(width, height + 2 * GAP, QImage::Format_RGB32);
    strip.fill(qRgb(236, 236, 240));
    int left = GAP;
    for (const QImage& frame : frames) {
        // Pixel for pixel: every frame pixel becomes a SCALE × SCALE square.
        for (int y = 0; y < frame.height() * SCALE; ++y)
            for (int x = 0; x < frame.width() * SCALE; ++x)
                strip.setPixel(left + x, GAP + y, frame.pixel(x / SCALE, y / SCALE));
        left += frame.width() * SCALE + GAP;
    }
    if (!strip.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
