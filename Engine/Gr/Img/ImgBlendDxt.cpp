// ImgBlendDxt.cpp: blends of a DXT1..DXT5 level over a level of the same format, block by block: fully opaque
// and fully transparent source blocks are copied or skipped, the others decoded, combined and encoded again.
#include "Engine/Gr/Img/ImgLocal.h"

namespace {

enum BlendMode { MODE_BLEND, MODE_KEEP_ALPHA, MODE_KEEP_COLOR };
// Classifies a source block without decoding it. In DXT1 a first colour greater than the second
// selects the four-colour mode, which has no transparent code; otherwise index 3 is transparent,
// so index bits that are all ones mean an empty block. DXT_KIND_MIXED is also the answer for
// blocks the quick tests cannot settle, which costs time but not correctness, as those go through
// Combine.
ImgDxtKind TestSource(unsigned format, const uint8_t* block) {
    if (format == GR_FORMAT_DXT1) {
        if (Load16(block) > Load16(block + 2)) return DXT_KIND_OPAQUE;
        return Load32(block + 4) == 0xFFFFFFFF ? DXT_KIND_TRANSPARENT : DXT_KIND_MIXED;
    }
    if (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3) return ImgDxtExplicitAlphaTest(block);
    return ImgDxtInterpAlphaTest(block);
}

// One texel of the combined block from the source and destination texels (ARGB; the source colour as stored,
// the destination's straight).
template <unsigned FORMAT, BlendMode MODE> uint32_t Combine(uint32_t s, uint32_t d) {
    if (FORMAT == GR_FORMAT_DXT1) {
        // DXT1 alpha is on or off, so a texel is either replaced or left alone and no weighting is
        // needed.
        if (!PixA(s)) return d;
        return MODE == MODE_BLEND ? s : (s & 0xFFFFFF) | (d & 0xFF000000);
    }
    // Alpha takes the larger of the two values, here and in the plain blend below: source 64 over
    // destination 200 leaves 200.
    if (MODE == MODE_KEEP_COLOR) return (d & 0xFFFFFF) | ((PixA(s) > PixA(d) ? s : d) & 0xFF000000);
    const uint32_t f = ImgBlendLevel(PixA(s));
    // The destination is weighted by the complement of the source level: level 5 for the source
    // means row 10 for the destination.
    const uint8_t* keep = g_alphaBlendTable[15 - f];
    const uint32_t scaledD = PixMake(0, keep[PixR(d)], keep[PixG(d)], keep[PixB(d)]);
    uint32_t scaledS = s & 0xFFFFFF; // premultiplied sources are added as stored
    if (FORMAT == GR_FORMAT_DXT3 || FORMAT == GR_FORMAT_DXT5) {
        const uint8_t* take = g_alphaBlendTable[f];
        scaledS = PixMake(0, take[PixR(s)], take[PixG(s)], take[PixB(s)]);
    }
    const uint32_t alpha = MODE == MODE_KEEP_ALPHA ? PixA(d) : (PixA(s) > PixA(d) ? PixA(s) : PixA(d));
    return alpha << 24 | ImgBltAddSaturate(scaledS, scaledD);
}

// Runs over whole 4x4 blocks, so partial ones at the edges count in full: a 5x1 level has two
// blocks in one row. Both pitches are therefore bytes per row of blocks, not per row of texels.
template <unsigned FORMAT, BlendMode MODE> void BlendBlocks(IMG_BLT_ARGS) {
    (void)destPalette, (void)inverse, (void)sourcePalette;
    const ImgDxtParams& params = ImgDxtGetParams(FORMAT);
    const unsigned bytes = params.blockBytes;
    const size_t blocks = (levelDims.x + 3) / 4, rows = (levelDims.y + 3) / 4;
    // Why: a combined block depends on its source and destination blocks alone, and a blit over flat art
    // meets the same pair block after block; a pair equal to the one before takes its words unsearched.
    uint8_t lastIn[16], lastOut[16];
    uint32_t lastWords[4];
    // The three arrays start uninitialised, so nothing may be compared with them until one block
    // has been encoded.
    bool haveLast = false;
    for (size_t row = 0; row < rows; ++row) {
        uint8_t* out = (uint8_t*)destBits + row * destPitch;
        const uint8_t* in = (const uint8_t*)sourceBits + row * sourcePitch;
        for (size_t b = 0; b < blocks; ++b, out += bytes, in += bytes) {
            const ImgDxtKind shortcut = TestSource(FORMAT, in);
            if (shortcut == DXT_KIND_TRANSPARENT) continue;
            // In these formats bytes 0 to 7 hold alpha and bytes 8 to 15 colour, so preserving one
            // half means copying just the other.
            if (shortcut == DXT_KIND_OPAQUE && FORMAT != GR_FORMAT_DXT1) {
                if (MODE == MODE_BLEND)
                    memcpy(out, in, bytes);
                else if (MODE == MODE_KEEP_ALPHA)
                    memcpy(out + 8, in + 8, 8);
                else
                    memcpy(out, in, 8);
                continue;
            }
            // An opaque DXT1 block that must keep the destination alpha cannot be copied, because
            // its alpha lives in the colour indices; it goes on to the texel path.
            if (shortcut == DXT_KIND_OPAQUE && MODE == MODE_BLEND) {
                memcpy(out, in, bytes);
                continue;
            }
            if (haveLast && memcmp(in, lastIn, bytes) == 0 && memcmp(out, lastOut, bytes) == 0) {
                memcpy(out, lastWords, bytes);
                continue;
            }
            // Both inputs are saved before out is overwritten, since the next comparison needs the
            // destination as it was before blending.
            memcpy(lastIn, in, bytes);
            memcpy(lastOut, out, bytes);
            uint32_t s[16], d[16], words[4];
            // The source is decoded as straight colour whatever the format, so premultiplied DXT2
            // and DXT4 values reach Combine as stored. The destination uses the format's own
            // colour mode, and so does the encoder below.
            ImgDxtDecodeBlock(s, in, params.alphaEnc, DXT_COLOR_STRAIGHT);
            ImgDxtDecodeBlock(d, out, params.alphaEnc, params.colorMode);
            for (unsigned i = 0; i < 16; ++i) d[i] = Combine<FORMAT, MODE>(s[i], d[i]);
            unsigned count;
            ImgDxtEncodeBlock(words, &count, d, params.alphaEnc, params.colorMode);
            ASSERT(4 * count == bytes);
            memcpy(out, words, bytes);
            memcpy(lastWords, words, bytes);
            haveLast = true;
        }
    }
}

#define IMG_BLEND_DXT(name, format)                                                                          \
    const ImgBltProcConverter s_blend##name(format, format, GR_BLT_BLEND, BlendBlocks<format, MODE_BLEND>);  \
    const ImgBltProcConverter s_blendKeepAlpha##name(                                                        \
        format, format, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, BlendBlocks<format, MODE_KEEP_ALPHA>)

