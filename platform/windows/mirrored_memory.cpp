#include "mirrored_memory.h"

#include <windows.h>

namespace memory {
namespace {

// Another thread may take the free range between finding it and mapping into it.
constexpr int MAPPING_ATTEMPTS = 8;

std::size_t granularity() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwAllocationGranularity ? system.dwAllocationGranularity : 65536;
}

}  // namespace

std::size_t mirroredSize(std::size_t size) {
    std::size_t unit = granularity();
    return (size + unit - 1) / unit * unit;
}

// One section of the paging file seen through two views at neighbouring addresses.
char* mapMirrored(std::size_t size) {
    ULARGE_INTEGER length;
    length.QuadPart = size;
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, length.HighPart,
                                        length.LowPart, nullptr);
    if (!section) return nullptr;
    char* start = nullptr;
    for (int attempt = 0; attempt < MAPPING_ATTEMPTS && !start; ++attempt) {
        void* free = VirtualAlloc(nullptr, 2 * size, MEM_RESERVE, PAGE_NOACCESS);
        if (!free) break;
        VirtualFree(free, 0, MEM_RELEASE);
        char* wanted = static_cast<char*>(free);
        void* first = MapViewOfFileEx(section, FILE_MAP_WRITE, 0, 0, size, wanted);
        void* second = first ? MapViewOfFileEx(section, FILE_MAP_WRITE, 0, 0, size, wanted + size) : nullptr;
        if (first && second) {
            start = wanted;
        } else {
            if (first) UnmapViewOfFile(first);
        }
    }
    CloseHandle(section);   // the views keep the section alive
    return start;
}

void unmapMirrored(char* start, std::size_t size) {
    if (!start) return;
    UnmapViewOfFile(start);
    UnmapViewOfFile(start + size);
}

}  // namespace memory
