// ImgDecode.cpp: converters from every readable format into ARGB 8888, and the red/blue exchange between
// ARGB 8888 and ABGR 8888 (one routine registered both ways).
#include "Engine/Gr/Img/ImgLocal.h"

#include <cmath>

namespace {

template <unsigned BYTES, ImgPixelDecode DECODE> void DecodePixels(IMG_BLT_ARGS) {
    (void)destPalette, (void)inverse;
    // Why: the width read once (byte stores may alias the dims) and a size_t index let the loop vectorise.
    const uint32_t width = levelDims.x;
    for (uint32_t y = 0; y < levelDims.y; ++y) {
        const uint8_t* in = (const uint8_t*)sourceBits + (size_t)y * sourcePitch;
        uint8_t* out = (uint8_t*)destBits + (size_t)y * destPitch;
        for (size_t x = 0; x < width; ++x)
            Store32(out + 4 * x, DECODE(LoadPixel(in + x * BYTES, BYTES), sourcePalette));
    }
}

uint32_t PixFromVu88(uint32_t d, const uint32_t*) {
    return PixMake(255, (d & 0xFF) ^ 0x80, (d >> 8) ^ 0x80, 255);
}

// Grey of a float in 0..1: the low 8 bits of floor(x * 255), so values above 1 wrap (2.0 gives 254).
uint32_t PixFromR32f(uint32_t d, const uint32_t*) {
    float x;
    memcpy(&x, &d, 4);
    const float scaled = x * 255.0f;
    // Why: a negative value, a NaN or an infinity (any of which a file may hold) reads as 0, not as a crash.
    const uint32_t l =
        (scaled >= 0 && scaled < 18446744073709551616.0f) ? (uint32_t)((uint64_t)floorf(scaled) & 0xFF) : 0;
    return PixMake(255, l, l, l);
}

uint32_t PixSwap(uint32_t d, const uint32_t*) {
    return PixSwapRB(d);
}

// Block formats: one block decoded at a time, only the pixels inside the level written.
enum BlockFix { FIX_NONE, FIX_WHITE, FIX_RED_FROM_ALPHA };

template <unsigned FORMAT, BlockFix FIX> void DecodeBlocks(IMG_BLT_ARGS) {
    (void)destPalette, (void)inverse, (void)sourcePalette;
    const ImgDxtParams& params = ImgDxtGetParams(FORMAT);
    for (uint32_t by = 0; by < levelDims.y; by += 4) {
        const uint8_t* block = (const uint8_t*)sourceBits + (size_t)(by / 4) * sourcePitch;
        for (uint32_t bx = 0; bx < levelDims.x; bx += 4, block += params.blockBytes) {
            uint32_t px[16];
            ImgDxtDecodeBlock(px, block, params.alphaEnc, params.colorMode);
            if (FIX == FIX_NONE && bx + 4 <= levelDims.x && by + 4 <= levelDims.y) {
                // A whole block inside the level: its rows go out as they are.
                for (uint32_t row = 0; row < 4; ++row) {
                    uint8_t* out = (uint8_t*)destBits + (size_t)(by + row) * destPitch + (size_t)bx * 4;
                    memcpy(out, px + 4 * row, 16);
                }
                continue;
            }
            for (uint32_t row = 0; row < 4 && by + row < levelDims.y; ++row) {
                uint8_t* out = (uint8_t*)destBits + (size_t)(by + row) * destPitch + (size_t)bx * 4;
                for (uint32_t col = 0; col < 4 && bx + col < levelDims.x; ++col) {
                    uint32_t p = px[row * 4 + col];
                    if (FIX == FIX_WHITE) p |= 0xFFFFFF;
                    if (FIX == FIX_RED_FROM_ALPHA) p = 0xFF000000 | PixA(p) << 16 | (p & 0xFFFF);
                    Store32(out + 4 * col, p);
                }
            }
        }
    }
}

#define IMG_DECODER(name, format, proc)                                                                      \
    const ImgBltProcConverter s_dec##name(GR_FORMAT_ARGB_8888, format, 0, proc)

IMG_DECODER(4444, GR_FORMAT_ARGB_4444, (DecodePixels<2, PixFrom4444>));
IMG_DECODER(1555, GR_FORMAT_ARGB_1555, (DecodePixels<2, PixFrom1555>));
IMG_DECODER(888, GR_FORMAT_RGB_888, (DecodePixels<3, PixFrom888>));
IMG_DECODER(565, GR_FORMAT_RGB_565, (DecodePixels<2, PixFrom565>));
IMG_DECODER(555, GR_FORMAT_RGB_555, (DecodePixels<2, PixFrom555>));
IMG_DECODER(R32f, GR_FORMAT_R_32F, (DecodePixels<4, PixFromR32f>));
IMG_DECODER(Al88, GR_FORMAT_AL_88, (DecodePixels<2, PixFromAl88>));
IMG_DECODER(Al44, GR_FORMAT_AL_44, (DecodePixels<1, PixFromAl44>));
IMG_DECODER(Al8, GR_FORMAT_AL_8, (DecodePixels<1, PixFromAl8>));
IMG_DECODER(L8, GR_FORMAT_L_8, (DecodePixels<1, PixFromL8>));
IMG_DECODER(A8, GR_FORMAT_A_8, (DecodePixels<1, PixFromA8>));
IMG_DECODER(P8, GR_FORMAT_P_8, (DecodePixels<1, PixFromP8>));
IMG_DECODER(Vu88, GR_FORMAT_VU_88, (DecodePixels<2, PixFromVu88>));
IMG_DECODER(Dxt1, GR_FORMAT_DXT1, (DecodeBlocks<GR_FORMAT_DXT1, FIX_NONE>));
IMG_DECODER(Dxt2, GR_FORMAT_DXT2, (DecodeBlocks<GR_FORMAT_DXT2, FIX_NONE>));
IMG_DECODER(Dxt3, GR_FORMAT_DXT3, (DecodeBlocks<GR_FORMAT_DXT3, FIX_NONE>));
IMG_DECODER(Dxt4, GR_FORMAT_DXT4, (DecodeBlocks<GR_FORMAT_DXT4, FIX_NONE>));
IMG_DECODER(Dxt5, GR_FORMAT_DXT5, (DecodeBlocks<GR_FORMAT_DXT5, FIX_NONE>));
IMG_DECODER(Dxtl, GR_FORMAT_DXTL, (DecodeBlocks<GR_FORMAT_DXTL, FIX_NONE>));
IMG_DECODER(Dxtn, GR_FORMAT_DXTN, (DecodeBlocks<GR_FORMAT_DXTN, FIX_RED_FROM_ALPHA>));
// DXTA reads as white with its alpha; the same word in either byte order, so it also serves ABGR 8888.
IMG_DECODER(Dxta, GR_FORMAT_DXTA, (DecodeBlocks<GR_FORMAT_DXTA, FIX_WHITE>));
const ImgBltProcConverter s_abgrFromDxta(GR_FORMAT_ABGR_8888, GR_FORMAT_DXTA, 0,
                                         DecodeBlocks<GR_FORMAT_DXTA, FIX_WHITE>);

// The red/blue exchange is its own inverse: one routine serves both directions.
IMG_DECODER(Abgr, GR_FORMAT_ABGR_8888, (DecodePixels<4, PixSwap>));
const ImgBltProcConverter s_abgrFromArgb(GR_FORMAT_ABGR_8888, GR_FORMAT_ARGB_8888, 0,
                                         DecodePixels<4, PixSwap>);

} // namespace
