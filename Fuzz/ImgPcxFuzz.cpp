// ImgPcxFuzz.cpp: PCX and DCX files through their probes and readers. Nothing may assert or touch memory
// outside the data and the image.
#include "Engine/Gr/Img/ImgFile.h"

#include "Base/Rtl/Mem.h"

#include <cstdint>

namespace {

void ProbeAndRead(const uint8_t* data, uint32_t size, decltype(&ImgPcxProbe) probe,
                  decltype(&ImgPcxRead) read) {
    unsigned format, levels;
    Coord2u dims;
    if (!probe(data, size, &format, &dims, &levels)) return;
    void* palette = nullptr;
    void** bits = ImgMemAlloc(format, dims, levels, &palette);
    read(data, size, format, dims, levels, bits, (uint32_t*)palette);
    MemFree(bits);
}

} // namespace

int ImgPcxFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFF) return 0;
    ProbeAndRead(data, (uint32_t)size, ImgPcxProbe, ImgPcxRead);
    ProbeAndRead(data, (uint32_t)size, ImgDcxProbe, ImgDcxRead);
    return 0;
}
