// ImgPsd.cpp: the merged image of PSD documents (big-endian header, three length-prefixed sections, then
// the channels plain or PackBits-coded), and plain documents written from images.
#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgLocal.h"

#include <cstring>

namespace {

constexpr uint32_t PSD_HEADER_BYTES = 26;
constexpr unsigned MODE_GREY = 1, MODE_INDEXED = 2, MODE_RGB = 3;
constexpr unsigned PSD_COMP_RAW = 0, PSD_COMP_RLE = 1;
constexpr uint32_t PALETTE_BYTES = 768;
constexpr unsigned MAX_CHANNELS_READ = 4;

uint16_t Be16(const uint8_t* p) {
    return (uint16_t)(p[0] << 8 | p[1]);
}
uint32_t Be32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
void PutBe16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
void PutBe32(uint8_t* p, uint32_t v) {
    PutBe16(p, v >> 16);
    PutBe16(p + 2, v);
}

unsigned FormatOfColorMode(unsigned mode, unsigned channels) {
    if (mode == MODE_GREY && channels >= 1) return GR_FORMAT_L_8;
    if (mode == MODE_INDEXED && channels == 1) return GR_FORMAT_P_8;
    if (mode == MODE_RGB && channels == 3) return GR_FORMAT_RGB_888;
    if (mode == MODE_RGB && channels >= 4) return GR_FORMAT_ARGB_8888;
    return GR_FORMATS;
}

// Memory byte of channel c; a greyscale document keeps only its first channel, the one its pixels have room
// for.
unsigned ChannelsRead(unsigned format, unsigned channels) {
    if (format == GR_FORMAT_L_8 || format == GR_FORMAT_P_8) return 1;
    return channels < MAX_CHANNELS_READ ? channels : MAX_CHANNELS_READ;
}

unsigned ChannelByte(unsigned channel, unsigned pixelBytes) {
    if (pixelBytes == 1) return 0;
    return channel == 3 ? 3 : 2 - channel;
}

// Where the image data lies: after the three sections; false when a section passes the end.
bool FindImageData(const uint8_t* d, uint32_t bytes, uint64_t* offset) {
    uint64_t at = PSD_HEADER_BYTES;
    for (unsigned section = 0; section < 3; ++section) {
        if (at + 4 > bytes) return false;
        at += 4 + (uint64_t)Be32(d + at);
    }
    if (at + 2 > bytes) return false;
    *offset = at;
    return true;
}

// One PackBits row: decodes exactly rowBytes of code into width pixel bytes (out may be null to check
// only). A literal header n gives n + 1 bytes, 129..255 a run of 257 - n, 128 nothing. False when the code
// does not end exactly at the row's end or does not give exactly width bytes.
bool DecodeRow(const uint8_t* code, uint32_t rowBytes, uint8_t* out, unsigned step, uint32_t width) {
    const uint8_t* p = code;
    const uint8_t* end = code + rowBytes;
    uint32_t x = 0;
    while (p < end) {
        const uint8_t n = *p++;
        if (n < 128) {
            if ((uint32_t)(end - p) < n + 1u || x + n + 1u > width) return false;
            for (unsigned i = 0; i <= n; ++i, ++x)
                if (out) out[(size_t)x * step] = p[i];
            p += n + 1;
        } else if (n > 128) {
            const unsigned count = 257 - n;
            if (p == end || x + count > width) return false;
            for (unsigned i = 0; i < count; ++i, ++x)
                if (out) out[(size_t)x * step] = *p;
            ++p;
        }
    }
    return x == width;
}

// Checks (out null) or decodes the coded channels.
bool WalkCoded(const uint8_t* d, uint32_t bytes, uint64_t offset, unsigned channels, unsigned channelsRead,
               const Coord2u& dims, uint8_t* out, unsigned pixelBytes) {
    const uint64_t rows = (uint64_t)channels * dims.y;
    const uint8_t* table = d + offset;
    uint64_t at = offset + 2 * rows;
    if (at > bytes) return false;
    for (unsigned c = 0; c < channelsRead; ++c) {
        for (uint32_t y = 0; y < dims.y; ++y) {
            const uint32_t rowBytes = Be16(table + 2 * ((uint64_t)c * dims.y + y));
            if (at + rowBytes > bytes) return false;
            uint8_t* row = out ? out + (size_t)y * dims.x * pixelBytes + ChannelByte(c, pixelBytes) : nullptr;
            if (!DecodeRow(d + at, rowBytes, row, pixelBytes, dims.x)) return false;
            at += rowBytes;
        }
    }
    return true;
}

} // namespace

