// ImgEncodeDxt.cpp: converters from ARGB 8888 into the block formats: plain encoding, blending over the
// existing blocks, and replacing only the alpha or only the colour of existing blocks.
#include "Engine/Gr/Img/ImgLocal.h"

namespace {

// Turns ARGB 8888 levels into DXT blocks, one 4 x 4 area at a time. EncodeBlocks is instantiated
// per format and Mode. For each block it fills 16 pixels from the source alone, from the decoded
// block blended with the source, or from the colour of one and the alpha of the other.
// ImgDxtEncodeBlock then turns them into words that are written over the block. SourceAt keeps
// reads inside levels whose sides are not multiples of four, and the converter objects at the end
// tie each instance to a format and its blit flags.
enum Mode {
    MODE_ENCODE,
    MODE_BLEND,
    MODE_BLEND_KEEP_ALPHA,
    MODE_KEEP_COLOR,
    MODE_DXT1_KEEP_COLOR,
    MODE_DXT1_KEEP_ALPHA
};

// The source pixel of block position (row, col) or null when it lies outside the level.
const uint8_t* SourceAt(const void* sourceBits, unsigned sourcePitch, const Coord2u& levelDims, uint32_t x,
                        uint32_t y, unsigned row, unsigned col) {
    // Edge blocks may be partial: in a level 6 wide, the block at x = 4 has columns 0 and 1
    // inside, while 2 and 3 give null.
    if (x + col >= levelDims.x || y + row >= levelDims.y) return nullptr;
    return (const uint8_t*)sourceBits + (size_t)(y + row) * sourcePitch + (size_t)(x + col) * 4;
}

// A block of the level; positions outside repeat the last pixel read.
void Gather(uint32_t* px, const void* sourceBits, unsigned sourcePitch, const Coord2u& levelDims, uint32_t x,
            uint32_t y, bool moveRedToAlpha) {
    // EncodeBlocks starts each block inside the level, so position 0 is always read and this zero
    // never reaches px.
    uint32_t last = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const uint8_t* at = SourceAt(sourceBits, sourcePitch, levelDims, x, y, i / 4, i % 4);
        if (at) {
            last = Load32(at);
            // Why: a normal map's X rides in the interpolated half, which keeps more precision than 565 red.
            if (moveRedToAlpha) last = PixR(last) << 24 | 0x800000 | (last & 0xFFFF);
        }
        // Row order decides the padding: a 2 x 2 level with A B over C D gathers as A B B B, C D D
        // D, then D throughout the two lower rows.
        px[i] = last;
    }
}

