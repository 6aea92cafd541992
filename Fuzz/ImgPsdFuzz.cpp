// ImgPsdFuzz.cpp: PSD documents through the probe and the reader. Nothing may assert or touch memory
// outside the data and the image.
#include "Engine/Gr/Img/ImgFile.h"

#include "Base/Rtl/Mem.h"

#include <cstdint>

int ImgPsdFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFF) return 0;
    unsigned format, levels;
    Coord2u dims;
    if (!ImgPsdProbe(data, (uint32_t)size, &format, &dims, &levels)) return 0;
    void* palette = nullptr;
    void** bits = ImgMemAlloc(format, dims, levels, &palette);
    ImgPsdRead(data, (uint32_t)size, format, dims, levels, bits, (uint32_t*)palette);
    MemFree(bits);
    return 0;
}