IMG_BLEND_DXT(Dxt1, GR_FORMAT_DXT1);
IMG_BLEND_DXT(Dxt2, GR_FORMAT_DXT2);
IMG_BLEND_DXT(Dxt3, GR_FORMAT_DXT3);
IMG_BLEND_DXT(Dxt4, GR_FORMAT_DXT4);
IMG_BLEND_DXT(Dxt5, GR_FORMAT_DXT5);
const ImgBltProcConverter s_blendKeepColorDxt5(GR_FORMAT_DXT5, GR_FORMAT_DXT5,
                                               GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB,
                                               BlendBlocks<GR_FORMAT_DXT5, MODE_KEEP_COLOR>);

} // namespace

// Adds three packed channels at once, each clamped to 255. The top byte must be zero to leave room
// for the carry out of red. For 0x0010F0 + 0x000020, s is 0x1110, carries is 0x100 and m is 0xFF;
// s | m gives 0x11FF, and taking off the carry that leaked into green leaves 0x10FF. The last OR
// restores a clamped channel that lost 1 to the carry from below.
uint32_t ImgBltAddSaturate(uint32_t a, uint32_t b) {
    ASSERT(!(a & ~0xffffff));
    ASSERT(!(b & ~0xffffff));
    const uint32_t s = a + b;
    const uint32_t carries = (s ^ a ^ b) & 0x01010100;
    const uint32_t m = carries - (carries >> 8);
    return ((s | m) - carries) | m;
}

// The eight bytes hold sixteen 4-bit alphas, so all ones means every texel is 15 and all zeros
// means every texel is 0.
ImgDxtKind ImgDxtExplicitAlphaTest(const uint8_t* half) {
    const uint32_t lo = Load32(half), hi = Load32(half + 4);
    if (lo == 0xFFFFFFFF && hi == 0xFFFFFFFF) return DXT_KIND_OPAQUE;
    return !lo && !hi ? DXT_KIND_TRANSPARENT : DXT_KIND_MIXED;
}

ImgDxtKind ImgDxtInterpAlphaTest(const uint8_t* half) {
    const uint32_t a0 = half[0], a1 = half[1];
    uint64_t indices = 0;
    for (unsigned i = 0; i < 6; ++i) indices |= (uint64_t)half[2 + i] << (8 * i);
    // Index 0 picks a0 and index 1 picks a1; with a0 <= a1, index 7 means 255. The constant
    // 0x249249249249 is index 1 sixteen times over. Uniform blocks spelled in other ways, such as
    // a1 = 255 with every index 1, come back as mixed and are decoded.
    if ((a0 == 255 && !indices) || (a1 >= a0 && indices == 0xFFFFFFFFFFFFull)) return DXT_KIND_OPAQUE;
    if ((!a1 && indices == 0x249249249249ull) || (!a0 && !indices)) return DXT_KIND_TRANSPARENT;
    return DXT_KIND_MIXED;
}
