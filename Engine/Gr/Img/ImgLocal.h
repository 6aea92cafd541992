// ImgLocal.h: what the image library's modules share among themselves: table offsets, blend tables, the
// registry of self-registering objects, pixel and block helpers, and the codec's per-format parameters.
#pragma once

#include "Engine/Gr/Img/Img.h"

#include "Base/Rtl/Assert.h"

#include <bit>
#include <cstring>

// ---- Precision table offsets -----------------------------------------------------------------------------
// Widening a w-bit value (w = 4, 5, 6) to 8 bits, narrowing an 8-bit value to w bits.
constexpr unsigned IMG_PREC_UP8_4 = 32;
constexpr unsigned IMG_PREC_UP8_5 = 112;
constexpr unsigned IMG_PREC_UP8_6 = 272;
constexpr unsigned IMG_PREC_DN4_8 = 336;
constexpr unsigned IMG_PREC_DN5_8 = 592;
constexpr unsigned IMG_PREC_DN6_8 = 848;

inline uint32_t Up4(uint32_t v) {
    return g_imgPrecTable[IMG_PREC_UP8_4 + v];
}
inline uint32_t Up5(uint32_t v) {
    return g_imgPrecTable[IMG_PREC_UP8_5 + v];
}
inline uint32_t Up6(uint32_t v) {
    return g_imgPrecTable[IMG_PREC_UP8_6 + v];
}
inline uint32_t Dn4(uint32_t v) {
    return g_imgPrecTable[IMG_PREC_DN4_8 + v];
}
inline uint32_t Dn5(uint32_t v) {
    return g_imgPrecTable[IMG_PREC_DN5_8 + v];
}
inline uint32_t Dn6(uint32_t v) {
    return g_imgPrecTable[IMG_PREC_DN6_8 + v];
}

// ---- Blend tables --------------------------------------------------------------------------------------
// [a][v] scales v by a / 15 so that [a][v] + [15 - a][v] = v; every blend of the library goes through it.
extern const uint8_t (&g_alphaBlendTable)[16][256];
extern const uint32_t g_alphaExpandTable[16]; // alpha byte 17 a, colour 0
// Recomputes both alpha tables from their rules; a mismatch is fatal. Runs once at start-up by itself.
void ImgAlphaTablesCheck();
// Checks completed so far (test seam: a program shows that its start-up ran the check).
unsigned ImgAlphaTablesCheckCount();

// Level 0..15 of an 8-bit source alpha.
inline unsigned ImgBlendLevel(uint32_t alpha) {
    return (uint16_t)(alpha * 15 + 128) / 255;
} // 16-bit: vectorises

// ---- Pixel helpers ---------------------------------------------------------------------------------------
inline uint32_t PixA(uint32_t p) {
    return p >> 24;
}
inline uint32_t PixR(uint32_t p) {
    return (p >> 16) & 0xFF;
}
inline uint32_t PixG(uint32_t p) {
    return (p >> 8) & 0xFF;
}
inline uint32_t PixB(uint32_t p) {
    return p & 0xFF;
}
inline uint32_t PixMake(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}
inline uint32_t PixLuminance(uint32_t p) {
    return (14443 * PixR(p) + 46649 * PixG(p) + 4701 * PixB(p)) >> 16;
}
inline uint32_t PixSwapRB(uint32_t p) {
    return (p & 0xFF00FF00) | (p >> 16 & 0xFF) | (p & 0xFF) << 16;
}
inline uint32_t Rgb565FromPixel(uint32_t p) {
    return Dn5(PixR(p)) << 11 | Dn6(PixG(p)) << 5 | Dn5(PixB(p));
}

