// ImgCross.cpp: direct converters between two formats that are not both DXT (uncompressed to uncompressed,
// DXT to uncompressed, ARGB 4444 to DXT5) and the encoders into the red-first byte orders. Each gives exactly
// the pixels of the road through ARGB 8888, in one pass without the scratch level.
#include "Engine/Gr/Img/ImgLocal.h"

namespace {

// A source pixel's ARGB colour stored in the destination format.
template <ImgPixelDecode DECODE, ImgPixelEncode ENCODE>
uint32_t Via(uint32_t stored, const uint32_t* palette) {
    // No inverse palette is passed on, so ENCODE must be an encoder that does not read its second
    // argument; this keeps paletted formats out as destinations.
    return ENCODE(DECODE(stored, palette), nullptr);
}

// The unnamed second parameter is there to fit the ImgPixelEncode signature.
uint32_t PixToAbgr(uint32_t p, const uint8_t*) {
    return PixSwapRB(p);
}
uint32_t PixToBgr(uint32_t p, const uint8_t*) {
    // Clears the alpha byte, leaving a 24-bit value for a three-byte pixel.
    return PixSwapRB(p) & 0xFFFFFF;
}
uint32_t SwapBytes16(uint32_t stored, const uint32_t*) {
    // Works on the stored value without a trip through ARGB: 0x1234 becomes 0x3412. The bits above
    // the low 16 must be zero, or the shift would bring them into the result.
    return (stored & 0xFF) << 8 | stored >> 8;
}

// Converts pixel by pixel, finding each row from its own pitch, so the two sides may be padded
// differently and destination bytes beyond the row's pixels are not written. MAP takes the stored
// source value and returns the stored destination value; the source palette reaches it for P 8.
template <unsigned SOURCE_BYTES, unsigned DEST_BYTES, ImgPixelDecode MAP> void CrossPixels(IMG_BLT_ARGS) {
    (void)destPalette, (void)inverse;
    const uint32_t width = levelDims.x;
    for (uint32_t y = 0; y < levelDims.y; ++y) {
        const uint8_t* in = (const uint8_t*)sourceBits + (size_t)y * sourcePitch;
        uint8_t* out = (uint8_t*)destBits + (size_t)y * destPitch;
        for (size_t x = 0; x < width; ++x)
            StorePixel(out + x * DEST_BYTES, DEST_BYTES,
                       MAP(LoadPixel(in + x * SOURCE_BYTES, SOURCE_BYTES), sourcePalette));
    }
}

// DXT source: each block decoded once, only the pixels inside the level stored. DXTA reads as white.
template <unsigned FORMAT, unsigned DEST_BYTES, ImgPixelEncode ENCODE> void CrossBlocks(IMG_BLT_ARGS) {
    (void)destPalette, (void)inverse, (void)sourcePalette;
    // The block layout follows the template argument, not the source format given to the converter
    // object. That lets one format be read through the routine of another.
    const ImgDxtParams& params = ImgDxtGetParams(FORMAT);
    for (uint32_t by = 0; by < levelDims.y; by += 4) {
        // sourcePitch is the size of one row of blocks, so pixel row 8 starts at block row 2.
        const uint8_t* block = (const uint8_t*)sourceBits + (size_t)(by / 4) * sourcePitch;
        for (uint32_t bx = 0; bx < levelDims.x; bx += 4, block += params.blockBytes) {
            uint32_t px[16];
            ImgDxtDecodeBlock(px, block, params.alphaEnc, params.colorMode);
            // Blocks at the right and bottom edges are decoded whole but stored in part: a 6 x 6
            // level has four blocks, and the last one gives only its 2 x 2 corner.
            for (uint32_t row = 0; row < 4 && by + row < levelDims.y; ++row) {
                uint8_t* out = (uint8_t*)destBits + (size_t)(by + row) * destPitch + (size_t)bx * DEST_BYTES;
                for (uint32_t col = 0; col < 4 && bx + col < levelDims.x; ++col) {
                    const uint32_t p =
                        FORMAT == GR_FORMAT_DXTA ? px[row * 4 + col] | 0xFFFFFF : px[row * 4 + col];
                    StorePixel(out + col * DEST_BYTES, DEST_BYTES, ENCODE(p, nullptr));
                }
            }
        }
    }
}

// DXT5 from ARGB 4444: the block's 16 pixels expanded (outside the level the last one read repeats), encoded
// or blended over the decoded destination block.
template <bool BLEND> void Dxt5From4444(IMG_BLT_ARGS) {
    (void)destPalette, (void)inverse, (void)sourcePalette;
    // Here the destination is the side made of blocks: destPitch steps one row of blocks,
    // sourcePitch one row of pixels.
    for (uint32_t y = 0; y < levelDims.y; y += 4) {
        uint8_t* block = (uint8_t*)destBits + (size_t)(y / 4) * destPitch;
        for (uint32_t x = 0; x < levelDims.x; x += 4, block += 16) {
            // last is set before it is first used, since the block's first pixel is always inside
            // the level. In a level 5 wide, the second block reads column 4 and repeats it for
            // columns 5 to 7.
            uint32_t px[16], words[4], last = 0;
            unsigned count;
            // Blending needs the old colours, so the block is decoded before it is overwritten.
            if (BLEND) ImgDxtDecodeBlock(px, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
            for (unsigned i = 0; i < 16; ++i) {
                const uint32_t sx = x + i % 4, sy = y + i / 4;
                const bool inside = sx < levelDims.x && sy < levelDims.y;
                if (inside)
                    last = PixFrom4444(Load16((const uint8_t*)sourceBits + (size_t)sy * sourcePitch + 2 * sx),
                                       nullptr);
                // Without blending all 16 pixels get a value, as the encoder takes the whole
                // block. With blending the pixels outside the level keep what the destination
                // block decoded to.
                if (!BLEND)
                    px[i] = last;
                else if (inside)
                    px[i] = ImgBlendPixel(last, px[i], false);
            }
            ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
            // count is in 32-bit words, so four of them make up the 16 bytes of a DXT5 block.
            memcpy(block, words, 4 * count);
        }
    }
}

// Defines one constant converter object, with the destination format before the source and no blit
// flags. A proc with commas in its template arguments must stand in parentheses, or the
// preprocessor would split it into several macro arguments.
#define IMG_CROSS(name, dest, source, proc) const ImgBltProcConverter s_cross##name(dest, source, 0, proc)

// Uncompressed on both sides.
IMG_CROSS(888FromP8, GR_FORMAT_RGB_888, GR_FORMAT_P_8, (CrossPixels<1, 3, Via<PixFromP8, PixTo888>>));
IMG_CROSS(4444FromA8, GR_FORMAT_ARGB_4444, GR_FORMAT_A_8, (CrossPixels<1, 2, Via<PixFromA8, PixTo4444>>));
IMG_CROSS(565FromL8, GR_FORMAT_RGB_565, GR_FORMAT_L_8, (CrossPixels<1, 2, Via<PixFromL8, PixTo565>>));
// The byte counts must match the formats named beside them: one byte for a P 8 index, four for an
// ABGR pixel. The template takes them as given.
IMG_CROSS(AbgrFromP8, GR_FORMAT_ABGR_8888, GR_FORMAT_P_8, (CrossPixels<1, 4, Via<PixFromP8, PixToAbgr>>));
IMG_CROSS(AbgrFrom4444, GR_FORMAT_ABGR_8888, GR_FORMAT_ARGB_4444,
          (CrossPixels<2, 4, Via<PixFrom4444, PixToAbgr>>));
IMG_CROSS(BgrFrom888, GR_FORMAT_BGR_888, GR_FORMAT_RGB_888, (CrossPixels<3, 3, Via<PixFrom888, PixToBgr>>));
// The two formats differ only in byte order, so the stored values are swapped directly.
IMG_CROSS(Uv88FromVu88, GR_FORMAT_UV_88, GR_FORMAT_VU_88, (CrossPixels<2, 2, SwapBytes16>));
// The XRGB decoder serves for ARGB here because PixToBgr drops the alpha byte anyway.
IMG_CROSS(BgrFromArgb, GR_FORMAT_BGR_888, GR_FORMAT_ARGB_8888,
          (CrossPixels<4, 3, Via<PixFromXrgb, PixToBgr>>));

// DXT to uncompressed.
IMG_CROSS(565FromDxt1, GR_FORMAT_RGB_565, GR_FORMAT_DXT1, (CrossBlocks<GR_FORMAT_DXT1, 2, PixTo565>));
// From here on the number is the destination's pixel size alone; the source's block size comes
// from its DXT parameters.
IMG_CROSS(L8FromDxt1, GR_FORMAT_L_8, GR_FORMAT_DXT1, (CrossBlocks<GR_FORMAT_DXT1, 1, PixToL8>));
IMG_CROSS(A8FromDxt1, GR_FORMAT_A_8, GR_FORMAT_DXT1, (CrossBlocks<GR_FORMAT_DXT1, 1, PixToA8>));
IMG_CROSS(1555FromDxt1, GR_FORMAT_ARGB_1555, GR_FORMAT_DXT1, (CrossBlocks<GR_FORMAT_DXT1, 2, PixTo1555>));
IMG_CROSS(4444FromDxt2, GR_FORMAT_ARGB_4444, GR_FORMAT_DXT2, (CrossBlocks<GR_FORMAT_DXT2, 2, PixTo4444>));
IMG_CROSS(4444FromDxt3, GR_FORMAT_ARGB_4444, GR_FORMAT_DXT3, (CrossBlocks<GR_FORMAT_DXT3, 2, PixTo4444>));
IMG_CROSS(4444FromDxt4, GR_FORMAT_ARGB_4444, GR_FORMAT_DXT4, (CrossBlocks<GR_FORMAT_DXT4, 2, PixTo4444>));
IMG_CROSS(4444FromDxt5, GR_FORMAT_ARGB_4444, GR_FORMAT_DXT5, (CrossBlocks<GR_FORMAT_DXT5, 2, PixTo4444>));
// DXTA has no colour of its own, so these pixels are white with the block's alpha.
IMG_CROSS(4444FromDxta, GR_FORMAT_ARGB_4444, GR_FORMAT_DXTA, (CrossBlocks<GR_FORMAT_DXTA, 2, PixTo4444>));
IMG_CROSS(565FromDxtl, GR_FORMAT_RGB_565, GR_FORMAT_DXTL, (CrossBlocks<GR_FORMAT_DXTL, 2, PixTo565>));
IMG_CROSS(AbgrFromDxt1, GR_FORMAT_ABGR_8888, GR_FORMAT_DXT1, (CrossBlocks<GR_FORMAT_DXT1, 4, PixToAbgr>));
IMG_CROSS(AbgrFromDxt2, GR_FORMAT_ABGR_8888, GR_FORMAT_DXT2, (CrossBlocks<GR_FORMAT_DXT2, 4, PixToAbgr>));
IMG_CROSS(AbgrFromDxt3, GR_FORMAT_ABGR_8888, GR_FORMAT_DXT3, (CrossBlocks<GR_FORMAT_DXT3, 4, PixToAbgr>));
IMG_CROSS(AbgrFromDxt4, GR_FORMAT_ABGR_8888, GR_FORMAT_DXT4, (CrossBlocks<GR_FORMAT_DXT4, 4, PixToAbgr>));
IMG_CROSS(AbgrFromDxt5, GR_FORMAT_ABGR_8888, GR_FORMAT_DXT5, (CrossBlocks<GR_FORMAT_DXT5, 4, PixToAbgr>));
IMG_CROSS(AbgrFromDxtl, GR_FORMAT_ABGR_8888, GR_FORMAT_DXTL, (CrossBlocks<GR_FORMAT_DXTL, 4, PixToAbgr>));
// DXTN through the DXT5 routine: its alpha half stays in alpha (only the ARGB decoder moves it into red).
IMG_CROSS(AbgrFromDxtn, GR_FORMAT_ABGR_8888, GR_FORMAT_DXTN, (CrossBlocks<GR_FORMAT_DXT5, 4, PixToAbgr>));
IMG_CROSS(BgrFromDxt1, GR_FORMAT_BGR_888, GR_FORMAT_DXT1, (CrossBlocks<GR_FORMAT_DXT1, 3, PixToBgr>));
IMG_CROSS(BgrFromDxt2, GR_FORMAT_BGR_888, GR_FORMAT_DXT2, (CrossBlocks<GR_FORMAT_DXT2, 3, PixToBgr>));

// ARGB 4444 to DXT5.
IMG_CROSS(Dxt5From4444, GR_FORMAT_DXT5, GR_FORMAT_ARGB_4444, Dxt5From4444<false>);
// The same pair of formats as above, set apart by the blend flag, with the variant that reads the
// destination first.
const ImgBltProcConverter s_blendDxt5From4444(GR_FORMAT_DXT5, GR_FORMAT_ARGB_4444, GR_BLT_BLEND,
                                              Dxt5From4444<true>);

} // namespace
