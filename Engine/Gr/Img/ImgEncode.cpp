// ImgEncode.cpp: converters from ARGB 8888 into the uncompressed formats, replacing or blending over the
// destination, the blend arithmetic every blending converter shares, and XRGB 8888 into ARGB 8888.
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

typedef uint32_t (*EncodeProc)(uint32_t argb, const uint8_t* inverse);

// One encoder: the destination pixel of an ARGB source (replace) and, for blends, the destination pixel
// read back as ARGB.
struct PixelCodec {
    unsigned bytes;
    EncodeProc encode;
    ImgPixelDecode decode;
};

uint32_t EncXrgb(uint32_t p, const uint8_t*) { return p; }
// Why: the narrowing formulas rather than the table here, so that the compiler can vectorise the common
// packings; they give the table's values exactly.
uint32_t Enc4444(uint32_t p, const uint8_t*) {
    return EQ_DN(4, 8, PixA(p)) << 12 | EQ_DN(4, 8, PixR(p)) << 8 | EQ_DN(4, 8, PixG(p)) << 4 | EQ_DN(4, 8, PixB(p));
}
uint32_t Enc1555(uint32_t p, const uint8_t*) {
    return (p >> 31) << 15 | EQ_DN(5, 8, PixR(p)) << 10 | EQ_DN(5, 8, PixG(p)) << 5 | EQ_DN(5, 8, PixB(p));
}
uint32_t Enc888(uint32_t p, const uint8_t*) { return p & 0xFFFFFF; }
// The three roundings at once on the whole word: v - (v >> 5) + 4 for red and blue and v - (v >> 6) + 2 for
// green stay within their bytes (at most 254), so no carry crosses a channel.
uint32_t Enc565(uint32_t p, const uint8_t*) {
    const uint32_t q = p - (((p >> 5) & 0x00070007) | ((p >> 6) & 0x00000300)) + 0x00040204;
    return ((q >> 8) & 0xF800) | ((q >> 5) & 0x07E0) | ((q >> 3) & 0x001F);
}
uint32_t Enc555(uint32_t p, const uint8_t*) {
    return EQ_DN(5, 8, PixR(p)) << 10 | EQ_DN(5, 8, PixG(p)) << 5 | EQ_DN(5, 8, PixB(p));
}
uint32_t EncAl88(uint32_t p, const uint8_t*) { return PixA(p) << 8 | PixLuminance(p); }
uint32_t EncAl44(uint32_t p, const uint8_t*) { return Dn4(PixA(p)) << 4 | Dn4(PixLuminance(p)); }
uint32_t EncL8(uint32_t p, const uint8_t*) { return PixLuminance(p); }
uint32_t EncA8(uint32_t p, const uint8_t*) { return PixA(p); }
uint32_t EncP8(uint32_t p, const uint8_t* inverse) { return ImgPalIndex(inverse, p); }
uint32_t EncVu88(uint32_t p, const uint8_t*) { return ((PixR(p) - 128) & 0xFF) | ((PixG(p) - 128) & 0xFF) << 8; }

// Why: the pixel routines are template arguments, not a table's pointers, so they inline into the loops.
template <unsigned BYTES, EncodeProc ENCODE> void Encode(IMG_BLT_ARGS) {
    (void)destPalette, (void)sourcePalette;
    // Why: the width read once (byte stores may alias the dims) and a size_t index let the loop vectorise.
    const uint32_t width = levelDims.x;
    for (uint32_t y = 0; y < levelDims.y; ++y) {
        const uint8_t* in = (const uint8_t*)sourceBits + (size_t)y * sourcePitch;
        uint8_t* out = (uint8_t*)destBits + (size_t)y * destPitch;
        for (size_t x = 0; x < width; ++x) StorePixel(out + x * BYTES, BYTES, ENCODE(Load32(in + 4 * x), inverse));
    }
}

template <unsigned BYTES, EncodeProc ENCODE, ImgPixelDecode DECODE> void EncodeBlend(IMG_BLT_ARGS) {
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

constexpr PixelCodec s_xrgb = {4, EncXrgb, PixFromXrgb};
constexpr PixelCodec s_4444 = {2, Enc4444, PixFrom4444};
constexpr PixelCodec s_1555 = {2, Enc1555, PixFrom1555};
constexpr PixelCodec s_888 = {3, Enc888, PixFrom888};
constexpr PixelCodec s_565 = {2, Enc565, PixFrom565};
constexpr PixelCodec s_555 = {2, Enc555, PixFrom555};
constexpr PixelCodec s_al88 = {2, EncAl88, PixFromAl88};
constexpr PixelCodec s_al44 = {1, EncAl44, PixFromAl44};
constexpr PixelCodec s_al8 = {1, EncL8, PixFromAl8};
constexpr PixelCodec s_l8 = {1, EncL8, PixFromL8};
constexpr PixelCodec s_a8 = {1, EncA8, PixFromA8};
constexpr PixelCodec s_p8 = {1, EncP8, PixFromP8};
constexpr PixelCodec s_vu88 = {2, EncVu88, nullptr};

void DecodeXrgb(IMG_BLT_ARGS) {
    (void)destPalette, (void)inverse, (void)sourcePalette;
    for (uint32_t y = 0; y < levelDims.y; ++y) {
        const uint8_t* in = (const uint8_t*)sourceBits + (size_t)y * sourcePitch;
        uint8_t* out = (uint8_t*)destBits + (size_t)y * destPitch;
        for (uint32_t x = 0; x < levelDims.x; ++x) Store32(out + 4 * x, Load32(in + 4 * x) | 0xFF000000);
    }
}

#define IMG_ENCODER(name, format, codec)                                                                      \
    const ImgBltProcConverter s_enc##name(format, GR_FORMAT_ARGB_8888, 0, Encode<codec.bytes, codec.encode>)
#define IMG_ENCODER_BLEND(name, format, codec)                                                                \
    const ImgBltProcConverter s_blend##name(format, GR_FORMAT_ARGB_8888, GR_BLT_BLEND,                        \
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

const ImgBltProcConverter s_decXrgb(GR_FORMAT_ARGB_8888, GR_FORMAT_XRGB_8888, 0, DecodeXrgb);

} // namespace

const uint8_t (&g_alphaBlendTable)[16][256] = s_blend.entry;

const uint32_t g_alphaExpandTable[16] = {
    0x00000000, 0x11000000, 0x22000000, 0x33000000, 0x44000000, 0x55000000, 0x66000000, 0x77000000,
    0x88000000, 0x99000000, 0xAA000000, 0xBB000000, 0xCC000000, 0xDD000000, 0xEE000000, 0xFF000000,
};
