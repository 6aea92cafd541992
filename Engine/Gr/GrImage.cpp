// GrImage.cpp: images in caller memory: allocation by format and mip levels, the ARGB and RGB conversions,
// and writing an image as an uncompressed BMP file, field by field little-endian.
#include "Engine/Gr/Gr.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Platform/File/PlatFile.h"
#include "Platform/Path/PlatPath.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr uint64_t MAX_IMAGE_BYTES = 0x7FFFFFFF;
constexpr unsigned BMP_FILE_HEADER_BYTES = 14;
constexpr unsigned BMP_INFO_HEADER_BYTES = 40;
constexpr int32_t BMP_PIXELS_PER_METRE = 2835; // 72 dots per inch

uint32_t LevelSide(uint32_t side, unsigned level) {
    const uint32_t value = level < 32 ? side >> level : 0;
    return value ? value : 1;
}

uint64_t LevelBytes(unsigned format, uint32_t width, uint32_t height) {
    switch (format) {
    case GR_FORMAT_ARGB8888:
    case GR_FORMAT_ABGR8888:
        return (uint64_t)width * height * 4;
    case GR_FORMAT_RGB888:
        return (uint64_t)width * height * 3;
    case GR_FORMAT_BLOCK4:
        return (uint64_t)((width + 3) / 4) * ((height + 3) / 4) * 8;
    default:
        ASSERT_NO_CASE(format);
    }
}

uint64_t ImageBytes(unsigned format, const GrImageDims& dims, unsigned levels) {
    uint64_t total = 0;
    for (unsigned level = 0; level < (levels ? levels : 1); ++level)
        total += LevelBytes(format, LevelSide(dims.width, level), LevelSide(dims.height, level));
    return total;
}

void Put16(uint8_t* at, uint16_t value) {
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}
void Put32(uint8_t* at, uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) at[i] = (uint8_t)(value >> (8 * i));
}

} // namespace

void* GrImageAlloc(unsigned format, const GrImageDims* dims, unsigned levels, const void* palette) {
    ASSERT(dims && !palette);
    const uint64_t bytes = ImageBytes(format, *dims, levels);
    if (!(bytes < MAX_IMAGE_BYTES)) ASSERT_TEXT("bytes < MAX_ALLOC");
    return MEM_ALLOC_ZERO((size_t)bytes);
}

void GrImageFree(void* bits) {
    MemFree(bits);
}

namespace {

// One pixel of format at in, as ARGB.
uint32_t ReadArgb(const uint8_t* in, unsigned format) {
    switch (format) {
    case GR_FORMAT_ARGB8888:
        return in[0] | in[1] << 8 | in[2] << 16 | (uint32_t)in[3] << 24;
    case GR_FORMAT_ABGR8888:
        return in[2] | in[1] << 8 | in[0] << 16 | (uint32_t)in[3] << 24;
    case GR_FORMAT_RGB888:
        return in[0] | in[1] << 8 | in[2] << 16 | 0xFF000000u;
    default:
        ASSERT_TEXT("No valid case for switch variable 'srcFormat'");
    }
}

void WriteArgb(uint8_t* out, unsigned format, uint32_t argb) {
    switch (format) {
    case GR_FORMAT_ARGB8888:
    case GR_FORMAT_RGB888:
        for (unsigned b = 0; b < (format == GR_FORMAT_RGB888 ? 3u : 4u); ++b)
            out[b] = (uint8_t)(argb >> (8 * b));
        return;
    case GR_FORMAT_ABGR8888:
        out[0] = (uint8_t)(argb >> 16);
        out[1] = (uint8_t)(argb >> 8);
        out[2] = (uint8_t)argb;
        out[3] = (uint8_t)(argb >> 24);
        return;
    default:
        ASSERT_TEXT("No valid case for switch variable 'destFormat'");
    }
}

} // namespace

