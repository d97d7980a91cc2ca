// Dialog units: the coordinates the dialog templates are written in.
//
// One horizontal unit is a quarter of the dialog font's average character width,
// one vertical unit an eighth of its character height, so a template keeps its
// proportions whatever font and screen the dialog meets.
#pragma once

#include <QFont>
#include <QRect>

struct DialogUnits {
    int baseWidth = 0;    // average character width of the dialog font, in pixels
    int baseHeight = 0;   // character height of the dialog font, in pixels

    // The base units of `font`, measured the way dialog managers do: the width of
    // the 52 Latin letters divided by 52 and rounded, and the font's line height.
    // The dialogs speak Russian, so where the font's Cyrillic letters are wider on
    // average than its Latin ones (they are in many Linux fonts, unlike the fonts
    // the templates were drawn for), their average is taken: the texts then fit.
    static DialogUnits ofFont(const QFont& font);

    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    // A template rectangle (x, y, width, height in dialog units) in pixels.
    QRect toPixels(int x, int y, int width, int height) const;
};
