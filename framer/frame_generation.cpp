#include "frame_generation.h"

#include "bmp_writer.h"
#include "error_box.h"
#include "image_loader.h"

#include <cstdio>

const DCScreen coords[REGION_COUNT] = {
    {1, 1, 9},
    {33, 1, 9},
    {1, 35, 43},
    {33, 35, 43},
};

namespace {

constexpr int NAME_SIZE = 100;
constexpr int MOVED_ROWS = DC_SCREEN_SIZE_Y - 1;

}  // namespace

void slideStep(Image* dc, const DCScreen& region) {
    // 1. The colour of the row about to drop out, before anything changes. A region whose
    // bottom row lies outside a small icon has no such colour and gets no line.
    Colour color = 0;
    bool hasColor = readPixel(dc, region.x, region.lineY, &color);

    // 2-3. Save the top rows.
    Image* copy = createBlankImage(DC_SCREEN_SIZE_X, MOVED_ROWS);
    if (!copy) return;   // without the saved rows the step would only smear the region
    copyBlock(copy, 0, 0, DC_SCREEN_SIZE_X, MOVED_ROWS, dc, region.x, region.y);

    // 4. The incoming line.
    if (hasColor) drawHorizontalLine(dc, region.x, region.y, DC_SCREEN_SIZE_X, color);

    // 5. The saved rows one row lower, over the old bottom row.
    copyBlock(dc, region.x, region.y + 1, DC_SCREEN_SIZE_X, MOVED_ROWS, copy, 0, 0);

    // 6. Release the scratch image.
    releaseImage(copy);
}

void slideFrame(Image* dc, int steps) {
    for (int step = 0; step < steps; ++step)
        for (const DCScreen& region : coords) slideStep(dc, region);
}

void makeFrame(int i, int num) {
    // 1. A missing or unreadable icon gives no image and no message here; the writer reports
    // it, and its reports about the image name the icon.
    char iconName[NAME_SIZE] = {};
    std::snprintf(iconName, sizeof iconName, "icon%d.bmp", i - num + 1);
    ErrorBoxFile aboutIcon(iconName);
    Image* dc = loadBmpImage(iconName);

    // 2. As many steps as the frame's number.
    slideFrame(dc, i);

    // 3. Write the frame; failures are reported by the writer.
    char frameName[NAME_SIZE] = {};
    std::snprintf(frameName, sizeof frameName, "ready/%d.bmp", i);
    saveImageBmp(frameName, dc);

    // 4. Flushed at once so that a watcher sees the progress.
    std::printf("%d ", i);
    std::fflush(stdout);

    // 5. Release the frame image.
    releaseImage(dc);
}

int runFramer() {
    int i = 1;
    while (i <= FRAME_COUNT - 1) {
        int num = i;
        while (i - num <= ICON_COUNT - 1) {
            makeFrame(i, num);
            ++i;
        }
    }
    std::printf("\n");
    std::fflush(stdout);
    return errorBoxCount() > 0 ? 1 : 0;
}
