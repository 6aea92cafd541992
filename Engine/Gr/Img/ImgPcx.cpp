// ImgPcx.cpp: PCX files: a 128-byte header, run-length coded scan lines plane by plane (8-bit paletted or
// greyscale, or 24-bit in red, green and blue planes), and the 769-byte palette footer of 8-bit files.
#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgLocal.h"

#include <cstring>

namespace {

constexpr uint32_t HEADER_BYTES = 128;
constexpr uint32_t FOOTER_BYTES = 769;
constexpr uint8_t MANUFACTURER = 10, VERSION = 5, ENCODING_RLE = 1, SIGNATURE2 = 12;
constexpr unsigned PALETTE_INFO_COLOR = 1, PALETTE_INFO_GREY = 2;
// The low six bits of a run byte hold its length.
constexpr unsigned MAX_BYTE_RUN = 63;

} // namespace

// The outputs are written after the last test, so on a result of 0 the caller's values are
// unchanged.
unsigned ImgPcxProbe(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims, unsigned* levels) {
    ASSERT(data && format && dims && levels);
    const uint8_t* d = (const uint8_t*)data;
    if (bytes < HEADER_BYTES) return 0;
    // Versions above 5 are accepted; samples must be 8 bits.
    if (d[0] != MANUFACTURER || d[1] < VERSION || d[2] != ENCODING_RLE || d[3] != 8) return 0;
    // The corners are inclusive, so 0 to 639 is a width of 640.
    const uint32_t xMin = Load16(d + 4), yMin = Load16(d + 6), xMax = Load16(d + 8), yMax = Load16(d + 10);
    if (xMax < xMin || yMax < yMin || d[64]) return 0;
    const Coord2u fileDims = {xMax - xMin + 1, yMax - yMin + 1};
    const unsigned planes = d[65], paletteInfo = Load16(d + 68);
    // The bytes of a line must equal the width. Lines with padding are refused, which lets
    // ImgPcxRead decode exactly dims.x values per plane.
    if ((planes != 1 && planes != 3) || Load16(d + 66) != fileDims.x) return 0;
    if (paletteInfo != PALETTE_INFO_COLOR && paletteInfo != PALETTE_INFO_GREY) return 0;
    const bool paletted = planes == 1 && paletteInfo == PALETTE_INFO_COLOR;
    // The length is tested first, so that bytes - FOOTER_BYTES cannot wrap or point into the
    // header.
    if (paletted && (bytes < HEADER_BYTES + FOOTER_BYTES || d[bytes - FOOTER_BYTES] != SIGNATURE2)) return 0;
    const unsigned fileFormat = planes == 3 ? GR_FORMAT_RGB_888 : paletted ? GR_FORMAT_P_8 : GR_FORMAT_L_8;
    // Each plane of each line needs at least one coded byte, so a file shorter than this cannot
    // hold the image it declares. The sum is in 64 bits to avoid overflow.
    if ((uint64_t)HEADER_BYTES + (uint64_t)planes * fileDims.y + (paletted ? FOOTER_BYTES : 0) > bytes)
        return 0;
    if (!ImgCalcFitsLoadLimits(fileFormat, fileDims, 1)) return 0;
    *format = fileFormat;
    *dims = fileDims;
    *levels = 1;
    return 1;
}

// Expects data that ImgPcxProbe accepted, with the format and dimensions it gave, since the header
// is not checked again here. Rows are written without padding.
void ImgPcxRead(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                void* const* bits, uint32_t* palette) {
    ASSERT(data && bits);
    if (levels != 1) ASSERT_TEXT("levels == 1");
    const uint8_t* d = (const uint8_t*)data;
    const bool paletted = format == GR_FORMAT_P_8;
    const unsigned planes = d[65], pixelBytes = planes;
    const uint8_t* p = d + HEADER_BYTES;
    // The palette footer is kept out of the coded data, so a short image cannot read it as pixels.
    const uint8_t* end = d + bytes - (paletted ? FOOTER_BYTES : 0);
    auto next = [&]() -> uint8_t { return p < end ? *p++ : 0; }; // past the end: single 0 pixels
    uint8_t* out = (uint8_t*)bits[0];
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (unsigned plane = 0; plane < planes; ++plane) {
            // The file stores red first, while pixels in memory are blue, green, red: plane 0 goes
            // to byte 2 and plane 2 to byte 0.
            uint8_t* row = out + (size_t)y * dims.x * pixelBytes + (planes == 3 ? 2 - plane : 0);
            for (uint32_t x = 0; x < dims.x;) {
                const uint8_t b = next();
                // Bytes below 0xC0 stand for themselves; higher ones give a count and are followed
                // by the value.
                if (b < 0xC0) {
                    row[(size_t)x++ * pixelBytes] = b;
                    continue;
                }
                const uint8_t value = next();
                // A run is cut at the end of the line and its remainder dropped. 0xC0 has count 0
                // and writes nothing, yet its value byte has been consumed. The loop still ends on
                // truncated data, because past the end next() yields 0, a plain pixel.
                for (unsigned count = b & MAX_BYTE_RUN; count && x < dims.x; --count)
                    row[(size_t)x++ * pixelBytes] = value;
            }
        }
    }
    if (!paletted || !palette) return;
    const uint8_t* footer = d + bytes - FOOTER_BYTES;
    if (footer[0] != SIGNATURE2) ASSERT_TEXT("footer.signature2 == SIGNATURE2");
    for (unsigned i = 0; i < 256; ++i) {
        const uint8_t* e = footer + 1 + 3 * i;
        // The footer has no alpha, so each entry is made opaque.
        palette[i] = 0xFF000000u | e[0] << 16 | e[1] << 8 | e[2];
    }
}

