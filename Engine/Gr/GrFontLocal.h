// GrFontLocal.h: the font object's core: its character ranges (files loaded on first use and checked whole,
// or glyphs in memory), the two-entry range cache, the font metrics, text measuring with its per-character
// records, and the per-frame watch on text model builds. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrFontGlyph.h"
#include "Engine/Gr/GrFontPage.h"

#include <cstdint>

enum GrFontRangeState : uint32_t {
    GR_FONT_RANGE_LOADED = 0,
    GR_FONT_RANGE_FAILED = 1, // never retried
    GR_FONT_RANGE_NOT_LOADED = 2,
    GR_FONT_RANGE_MEMORY = 3,
    GR_FONT_RANGE_PURGED = 4,
};

struct GrFontRange {
    uint32_t state = GR_FONT_RANGE_NOT_LOADED;
    TArray<wchar> fileName;            // with its terminator
    wchar firstChar = 0, termChar = 0; // answers firstChar <= ch < termChar
    uint32_t lastUse = 0;
    TArray<uint8_t> data;
    CFntHash glyphs;
};

constexpr uint32_t GR_FONT_FLAG_SPACING = 0x1;
constexpr uint32_t GR_FONT_FLAG_MARKERS = 0x2;
constexpr uint32_t GR_FONT_FLAG_MIDDLE_LINE = 0x80;
constexpr uint32_t GR_FONT_FLAG_UNDERLINE = 0x100;

// One character laid out: its glyph (null for a blank) and the text columns [left, right) it takes.
struct FntPlacement {
    const FntGlyph* glyph;
    const uint8_t* block;
    uint32_t left, right;
    bool marked; // it follows a single '_' marker
};

// A font: its ranges and metrics. Every font joins the process's font list and holds a reference on the
// shared font pages.
class CIGrFont : public CRefObject {
public:
    CIGrFont(unsigned mode, const FntDims& cellSize);
    ~CIGrFont() override;
    CIGrFont(const CIGrFont&) = delete;
    CIGrFont& operator=(const CIGrFont&) = delete;

    void AddRange(wchar firstChar, wchar termChar,
                  const wchar* fileName); // a file range, loaded on first use
    // A range over coded glyphs in memory (copied) from firstChar; false and logged when they are malformed.
    bool AddMemoryRange(wchar firstChar, const uint8_t* data, unsigned bytes);
    // Decodes bytes as the glyph file of range index (state 0 on success; state 1, logged, otherwise).
    bool LoadRange(unsigned index, const uint8_t* data, unsigned bytes);
    // The glyph of ch with its range's data, null when none; loads the range when needed.
    const FntGlyph* Lookup(wchar ch, const uint8_t** block);
    void Measure(const wchar* text, unsigned length, float maxWidth, float height, unsigned flags,
                 unsigned* chars, float* width);
    // Lays text out in pixels up to maxPixels: the characters that fit (markers included), their width in
    // *fitted, and each drawn character into placed when given.
    unsigned Layout(const wchar* text, unsigned length, uint32_t maxPixels, unsigned flags, uint32_t* fitted,
                    TArray<FntPlacement>* placed);
    void PurgeRanges(uint32_t olderThanMs);

    const FntDims& CellSize() const { return m_cellSize; }
    unsigned RangeCount() const { return m_ranges.Count(); }
    const GrFontRange& Range(unsigned index) const { return *m_ranges[index]; }
    uint32_t DefaultAdvance();
    uint32_t ExtraSpacing();
    uint32_t Serial() const { return m_serial; }
    // The four level bytes the colour ramps are made from: alpha from levels 0 to 1, colour from 2 to 3.
    const uint8_t* Levels();

private:
    int FindRange(wchar ch); // the range that answers ch, -1 when none; it becomes the latest
    const FntGlyph* LookupIn(wchar ch, const uint8_t** block, int* rangeIndex);
    void AddRangeRecord(GrFontRange* range);
    void LoadFile(GrFontRange* range);
    uint64_t FillAdvance(wchar ch);
    bool SumAdvances(const wchar* text, unsigned length, uint32_t maxPixels, unsigned flags,
                     CFntSpacing* cursor, unsigned* at, unsigned* count, uint32_t* width,
                     TArray<FntPlacement>* placed);
    void UpdateMetrics();
    void FoldStatistics();

    FntDims m_cellSize;
    uint32_t m_metricFlags;
    uint8_t m_levels[4];
    uint32_t m_extraSpacing = 0, m_defaultAdvance = 0;
    uint8_t m_middleLevel = 128;
    uint32_t m_serial;
    bool m_metricsDirty = true;
    TArray<GrFontRange*> m_ranges;
    int m_last = -1, m_previous = -1; // the ranges of the latest lookups
    // Why: which of two overlapping ranges answers a character depends on the latest lookups, which summed
    // measuring does not make; such fonts measure character by character.
    bool m_rangesOverlap = false;
    CFntAdvances m_advances; // measuring records of the characters met so far, dropped when a range changes
};

// The font behind handle; a handle that names no font asserts.
CIGrFont* IGrFontFromHandle(HGrFont font);
// Fonts alive now, and the serial numbers handed out so far (a font's Serial() is one of them).
unsigned IGrFontLiveCount();
uint32_t IGrFontSerialCount();
// The texture pages shared by all fonts (null while no font lives), and how many pages they hold.
void* const* IGrFontPages(unsigned* count);

// Adds a new empty page to the shared font pages and returns it.
void* IGrFontAddPage();

// The frame clock the ranges stamp their use with (ms), set by the per-frame upkeep.
void GrFontSetFrameClock(uint32_t now);
uint32_t GrFontFrameClock();

// The watch on callers that rebuild text models every frame.
class CFntBuildPressure {
public:
    void CountBuild() { ++m_builds; }
    // One frame's upkeep at now (ms): true when the frequent-build warning would be raised.
    bool EndFrame(uint32_t now);
    uint32_t Accumulated() const { return m_accumulated; }
    uint32_t Pressure() const { return m_pressure; }

private:
    uint32_t m_builds = 0, m_pressure = 0, m_accumulated = 0;
    uint32_t m_previous = 0;
    bool m_hasPrevious = false;
};

// Counts one text model build for the frame's watch (GrFontUpdate).
void GrFontCountBuild();
// The watch GrFontUpdate steps.
const CFntBuildPressure& GrFontBuildPressure();

// ---- Building a text model (GrFontBuild.cpp) -------------------------------------------------------------

// Draws a line of full coverage into a band's level 0: columns [x0, x1) of row, clipped to the band.
void FntDrawLine(uint8_t* level0, const FntDims& bandDims, int32_t row, int32_t x0, int32_t x1);
// The page region width of a band where at most one glyph was placed, extent pixels wide: (extent + 4)
// with its two low bits cleared, at least 4, at most bandWidth.
uint32_t FntNarrowRegionWidth(uint32_t extent, uint32_t bandWidth);
// Moves count quad vertices (four a quad) from band space (bandDims) into the 256 x 256 page where the band
// lies at region, shifting u by +1/512 on each quad's first and third vertex and -1/512 on its second and
// fourth, and every v by +1/512.
void FntMoveToPage(FntVertex* vertices, unsigned count, const FntDims& bandDims, const FntPoint& region);
