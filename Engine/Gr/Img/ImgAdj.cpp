// ImgAdj.cpp: colour adjustment of every level of an image in place through one affine colour matrix: the
// matrix builders, the fixed-point transform, and one registered routine per colour or luminance format.
// Block formats change only their endpoints (DXTL is decoded and encoded again).
#include "Engine/Gr/Img/ImgLocal.h"

#include <cmath>

namespace {

constexpr unsigned ADJ_SLOTS = 32;
constinit TImgRegistry<CImgAdjFormat, ADJ_SLOTS> s_adjTable = {};

// One row of the fixed-point matrix on 8-bit blue, green, red. Why 64 bits: large coefficients overflow a
// 32-bit sum; the wide sum is clamped exactly as the 32-bit one is where it does not overflow.
uint32_t Row(const int32_t* f, uint32_t b, uint32_t g, uint32_t r) {
    int64_t s = (int64_t)f[0] * b + (int64_t)f[1] * g + (int64_t)f[2] * r + f[3];
    s = s < 0 ? 0 : (s > 0xFFFFFF ? 0xFFFFFF : s);
    return (uint32_t)(s >> 16);
}

// The colour of an ARGB pixel transformed; its alpha stays.
uint32_t Transform(uint32_t p, const ImgAdjFixed& f) {
    const uint32_t b = PixB(p), g = PixG(p), r = PixR(p);
    return PixMake(PixA(p), Row(f.m[2], b, g, r), Row(f.m[1], b, g, r), Row(f.m[0], b, g, r));
}

// Uncompressed formats: widened to ARGB, transformed, narrowed to the stored widths. Luminance formats read
// as grey, and their encoders take the luminance of the three transformed channels.
template <unsigned BYTES, ImgPixelDecode DECODE, ImgPixelEncode ENCODE>
void AdjustPixels(void* bits, const Coord2u& dims, const ImgAdjFixed& f) {
    uint8_t* at = (uint8_t*)bits;
    const size_t count = (size_t)dims.x * dims.y;
    for (size_t i = 0; i < count; ++i, at += BYTES)
        StorePixel(at, BYTES, ENCODE(Transform(DECODE(LoadPixel(at, BYTES), nullptr), f), nullptr));
}

uint32_t Endpoint(uint32_t c, const ImgAdjFixed& f) {
    return Rgb565FromPixel(Transform(PixFrom565(c, nullptr), f));
}

// Index 0 <-> 1 and 2 <-> 3 for every pixel (the endpoints swapped), or 0 <-> 1 only.
uint32_t SwapIndices(uint32_t indices) {
    return indices ^ 0x55555555;
}
uint32_t SwapFirstTwo(uint32_t indices) {
    return indices ^ (~indices >> 1 & 0x55555555);
}

void AdjustColorHalf(uint8_t* half, const ImgAdjFixed& f, bool keepMode) {
    const uint32_t c0 = Load16(half), c1 = Load16(half + 2);
    uint32_t n0 = Endpoint(c0, f), n1 = Endpoint(c1, f), indices = Load32(half + 4);
    if (keepMode && c0 <= c1) {
        // Three colours: index 3 stays transparent and 2 the average; only 0 and 1 follow a swap.
        if (n0 >= n1) {
            const uint32_t t = n0;
            n0 = n1, n1 = t;
            indices = SwapFirstTwo(indices);
        }
    } else if (n0 == n1) {
        indices = 0;
    } else if (n0 < n1) {
        const uint32_t t = n0;
        n0 = n1, n1 = t;
        indices = SwapIndices(indices);
    }
    Store16(half, n0);
    Store16(half + 2, n1);
    Store32(half + 4, indices);
}

void AdjustDxt1(void* bits, const Coord2u& dims, const ImgAdjFixed& f) {
    const size_t blocks = (size_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4);
    for (size_t i = 0; i < blocks; ++i) AdjustColorHalf((uint8_t*)bits + 8 * i, f, true);
}

void AdjustDxt2To5(void* bits, const Coord2u& dims, const ImgAdjFixed& f) {
    const size_t blocks = (size_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4);
    for (size_t i = 0; i < blocks; ++i) AdjustColorHalf((uint8_t*)bits + 16 * i + 8, f, false);
}

void AdjustDxtl(void* bits, const Coord2u& dims, const ImgAdjFixed& f) {
    const size_t blocks = (size_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4);
    for (size_t i = 0; i < blocks; ++i) {
        uint32_t px[16], words[4];
        unsigned count;
        uint8_t* block = (uint8_t*)bits + 16 * i;
        ImgDxtDecodeBlock(px, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_INTENSITY);
        for (uint32_t& p : px) p = Transform(p, f);
        ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_INTERPOLATED, DXT_COLOR_INTENSITY);
        memcpy(block, words, 4 * count);
    }
}

