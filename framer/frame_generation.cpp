#include "frame_generation.h"

#include "bmp_writer.h"
#include "error_report.h"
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

}   // namespace

void slideStep(Image* frame, const DCScreen& region) {
    // The colour of the row about to drop out, read before anything changes. A region whose
    // bottom row lies outside a small icon has no such colour and gets no line.
    Colour color = 0;
    bool hasColor = readPixel(frame, region.x, region.lineY, &color);

    Image* copy = createBlankImage(DC_SCREEN_SIZE_X, MOVED_ROWS);
    if (!copy) return;   // without the saved rows the step would only smear the region
    copyBlock(copy, 0, 0, DC_SCREEN_SIZE_X, MOVED_ROWS, frame, region.x, region.y);

    if (hasColor) drawHorizontalLine(frame, region.x, region.y, DC_SCREEN_SIZE_X, color);
    // One row lower, over the row that drops out.
    copyBlock(frame, region.x, region.y + 1, DC_SCREEN_SIZE_X, MOVED_ROWS, copy, 0, 0);
    releaseImage(copy);
}

void slideFrame(Image* frame, int steps) {
    for (int step = 0; step < steps; ++step)
        for (const DCScreen& region : coords) slideStep(frame, region);
}

void makeFrame(int i, int num) {
    // A missing or unreadable icon gives no image and no message here; the writer reports
    // it, and its reports about the image name the icon.
    char iconName[NAME_SIZE] = {};
    std::snprintf(iconName, sizeof iconName, "icon%d.bmp", i - num + 1);
    ErrorReportFile aboutIcon(iconName);
    Image* dc = loadBmpImage(iconName);   // the frame image: the icon, slid in place, then written
    slideFrame(dc, i);

    // Failures are reported by the writer, which goes on after each of them.
    char frameName[NAME_SIZE] = {};
    std::snprintf(frameName, sizeof frameName, "ready/%d.bmp", i);
    saveImageBmp(frameName, dc);

    // Flushed at once so that a watcher sees the progress.
    std::printf("%d ", i);
    std::fflush(stdout);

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
    return errorReportCount() > 0 ? 1 : 0;
}
