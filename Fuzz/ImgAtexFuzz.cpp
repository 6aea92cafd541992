// ImgAtexFuzz.cpp: texture files through the probe and the reader, then the step-by-step mip completion run
// to its end over the same bytes. Nothing may assert, read outside the data or write outside the image.
#include "Engine/Gr/Img/ImgFile.h"

#include "Base/Rtl/Mem.h"

#include <cstdint>

int ImgAtexFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFF) return 0;
    unsigned format, levels;
    Coord2u dims;
    if (!ImgAtexProbe(data, (uint32_t)size, &format, &dims, &levels)) return 0;
    void** bits = ImgMemAlloc(format, dims, levels, nullptr);
    ImgAtexRead(data, (uint32_t)size, format, dims, levels, bits, nullptr);
    MemFree(bits);
    // Mip completion only for small pictures: its cost grows with the area, not with the input.
    if ((uint64_t)dims.x * dims.y > 64 * 64) return 0;
    ImgFileData out;
    ImgAtexProgress* job = nullptr;
    for (unsigned steps = 0; ImgAtexReadProgressive((uint32_t)size, data, &out, &job) && job; ++steps)
        if (steps > 100) __builtin_trap(); // the chain has at most 17 levels
    return 0;
}
