// ImgCopy.cpp: same-format copies of a level (rows of pixels or of blocks), the formats whose blend is a
// copy, the P 8 select blend and the alpha-half copy of DXT3 and DXT5.
#include "Engine/Gr/Img/ImgLocal.h"

namespace {

// Rows of UNIT bytes per pixel (or per 4x4 block when BLOCKS): one copy when both sides are tight.
template <unsigned UNIT, bool BLOCKS> void CopyRows(IMG_BLT_ARGS) {
    (void)destPalette, (void)inverse, (void)sourcePalette;
    const size_t rowBytes = (size_t)(BLOCKS ? (levelDims.x + 3) / 4 : levelDims.x) * UNIT;
    const size_t rows = BLOCKS ? (levelDims.y + 3) / 4 : levelDims.y;
    if (destPitch == rowBytes && sourcePitch == rowBytes) {
        memcpy(destBits, sourceBits, rows * rowBytes);
        return;
    }
    for (size_t row = 0; row < rows; ++row)
        memcpy((uint8_t*)destBits + row * destPitch, (const uint8_t*)sourceBits + row * sourcePitch,
               rowBytes);
}

// Where the source entry is opaque it wins, else the destination's colour stays; either is re-indexed.
void SelectP8(IMG_BLT_ARGS) {
    for (uint32_t y = 0; y < levelDims.y; ++y) {
        const uint8_t* in = (const uint8_t*)sourceBits + (size_t)y * sourcePitch;
        uint8_t* out = (uint8_t*)destBits + (size_t)y * destPitch;
        for (uint32_t x = 0; x < levelDims.x; ++x) {
            const uint32_t s = sourcePalette[in[x]];
            out[x] = ImgPalIndex(inverse, PixA(s) >= 128 ? s : destPalette[out[x]]);
        }
    }
}

// The destination's alpha half (bytes 0-7 of each 16-byte block) from the source; its colour half stays.
void CopyAlphaHalves(IMG_BLT_ARGS) {
    (void)destPalette, (void)inverse, (void)sourcePalette;
    const size_t blocks = (levelDims.x + 3) / 4, rows = (levelDims.y + 3) / 4;
    for (size_t row = 0; row < rows; ++row) {
        uint8_t* out = (uint8_t*)destBits + row * destPitch;
        const uint8_t* in = (const uint8_t*)sourceBits + row * sourcePitch;
        for (size_t b = 0; b < blocks; ++b) memcpy(out + 16 * b, in + 16 * b, 8);
    }
}

#define IMG_COPY(name, format, unit, blocks)                                                                 \
    const ImgBltProcConverter s_copy##name(format, format, 0, CopyRows<unit, blocks>)

IMG_COPY(Argb, GR_FORMAT_ARGB_8888, 4, false);
IMG_COPY(Xrgb, GR_FORMAT_XRGB_8888, 4, false);
IMG_COPY(4444, GR_FORMAT_ARGB_4444, 2, false);
IMG_COPY(1555, GR_FORMAT_ARGB_1555, 2, false);
IMG_COPY(888, GR_FORMAT_RGB_888, 3, false);
IMG_COPY(565, GR_FORMAT_RGB_565, 2, false);
IMG_COPY(555, GR_FORMAT_RGB_555, 2, false);
IMG_COPY(R32f, GR_FORMAT_R_32F, 4, false);
IMG_COPY(Al88, GR_FORMAT_AL_88, 2, false);
IMG_COPY(Al44, GR_FORMAT_AL_44, 1, false);
IMG_COPY(Al8, GR_FORMAT_AL_8, 1, false);
IMG_COPY(L8, GR_FORMAT_L_8, 1, false);
IMG_COPY(A8, GR_FORMAT_A_8, 1, false);
IMG_COPY(P8, GR_FORMAT_P_8, 1, false);
IMG_COPY(Vu88, GR_FORMAT_VU_88, 2, false);
IMG_COPY(Dxt1, GR_FORMAT_DXT1, 8, true);
IMG_COPY(Dxt2, GR_FORMAT_DXT2, 16, true);
IMG_COPY(Dxt3, GR_FORMAT_DXT3, 16, true);
IMG_COPY(Dxt4, GR_FORMAT_DXT4, 16, true);
IMG_COPY(Dxt5, GR_FORMAT_DXT5, 16, true);
IMG_COPY(Dxta, GR_FORMAT_DXTA, 8, true);
IMG_COPY(Dxtl, GR_FORMAT_DXTL, 16, true);
IMG_COPY(Dxtn, GR_FORMAT_DXTN, 16, true);

// Formats whose blend is a copy: the source replaces the destination.
#define IMG_COPY_AS_BLEND(name, format, unit, blocks)                                                        \
    const ImgBltProcConverter s_copyBlend##name(format, format, GR_BLT_BLEND, CopyRows<unit, blocks>)

IMG_COPY_AS_BLEND(888, GR_FORMAT_RGB_888, 3, false);
IMG_COPY_AS_BLEND(565, GR_FORMAT_RGB_565, 2, false);
IMG_COPY_AS_BLEND(555, GR_FORMAT_RGB_555, 2, false);
IMG_COPY_AS_BLEND(L8, GR_FORMAT_L_8, 1, false);
IMG_COPY_AS_BLEND(Vu88, GR_FORMAT_VU_88, 2, false);
IMG_COPY_AS_BLEND(Dxta, GR_FORMAT_DXTA, 8, true);
IMG_COPY_AS_BLEND(Dxtl, GR_FORMAT_DXTL, 16, true);

const ImgBltProcConverter s_keepColorDxt3(GR_FORMAT_DXT3, GR_FORMAT_DXT3, GR_BLT_PRESERVE_DEST_RGB,
                                          CopyAlphaHalves);
const ImgBltProcConverter s_keepColorDxt5(GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_PRESERVE_DEST_RGB,
                                          CopyAlphaHalves);

const ImgBltProcConverter s_selectP8(GR_FORMAT_P_8, GR_FORMAT_P_8, GR_BLT_BLEND, SelectP8);

} // namespace
