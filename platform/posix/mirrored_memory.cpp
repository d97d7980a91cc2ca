#include "mirrored_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace memory {

std::size_t mirroredSize(std::size_t size) {
    long page = sysconf(_SC_PAGESIZE);
    std::size_t pageSize = page > 0 ? static_cast<std::size_t>(page) : 4096;
    return (size + pageSize - 1) / pageSize * pageSize;
}

// mremap() with an old size of 0 duplicates a shared mapping, so no descriptor is needed.
char* mapMirrored(std::size_t size) {
    // Reserve both halves first, so that nothing else can land in the second.
    void* area = mmap(nullptr, 2 * size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    char* start = static_cast<char*>(area);
    if (mmap(start, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED ||
        mremap(start, 0, size, MREMAP_MAYMOVE | MREMAP_FIXED, start + size) == MAP_FAILED) {
        munmap(area, 2 * size);
        return nullptr;
    }
    return start;
}

void unmapMirrored(char* start, std::size_t size) {
    if (start) munmap(start, 2 * size);
}

}  // namespace memory
