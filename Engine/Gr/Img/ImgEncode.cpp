// ImgEncode.cpp: converters from ARGB 8888 into the uncompressed formats, replacing or blending over the
// destination, the same-format blends of the uncompressed formats, the blend arithmetic every blending
// converter shares, and XRGB 8888 into ARGB 8888.
#include "Engine/Gr/Img/ImgLocal.h"

namespace {

struct BlendTable {
    uint8_t entry[16][256];
};

constexpr BlendTable MakeBlendTable() {
    BlendTable t = {};
    for (unsigned a = 0; a < 8; ++a)
        for (unsigned v = 0; v < 256; ++v) t.entry[a][v] = (uint8_t)((v * a + 8) / 15);
    for (unsigned a = 8; a < 16; ++a)
        for (unsigned v = 0; v < 256; ++v) t.entry[a][v] = (uint8_t)(v - t.entry[15 - a][v]);
    return t;
}
constexpr BlendTable s_blend = MakeBlendTable();

// One encoder: the destination pixel of an ARGB source (replace) and, for blends, the destination pixel
// read back as ARGB.
struct PixelCodec {
    unsigned bytes;
    ImgPixelEncode encode;
    ImgPixelDecode decode;
};

// Why: the pixel routines are template arguments, not a table's pointers, so they inline into the loops.
template <unsigned BYTES, ImgPixelEncode ENCODE> void Encode(IMG_BLT_ARGS) {
    (void)destPalette, (void)sourcePalette;
    // Why: the width read once (byte stores may alias the dims) and a size_t index let the loop vectorise.
    const uint32_t width = levelDims.x;
    for (uint32_t y = 0; y < levelDims.y; ++y) {
        const uint8_t* in = (const uint8_t*)sourceBits + (size_t)y * sourcePitch;
        uint8_t* out = (uint8_t*)destBits + (size_t)y * destPitch;
        for (size_t x = 0; x < width; ++x)
            StorePixel(out + x * BYTES, BYTES, ENCODE(Load32(in + 4 * x), inverse));
    }
}

template <unsigned BYTES, ImgPixelEncode ENCODE, ImgPixelDecode DECODE> void EncodeBlend(IMG_BLT_ARGS) {
    (void)sourcePalette;
    const uint32_t width = levelDims.x;
    for (uint32_t y = 0; y < levelDims.y; ++y) {
        const uint8_t* in = (const uint8_t*)sourceBits + (size_t)y * sourcePitch;
        uint8_t* out = (uint8_t*)destBits + (size_t)y * destPitch;
        for (size_t x = 0; x < width; ++x) {
            uint8_t* at = out + x * BYTES;
            const uint32_t d = DECODE(LoadPixel(at, BYTES), destPalette);
            StorePixel(at, BYTES, ENCODE(ImgBlendPixel(Load32(in + 4 * x), d, false), inverse));
        }
    }
}

// A same-format blend: both pixels read as ARGB, blended, stored again. Why one routine: every pixel format's
// blend (the 16-level colour blend, the 1555 select, the luminance-alpha blends, A 8's larger alpha) is
// exactly this round trip, since each format's decoder and encoder give back the stored value of a chosen
// pixel.
template <unsigned BYTES, ImgPixelEncode ENCODE, ImgPixelDecode DECODE> void BlendSame(IMG_BLT_ARGS) {
    (void)destPalette, (void)sourcePalette;
    const uint32_t width = levelDims.x;
    for (uint32_t y = 0; y < levelDims.y; ++y) {
        const uint8_t* in = (const uint8_t*)sourceBits + (size_t)y * sourcePitch;
        uint8_t* out = (uint8_t*)destBits + (size_t)y * destPitch;
        for (size_t x = 0; x < width; ++x) {
            uint8_t* at = out + x * BYTES;
            const uint32_t s = DECODE(LoadPixel(in + x * BYTES, BYTES), nullptr);
            const uint32_t d = DECODE(LoadPixel(at, BYTES), nullptr);
            StorePixel(at, BYTES, ENCODE(ImgBlendPixel(s, d, false), inverse));
        }
    }
}

constexpr PixelCodec s_xrgb = {4, PixToXrgb, PixFromXrgb};
constexpr PixelCodec s_4444 = {2, PixTo4444, PixFrom4444};
constexpr PixelCodec s_1555 = {2, PixTo1555, PixFrom1555};
constexpr PixelCodec s_888 = {3, PixTo888, PixFrom888};
constexpr PixelCodec s_565 = {2, PixTo565, PixFrom565};
constexpr PixelCodec s_555 = {2, PixTo555, PixFrom555};
constexpr PixelCodec s_al88 = {2, PixToAl88, PixFromAl88};
constexpr PixelCodec s_al44 = {1, PixToAl44, PixFromAl44};
constexpr PixelCodec s_al8 = {1, PixToL8, PixFromAl8};
constexpr PixelCodec s_l8 = {1, PixToL8, PixFromL8};
constexpr PixelCodec s_a8 = {1, PixToA8, PixFromA8};
constexpr PixelCodec s_p8 = {1, PixToP8, PixFromP8};
constexpr PixelCodec s_vu88 = {2, PixToVu88, nullptr};

void DecodeXrgb(IMG_BLT_ARGS) {
    (void)destPalette, (void)inverse, (void)sourcePalette;
    for (uint32_t y = 0; y < levelDims.y; ++y) {
        const uint8_t* in = (const uint8_t*)sourceBits + (size_t)y * sourcePitch;
        uint8_t* out = (uint8_t*)destBits + (size_t)y * destPitch;
        for (uint32_t x = 0; x < levelDims.x; ++x) Store32(out + 4 * x, Load32(in + 4 * x) | 0xFF000000);
    }
}

#define IMG_ENCODER(name, format, codec)                                                                     \
    const ImgBltProcConverter s_enc##name(format, GR_FORMAT_ARGB_8888, 0, Encode<codec.bytes, codec.encode>)
#define IMG_ENCODER_BLEND(name, format, codec)                                                               \
    const ImgBltProcConverter s_blend##name(format, GR_FORMAT_ARGB_8888, GR_BLT_BLEND,                       \
                                            EncodeBlend<codec.bytes, codec.encode, codec.decode>)