unsigned ImgPsdProbe(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims, unsigned* levels) {
    ASSERT(data && format && dims && levels);
    const uint8_t* d = (const uint8_t*)data;
    if (bytes < PSD_HEADER_BYTES || memcmp(d, "8BPS", 4) || Be16(d + 4) != 1 || Be16(d + 22) != 8) return 0;
    const unsigned channels = Be16(d + 12);
    const unsigned fileFormat = FormatOfColorMode(Be16(d + 24), channels);
    const Coord2u fileDims = {Be32(d + 18), Be32(d + 14)};
    if (fileFormat == GR_FORMATS || !ImgCalcFitsLoadLimits(fileFormat, fileDims, 1)) return 0;
    // Why: the reader trusts what is checked here: the sections and the pixel data lie inside the file, an
    // indexed document has its palette, and every coded row gives exactly one row of pixels.
    uint64_t offset;
    if (!FindImageData(d, bytes, &offset)) return 0;
    if (fileFormat == GR_FORMAT_P_8 && Be32(d + PSD_HEADER_BYTES) != PALETTE_BYTES) return 0;
    const unsigned compression = Be16(d + offset);
    const unsigned channelsRead = ChannelsRead(fileFormat, channels);
    offset += 2;
    if (compression == PSD_COMP_RAW) {
        if (offset + (uint64_t)channelsRead * fileDims.x * fileDims.y > bytes) return 0;
    } else if (compression != PSD_COMP_RLE ||
               !WalkCoded(d, bytes, offset, channels, channelsRead, fileDims, nullptr, 0)) {
        return 0;
    }
    *format = fileFormat;
    *dims = fileDims;
    *levels = 1;
    return 1;
}

void ImgPsdRead(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                void* const* bits, uint32_t* palette) {
    ASSERT(data && bits);
    if (levels != 1) ASSERT_TEXT("levels == 1");
    const uint8_t* d = (const uint8_t*)data;
    if (palette) {
        if (Be32(d + PSD_HEADER_BYTES) != PALETTE_BYTES) ASSERT_TEXT("colorModeLength == 0x300");
        const uint8_t* p = d + PSD_HEADER_BYTES + 4;
        for (unsigned i = 0; i < 256; ++i)
            palette[i] = 0xFF000000u | p[i] << 16 | p[256 + i] << 8 | p[512 + i];
    }
    uint64_t offset;
    if (!FindImageData(d, bytes, &offset)) ASSERT_TEXT("offset < bytes");
    const unsigned compression = Be16(d + offset);
    offset += 2;
    const unsigned channels = Be16(d + 12), pixelBytes = ImgFmtGetBitCount(format) / 8;
    const unsigned channelsRead = ChannelsRead(format, channels);
    uint8_t* out = (uint8_t*)bits[0];
    if (compression == PSD_COMP_RLE) {
        if (!WalkCoded(d, bytes, offset, channels, channelsRead, dims, out, pixelBytes))
            ASSERT_TEXT("currSource == rowTerm");
        return;
    }
    if (compression != PSD_COMP_RAW)
        ASSERT_TEXT("(compression == PSD_COMP_RAW) || (compression == PSD_COMP_RLE)");
    const uint64_t plane = (uint64_t)dims.x * dims.y;
    ASSERT(offset + channelsRead * plane <= bytes);
    for (unsigned c = 0; c < channelsRead; ++c) {
        const uint8_t* source = d + offset + c * plane;
        uint8_t* dest = out + ChannelByte(c, pixelBytes);
        for (uint64_t i = 0; i < plane; ++i) dest[i * pixelBytes] = source[i];
    }
}

unsigned ImgPsdWrite(const void* const* bits, const uint32_t* palette, unsigned format, const Coord2u& dims,
                     unsigned levels, ImgFileData* fileData) {
    ASSERT(bits && fileData);
    if (levels != 1) return 0;
    unsigned mode;
    switch (format) {
    case GR_FORMAT_ARGB_8888:
    case GR_FORMAT_RGB_888:
        mode = MODE_RGB;
        break;
    case GR_FORMAT_L_8:
        mode = MODE_GREY;
        break;
    case GR_FORMAT_P_8:
        mode = MODE_INDEXED;
        break;
    default:
        return 0;
    }
    ASSERT(palette || format != GR_FORMAT_P_8);
    const unsigned pixelBytes = ImgFmtGetBitCount(format) / 8;
    const uint32_t paletteBytes = format == GR_FORMAT_P_8 ? PALETTE_BYTES : 0;
    const uint64_t plane = (uint64_t)dims.x * dims.y;
    const unsigned start = fileData->Count();
    fileData->SetCount(ArrayCheckCount(start + 40 + paletteBytes + plane * pixelBytes, 1));
    uint8_t* d = fileData->Ptr() + start;
    memset(d, 0, 40 + paletteBytes);
    memcpy(d, "8BPS", 4);
    PutBe16(d + 4, 1);
    PutBe16(d + 12, pixelBytes);
    PutBe32(d + 14, dims.y);
    PutBe32(d + 18, dims.x);
    PutBe16(d + 22, 8);
    PutBe16(d + 24, mode);
    PutBe32(d + 26, paletteBytes);
    for (unsigned i = 0; paletteBytes && i < 256; ++i) {
        d[30 + i] = (uint8_t)(palette[i] >> 16);
        d[30 + 256 + i] = (uint8_t)(palette[i] >> 8);
        d[30 + 512 + i] = (uint8_t)palette[i];
    }
    uint8_t* out = d + 40 + paletteBytes; // resources, layers (lengths 0) and compression 0 stay zero
    const uint8_t* source = (const uint8_t*)bits[0];
    for (unsigned c = 0; c < pixelBytes; ++c, out += plane) {
        const uint8_t* from = source + ChannelByte(c, pixelBytes);
        for (uint64_t i = 0; i < plane; ++i) out[i] = from[i * pixelBytes];
    }
    return 1;
}