// Appends one image to fileData and keeps what is already there. The refusals come before the
// array is touched.
unsigned ImgPcxWrite(const void* const* bits, const uint32_t* palette, unsigned format, const Coord2u& dims,
                     unsigned levels, ImgFileData* fileData) {
    ASSERT(bits && fileData);
    if (levels != 1 || (format != GR_FORMAT_RGB_888 && format != GR_FORMAT_L_8 && format != GR_FORMAT_P_8))
        return 0;
    // Why: the sides are 16-bit fields (the largest coordinate and the bytes of a line).
    if (!dims.x || !dims.y || dims.x > 0xFFFF || dims.y > 0xFFFF) return 0;
    const bool paletted = format == GR_FORMAT_P_8;
    ASSERT(palette || !paletted);
    const unsigned planes = format == GR_FORMAT_RGB_888 ? 3 : 1;
    // A lone byte of 0xC0 or more takes two bytes, so twice the pixel count bounds the coded data.
    const uint64_t worst = HEADER_BYTES + 2ull * dims.x * dims.y * planes + (planes == 1 ? FOOTER_BYTES : 0);
    const unsigned start = fileData->Count();
    fileData->SetCount(ArrayCheckCount(start + worst, 1));
    // Taken after SetCount, as growing the array may move its storage.
    uint8_t* d = fileData->Ptr() + start;
    // Zeroing also sets the minimum corner to 0, 0 and byte 64 to 0, which ImgPcxProbe requires.
    memset(d, 0, HEADER_BYTES);
    d[0] = MANUFACTURER;
    d[1] = VERSION;
    d[2] = ENCODING_RLE;
    d[3] = 8;
    Store16(d + 8, dims.x - 1);
    Store16(d + 10, dims.y - 1);
    Store16(d + 12, 72);
    Store16(d + 14, 72);
    d[65] = (uint8_t)planes;
    Store16(d + 66, dims.x);
    Store16(d + 68, format == GR_FORMAT_L_8 ? PALETTE_INFO_GREY : PALETTE_INFO_COLOR);
    uint8_t* out = d + HEADER_BYTES;
    const uint8_t* source = (const uint8_t*)bits[0];
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (unsigned plane = 0; plane < planes; ++plane) {
            const uint8_t* row = source + (size_t)y * dims.x * planes + (planes == 3 ? 2 - plane : 0);
            for (uint32_t x = 0; x < dims.x;) {
                const uint8_t b = row[(size_t)x * planes];
                // Runs stop at the line's end, matching the reader, which cuts them there.
                unsigned run = 1;
                while (run < MAX_BYTE_RUN && x + run < dims.x && row[(size_t)(x + run) * planes] == b) ++run;
                // Five pixels of 7 become 0xC5, 0x07; a single 7 is stored as it is; a single 0xC5
                // needs the prefix 0xC1, or it would be read as a count.
                if (run > 1 || b >= 0xC0) *out++ = (uint8_t)(0xC0 | run);
                *out++ = b;
                x += run;
            }
        }
    }
    if (planes == 1) {
        *out++ = SIGNATURE2;
        for (unsigned i = 0; i < 256; ++i, out += 3) {
            // Greyscale files get a ramp as palette: entry 0x40 is 0x404040.
            const uint32_t c = paletted ? palette[i] : i * 0x010101u;
            out[0] = (uint8_t)(c >> 16);
            out[1] = (uint8_t)(c >> 8);
            out[2] = (uint8_t)c;
        }
        memcpy(d + 16, out - 16 * 3, 16 * 3); // entries 240 to 255 into the header's 16-colour palette
    }
    // Gives back the part of the worst-case size that was not used.
    fileData->SetCount(start + (unsigned)(out - d));
    return 1;
}