void GrImageBlt(void* dest, const void* destPalette, unsigned destFormat, const void* source,
                const void* srcPalette, unsigned srcFormat, const GrImageDims* dims, unsigned levels,
                uint32_t flags) {
    ASSERT(dest && source && dims && !destPalette && !srcPalette && !flags);
    if (destFormat == srcFormat) {
        memcpy(dest, source, (size_t)ImageBytes(srcFormat, *dims, levels));
        return;
    }
    const uint64_t pixels = ImageBytes(GR_FORMAT_ARGB8888, *dims, levels) / 4;
    const unsigned inBytes = srcFormat == GR_FORMAT_RGB888 ? 3 : 4;
    const unsigned outBytes = destFormat == GR_FORMAT_RGB888 ? 3 : 4;
    const uint8_t* in = (const uint8_t*)source;
    uint8_t* out = (uint8_t*)dest;
    for (uint64_t i = 0; i < pixels; ++i, in += inBytes, out += outBytes)
        WriteArgb(out, destFormat, ReadArgb(in, srcFormat));
}

unsigned GrImageSaveFile(const wchar* fileName, const void* bits, const void* palette, unsigned format,
                         const GrImageDims* dims, unsigned) {
    ASSERT(fileName && bits && dims && !palette);
    if (format != GR_FORMAT_ARGB8888 && format != GR_FORMAT_RGB888) ASSERT_NO_CASE(format);
    const unsigned pixelBytes = format == GR_FORMAT_ARGB8888 ? 4 : 3;
    const uint64_t rowBytes = ((uint64_t)dims->width * pixelBytes + 3) & ~(uint64_t)3;
    const uint64_t imageBytes = rowBytes * dims->height;
    const uint64_t fileBytes = BMP_FILE_HEADER_BYTES + BMP_INFO_HEADER_BYTES + imageBytes;
    // Why: the format's sizes are 32-bit and its dimensions signed.
    if (!dims->width || !dims->height || fileBytes > 0x7FFFFFFF) {
        LogMsg(LOG_ERROR, "GrImageSaveFile: an image of %u x %u cannot be a BMP file; nothing written",
               dims->width, dims->height);
        return 0;
    }
    char path[PLAT_PATH_NATIVE_BYTES];
    const int file = PlatPathToNative(path, sizeof(path), fileName)
                         ? PlatFileOpen(path, PLAT_FILE_WRITE, 0, PLAT_FILE_CREATE_ALWAYS, 0)
                         : -1;
    if (file < 0) {
        LogMsg(LOG_ERROR, u"GrImageSaveFile: cannot create %s; nothing written", fileName);
        return 0;
    }

    uint8_t header[BMP_FILE_HEADER_BYTES + BMP_INFO_HEADER_BYTES] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, (uint32_t)fileBytes);
    Put32(header + 10, BMP_FILE_HEADER_BYTES + BMP_INFO_HEADER_BYTES);
    uint8_t* info = header + BMP_FILE_HEADER_BYTES;
    Put32(info + 0, BMP_INFO_HEADER_BYTES);
    Put32(info + 4, dims->width);
    Put32(info + 8, dims->height); // positive: rows bottom first
    Put16(info + 12, 1);
    Put16(info + 14, (uint16_t)(pixelBytes * 8));
    Put32(info + 16, 0); // uncompressed
    Put32(info + 20, (uint32_t)imageBytes);
    Put32(info + 24, (uint32_t)BMP_PIXELS_PER_METRE);
    Put32(info + 28, (uint32_t)BMP_PIXELS_PER_METRE);
    bool ok = PlatFileWriteAll(file, header, sizeof(header));

    // Pixels are stored as little-endian values (blue first), as the file wants them; only the row order
    // and the padding differ.
    uint8_t* row = (uint8_t*)MEM_ALLOC_ZERO((size_t)rowBytes);
    const size_t imageRow = (size_t)dims->width * pixelBytes;
    for (uint32_t y = dims->height; ok && y > 0; --y) {
        memcpy(row, (const uint8_t*)bits + (size_t)(y - 1) * imageRow, imageRow);
        ok = PlatFileWriteAll(file, row, (size_t)rowBytes);
    }
    MemFree(row);
    PlatFileClose(file);
    if (!ok) {
        // Why: a cut file would look like a capture of its own; better none at all.
        PlatFileDelete(path);
        LogMsg(LOG_ERROR, u"GrImageSaveFile: writing %s failed; the file was removed", fileName);
        return 0;
    }
    return 1;
}