typedef void (*AdjustProc)(void* bits, const Coord2u& dims, const ImgAdjFixed& f);

class CAdjProc final : public CImgAdjFormat {
public:
    CAdjProc(unsigned format, AdjustProc proc) : CImgAdjFormat(format), m_proc(proc) {}
    void Adjust(void* bits, const Coord2u& dims, const ImgAdjFixed& f) const override {
        m_proc(bits, dims, f);
    }

private:
    AdjustProc m_proc;
};

#define IMG_ADJ(name, format, proc) const CAdjProc s_adj##name(format, proc)

IMG_ADJ(Argb, GR_FORMAT_ARGB_8888, (AdjustPixels<4, PixFromXrgb, PixToXrgb>));
IMG_ADJ(Xrgb, GR_FORMAT_XRGB_8888, (AdjustPixels<4, PixFromXrgb, PixToXrgb>));
IMG_ADJ(4444, GR_FORMAT_ARGB_4444, (AdjustPixels<2, PixFrom4444, PixTo4444>));
IMG_ADJ(1555, GR_FORMAT_ARGB_1555, (AdjustPixels<2, PixFrom1555, PixTo1555>));
IMG_ADJ(888, GR_FORMAT_RGB_888, (AdjustPixels<3, PixFrom888, PixTo888>));
IMG_ADJ(565, GR_FORMAT_RGB_565, (AdjustPixels<2, PixFrom565, PixTo565>));
IMG_ADJ(555, GR_FORMAT_RGB_555, (AdjustPixels<2, PixFrom555, PixTo555>));
IMG_ADJ(Al88, GR_FORMAT_AL_88, (AdjustPixels<2, PixFromAl88, PixToAl88>));
IMG_ADJ(Al44, GR_FORMAT_AL_44, (AdjustPixels<1, PixFromAl44, PixToAl44>));
IMG_ADJ(Al8, GR_FORMAT_AL_8, (AdjustPixels<1, PixFromAl8, PixToL8>));
IMG_ADJ(L8, GR_FORMAT_L_8, (AdjustPixels<1, PixFromL8, PixToL8>));
IMG_ADJ(Dxt1, GR_FORMAT_DXT1, AdjustDxt1);
IMG_ADJ(Dxt2, GR_FORMAT_DXT2, AdjustDxt2To5);
IMG_ADJ(Dxt3, GR_FORMAT_DXT3, AdjustDxt2To5);
IMG_ADJ(Dxt4, GR_FORMAT_DXT4, AdjustDxt2To5);
IMG_ADJ(Dxt5, GR_FORMAT_DXT5, AdjustDxt2To5);
IMG_ADJ(Dxtl, GR_FORMAT_DXTL, AdjustDxtl);

void Concat(const float (&t)[3][4], ImgAdjMatrix* m) {
    ImgAdjMatrix out;
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 4; ++c)
            out.m[r][c] = t[r][0] * m->m[0][c] + t[r][1] * m->m[1][c] + t[r][2] * m->m[2][c];
        out.m[r][3] += t[r][3];
    }
    *m = out;
}

} // namespace