IMG_ENCODER(Xrgb, GR_FORMAT_XRGB_8888, s_xrgb);
IMG_ENCODER(4444, GR_FORMAT_ARGB_4444, s_4444);
IMG_ENCODER(1555, GR_FORMAT_ARGB_1555, s_1555);
IMG_ENCODER(888, GR_FORMAT_RGB_888, s_888);
IMG_ENCODER(565, GR_FORMAT_RGB_565, s_565);
IMG_ENCODER(555, GR_FORMAT_RGB_555, s_555);
IMG_ENCODER(Al88, GR_FORMAT_AL_88, s_al88);
IMG_ENCODER(Al44, GR_FORMAT_AL_44, s_al44);
IMG_ENCODER(Al8, GR_FORMAT_AL_8, s_al8);
IMG_ENCODER(L8, GR_FORMAT_L_8, s_l8);
IMG_ENCODER(A8, GR_FORMAT_A_8, s_a8);
IMG_ENCODER(P8, GR_FORMAT_P_8, s_p8);
IMG_ENCODER(Vu88, GR_FORMAT_VU_88, s_vu88);

IMG_ENCODER_BLEND(Xrgb, GR_FORMAT_XRGB_8888, s_xrgb);
IMG_ENCODER_BLEND(4444, GR_FORMAT_ARGB_4444, s_4444);
IMG_ENCODER_BLEND(1555, GR_FORMAT_ARGB_1555, s_1555);
IMG_ENCODER_BLEND(888, GR_FORMAT_RGB_888, s_888);
IMG_ENCODER_BLEND(565, GR_FORMAT_RGB_565, s_565);
IMG_ENCODER_BLEND(555, GR_FORMAT_RGB_555, s_555);
IMG_ENCODER_BLEND(Al88, GR_FORMAT_AL_88, s_al88);
IMG_ENCODER_BLEND(Al44, GR_FORMAT_AL_44, s_al44);
IMG_ENCODER_BLEND(Al8, GR_FORMAT_AL_8, s_al8);
IMG_ENCODER_BLEND(L8, GR_FORMAT_L_8, s_l8);
IMG_ENCODER_BLEND(A8, GR_FORMAT_A_8, s_a8);
IMG_ENCODER_BLEND(P8, GR_FORMAT_P_8, s_p8);

