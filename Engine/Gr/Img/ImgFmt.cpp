// ImgFmt.cpp: the 27 pixel formats: names, classes, sizes, channel masks and one-pixel conversion.
#include "Engine/Gr/Img/ImgLocal.h"

namespace {

// One table row per pixel format drives everything here: the getters return a row's fields, and
// masks are built from its channel widths. A lookup by masks rebuilds them row by row until one
// matches. Conversion unpacks a stored pixel into four 8-bit channels by the source widths,
// adjusts them between colour and luminance, then packs them by the destination widths. Nothing
// here writes to the table.
struct FormatInfo {
    const wchar* name;
    uint32_t flags;
    uint8_t bits;
    // Kept apart from width[3] because the two can differ: AL 8 has 8 alpha bits but a zero alpha
    // width, its single byte serving as both luminance and alpha.
    uint8_t alphaBits;
    uint8_t width[4]; // channel widths from bit 0 up: blue, green, red, alpha
};

// Indexed by format number, so the row order must follow the GR_FORMAT values.
const FormatInfo s_formats[GR_FORMATS] = {
    {u"ARGB 8888", 0xB2, 32, 8, {8, 8, 8, 8}},  {u"XRGB 8888", 0x12, 32, 8, {8, 8, 8, 0}},
    {u"ARGB 4444", 0xB2, 16, 4, {4, 4, 4, 4}},  {u"ARGB 1555", 0x72, 16, 1, {5, 5, 5, 1}},
    {u"RGB 888", 0x12, 24, 0, {8, 8, 8, 0}},    {u"RGB 565", 0x12, 16, 0, {5, 6, 5, 0}},
    {u"RGB 555", 0x12, 16, 0, {5, 5, 5, 0}},    {u"R 32F", 0x100, 32, 0, {0, 0, 32, 0}},
    {u"AL 88", 0x1A4, 16, 8, {0, 0, 8, 8}},     {u"AL 44", 0x1A4, 8, 4, {0, 0, 4, 4}},
    {u"AL 8", 0x1A4, 8, 8, {0, 0, 8, 0}},       {u"L 8", 0x104, 8, 0, {0, 0, 8, 0}},
    {u"A 8", 0xA2, 8, 8, {0, 0, 0, 8}},         {u"P 8", 0x78, 8, 1, {0, 0, 0, 0}},
    {u"VU 88", 0x400, 16, 0, {0, 0, 0, 0}},     {u"DXT1", 0x71, 4, 1, {0, 0, 0, 0}},
    {u"DXT2", 0xB1, 8, 4, {0, 0, 0, 0}},        {u"DXT3", 0xB1, 8, 4, {0, 0, 0, 0}},
    {u"DXT4", 0xB1, 8, 4, {0, 0, 0, 0}},        {u"DXT5", 0xB1, 8, 4, {0, 0, 0, 0}},
    {u"DXTA", 0xA1, 4, 4, {0, 0, 0, 0}},        {u"DXTL", 0x11, 8, 0, {0, 0, 0, 0}},
    {u"DXTN", 0x201, 8, 0, {0, 0, 0, 0}},       {u"INTZ", 0x100, 32, 0, {24, 8, 0, 0}},
    {u"ABGR 8888", 0x8B2, 32, 8, {8, 8, 8, 8}}, {u"BGR 888", 0x812, 24, 0, {8, 8, 8, 0}},
    {u"UV 88", 0x400, 16, 0, {8, 8, 0, 0}},
};

const FormatInfo& Info(unsigned format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format];
}

uint32_t ChannelMask(unsigned width, unsigned shift) {
    // A shift by 32 would be undefined, so the 32-bit channel of R 32F yields mask 0.
    if (width == 0 || width >= 32) return 0;
    return ((1u << width) - 1) << shift;
}

// Channel widths in storage order; a red/blue-swapped format trades its first and third (equal) widths.
void StorageWidths(unsigned format, unsigned* w) {
    // No range check here; ImgFmtConvertPixel asserts both formats first.
    const FormatInfo& info = s_formats[format];
    const bool swap = info.flags & IMG_FMT_SWAP_RB;
    w[0] = info.width[swap ? 2 : 0];
    w[1] = info.width[1];
    w[2] = info.width[swap ? 0 : 2];
    w[3] = info.width[3];
}

uint32_t Widen(uint32_t v, unsigned w) {
    switch (w) {
    case 0:
        // A channel the format lacks reads as full: missing alpha is opaque, and A 8 becomes
        // white.
        return 255;
    case 1:
        return v ? 255 : 0;
    case 4:
        return Up4(v);
    case 5:
        return Up5(v);
    case 6:
        return Up6(v);
    default:
        return v & 0xFF;
    }
}