CImgAdjFormat::CImgAdjFormat(unsigned adjFormat) : format(adjFormat) {
    ASSERT(!ImgAdjFind(adjFormat));
    s_adjTable.Add(this, adjFormat);
}

const CImgAdjFormat* ImgAdjFind(unsigned format) {
    for (const CImgAdjFormat* a = s_adjTable.First(format); a; a = a->m_next)
        if (a->format == format) return a;
    return nullptr;
}

unsigned ImgAdjRegistryCount() {
    return s_adjTable.count;
}

void ImgAdjIdentity(ImgAdjMatrix* m) {
    *m = {};
    for (unsigned r = 0; r < 3; ++r) m->m[r][r] = 1;
}

void ImgAdjConcat(const ImgAdjMatrix& t, ImgAdjMatrix* m) {
    Concat(t.m, m);
}

void ImgAdjBrightnessContrastRgb(float blue, float green, float red, float contrast, ImgAdjMatrix* m) {
    const float brightness[3] = {blue, green, red};
    ImgAdjMatrix t = {};
    for (unsigned r = 0; r < 3; ++r) {
        t.m[r][r] = contrast;
        t.m[r][3] = (2 * brightness[r] + 1 - contrast) * 128;
    }
    ImgAdjConcat(t, m);
}

void ImgAdjBrightnessContrast(float brightness, float contrast, ImgAdjMatrix* m) {
    ImgAdjBrightnessContrastRgb(brightness, brightness, brightness, contrast, m);
}

void ImgAdjScaleRgb(float blue, float green, float red, ImgAdjMatrix* m) {
    ImgAdjMatrix t = {};
    t.m[0][0] = blue, t.m[1][1] = green, t.m[2][2] = red;
    ImgAdjConcat(t, m);
}

void ImgAdjHueSaturationValue(float hue, float saturation, float value, ImgAdjMatrix* m) {
    // Into a grey axis and an opponent-colour plane, turn and scale there, and back.
    const float a[3][4] = {{0.707107f, 0, -0.707107f, 0},
                           {-0.408248f, 0.816497f, -0.408248f, 0},
                           {0.57735f, 0.57735f, 0.57735f, 0}};
    const float sc = saturation * cosf(hue), ss = saturation * sinf(hue);
    const float h[3][4] = {{sc, ss, 0, 0}, {-ss, sc, 0, 0}, {0, 0, value, 0}};
    const float b[3][4] = {{0.707107f, -0.408248f, 0.57735f, 0},
                           {0, 0.816497f, 0.57735f, 0},
                           {-0.707107f, -0.408248f, 0.57735f, 0}};
    Concat(a, m);
    Concat(h, m);
    Concat(b, m);
}

void ImgAdjToFixed(const ImgAdjMatrix& matrix, ImgAdjFixed* fixed) {
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c) {
            // Truncated toward zero; a coefficient beyond the 16.16 range (or not a number) is held at its
            // edge.
            const double v = (double)matrix.m[r][c] * 65536.0;
            fixed->m[r][c] =
                v >= 2147483647.0 ? INT32_MAX : (v <= -2147483648.0 ? INT32_MIN : (v == v ? (int32_t)v : 0));
        }
}

void ImgAdjApply(void* const* bits, unsigned format, const Coord2u& dims, unsigned levels,
                 const ImgAdjMatrix* matrix) {
    ASSERT(ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE));
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levels);
    ASSERT(matrix);
    const CImgAdjFormat* adj = ImgAdjFind(format);
    ASSERT(adj);
    ImgAdjFixed fixed;
    ImgAdjToFixed(*matrix, &fixed);
    Coord2u level = dims;
    for (unsigned i = 0; i < levels; ++i) {
        adj->Adjust(bits[i], level, fixed);
        level = {level.x > 1 ? level.x >> 1 : 1, level.y > 1 ? level.y >> 1 : 1};
    }
}