// One channel of a blend, g_alphaBlendTable[f][s] + g_alphaBlendTable[15 - f][d], in arithmetic: of f and
// 15 - f one is below 8, where the table is (v * k + 8) / 15, and the other row is v minus that row.
// Why: 16-bit steps and no table let the pixel loops vectorise; the tests hold it to the table.
inline uint32_t ImgBlendChannel(uint32_t s, uint32_t d, uint32_t f) {
    const uint16_t k = (uint16_t)(f < 8 ? f : 15 - f);
    const uint16_t scaledS = (uint16_t)((uint16_t)(s * k + 8) / 15),
                   scaledD = (uint16_t)((uint16_t)(d * k + 8) / 15);
    return f < 8 ? (uint16_t)(d + scaledS - scaledD) : (uint16_t)(s - scaledS + scaledD);
}
// Source over destination: colour by 16 levels of source alpha; alpha the larger of the two, or the
// destination's when keepDestAlpha.
inline uint32_t ImgBlendPixel(uint32_t s, uint32_t d, bool keepDestAlpha) {
    const uint32_t f = ImgBlendLevel(PixA(s));
    const uint32_t a = keepDestAlpha ? PixA(d) : (PixA(s) > PixA(d) ? PixA(s) : PixA(d));
    return PixMake(a, ImgBlendChannel(PixR(s), PixR(d), f), ImgBlendChannel(PixG(s), PixG(d), f),
                   ImgBlendChannel(PixB(s), PixB(d), f));
}

// Pixels are little-endian words in memory, as the machine's own.
static_assert(std::endian::native == std::endian::little);
inline uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline void Store16(uint8_t* p, uint32_t v) {
    const uint16_t w = (uint16_t)v;
    memcpy(p, &w, 2);
}
inline void Store32(uint8_t* p, uint32_t v) {
    memcpy(p, &v, 4);
}

// ARGB 8888 of one stored pixel of an uncompressed format (the palette is read by P 8 only).
typedef uint32_t (*ImgPixelDecode)(uint32_t stored, const uint32_t* palette);
inline uint32_t PixFromXrgb(uint32_t d, const uint32_t*) {
    return d;
}
inline uint32_t PixFrom4444(uint32_t d, const uint32_t*) {
    return PixMake(Up4(d >> 12), Up4((d >> 8) & 0xF), Up4((d >> 4) & 0xF), Up4(d & 0xF));
}
inline uint32_t PixFrom1555(uint32_t d, const uint32_t*) {
    return PixMake(d & 0x8000 ? 255 : 0, Up5((d >> 10) & 0x1F), Up5((d >> 5) & 0x1F), Up5(d & 0x1F));
}
inline uint32_t PixFrom888(uint32_t d, const uint32_t*) {
    return 0xFF000000 | d;
}
inline uint32_t PixFrom565(uint32_t d, const uint32_t*) {
    return PixMake(255, Up5(d >> 11), Up6((d >> 5) & 0x3F), Up5(d & 0x1F));
}
inline uint32_t PixFrom555(uint32_t d, const uint32_t*) {
    return PixMake(255, Up5((d >> 10) & 0x1F), Up5((d >> 5) & 0x1F), Up5(d & 0x1F));
}
inline uint32_t PixFromAl88(uint32_t d, const uint32_t*) {
    return PixMake(d >> 8, d & 0xFF, d & 0xFF, d & 0xFF);
}
inline uint32_t PixFromAl44(uint32_t d, const uint32_t*) {
    const uint32_t l = Up4(d & 0xF);
    return PixMake(Up4(d >> 4), l, l, l);
}
inline uint32_t PixFromAl8(uint32_t d, const uint32_t*) {
    return d * 0x01010101u;
}
inline uint32_t PixFromL8(uint32_t d, const uint32_t*) {
    return PixMake(255, d, d, d);
}
inline uint32_t PixFromA8(uint32_t d, const uint32_t*) {
    return d << 24 | 0xFFFFFF;
}
inline uint32_t PixFromP8(uint32_t d, const uint32_t* palette) {
    return palette[d];
}

// P 8 index of an ARGB colour through an inverse table.
inline uint8_t ImgPalIndex(const uint8_t* inverse, uint32_t p) {
    return (p >> 31) ? inverse[Rgb565FromPixel(p)] : inverse[65536];
}

