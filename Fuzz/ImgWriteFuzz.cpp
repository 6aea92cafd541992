// ImgWriteFuzz.cpp: random images through every writer and back through the front end's decoder: whatever a
// writer accepts must read back with the same format (or the one its masks name), dims, levels and (but for
// the texture format, which keeps the look of solid blocks rather than their bits) the same bytes.
//
// Input: a writer index, a format, width and height (1..64 each), a level count, then pixel and palette
// bytes (repeated to fill the image).
#include "Engine/Gr/GrImage.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

#include <cstdint>
#include <cstring>

namespace {

// Every writer with a reader (JPEG has none; a raw dump has no header to be read by).
const wchar* const NAMES[] = {u"f.atex", u"f.attx", u"f.bmp", u"f.rle", u"f.dcx",
                              u"f.dds",  u"f.pcx",  u"f.psd", u"f.tga"};

// The format a file of format comes back as.
unsigned ReadBackFormat(unsigned format) {
    if (format == GR_FORMAT_ABGR_8888) return GR_FORMAT_ARGB_8888;
    if (format == GR_FORMAT_BGR_888) return GR_FORMAT_RGB_888;
    return format;
}

} // namespace

int ImgWriteFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const wchar* name = NAMES[data[0] % (sizeof(NAMES) / sizeof(NAMES[0]))];
    const unsigned format = data[1] % GR_FORMATS;
    // Writers that swap red and blue have no way back through a converter; they are checked by the tests.
    if (format == GR_FORMAT_ABGR_8888 || format == GR_FORMAT_BGR_888) return 0;
    // Formats no channel masks name: DDS writes them, and no reader takes them back.
    if (format == GR_FORMAT_R_32F || format == GR_FORMAT_INTZ || format == GR_FORMAT_UV_88) return 0;
    const Coord2u dims = {data[2] % 64 + 1u, data[3] % 64 + 1u};
    const unsigned levels = data[4] % 3 + 1;
    const uint8_t* fill = data + 5;
    const size_t fillBytes = size - 5;
    uint32_t* palette = nullptr;
    void** bits =
        GrImageAlloc(format, dims, levels, (ImgFmtClassify(format) & IMG_FMT_PALETTED) ? &palette : nullptr);
    const unsigned count = levels < GrImageCalcLevelCount(dims) ? levels : GrImageCalcLevelCount(dims);
    size_t at = 0;
    for (unsigned level = 0; level < count; ++level) {
        uint8_t* p = (uint8_t*)bits[level];
        for (uint64_t i = 0; i < ImgCalcFormatLevelSize(format, dims, level); ++i)
            p[i] = fill[at++ % fillBytes];
    }
    for (unsigned i = 0; palette && i < 256; ++i) palette[i] = 0xFF000000u | fill[i % fillBytes] * 0x010307u;
    ImgFileData file;
    if (GrImageEncode(&file, name, bits, palette, format, dims, count)) {
        void** back = nullptr;
        uint32_t* backPalette = nullptr;
        unsigned backFormat, backLevels;
        Coord2u backDims;
        ASSERT(GrImageLoadFromMemory(file.Count(), file.Ptr(), &back, &backPalette, &backFormat, &backDims,
                                     &backLevels));
        ASSERT(backFormat == ReadBackFormat(format) && backDims.x == dims.x && backDims.y == dims.y);
        // The texture format replaces solid and uniform halves by canonical blocks of the same look; its
        // blocks are compared by the tests, with blocks that are canonical already. Its level walk also ends
        // where a side halves to 0, before the extra 1 x 1 level some chains have (a side of 6: 6, 3, 1, 1).
        const bool texture = name[2] == u'a';
        ASSERT(texture ? backLevels >= 1 && backLevels <= count : backLevels == count);
        if (backFormat == format && !texture) {
            for (unsigned level = 0; level < count; ++level)
                ASSERT(
                    !memcmp(back[level], bits[level], (size_t)ImgCalcFormatLevelSize(format, dims, level)));
            ASSERT(!palette || !memcmp(palette, backPalette, 1024));
        }
        GrImageFree(back);
    }
    GrImageFree(bits);
    return 0;
}