uint32_t Narrow(uint32_t v, unsigned w) {
    switch (w) {
    case 1:
        // Keeps the top bit, so 127 gives 0 and 128 gives 1.
        return v >> 7;
    case 4:
        return Dn4(v);
    case 5:
        return Dn5(v);
    case 6:
        return Dn6(v);
    default:
        return v;
    }
}

} // namespace

uint32_t ImgFmtClassify(unsigned format) {
    return Info(format).flags;
}
// For block formats this is the average per pixel: DXT1's 4 bits over 16 pixels make an 8-byte
// block.
unsigned ImgFmtGetBitCount(unsigned format) {
    return Info(format).bits;
}
unsigned ImgFmtGetAlphaBits(unsigned format) {
    return Info(format).alphaBits;
}
const wchar* ImgFmtGetName(unsigned format) {
    return Info(format).name;
}

Coord2u* ImgFmtGetBlockSize(Coord2u* blockSize, unsigned format) {
    const unsigned side = (Info(format).flags & IMG_FMT_COMPRESSED) ? 4 : 1;
    *blockSize = {side, side};
    return blockSize;
}

ImgFmtMasks* ImgFmtGetMasks(ImgFmtMasks* masks, unsigned format) {
    const FormatInfo& info = Info(format);
    // Consecutive widths cannot describe these two: AL 8 has overlapping masks, and VU 88 has all
    // widths zero in the table.
    if (format == GR_FORMAT_AL_8) {
        *masks = {0, 0, 0xFF, 0xFF};
    } else if (format == GR_FORMAT_VU_88) {
        *masks = {0, 0xFF00, 0xFF, 0};
    } else {
        const unsigned wb = info.width[0], wg = info.width[1], wr = info.width[2], wa = info.width[3];
        *masks = {ChannelMask(wb, 0), ChannelMask(wg, wb), ChannelMask(wr, wb + wg),
                  ChannelMask(wa, wb + wg + wr)};
    }
    return masks;
}

// The first match in table order wins and bit counts are not compared, so RGB 888's masks find
// XRGB 8888, which has the same flags and masks. Without a match the result is GR_FORMATS, which
// is no valid format.
unsigned ImgFmtFindByMasks(const ImgFmtMasks& masks, unsigned luminance) {
    const uint32_t wanted = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    for (unsigned format = 0; format < GR_FORMATS; ++format) {
        if (!(s_formats[format].flags & wanted)) continue;
        ImgFmtMasks m;
        ImgFmtGetMasks(&m, format);
        if (m.blue == masks.blue && m.green == masks.green && m.red == masks.red && m.alpha == masks.alpha)
            return format;
    }
    return GR_FORMATS;
}

// For example, XRGB 8888 0x00336699 becomes ARGB 8888 0xFF336699, the absent alpha being read as
// 255.
uint32_t ImgFmtConvertPixel(unsigned destFormat, unsigned sourceFormat, uint32_t value) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    constexpr uint32_t PACKED = IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE;
    if (!(s_formats[destFormat].flags & PACKED))
        ASSERT_TEXT("s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");
    if (!(s_formats[sourceFormat].flags & PACKED))
        ASSERT_TEXT("s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");
    unsigned w[4];
    StorageWidths(sourceFormat, w);
    uint32_t channel[4]; // blue, green, red, alpha as 8-bit values
    unsigned shift = 0;
    for (unsigned c = 0; c < 4; ++c) {
        const uint32_t bits = w[c] ? (value >> shift) & ((1u << w[c]) - 1) : 0;
        channel[c] = Widen(bits, w[c]);
        shift += w[c];
    }
    // The zero alpha width has just produced 255; the shared byte replaces it.
    if (sourceFormat == GR_FORMAT_AL_8) channel[3] = channel[2];
    const bool sourceLum = s_formats[sourceFormat].flags & IMG_FMT_PACKED_LUMINANCE;
    const bool destLum = s_formats[destFormat].flags & IMG_FMT_PACKED_LUMINANCE;
    if (sourceLum && !destLum) {
        channel[0] = channel[1] = channel[2];
    } else if (!sourceLum && destLum) {
        // A plain truncated mean, unlike the weighted PixLuminance: pure red gives 85 here and 56
        // there.
        channel[0] = channel[1] = channel[2] = (channel[0] + channel[1] + channel[2]) / 3;
    }
    StorageWidths(destFormat, w);
    uint32_t result = 0;
    shift = 0;
    for (unsigned c = 0; c < 4; ++c) {
        // Without this skip, Narrow would return the full 8-bit value for a zero width and OR it
        // into the result.
        if (!w[c]) continue;
        result |= Narrow(channel[c], w[c]) << shift;
        shift += w[c];
    }
    return result;
}
