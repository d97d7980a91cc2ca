// The colours of a chat-list line, from the system's colours (so that they follow a
// light or a dark scheme) and the participants' nickname palette.
#pragma once

#include "wrapped_list.h"

#include <windows.h>

struct LineColours {
    COLORREF background;
    COLORREF marker;   // the own lines' bar
    COLORREF time;
    COLORREF text;
    COLORREF nickname;   // the same as text where the nickname is not set apart
};

LineColours lineColours(const LineLook& look, bool selected);