// The stored pixel of an ARGB 8888 colour in an uncompressed format (the inverse table is read by P 8 only).
typedef uint32_t (*ImgPixelEncode)(uint32_t argb, const uint8_t* inverse);
inline uint32_t PixToXrgb(uint32_t p, const uint8_t*) {
    return p;
}
// Why: the narrowing formulas rather than the table here, so that the compiler can vectorise the common
// packings; they give the table's values exactly.
inline uint32_t PixTo4444(uint32_t p, const uint8_t*) {
    return EQ_DN(4, 8, PixA(p)) << 12 | EQ_DN(4, 8, PixR(p)) << 8 | EQ_DN(4, 8, PixG(p)) << 4 |
           EQ_DN(4, 8, PixB(p));
}
inline uint32_t PixTo1555(uint32_t p, const uint8_t*) {
    return (p >> 31) << 15 | EQ_DN(5, 8, PixR(p)) << 10 | EQ_DN(5, 8, PixG(p)) << 5 | EQ_DN(5, 8, PixB(p));
}
inline uint32_t PixTo888(uint32_t p, const uint8_t*) {
    return p & 0xFFFFFF;
}
// The three roundings at once on the whole word: v - (v >> 5) + 4 for red and blue and v - (v >> 6) + 2 for
// green stay within their bytes (at most 254), so no carry crosses a channel.
inline uint32_t PixTo565(uint32_t p, const uint8_t*) {
    const uint32_t q = p - (((p >> 5) & 0x00070007) | ((p >> 6) & 0x00000300)) + 0x00040204;
    return ((q >> 8) & 0xF800) | ((q >> 5) & 0x07E0) | ((q >> 3) & 0x001F);
}
inline uint32_t PixTo555(uint32_t p, const uint8_t*) {
    return EQ_DN(5, 8, PixR(p)) << 10 | EQ_DN(5, 8, PixG(p)) << 5 | EQ_DN(5, 8, PixB(p));
}
inline uint32_t PixToAl88(uint32_t p, const uint8_t*) {
    return PixA(p) << 8 | PixLuminance(p);
}
inline uint32_t PixToAl44(uint32_t p, const uint8_t*) {
    return Dn4(PixA(p)) << 4 | Dn4(PixLuminance(p));
}
inline uint32_t PixToL8(uint32_t p, const uint8_t*) {
    return PixLuminance(p);
}
inline uint32_t PixToA8(uint32_t p, const uint8_t*) {
    return PixA(p);
}
inline uint32_t PixToP8(uint32_t p, const uint8_t* inverse) {
    return ImgPalIndex(inverse, p);
}
inline uint32_t PixToVu88(uint32_t p, const uint8_t*) {
    return ((PixR(p) - 128) & 0xFF) | ((PixG(p) - 128) & 0xFF) << 8;
}

// One pixel of 1 to 4 bytes, little-endian.
inline uint32_t LoadPixel(const uint8_t* at, unsigned bytes) {
    switch (bytes) {
    case 1:
        return at[0];
    case 2:
        return Load16(at);
    case 3:
        return (uint32_t)at[0] | at[1] << 8 | at[2] << 16;
    default:
        return Load32(at);
    }
}
inline void StorePixel(uint8_t* at, unsigned bytes, uint32_t v) {
    switch (bytes) {
    case 1:
        at[0] = (uint8_t)v;
        break;
    case 2:
        Store16(at, v);
        break;
    case 3:
        at[0] = (uint8_t)v, at[1] = (uint8_t)(v >> 8), at[2] = (uint8_t)(v >> 16);
        break;
    default:
        Store32(at, v);
        break;
    }
}

