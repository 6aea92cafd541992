// ImgBmpFuzz.cpp: BMP files through the probe and the reader, and the 8-bit run-length decoder alone over
// the same bytes (into an image whose sides come from the first two bytes). Nothing may assert or touch
// memory outside the image.
#include "Engine/Gr/Img/ImgFile.h"

#include "Base/Rtl/Mem.h"

#include <cstdint>
#include <vector>

int ImgBmpFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFF) return 0;
    unsigned format, levels;
    Coord2u dims;
    if (ImgBmpProbe(data, (uint32_t)size, &format, &dims, &levels)) {
        void* palette = nullptr;
        void** bits = ImgMemAlloc(format, dims, levels, &palette);
        ImgBmpRead(data, (uint32_t)size, format, dims, levels, bits, (uint32_t*)palette);
        MemFree(bits);
    }
    if (size >= 2) {
        const Coord2u rleDims = {data[0] % 64 + 1u, data[1] % 64 + 1u};
        std::vector<uint8_t> dest((size_t)rleDims.x * rleDims.y);
        ImgBmpDecodeRle8(dest.data(), data + 2, data + size, rleDims);
    }
    return 0;
}
