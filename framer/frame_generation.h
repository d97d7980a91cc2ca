// Turns the 22 icons "icon%d.bmp" of the working directory into the 44 frames
// "ready/%d.bmp". Every frame is one icon in which four small regions have been rolled
// down by one row per step, as many steps as the frame's number: each step drops the
// region's bottom row and brings in a solid line, in the colour of the dropped row's
// leftmost pixel, at its top.
#pragma once

#include "image.h"

#include <cstdint>

// One sliding region of an icon.
struct DCScreen {
    std::int32_t x;       // left column
    std::int32_t y;       // top row
    std::int32_t lineY;   // the row whose leftmost pixel gives the incoming line's colour
};

constexpr int DC_SCREEN_SIZE_X = 14;   // region width, line length, width of the moved block
constexpr int DC_SCREEN_SIZE_Y = 9;    // region height; a step moves its top 8 rows
constexpr int ICON_COUNT = 22;
constexpr int FRAME_COUNT = 2 * ICON_COUNT;
constexpr int REGION_COUNT = 4;

extern const DCScreen coords[REGION_COUNT];

// One step on one region of the frame image.
void slideStep(Image* frame, const DCScreen& region);

// `steps` steps; each step works through the four regions in table order.
void slideFrame(Image* frame, int steps);

// Loads the icon for frame i (num is the first frame of its pass), slides it, writes it
// and prints the frame number.
void makeFrame(int i, int num);

// Makes the frames 1 to 44 in two passes over the icons and ends the line of frame
// numbers. Returns the exit status: 1 when any error was reported, else 0.
int runFramer();
