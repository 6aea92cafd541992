// ImgDdsFuzz.cpp: DDS files through the probe, the reader, and for cube maps the six-face reader. Nothing may
// assert or read outside the data.
#include "Engine/Gr/Img/ImgFile.h"

#include "Base/Rtl/Mem.h"

#include <cstdint>

int ImgDdsFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFF) return 0;
    unsigned format, levels, kind;
    Coord2u dims;
    if (!ImgDdsProbe(data, (uint32_t)size, &format, &dims, &levels, &kind)) return 0;
    void** bits = ImgMemAlloc(format, dims, levels, nullptr);
    ImgDdsRead(data, (uint32_t)size, format, dims, levels, bits, nullptr);
    MemFree(bits);
    if (kind == IMG_DDS_KIND_CUBE) {
        void*** faces = ImgMemAllocCube(format, dims, levels);
        ImgDdsReadLevel(data, (uint32_t)size, format, dims, levels, faces);
        MemFree(faces);
    }
    return 0;
}
