// GrImageLoadFuzz.cpp: the image front end over any bytes: every probe in turn and the reader that accepts
// them, decoded with and without a palette (the second depalettizes), format and dims alone, and the cube-map
// loader. Nothing may assert; a rejection clears the outputs.
#include "Engine/Gr/GrImage.h"

#include "Base/Rtl/Assert.h"

#include <cstdint>

int GrImageLoadFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFF) return 0;
    void** bits = nullptr;
    uint32_t* palette = nullptr;
    unsigned format, levels;
    Coord2u dims;
    const unsigned withPalette =
        GrImageLoadFromMemory((uint32_t)size, data, &bits, &palette, &format, &dims, &levels);
    ASSERT(withPalette || (!bits && format == GR_FORMATS && !levels));
    GrImageFree(bits);
    const unsigned plain =
        GrImageLoadFromMemory((uint32_t)size, data, &bits, nullptr, &format, &dims, &levels);
    ASSERT(plain == withPalette);
    ASSERT(!plain || !(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    GrImageFree(bits);
    GrImageLoadFromMemory((uint32_t)size, data, nullptr, nullptr, &format, &dims, &levels);
    void*** faces = nullptr;
    GrImageLoadCubeFromMemory((uint32_t)size, data, &faces, &format, &dims, &levels);
    GrImageFree((void**)faces);
    return 0;
}
