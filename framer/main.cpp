// framer: makes the 44 animation frames ready/1.bmp ... ready/44.bmp from the icons
// icon1.bmp ... icon22.bmp of the working directory. The command line is ignored.
#include "frame_generation.h"

int main() { return runFramer(); }