// The two pitches differ in unit: sourcePitch spans one row of pixels, destPitch one row of
// blocks. The blend and DXT1 modes decode the destination first, so it must already hold valid
// blocks.
template <unsigned FORMAT, Mode MODE> void EncodeBlocks(IMG_BLT_ARGS) {
    (void)destPalette, (void)inverse, (void)sourcePalette;
    const ImgDxtParams& params = ImgDxtGetParams(FORMAT);
    // Why: a block's words depend on its 16 pixels alone, and art holds long runs of equal blocks (flat
    // fills, borders, transparent margins); a block equal to the one before takes its words unsearched.
    uint32_t lastPx[16], lastWords[4];
    unsigned lastCount = 0;
    bool haveLast = false;
    for (uint32_t y = 0; y < levelDims.y; y += 4) {
        uint8_t* block = (uint8_t*)destBits + (size_t)(y / 4) * destPitch;
        for (uint32_t x = 0; x < levelDims.x; x += 4, block += params.blockBytes) {
            uint32_t px[16], words[4];
            unsigned resultCount;
            if (MODE == MODE_ENCODE || MODE == MODE_KEEP_COLOR) {
                Gather(px, sourceBits, sourcePitch, levelDims, x, y, FORMAT == GR_FORMAT_DXTN);
            } else if (MODE == MODE_BLEND || MODE == MODE_BLEND_KEEP_ALPHA) {
                ImgDxtDecodeBlock(px, block, params.alphaEnc, params.colorMode);
                // Positions outside the level keep their decoded destination pixel here; the other
                // modes repeat the last pixel instead.
                for (unsigned i = 0; i < 16; ++i)
                    if (const uint8_t* at = SourceAt(sourceBits, sourcePitch, levelDims, x, y, i / 4, i % 4))
                        px[i] = ImgBlendPixel(Load32(at), px[i], MODE == MODE_BLEND_KEEP_ALPHA);
            } else {
                ImgDxtDecodeBlock(px, block, DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
                uint32_t last = 0;
                for (unsigned i = 0; i < 16; ++i) {
                    if (const uint8_t* at =
                            SourceAt(sourceBits, sourcePitch, levelDims, x, y, i / 4, i % 4)) {
                        const uint32_t s = Load32(at);
                        // With px[i] = 0xFF102030 and s = 0x80405060, keeping the colour gives
                        // 0x80102030 and keeping the alpha gives 0xFF405060.
                        last = MODE == MODE_DXT1_KEEP_COLOR ? (px[i] & 0xFFFFFF) | (s & 0xFF000000)
                                                            : (s & 0xFFFFFF) | (px[i] & 0xFF000000);
                    }
                    px[i] = last;
                }
            }
            // haveLast guards the first block, when lastPx holds nothing yet. The comparison also
            // holds for the blend modes, because px is already the merged result and no longer
            // depends on the old block.
            if (haveLast && memcmp(px, lastPx, sizeof(px)) == 0) {
                memcpy(words, lastWords, sizeof(words));
                resultCount = lastCount;
            } else {
                memcpy(lastPx, px, sizeof(px)); // the encoder changes px
                ImgDxtEncodeBlock(words, &resultCount, px, params.alphaEnc, params.colorMode);
                memcpy(lastWords, words, sizeof(words));
                lastCount = resultCount;
                haveLast = true;
            }
            if (MODE == MODE_KEEP_COLOR) {
                ASSERT(resultCount == 4);
                // The alpha half comes first in a DXT3 or DXT5 block, so copying 8 of the 16 bytes
                // leaves the stored colour half bit for bit as it was.
                memcpy(block, words, 8);
            } else {
                if (MODE == MODE_DXT1_KEEP_COLOR || MODE == MODE_DXT1_KEEP_ALPHA) ASSERT(resultCount == 2);
                // resultCount is in 32-bit words: 2 for an 8-byte block, 4 for a 16-byte one.
                memcpy(block, words, resultCount * 4);
            }
        }
    }
}

#define IMG_DXT_ENCODERS(name, format)                                                                       \
    const ImgBltProcConverter s_enc##name(format, GR_FORMAT_ARGB_8888, 0,                                    \
                                          EncodeBlocks<format, MODE_ENCODE>);                                \
    const ImgBltProcConverter s_blend##name(format, GR_FORMAT_ARGB_8888, GR_BLT_BLEND,                       \
                                            EncodeBlocks<format, MODE_BLEND>);                               \
    const ImgBltProcConverter s_blendKeep##name(format, GR_FORMAT_ARGB_8888,                                 \
                                                GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA,                   \
                                                EncodeBlocks<format, MODE_BLEND_KEEP_ALPHA>)

IMG_DXT_ENCODERS(Dxt1, GR_FORMAT_DXT1);
IMG_DXT_ENCODERS(Dxt2, GR_FORMAT_DXT2);
IMG_DXT_ENCODERS(Dxt3, GR_FORMAT_DXT3);
IMG_DXT_ENCODERS(Dxt4, GR_FORMAT_DXT4);
IMG_DXT_ENCODERS(Dxt5, GR_FORMAT_DXT5);
IMG_DXT_ENCODERS(Dxta, GR_FORMAT_DXTA);
IMG_DXT_ENCODERS(Dxtl, GR_FORMAT_DXTL);
// DXTN has the plain encoder only: the red-to-alpha move is done in Gather, which the blend modes
// do not call.
const ImgBltProcConverter s_encDxtn(GR_FORMAT_DXTN, GR_FORMAT_ARGB_8888, 0,
                                    EncodeBlocks<GR_FORMAT_DXTN, MODE_ENCODE>);

const ImgBltProcConverter s_keepColorDxt3(GR_FORMAT_DXT3, GR_FORMAT_ARGB_8888, GR_BLT_PRESERVE_DEST_RGB,
                                          EncodeBlocks<GR_FORMAT_DXT3, MODE_KEEP_COLOR>);
const ImgBltProcConverter s_keepColorDxt5(GR_FORMAT_DXT5, GR_FORMAT_ARGB_8888, GR_BLT_PRESERVE_DEST_RGB,
                                          EncodeBlocks<GR_FORMAT_DXT5, MODE_KEEP_COLOR>);
// DXT1 has no separate alpha half to overwrite, so both of its keep modes decode, merge and encode
// the whole block again; the kept part can shift with the new endpoints.
const ImgBltProcConverter s_keepColorDxt1(GR_FORMAT_DXT1, GR_FORMAT_ARGB_8888, GR_BLT_PRESERVE_DEST_RGB,
                                          EncodeBlocks<GR_FORMAT_DXT1, MODE_DXT1_KEEP_COLOR>);
const ImgBltProcConverter s_keepAlphaDxt1(GR_FORMAT_DXT1, GR_FORMAT_ARGB_8888, GR_BLT_PRESERVE_DEST_ALPHA,
                                          EncodeBlocks<GR_FORMAT_DXT1, MODE_DXT1_KEEP_ALPHA>);

} // namespace
