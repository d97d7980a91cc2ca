/*
 * Converts dialog units to pixels for a given font: ofFont measures the average letter width and
 * the font height, and the conversions take quarters of the one and eighths of the other.
 */
#include "dialog_units.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

// Multiplies and divides with rounding to the nearest pixel, halves away from zero.
int scaleRounded(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    // Division truncates towards zero, so half the divisor is added with the product's sign: 42 /
    // 4 gives 11, -42 / 4 gives -11.
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}   // namespace

DialogUnits DialogUnits::ofFont(const QFont& font) {
    const QFontMetrics metrics(font);
    const int latin = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int cyrillic = metrics.horizontalAdvance(
        QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя"));
    DialogUnits units;
    // Averages rounded to the nearest pixel: (2 * sum / count + 1) / 2.
    units.baseWidth = std::max((latin / 26 + 1) / 2, (cyrillic / 32 + 1) / 2);
    units.baseHeight = metrics.height();
    return units;
}

int DialogUnits::toPixelsX(int units) const { return scaleRounded(units, baseWidth, 4); }

int DialogUnits::toPixelsY(int units) const { return scaleRounded(units, baseHeight, 8); }

QRect DialogUnits::toPixels(int x, int y, int width, int height) const {
    return QRect(toPixelsX(x), toPixelsY(y), toPixelsX(width), toPixelsY(height));
}