// Same-format blends; ARGB and XRGB 8888 share the 32-bit one (XRGB's top byte stands for alpha).
#define IMG_BLEND_SAME(name, format, codec)                                                                  \
    const ImgBltProcConverter s_same##name(format, format, GR_BLT_BLEND,                                     \
                                           BlendSame<codec.bytes, codec.encode, codec.decode>)

IMG_BLEND_SAME(Argb, GR_FORMAT_ARGB_8888, s_xrgb);
IMG_BLEND_SAME(Xrgb, GR_FORMAT_XRGB_8888, s_xrgb);
IMG_BLEND_SAME(4444, GR_FORMAT_ARGB_4444, s_4444);
IMG_BLEND_SAME(1555, GR_FORMAT_ARGB_1555, s_1555);
IMG_BLEND_SAME(Al88, GR_FORMAT_AL_88, s_al88);
IMG_BLEND_SAME(Al44, GR_FORMAT_AL_44, s_al44);
IMG_BLEND_SAME(Al8, GR_FORMAT_AL_8, s_al8);
IMG_BLEND_SAME(A8, GR_FORMAT_A_8, s_a8);

const ImgBltProcConverter s_decXrgb(GR_FORMAT_ARGB_8888, GR_FORMAT_XRGB_8888, 0, DecodeXrgb);

} // namespace

const uint8_t (&g_alphaBlendTable)[16][256] = s_blend.entry;

const uint32_t g_alphaExpandTable[16] = {
    0x00000000, 0x11000000, 0x22000000, 0x33000000, 0x44000000, 0x55000000, 0x66000000, 0x77000000,
    0x88000000, 0x99000000, 0xAA000000, 0xBB000000, 0xCC000000, 0xDD000000, 0xEE000000, 0xFF000000,
};

namespace {
unsigned s_alphaTablesChecks; // zero before any initialiser runs
} // namespace

void ImgAlphaTablesCheck() {
    for (unsigned alpha = 0; alpha < 8; ++alpha)
        for (unsigned value = 0; value < 256; ++value) {
            if (g_alphaBlendTable[alpha][value] != (value * alpha + 0x8) / 0xf)
                AssertFail("g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf", __FILE__, __LINE__);
            if (g_alphaBlendTable[0xf - alpha][value] != value - g_alphaBlendTable[alpha][value])
                AssertFail("g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value]",
                           __FILE__, __LINE__);
        }
    for (unsigned alpha = 0; alpha < 16; ++alpha)
        if (g_alphaExpandTable[alpha] != 0x11000000 * alpha)
            AssertFail("g_alphaExpandTable[alpha] == 0x11000000 * alpha", __FILE__, __LINE__);
    ++s_alphaTablesChecks;
}

unsigned ImgAlphaTablesCheckCount() {
    return s_alphaTablesChecks;
}

namespace {
// Why: the blends index these tables without bounds or rounding of their own; checked before any can run.
struct AlphaTablesCheck {
    AlphaTablesCheck() { ImgAlphaTablesCheck(); }
} s_alphaTablesCheck;
} // namespace