// ---- Registries of self-registering objects ---------------------------------------------------------------
// Why: the storage is constant-initialised (all zero before any constructor runs), so registrations from
// static objects in any file and in any order find it ready; the objects are linked whole into every program.
// Entries are added by head insertion into their key's slot; no key is registered twice, so order is moot.
template <class T, unsigned SLOTS> struct TImgRegistry {
    static_assert((SLOTS & (SLOTS - 1)) == 0, "slot count is a power of two");
    T* slot[SLOTS];
    unsigned count;

    void Add(T* node, uint32_t key) {
        node->m_key = key;
        node->m_next = slot[key & (SLOTS - 1)];
        slot[key & (SLOTS - 1)] = node;
        ++count;
    }
    const T* First(uint32_t key) const { return slot[key & (SLOTS - 1)]; }
};

// ---- Converter helpers
// ------------------------------------------------------------------------------------- A converter from a
// plain function; one function may serve several registrations.
typedef void (*ImgBltProc)(void* destBits, const uint32_t* destPalette, const uint8_t* inverse,
                           unsigned destPitch, const void* sourceBits, const uint32_t* sourcePalette,
                           unsigned sourcePitch, const Coord2u& levelDims);

class ImgBltProcConverter final : public ImgBltConverter {
public:
    ImgBltProcConverter(unsigned dest, unsigned source, uint32_t flags, ImgBltProc proc)
        : ImgBltConverter(dest, source, flags), m_proc(proc) {}
    void Convert(void* destBits, const uint32_t* destPalette, const uint8_t* inverse, unsigned destPitch,
                 const void* sourceBits, const uint32_t* sourcePalette, unsigned sourcePitch,
                 const Coord2u& levelDims) const override {
        m_proc(destBits, destPalette, inverse, destPitch, sourceBits, sourcePalette, sourcePitch, levelDims);
    }

private:
    ImgBltProc m_proc;
};

#define IMG_BLT_ARGS                                                                                         \
    void *destBits, const uint32_t *destPalette, const uint8_t *inverse, unsigned destPitch,                 \
        const void *sourceBits, const uint32_t *sourcePalette, unsigned sourcePitch,                         \
        const Coord2u &levelDims

// ---- Mip routine sets
// ----------------------------------------------------------------------------------------- One registration
// per format with mip routines; several formats share one derived set. Each routine builds a level of
// nextDims from the level above it (twice nextDims on the halving sides); pitch 0 means packed rows.
class CImgMipShrink {
public:
    explicit CImgMipShrink(unsigned format);
    virtual void ShrinkXY(void* dest, unsigned destPitch, const Coord2u& nextDims, const void* source,
                          unsigned sourcePitch) const = 0;
    virtual void ShrinkX(void* dest, unsigned destPitch, const Coord2u& nextDims, const void* source,
                         unsigned sourcePitch) const = 0;
    virtual void ShrinkY(void* dest, unsigned destPitch, const Coord2u& nextDims, const void* source,
                         unsigned sourcePitch) const = 0;

    const unsigned format;
    uint32_t m_key = 0;
    const CImgMipShrink* m_next = nullptr;

protected:
    ~CImgMipShrink() = default;
};
const CImgMipShrink* ImgMipFindShrink(unsigned format); // or null
unsigned ImgMipRegistryCount();

// ---- Flip routines
// ---------------------------------------------------------------------------------------------- Units of the
// block flips; the pixel flips use their bits per pixel (8, 16, 24, 32).
enum : unsigned {
    IMG_FLIP_UNIT_DXT1 = 0,
    IMG_FLIP_UNIT_EXPLICIT = 1,
    IMG_FLIP_UNIT_INTERP = 2,
    IMG_FLIP_UNIT_DXTA = 3
};
struct ImgFlipKey {
    unsigned unit, horizontal, vertical;
};
// One registered flip of a unit and direction pair; pitch is the bytes from one row of elements to the next.
class ImgFlipper {
public:
    ImgFlipper(unsigned unit, unsigned horizontal, unsigned vertical);
    virtual void Flip(void* levelBits, const Coord2u& dims, unsigned pitch) const = 0;

