/*
 * Turns a line's look and its selection into five colours derived from the system's. A selected
 * line takes the highlight pair and nothing else; otherwise later steps override earlier ones, so
 * a mention's tint replaces an own line's, and a notice's dim text replaces a nickname's palette
 * colour.
 */
#include "line_colours.h"

#include "nickname_palette.h"

namespace {

// `share` parts in 256 of `over` laid on `base`.
COLORREF blend(COLORREF base, COLORREF over, int share) {
    // Share 0 gives the base and 256 the other colour: black over white at 150 gives 255 * 106 /
    // 256 = 105 in each channel.
    auto mix = [&](int b, int o) { return static_cast<BYTE>((b * (256 - share) + o * share) / 256); };
    return RGB(mix(GetRValue(base), GetRValue(over)), mix(GetGValue(base), GetGValue(over)),
               mix(GetBValue(base), GetBValue(over)));
}

}   // namespace

LineColours lineColours(const LineLook& look, bool selected) {
    if (selected) {
        const COLORREF text = GetSysColor(COLOR_HIGHLIGHTTEXT);
        return {GetSysColor(COLOR_HIGHLIGHT), text, text, text, text};
    }
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    // Set back from the text, still at 4.5:1 or more: the system's grey text, meant
    // for disabled controls, is 2.4:1 on white.
    const COLORREF dim = blend(window, text, 150);
    LineColours colours{window, highlight, dim, text, text};
    // A negative participant keeps the nickname in the text's colour and the marker in the
    // highlight's.
    if (look.participant >= 0) {
        const Backdrop backdrop = backdropOf({GetRValue(window), GetGValue(window), GetBValue(window)});
        const NicknameColour own = nicknameColour(look.participant, backdrop);
        colours.nickname = RGB(own.red, own.green, own.blue);
        colours.marker = colours.nickname;
    }
    if (look.kind == LineKind::Own) colours.background = blend(window, highlight, 24);
    if (look.mention) colours.background = blend(window, highlight, 56);
    if (look.kind == LineKind::Notice) colours.text = colours.nickname = dim;
    return colours;
}
