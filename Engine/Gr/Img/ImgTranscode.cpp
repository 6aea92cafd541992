// ImgTranscode.cpp: converters from one DXT format to another, block by block. A block half the two formats
// share is copied bit for bit; only the half that differs is computed. Also the blends between DXT formats
// and DXT1's keep-colour member.
#include "Engine/Gr/Img/ImgLocal.h"

namespace {

// The walk of every member: whole blocks, also where the level is smaller than one block.
template <unsigned DEST_BYTES, unsigned SOURCE_BYTES, class BlockProc>
void WalkBlocks(void* destBits, unsigned destPitch, const void* sourceBits, unsigned sourcePitch,
                const Coord2u& levelDims, BlockProc proc) {
    const size_t blocks = (levelDims.x + 3) / 4, rows = (levelDims.y + 3) / 4;
    for (size_t row = 0; row < rows; ++row) {
        uint8_t* out = (uint8_t*)destBits + row * destPitch;
        const uint8_t* in = (const uint8_t*)sourceBits + row * sourcePitch;
        for (size_t b = 0; b < blocks; ++b) proc(out + b * DEST_BYTES, in + b * SOURCE_BYTES);
    }
}

#define IMG_TRANSCODER(name, DEST_BYTES, SOURCE_BYTES)                                                       \
    void name(IMG_BLT_ARGS) {                                                                                \
        (void)destPalette, (void)inverse, (void)sourcePalette;                                               \
        WalkBlocks<DEST_BYTES, SOURCE_BYTES>(destBits, destPitch, sourceBits, sourcePitch, levelDims,        \
                                             name##Block);                                                   \
    }

// Explicit alpha half of 16 alphas (levels 0..15, one per pixel).
void StoreExplicit(uint8_t* half, const uint32_t* levels) {
    for (unsigned i = 0; i < 8; ++i) half[i] = (uint8_t)(levels[2 * i] | levels[2 * i + 1] << 4);
}

bool FourColour(const uint8_t* colorHalf) {
    return Load16(colorHalf) > Load16(colorHalf + 2);
}

// Pixels at index 3 of a three-colour half are its transparent ones: 1 per pixel, in a 16-bit mask.
unsigned TransparentMask(const uint8_t* colorHalf) {
    if (FourColour(colorHalf)) return 0;
    const uint32_t indices = Load32(colorHalf + 4);
    unsigned mask = 0;
    for (unsigned i = 0; i < 16; ++i)
        if (((indices >> (2 * i)) & 3) == 3) mask |= 1u << i;
    return mask;
}

// Levels of an interpolated alpha half's 16 values.
void InterpLevels(uint32_t* levels, const uint8_t* half) {
    uint32_t px[16] = {};
    ImgDxtDecodeInterpAlpha(px, half);
    for (unsigned i = 0; i < 16; ++i) levels[i] = ImgBlendLevel(PixA(px[i]));
}

void Dxt3FromDxt1Block(uint8_t* out, const uint8_t* in) {
    memcpy(out + 8, in, 8);
    const unsigned mask = TransparentMask(in);
    uint32_t levels[16];
    for (unsigned i = 0; i < 16; ++i) levels[i] = (mask >> i) & 1 ? 0 : 15;
    StoreExplicit(out, levels);
}

void Dxt5FromDxt1Block(uint8_t* out, const uint8_t* in) {
    memcpy(out + 8, in, 8);
    if (FourColour(in)) {
        memset(out, 0xFF, 8);
        return;
    }
    const unsigned mask = TransparentMask(in);
    uint32_t px[16], words[2];
    for (unsigned i = 0; i < 16; ++i) px[i] = (mask >> i) & 1 ? 0 : 0xFF000000;
    ImgDxtEncodeInterpAlpha(words, px);
    memcpy(out, words, 8);
}

void Dxt1FromDxt3Block(uint8_t* out, const uint8_t* in) {
    const ImgDxtKind kind = ImgDxtExplicitAlphaTest(in);
    if (kind == DXT_KIND_OPAQUE) {
        memcpy(out, in + 8, 8);
    } else if (kind == DXT_KIND_TRANSPARENT) {
        Store16(out, Load16(in + 8));
        Store16(out + 2, Load16(in + 8));
        Store32(out + 4, 0xFFFFFFFF);
    } else {
        uint32_t px[16], words[4];
        unsigned resultCount;
        ImgDxtDecodeBlock(px, in, DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT);
        ImgDxtEncodeBlock(words, &resultCount, px, DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
        ASSERT(resultCount == 2);
        memcpy(out, words, 8);
    }
}

void Dxt3FromDxt5Block(uint8_t* out, const uint8_t* in) {
    memcpy(out + 8, in + 8, 8);
    uint32_t levels[16];
    InterpLevels(levels, in);
    StoreExplicit(out, levels);
}

void Dxt1FromDxtlBlock(uint8_t* out, const uint8_t* in) {
    const ImgDxtKind kind = ImgDxtInterpAlphaTest(in);
    if (kind == DXT_KIND_OPAQUE) {
        memcpy(out, in + 8, 8);
    } else if (kind == DXT_KIND_TRANSPARENT) {
        Store32(out, 0x0001); // opaque black: c0 > c1, every index 1
        Store32(out + 4, 0x55555555);
    } else {
        // The intensity rides in alpha; the premultiplying encode stores colour times intensity, opaque.
        uint32_t px[16], words[4];
        unsigned resultCount;
        ImgDxtDecodeBlock(px, in, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
        ImgDxtEncodeBlock(words, &resultCount, px, DXT_ALPHA_NONE, DXT_COLOR_PREMULTIPLIED);
        ASSERT(resultCount == 2);
        memcpy(out, words, 8);
    }
}

void Dxt5FromDxtaBlock(uint8_t* out, const uint8_t* in) {
    memcpy(out, in, 8);
    Store32(out + 8, 0xFFFEFFFF); // white: c0 = 0xFFFF, c1 = 0xFFFE, every index 0
    Store32(out + 12, 0);
}

void Dxt3AlphaFromDxtaBlock(uint8_t* out, const uint8_t* in) {
    uint32_t levels[16];
    InterpLevels(levels, in);
    StoreExplicit(out, levels);
}

void Dxt5AlphaFromDxtaBlock(uint8_t* out, const uint8_t* in) {
    memcpy(out, in, 8);
}

// DXT1 onto DXT1 keeping the destination's colour: the source's index-3 pixels of a three-colour block turn
// transparent; the destination's colour survives as its smaller endpoint.
void Dxt1KeepColorBlock(uint8_t* out, const uint8_t* in) {
    const uint32_t c0 = Load16(in), c1 = Load16(in + 2), sourceIndices = Load32(in + 4);
    const uint32_t d0 = Load16(out), d1 = Load16(out + 2), destIndices = Load32(out + 4);
    if (c0 > c1 && d0 > d1) return;
    if (sourceIndices == 0xFFFFFFFF && c0 < c1 && d0 < d1 && destIndices == sourceIndices) return;
    const unsigned mask = TransparentMask(in);
    uint32_t indices = 0;
    for (unsigned i = 0; i < 16; ++i)
        if ((mask >> i) & 1) indices |= 3u << (2 * i);
    Store16(out, d0 < d1 ? d0 : d1);
    Store16(out + 2, d0 < d1 ? d1 : d0);
    Store32(out + 4, indices);
}

IMG_TRANSCODER(Dxt3FromDxt1, 16, 8)
IMG_TRANSCODER(Dxt5FromDxt1, 16, 8)
IMG_TRANSCODER(Dxt1FromDxt3, 8, 16)
IMG_TRANSCODER(Dxt3FromDxt5, 16, 16)
IMG_TRANSCODER(Dxt1FromDxtl, 8, 16)
IMG_TRANSCODER(Dxt5FromDxta, 16, 8)
IMG_TRANSCODER(Dxt3AlphaFromDxta, 16, 8)
IMG_TRANSCODER(Dxt5AlphaFromDxta, 16, 8)
IMG_TRANSCODER(Dxt1KeepColor, 8, 8)

// Blends of a DXT2, DXT3 or DXT5 source over a DXT1 or DXT3 destination. The source is decoded as stored (a
// premultiplied DXT2 colour is added as it is); only the destination is scaled by the source's alpha level.
template <unsigned DEST, unsigned SOURCE, bool KEEP_ALPHA> void BlendBlock(uint8_t* out, const uint8_t* in) {
    const ImgDxtParams& sp = ImgDxtGetParams(SOURCE);
    const ImgDxtParams& dp = ImgDxtGetParams(DEST);
    const ImgDxtKind kind =
        SOURCE == GR_FORMAT_DXT5 ? ImgDxtInterpAlphaTest(in) : ImgDxtExplicitAlphaTest(in);
    if (kind == DXT_KIND_TRANSPARENT) return;
    if (kind == DXT_KIND_OPAQUE) {
        if (DEST == GR_FORMAT_DXT3) {
            if (KEEP_ALPHA)
                memcpy(out + 8, in + 8, 8);
            else
                memcpy(out, in, 16);
            return;
        }
        // Onto a three-colour DXT1 block a copy would lose the destination's transparent pixels.
        if (!KEEP_ALPHA || FourColour(out)) {
            memcpy(out, in + 8, 8);
            return;
        }
    }
    uint32_t s[16], d[16], words[4];
    ImgDxtDecodeBlock(s, in, sp.alphaEnc, DXT_COLOR_STRAIGHT);
    ImgDxtDecodeBlock(d, out, dp.alphaEnc, DXT_COLOR_STRAIGHT);
    for (unsigned i = 0; i < 16; ++i) {
        const uint32_t f = ImgBlendLevel(PixA(s[i]));
        const uint8_t *take = g_alphaBlendTable[f], *keep = g_alphaBlendTable[15 - f];
        const uint32_t scaledS = SOURCE == GR_FORMAT_DXT2
                                     ? s[i] & 0xFFFFFF
                                     : PixMake(0, take[PixR(s[i])], take[PixG(s[i])], take[PixB(s[i])]);
        const uint32_t scaledD = PixMake(0, keep[PixR(d[i])], keep[PixG(d[i])], keep[PixB(d[i])]);
        uint32_t alpha = PixA(d[i]);
        if (!KEEP_ALPHA) {
            if (DEST == GR_FORMAT_DXT3)
                alpha = 17 * (f > alpha / 17 ? f : alpha / 17);
            else
                alpha = alpha == 255 ? 255 : 17 * f;
        }
        d[i] = alpha << 24 | ImgBltAddSaturate(scaledS, scaledD);
    }
    unsigned resultCount;
    ImgDxtEncodeBlock(words, &resultCount, d, dp.alphaEnc, DXT_COLOR_STRAIGHT);
    if (DEST == GR_FORMAT_DXT1) ASSERT(resultCount == 2);
    memcpy(out, words, 4 * resultCount);
}

template <unsigned DEST, unsigned SOURCE, bool KEEP_ALPHA> void BlendConvertedBlocks(IMG_BLT_ARGS) {
    (void)destPalette, (void)inverse, (void)sourcePalette;
    WalkBlocks<DEST == GR_FORMAT_DXT1 ? 8 : 16, 16>(destBits, destPitch, sourceBits, sourcePitch, levelDims,
                                                    BlendBlock<DEST, SOURCE, KEEP_ALPHA>);
}

#define IMG_TRANSCODE(name, dest, source, flags) const ImgBltProcConverter s_##name(dest, source, flags, name)

IMG_TRANSCODE(Dxt3FromDxt1, GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0);
IMG_TRANSCODE(Dxt5FromDxt1, GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0);
IMG_TRANSCODE(Dxt1FromDxt3, GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0);
IMG_TRANSCODE(Dxt3FromDxt5, GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0);
IMG_TRANSCODE(Dxt1FromDxtl, GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0);
IMG_TRANSCODE(Dxt5FromDxta, GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0);
IMG_TRANSCODE(Dxt3AlphaFromDxta, GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB);
IMG_TRANSCODE(Dxt5AlphaFromDxta, GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB);
IMG_TRANSCODE(Dxt1KeepColor, GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB);

constexpr uint32_t KEEP_ALPHA_BLEND = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;
const ImgBltProcConverter s_blendDxt3FromDxt2(GR_FORMAT_DXT3, GR_FORMAT_DXT2, GR_BLT_BLEND,
                                              BlendConvertedBlocks<GR_FORMAT_DXT3, GR_FORMAT_DXT2, false>);
const ImgBltProcConverter s_blendKeepDxt3FromDxt2(GR_FORMAT_DXT3, GR_FORMAT_DXT2, KEEP_ALPHA_BLEND,
                                                  BlendConvertedBlocks<GR_FORMAT_DXT3, GR_FORMAT_DXT2, true>);
const ImgBltProcConverter s_blendDxt1FromDxt2(GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_BLT_BLEND,
                                              BlendConvertedBlocks<GR_FORMAT_DXT1, GR_FORMAT_DXT2, false>);
const ImgBltProcConverter s_blendDxt1FromDxt3(GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_BLT_BLEND,
                                              BlendConvertedBlocks<GR_FORMAT_DXT1, GR_FORMAT_DXT3, false>);
const ImgBltProcConverter s_blendKeepDxt1FromDxt5(GR_FORMAT_DXT1, GR_FORMAT_DXT5, KEEP_ALPHA_BLEND,
                                                  BlendConvertedBlocks<GR_FORMAT_DXT1, GR_FORMAT_DXT5, true>);

} // namespace
