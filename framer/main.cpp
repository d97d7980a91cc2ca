// framer: makes the 44 animation frames ready/1.bmp ... ready/44.bmp from the icons
// icon1.bmp ... icon22.bmp of the working directory.
#include "command_line.h"
#include "frame_generation.h"

int main(int argc, char** argv) {
    int exitStatus = 0;
    if (framerShouldExit(argc, argv, stdout, stderr, &exitStatus)) return exitStatus;
    return runFramer();
}
