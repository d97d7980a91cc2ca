// Memory mapped twice, back to back, so that byte k and byte size + k are the same
// byte: a ring buffer over it always has its waiting bytes in one contiguous run.
// posix/ with mmap and mremap, windows/ with a paging-file section and two views.
#pragma once

#include <cstddef>

namespace memory {

// Rounds size up to what a mirrored mapping is made of (pages, or on Windows the
// 64 KiB allocation granularity).
std::size_t mirroredSize(std::size_t size);

// Maps size bytes (as mirroredSize() gives) twice in a row, zero-filled; needs no
// file descriptor (the server may have none left when a queue first fills). The
// start, or nullptr. Pages never touched cost no memory.
char* mapMirrored(std::size_t size);

// Gives back both halves of what mapMirrored(size) returned.
void unmapMirrored(char* start, std::size_t size);

}  // namespace memory
