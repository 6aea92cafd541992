// GrFontPage.h: the page side of text: colour ramps from coverage to packed pixels (with sixteen shadow
// levels), the bands a line's coverage bitmap is cut into and their places in texture pages, the effect
// converters that copy a band into its page, and the quads that show the bands. The text-building thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/GrFontGlyph.h"

#include <cstdint>

constexpr unsigned FONT_MAX_CY = 256;
constexpr unsigned FONT_RAMP_NORMAL = 0;
constexpr unsigned FONT_RAMP_BLENDED_BLACK = 256;
constexpr unsigned FONT_RAMP_ENTRIES = 256 + 16 * 256;

constexpr uint32_t FONT_EFFECT_BOLD = 0x01;
constexpr uint32_t FONT_EFFECT_INVERT = 0x04;
constexpr uint32_t FONT_EFFECT_OUTLINE = 0x08;
constexpr uint32_t FONT_EFFECT_SHADOW = 0x10;
constexpr uint32_t FONT_EFFECT_SHADOW_UP_LEFT = 0x20;
constexpr uint32_t FONT_EFFECT_GLOW = 0x40;
constexpr uint32_t FONT_EFFECT_MASK = 0x7d;

// ---- Colour ramps -------------------------------------------------------------------------------------

// Packs an ARGB 8888 value into a pixel of format (low bytes used for smaller pixels).
typedef uint32_t (*FFntPacker)(uint32_t format, uint32_t argb);
struct FntRange {
    uint8_t lo, hi;
};

void FntColorSetPacker(FFntPacker packer); // for ramps made from now on
// The ramp's FONT_RAMP_ENTRIES pixels for the key, made on a miss; its idle count restarts. Valid for at
// least 6000 purges after the call. colourRange.lo 0 counts as 1.
const uint32_t* FntColorGetRamp(uint32_t format, uint32_t argb, FntRange alphaRange, FntRange colourRange);
// all 0: ages every ramp, freeing those idle for more than 6000 calls; all 1: frees every ramp.
void FntColorPurge(unsigned all);
unsigned FntColorRampCount();

// ---- Bands --------------------------------------------------------------------------------------------

struct FntPos {
    float x, y, z;
};
struct FntRect {
    float x0, y0, x1, y1;
};
struct FntPixelRect {
    uint32_t x0, y0, x1, y1;
};
struct FntPoint {
    uint32_t x, y;
};

// One text build's bands of at most 256 x 256 coverage pixels, with their mip levels.
class CFntBand {
public:
    CFntBand() = default;
    CFntBand(const CFntBand&) = delete;
    CFntBand& operator=(const CFntBand&) = delete;
    ~CFntBand();

    // The visible part of a w x h line shown height high at pos within clip, and the band buffer.
    void Setup(float height, const FntPos& pos, const FntRect& clip, const FntDims& textDims);
    // False when band index does not exist; else its dims, its source clip and the next band's left.
    bool GetBandRect(unsigned index, FntDims* bandDims, FntPixelRect* bandClip, uint32_t* nextClipLeft) const;
    void GetBandPosition(unsigned index, unsigned* page, FntPoint* pos) const;
    unsigned GetPageLayout(unsigned* pageCount, FntDims* fullPageDims, FntDims* lastPageDims,
                           unsigned* fullLevels, unsigned* lastLevels) const;
    uint8_t* Clear(const FntDims& dims); // zeroes dims.x x dims.y bytes of level 0
    uint8_t* const* GetLevels() const { return m_levels; }
    unsigned BandCount() const; // bands across the visible rectangle (at least 1)
    const FntDims& BandDims() const { return m_bandDims; }
    const FntPixelRect& Rect() const { return m_rect; }
    unsigned LevelCount() const { return m_levelCount; }

private:
    FntDims m_bandDims = {4, 4};
    uint8_t** m_levels = nullptr; // the block: level pointers, then the levels
    unsigned m_levelCount = 0;
    FntPixelRect m_rect = {};
};

// ---- Converters ---------------------------------------------------------------------------------------

// Copies one coverage band level into a page through a ramp, with one set of effects.
class CFntConverter {
public:
    // dest: dims.x x dims.y pixels of the converter's size, destPitch pixels a row; source rows dims.x bytes.
    virtual void Convert(uint8_t* dest, unsigned destPitch, const uint8_t* source, const FntDims& dims,
                         const uint32_t* ramp) const = 0;
};

// The converter registered for the key, null when none; the first registration of a key answers.
const CFntConverter* FntConverterFind(unsigned bytesPerPixel, uint32_t effects);
unsigned FntConverterKeyCount();
unsigned FntConverterRegistrationCount();

// Converts levels levels of a band into its page at pos; effects without a converter are logged and drawn
// plainly.
void FontConvert(uint8_t* const* destLevels, const FntPoint& pos, unsigned destWidth,
                 const uint8_t* const* sourceLevels, const FntDims& bandDims, unsigned levels,
                 uint32_t effects, const uint32_t* ramp, unsigned bytesPerPixel);

// ---- Quads --------------------------------------------------------------------------------------------

struct FntVertex {
    float x, y, z, u, v;
};

// One quad per band, grouped by page: page p draws vertices [pageStarts[p], pageStarts[p + 1]).
void FntGeoBuild(float height, const FntPos& pos, const FntRect& clip, const FntDims& textDims,
                 const CFntBand& band, unsigned bandCount, TArray<FntVertex>* vertices,
                 TArray<uint16_t>* indices, TArray<uint32_t>* pageStarts);