    const unsigned unit;
    const unsigned horizontal;
    const unsigned vertical;
    uint32_t m_key = 0;
    const ImgFlipper* m_next = nullptr;

protected:
    ~ImgFlipper() = default;
};
const ImgFlipper* ImgFlipperFind(const ImgFlipKey& key); // or null
unsigned ImgFlipperCount();
// A level of 1..3 x 1..3 pixels inside one block of a block unit.
void ImgFlipInBlock(unsigned unit, void* block, const Coord2u& dims, unsigned horizontal, unsigned vertical);

// ---- Colour adjustment routines
// --------------------------------------------------------------------------------- The matrix in 16.16 fixed
// point, truncated toward zero.
struct ImgAdjFixed {
    int32_t m[3][4];
};
void ImgAdjToFixed(const ImgAdjMatrix& matrix, ImgAdjFixed* fixed);
// One registration per adjustable format; formats that share a routine share its class.
class CImgAdjFormat {
public:
    explicit CImgAdjFormat(unsigned format);
    virtual void Adjust(void* bits, const Coord2u& dims,
                        const ImgAdjFixed& fixed) const = 0; // one packed level

    const unsigned format;
    uint32_t m_key = 0;
    const CImgAdjFormat* m_next = nullptr;

protected:
    ~CImgAdjFormat() = default;
};
const CImgAdjFormat* ImgAdjFind(unsigned format); // or null
unsigned ImgAdjRegistryCount();

// ---- Unpackers
// ---------------------------------------------------------------------------------------------------- One
// registered alpha unpacker of a (format, mode) pair; Unpack rewrites one tight level in place.
class ImgUnpacker {
public:
    ImgUnpacker(unsigned format, unsigned mode);
    virtual void Unpack(void* bits, const Coord2u& levelDims) const = 0;

    const unsigned format;
    const unsigned mode;
    uint32_t m_key = 0;
    const ImgUnpacker* m_next = nullptr;

protected:
    ~ImgUnpacker() = default;
};
const ImgUnpacker* ImgUnpackerFind(unsigned format, unsigned mode); // or null
unsigned ImgUnpackerCount();

// ---- Codec parameters
// ---------------------------------------------------------------------------------------
struct ImgDxtParams {
    unsigned alphaEnc;
    unsigned colorMode;
    unsigned blockBytes;
};
// The pair every caller passes for a DXT format (DXT1 .. DXTN); DXTN also needs its channel move.
const ImgDxtParams& ImgDxtGetParams(unsigned format);

// Colour palette of a colour half: four ARGB entries (alpha 255, P3 alpha 0 in three-colour mode when
// bitAlpha); returns 1 in four-colour mode.
unsigned ImgDxtColorPalette(uint32_t* entries, const uint8_t* half, bool bitAlpha);
// The eight values of an interpolated alpha half.
void ImgDxtAlphaPalette(uint32_t* values, const uint8_t* half);

// What a source block's alpha says for the shortcuts of the block blends and transcoders. Only the canonical
// encodings count: an explicit half of all 15 or all 0; an interpolated half with (a0 = 255, every index 0)
// or (a1 >= a0, every index 7) for opaque and (a1 = 0, every index 1) or (a0 = 0, every index 0) for
// transparent.
enum ImgDxtKind : unsigned { DXT_KIND_MIXED, DXT_KIND_OPAQUE, DXT_KIND_TRANSPARENT };
ImgDxtKind ImgDxtExplicitAlphaTest(const uint8_t* half);
ImgDxtKind ImgDxtInterpAlphaTest(const uint8_t* half);

// Sum of two 24-bit colours (no top byte; fatal otherwise), each channel limited to 255.
uint32_t ImgBltAddSaturate(uint32_t a, uint32_t b);

// ---- Rescaling ------------------------------------------------------------------------------------------
// The general path alone (ImgScaleBicubic picks the halving path where it applies); the tests compare them.
void ImgScaleBicubicGeneral(uint32_t* dest, const Coord2u& destDims, const uint32_t* source,
                            const Coord2u& sourceDims, float sharpness);
