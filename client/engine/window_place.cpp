#include "window_place.h"

#include <algorithm>

WindowRect placeWindow(const WindowRect& remembered, int minimumWidth, int minimumHeight, const WindowRect& workArea) {
    // A template larger than the screen (large fonts on a small screen) yields to it.
    minimumWidth = std::min(minimumWidth, workArea.width);
    minimumHeight = std::min(minimumHeight, workArea.height);
    WindowRect place;
    if (remembered.width <= 0 || remembered.height <= 0) {
        place.width = minimumWidth;
        place.height = minimumHeight;
        place.left = workArea.left + (workArea.width - place.width) / 2;
        place.top = workArea.top + (workArea.height - place.height) / 2;
    } else {
        place = remembered;
        // No smaller than the template, no larger than the screen.
        place.width = std::max(minimumWidth, std::min(place.width, workArea.width));
        place.height = std::max(minimumHeight, std::min(place.height, workArea.height));
    }
    // Whole on the screen: first the right and bottom edges, then the left and top,
    // which win when the window is larger than the screen.
    place.left = std::min(place.left, workArea.left + workArea.width - place.width);
    place.top = std::min(place.top, workArea.top + workArea.height - place.height);
    place.left = std::max(place.left, workArea.left);
    place.top = std::max(place.top, workArea.top);
    return place;
}
