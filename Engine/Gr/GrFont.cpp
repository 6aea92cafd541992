// GrFont.cpp: the font object's core: ranges and their loading, the range cache, metrics, measuring, and the
// watch on text model builds with the fonts' frame upkeep.
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrFontLocal.h"
#include "Engine/Gr/GrPerfLocal.h"
#include "Engine/Gr/GrTextureLocal.h"
#include "Engine/Gr/Img/Img.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

uint32_t s_frameClock;
CFntBuildPressure s_buildPressure;
uint32_t s_serialCount;
TArray<CIGrFont*> s_fonts; // the font list

constexpr uint32_t PURGE_AGE_MS = 300000;
constexpr uint32_t GR_FONT_KEY = HANDLE_KEY('g', 'r', 'f', 'o');
constexpr unsigned PAGE_COUNTER = 3;

// The shared font pages: 256 x 256 sheets in ARGB 4444 without mip levels, made as text needs room and
// destroyed with the last font.
struct CIGrFontPages {
    TArray<void*> sheets;
    ~CIGrFontPages() {
        for (unsigned i = 0; i < sheets.Count(); ++i) GrTextureSheetDestroy(sheets[i]);
    }
};
CIGrFontPages* s_pages;

// The ramps' pixels in the pages' format.
uint32_t FntColorPacker(uint32_t format, uint32_t argb) {
    return ImgFmtConvertPixel(format, GR_FORMAT_ARGB_8888, argb);
}

bool IsLetter(wchar ch) {
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= 0xC0 && ch <= 0x17F);
}

// A character's measuring record (a CFntAdvances word): its low half is its advance on a level line in pixels
// without the spacing flag (at most FNT_ADVANCE_MAX); bit 63 says it is a glyph, which takes the spacing
// flag's pixel too; bits 32 to 62 hold one bit for the range its lookup stamps (32 + range index; none for
// no range). A word with bit 31 set goes through the cursor instead: the end of the text, a glyph with a
// profile, or values that do not fit.
constexpr uint64_t FNT_ADVANCE_MAX = 0xFFFFFF;
constexpr unsigned FNT_RANGE_SHIFT = 32, FNT_GLYPH_SHIFT = 63;
constexpr int FNT_STAMPED_RANGES = 31;
constexpr uint64_t FNT_ADVANCE_CURSOR = 1ull << 31;
// Summing stays below this edge, so that an edge plus an advance cannot wrap.
constexpr uint32_t FNT_SUM_BOUND = 0xFE000000u;

bool FntRangesOverlap(const GrFontRange& a, const GrFontRange& b) {
    return a.firstChar < b.termChar && b.firstChar < a.termChar && a.firstChar < a.termChar &&
           b.firstChar < b.termChar;
}

void ResetGlyphs(GrFontRange* range) {
    range->data.Clear();
    range->glyphs = CFntHash();
    range->glyphs.SetRange((unsigned)(range->termChar - range->firstChar) + 1);
}

} // namespace

void GrFontSetFrameClock(uint32_t now) {
    s_frameClock = now;
}

uint32_t GrFontFrameClock() {
    return s_frameClock;
}

CIGrFont::CIGrFont(unsigned mode, const FntDims& cellSize)
    : m_cellSize(cellSize), m_metricFlags(mode == 0 ? 0x30u : 0xFFFFFFFFu), m_levels{0, 255, 255, 255},
      m_serial(++s_serialCount) {
    m_ranges.SetChunk(4);
    if (!s_pages) {
        s_pages = new CIGrFontPages();
        FntColorSetPacker(FntColorPacker);
        FntColorPurge(1); // ramps packed before this would not match the pages
    }
    s_fonts.Add(this);
}

CIGrFont::~CIGrFont() {
    for (unsigned i = 0; i < m_ranges.Count(); ++i) delete m_ranges[i];
    for (unsigned i = 0; i < s_fonts.Count(); ++i)
        if (s_fonts[i] == this) {
            s_fonts[i] = *s_fonts.Top(); // the list's order does not matter
            s_fonts.Trim(s_fonts.Count() - 1);
            break;
        }
    if (!s_fonts.Count()) {
        delete s_pages;
        s_pages = nullptr;
        FntColorSetPacker(nullptr);
    }
    // Why: ramps are cached per colour and level bytes; a font that goes may leave none worth keeping.
    FntColorPurge(1);
}

void CIGrFont::AddRange(wchar firstChar, wchar termChar, const wchar* fileName) {
    GrFontRange* range = new GrFontRange();
    range->firstChar = firstChar;
    range->termChar = termChar;
    range->lastUse = s_frameClock;
    range->fileName.Add(fileName, StrLen(fileName) + 1);
    ResetGlyphs(range);
    AddRangeRecord(range);
}

void CIGrFont::AddRangeRecord(GrFontRange* range) {
    for (unsigned i = 0; i < m_ranges.Count(); ++i)
        if (FntRangesOverlap(*m_ranges[i], *range)) m_rangesOverlap = true;
    m_ranges.Add(range);
    m_last = m_previous = -1;
    m_advances.Clear(); // characters measured as blanks may now have glyphs
}

bool CIGrFont::AddMemoryRange(wchar firstChar, const uint8_t* data, unsigned bytes) {
    // Count the glyphs first: the range answers exactly the characters it has glyphs for.
    unsigned count = 0;
    for (unsigned offset = 0; offset < bytes; ++count) {
        FntGlyph glyph;
        const unsigned length = FntGlyphInit(&glyph, data, bytes, offset, 0);
        if (!length || firstChar + count + 1 > 0xFFFF) {
            LogMsg(LOG_ERROR, "CIGrFont::AddMemoryRange: glyphs from 0x%x are malformed; no range added",
                   (unsigned)firstChar);
            return false;
        }
        offset += length;
    }
    GrFontRange* range = new GrFontRange();
    range->firstChar = firstChar;
    range->termChar = (wchar)(firstChar + count);
    range->fileName.Add(u'\0');
    AddRangeRecord(range);
    const bool loaded = LoadRange(m_ranges.Count() - 1, data, bytes);
    ASSERT(loaded); // checked above
    range->state = GR_FONT_RANGE_MEMORY;
    return true;
}

bool CIGrFont::LoadRange(unsigned index, const uint8_t* data, unsigned bytes) {
    GrFontRange* range = m_ranges[index];
    ResetGlyphs(range);
    m_advances.Clear();
    range->data.Add(data, bytes);
    const uint8_t* block = range->data.Ptr();
    unsigned offset = 0;
    unsigned ch = range->firstChar;
    // Why: the file comes from outside; a glyph that runs past the file, has a bad type, or stands for a
    // character past the range refuses the whole range instead of leaving part of it readable.
    bool ok = true;
    while (ok && offset < bytes) {
        FntGlyph glyph;
        const unsigned length = ch < range->termChar ? FntGlyphInit(&glyph, block, bytes, offset, index) : 0;
        if (!length) {
            ok = false;
            break;
        }
        // Fonts that compute their levels scan letters at the middle level (refreshed with the metrics).
        const unsigned scan = (m_metricFlags & 0xF) && IsLetter((wchar)ch) ? 1 : 0;
        FntGlyphBuildProfile(&glyph, block, m_cellSize, scan ? m_middleLevel : 128, scan);
        range->glyphs.Add((wchar)ch, glyph);
        offset += length;
        ++ch;
    }
    if (!ok) {
        LogMsg(LOG_ERROR, "Failed to load font range 0x%x - 0x%x", (unsigned)range->firstChar,
               (unsigned)range->termChar);
        ResetGlyphs(range);
        range->state = GR_FONT_RANGE_FAILED;
        return false;
    }
    range->state = GR_FONT_RANGE_LOADED;
    m_metricsDirty = true;
    return true;
}

void CIGrFont::LoadFile(GrFontRange* range) {
    unsigned index = 0;
    while (m_ranges[index] != range) ++index;
    // Why: the graphics core's file calls, so glyph files come from the same place as texture files.
    const GrTextureFileProcs& files = GrTextureFiles();
    void* file = files.open(range->fileName.Ptr());
    if (!file) {
        LogMsg(LOG_ERROR, "Failed to load font range 0x%x - 0x%x", (unsigned)range->firstChar,
               (unsigned)range->termChar);
        range->state = GR_FONT_RANGE_FAILED;
        return;
    }
    unsigned bytes = 0;
    const void* data = files.lock(file, &bytes);
    LoadRange(index, (const uint8_t*)data, bytes);
    files.unlock(file, data);
    files.close(file);
}

int CIGrFont::FindRange(wchar ch) {
    auto covers = [&](int index) {
        return index >= 0 && m_ranges[index]->firstChar <= ch && ch < m_ranges[index]->termChar;
    };
    if (covers(m_last)) return m_last;
    int found = -1;
    if (covers(m_previous)) {
        found = m_previous;
    } else {
        for (unsigned i = 0; i < m_ranges.Count() && found < 0; ++i)
            if (covers((int)i)) found = (int)i;
        if (found < 0) return -1;
    }
    m_previous = m_last;
    m_last = found;
    return found;
}

const FntGlyph* CIGrFont::LookupIn(wchar ch, const uint8_t** block, int* rangeIndex) {
    *rangeIndex = ch == u' ' ? -1 : FindRange(ch);
    if (*rangeIndex < 0) return nullptr;
    GrFontRange* range = m_ranges[(unsigned)*rangeIndex];
    if (range->state == GR_FONT_RANGE_NOT_LOADED || range->state == GR_FONT_RANGE_PURGED) LoadFile(range);
    range->lastUse = s_frameClock;
    const FntGlyph* glyph = range->glyphs.Find(ch);
    if (glyph) *block = range->data.Ptr();
    return glyph;
}

const FntGlyph* CIGrFont::Lookup(wchar ch, const uint8_t** block) {
    int rangeIndex;
    return LookupIn(ch, block, &rangeIndex);
}

uint64_t CIGrFont::FillAdvance(wchar ch) {
    uint64_t word = FNT_ADVANCE_CURSOR;
    if (ch) { // the end of the text, never looked up
        const uint8_t* block = nullptr;
        int index;
        const FntGlyph* glyph = LookupIn(ch, &block, &index);
        const uint64_t advance =
            glyph ? (uint64_t)glyph->profile.extent[0] + m_extraSpacing : m_defaultAdvance;
        if (!(glyph && glyph->profile.hasProfile) && advance <= FNT_ADVANCE_MAX && index < FNT_STAMPED_RANGES)
            word = advance | (glyph ? 1ull : 0ull) << FNT_GLYPH_SHIFT |
                   (index < 0 ? 0ull : 1ull << (FNT_RANGE_SHIFT + (unsigned)index));
    }
    m_advances.Set(ch, word);
    return word;
}

void CIGrFont::FoldStatistics() {
    const uint32_t flagged = m_metricFlags & 0xF;
    const uint8_t reset[4] = {0, 0, 255, 0};
    for (unsigned b = 0; b < 4; ++b)
        if (flagged & (1u << b)) m_levels[b] = reset[b];
    for (unsigned i = 0; i < m_ranges.Count(); ++i) {
        const GrFontRange& range = *m_ranges[i];
        if (range.state != GR_FONT_RANGE_LOADED && range.state != GR_FONT_RANGE_MEMORY) continue;
        uint32_t hist[256];
        const uint8_t* data = range.data.Ptr();
        FntHistBuild(hist, data, data + range.data.Count()); // checked whole when loaded
        // The range's typical ink: the median coverage of its inked pixels.
        const uint8_t level = FntHistFindPercentile(hist, 1, 255, 50);
        if (flagged & 0x2) m_levels[1] = std::max(m_levels[1], level);
        if (flagged & 0x4) m_levels[2] = std::min(m_levels[2], level);
        if (flagged & 0x8) m_levels[3] = std::max(m_levels[3], level);
    }
    m_middleLevel = (uint8_t)((m_levels[0] + m_levels[1]) / 2);
    m_levels[1] = std::max(m_levels[1], m_levels[0]);
    m_levels[3] = std::max(m_levels[3], m_levels[2]);
    // Letters get a profile scanned at the middle level, so they kern by their ink; other glyphs keep theirs.
    for (unsigned i = 0; i < m_ranges.Count(); ++i) {
        GrFontRange& range = *m_ranges[i];
        if (range.state != GR_FONT_RANGE_LOADED && range.state != GR_FONT_RANGE_MEMORY) continue;
        wchar ch = 0;
        for (const FntGlyph* glyph = range.glyphs.Next(nullptr, &ch); glyph; glyph = range.glyphs.Next(glyph, &ch))
            FntGlyphBuildProfile(const_cast<FntGlyph*>(glyph), range.data.Ptr(), m_cellSize, m_middleLevel,
                                 IsLetter(ch) ? 1 : 0);
    }
}

void CIGrFont::UpdateMetrics() {
    if (!m_metricsDirty) return;
    m_metricsDirty = false;
    if (m_metricFlags & 0xF) FoldStatistics();
    if (m_metricFlags & 0x10) m_extraSpacing = (m_cellSize.y + 23) / 24;
    if (m_metricFlags & 0x20) m_defaultAdvance = (m_cellSize.y + 3) / 4;
}

uint32_t CIGrFont::DefaultAdvance() {
    UpdateMetrics();
    return m_defaultAdvance;
}

const uint8_t* CIGrFont::Levels() {
    UpdateMetrics();
    return m_levels;
}

uint32_t CIGrFont::ExtraSpacing() {
    UpdateMetrics();
    return m_extraSpacing;
}

namespace {

// A run of summed records: the edge reached, the last record summed and every record ORed.
struct FntSumRun {
    uint32_t edge;
    uint64_t last, stamped;
};

// What placing a summed character needs: the font's ranges and extra spacing, and the placements to add to.
struct FntSumPlace {
    GrFontRange* const* ranges;
    uint32_t extraSpacing;
    TArray<FntPlacement>* placed;
};

void FntPlaceSummed(const FntSumPlace& place, wchar ch, uint64_t word, uint32_t left, uint32_t reach) {
    FntPlacement& placement = *place.placed->New();
    if (!(word >> FNT_GLYPH_SHIFT)) {
        placement = {nullptr, nullptr, left, reach, false};
        return;
    }
    // Why: the record exists only while its range keeps the glyphs it was made from.
    const GrFontRange& range = *place.ranges[std::countr_zero(word >> FNT_RANGE_SHIFT)];
    placement = {range.glyphs.Find(ch), range.data.Ptr(), left, left + (uint32_t)word - place.extraSpacing,
                 false};
}

// Sums the records of the characters from p while they are plain and fit within bound, placing each when
// PLACE; returns where it stopped. EXTRA is the spacing flag's pixel for glyphs.
template <uint32_t EXTRA, bool PLACE>
const wchar* FntSumPlain(const CFntAdvances& advances, const wchar* p, const wchar* end, wchar stop,
                         uint32_t bound, const FntSumPlace& place, FntSumRun* run) {
    uint32_t edge = run->edge;
    uint64_t last = run->last, stamped = 0;
    for (; p < end; ++p) {
        const wchar ch = *p;
        if (ch == stop) break;
        const uint64_t word = advances.Get(ch);
        if (word & FNT_ADVANCE_CURSOR) break;
        const uint32_t reach = edge + (uint32_t)word + (EXTRA ? (uint32_t)(word >> FNT_GLYPH_SHIFT) : 0);
        if (reach > bound) break;
        if constexpr (PLACE) FntPlaceSummed(place, ch, word, edge, reach);
        edge = reach;
        last = word;
        stamped |= word;
    }
    run->edge = edge;
    run->last = last;
    run->stamped |= stamped;
    return p;
}

} // namespace

// Sums the records of the characters from text[*at] while the cursor stays level and each character is a
// blank or a glyph without a profile: each then starts at the edge, and only its advance matters. Stops
// before the first character that needs the cursor; true when the line is full.
bool CIGrFont::SumAdvances(const wchar* text, unsigned length, uint32_t maxPixels, unsigned flags,
                           CFntSpacing* cursor, unsigned* at, unsigned* count, uint32_t* width,
                           TArray<FntPlacement>* placed) {
    FntSumRun run = {0, 0, 0};
    if (!cursor->Level(&run.edge) || run.edge > FNT_SUM_BOUND || cursor->Pen() > run.edge) return false;
    const uint32_t extra = (flags & GR_FONT_FLAG_SPACING) ? 1 : 0;
    const wchar stop = (flags & GR_FONT_FLAG_MARKERS) ? u'_' : 0;
    const uint32_t bound = std::min(maxPixels, FNT_SUM_BOUND);
    const FntSumPlace place = {m_ranges.Ptr(), m_extraSpacing, placed};
    const wchar* const start = text + *at;
    const wchar* const end = text + length;
    const wchar* p = start;
    bool full = false;
    for (;;) {
        if (placed)
            p = extra ? FntSumPlain<1, true>(m_advances, p, end, stop, bound, place, &run)
                      : FntSumPlain<0, true>(m_advances, p, end, stop, bound, place, &run);
        else
            p = extra ? FntSumPlain<1, false>(m_advances, p, end, stop, bound, place, &run)
                      : FntSumPlain<0, false>(m_advances, p, end, stop, bound, place, &run);
        if (p == end || *p == stop) break;
        uint64_t word = m_advances.Get(*p);
        if (word == FNT_ADVANCE_UNKNOWN) word = FillAdvance(*p);
        if (word & FNT_ADVANCE_CURSOR) break;
        const uint32_t reach = run.edge + (uint32_t)word + ((uint32_t)(word >> FNT_GLYPH_SHIFT) & extra);
        if (reach > bound) {
            run.stamped |= word; // a character that does not fit was looked up all the same
            full = reach > maxPixels;
            break;
        }
    }
    // Each range a lookup would have stamped, as looking the characters up did.
    for (uint64_t ranges = (run.stamped << 1) >> (FNT_RANGE_SHIFT + 1); ranges; ranges &= ranges - 1)
        m_ranges[(unsigned)std::countr_zero(ranges)]->lastUse = s_frameClock;
    if (p > start) {
        // A glyph leaves the pen after its spacing, a blank at its end.
        const bool glyph = run.last >> FNT_GLYPH_SHIFT;
        const uint32_t left = run.edge - (uint32_t)run.last - (glyph ? extra : 0);
        cursor->SetLevel(glyph ? left + m_extraSpacing + extra : run.edge, run.edge);
        *width = run.edge;
    }
    *count += (unsigned)(p - start);
    *at += (unsigned)(p - start);
    return full;
}

unsigned CIGrFont::Layout(const wchar* text, unsigned length, uint32_t maxPixels, unsigned flags,
                          uint32_t* fitted, TArray<FntPlacement>* placed) {
    UpdateMetrics();
    const uint32_t spacing = m_extraSpacing + ((flags & GR_FONT_FLAG_SPACING) ? 1 : 0);
    // Why: runs of plain characters are laid out from their records, without looking each one up.
    const bool summed = !m_rangesOverlap;
    CFntSpacing cursor;
    uint32_t width = 0;
    unsigned count = 0;
    bool marked = false;
    for (unsigned i = 0;;) {
        // A marked character goes through the cursor, which keeps the mark.
        if (summed && !marked &&
            SumAdvances(text, length, maxPixels, flags, &cursor, &i, &count, &width, placed))
            break;
        if (i >= length || !text[i]) break;
        wchar ch = text[i];
        unsigned used = 1;
        if ((flags & GR_FONT_FLAG_MARKERS) && ch == u'_') {
            if (i + 1 < length && text[i + 1] == u'_') {
                used = 2; // a doubled marker draws one underscore
            } else {
                ++i; // a single marker takes no room and marks what follows
                ++count;
                marked = true;
                continue;
            }
        }
        const uint8_t* block = nullptr;
        const FntGlyph* glyph = Lookup(ch, &block);
        uint32_t left, right, reach;
        if (glyph) {
            left = cursor.PlaceGlyph(glyph->profile, 0, 0);
            reach = cursor.AdvanceGlyph(glyph->profile, spacing);
            right = left + FntGlyphGetDims(*glyph, block).x;
        } else {
            left = cursor.AdvanceBlank(m_defaultAdvance);
            reach = right = cursor.Pen();
        }
        if (reach > maxPixels) break;
        if (placed) placed->Add({glyph, block, left, right, marked});
        marked = false;
        width = reach;
        count += used;
        i += used;
    }
    *fitted = width;
    return count;
}

void CIGrFont::Measure(const wchar* text, unsigned length, float maxWidth, float height, unsigned flags,
                       unsigned* chars, float* width) {
    ASSERT(text && (chars || width));
    if (!(height > 0)) ASSERT_TEXT("height > 0");
    const double scaled = std::nearbyint((double)m_cellSize.y * maxWidth / height);
    const uint32_t maxPixels = scaled >= 4294967295.0 ? 0xFFFFFFFFu : scaled <= 0 ? 0 : (uint32_t)scaled;
    uint32_t fitted = 0;
    const unsigned count = Layout(text, length, maxPixels, flags, &fitted, nullptr);
    if (chars) *chars = count;
    if (width) *width = (float)fitted * height / (float)m_cellSize.y;
}

void CIGrFont::PurgeRanges(uint32_t now) {
    for (unsigned i = 0; i < m_ranges.Count(); ++i) {
        GrFontRange* range = m_ranges[i];
        if (range->state != GR_FONT_RANGE_LOADED || (int32_t)(now - range->lastUse) <= (int32_t)PURGE_AGE_MS)
            continue;
        ResetGlyphs(range);
        range->state = GR_FONT_RANGE_PURGED;
        m_advances.Clear();
    }
}

bool CFntBuildPressure::EndFrame(uint32_t now) {
    uint32_t builds = m_builds;
    if (builds > 50) {
        if (!m_pressure) builds = 0; // a single busy frame is forgiven
        ++m_pressure;
    } else if (m_pressure) {
        --m_pressure;
    }
    m_accumulated += builds;
    m_builds = 0;
    bool warn = false;
    if (m_accumulated < 800) {
        if (m_hasPrevious && (int32_t)(now - m_previous) > 100)
            m_accumulated = 0;
        else if (m_accumulated)
            --m_accumulated;
    } else {
        warn = true;
        m_accumulated = 0;
    }
    m_previous = now;
    m_hasPrevious = true;
    return warn;
}

void GrFontCountBuild() {
    s_buildPressure.CountBuild();
}

const CFntBuildPressure& GrFontBuildPressure() {
    return s_buildPressure;
}

void GrFontUpdate() {
    unsigned pages = 0;
    IGrFontPages(&pages);
    GrPerfAdd(PAGE_COUNTER, pages);
    const uint32_t now = TimeGetMs();
    // The frequent-build warning goes to the debug-report hook, which does nothing in this program; the
    // watch still restarts its count.
    s_buildPressure.EndFrame(now);
    s_frameClock = now;
}

// ---- Handles and the public calls ------------------------------------------------------------------------

CIGrFont* IGrFontFromHandle(HGrFont font) {
    if (!font) ASSERT_TEXT("fontPtr");
    CRefObject* object = HandleGetObject(font, GR_FONT_KEY);
    if (!object) ASSERT_TEXT("fontPtr");
    return static_cast<CIGrFont*>(object);
}

unsigned IGrFontLiveCount() {
    return s_fonts.Count();
}

uint32_t IGrFontSerialCount() {
    return s_serialCount;
}

void* const* IGrFontPages(unsigned* count) {
    *count = s_pages ? s_pages->sheets.Count() : 0;
    return s_pages ? s_pages->sheets.Ptr() : nullptr;
}

void* IGrFontAddPage() {
    ASSERT(s_pages); // a font is alive while it builds
    const GrImageDims dims = {FONT_MAX_CY, FONT_MAX_CY};
    void* sheet = GrTextureSheetCreateEx(&dims, GR_FORMAT_ARGB_4444, GR_TEXTURE_NO_MIP_LEVELS);
    s_pages->sheets.Add(sheet);
    return sheet;
}

namespace {

HGrFont NewFontHandle(CIGrFont* font) {
    return HandleCast<HGrFont>(HandleCreate(font, "HGrFont", GR_FONT_KEY, nullptr, nullptr));
}

} // namespace

HGrFont GrFontCreate(unsigned mode, const GrFontDims* extents) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    ASSERT(extents);
    if (!extents->height) ASSERT_TEXT("extents.y");
    return NewFontHandle(new CIGrFont(mode, {extents->width, extents->height}));
}

HGrFont GrFontCreateDefault() {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    unsigned firstChar = 0, bytes = 0;
    const uint8_t* block = nullptr;
    FntDims cell = {};
    FntGetBuiltinGlyphs(&firstChar, &block, &bytes, &cell);
    CIGrFont* font = new CIGrFont(0, cell);
    const bool added = font->AddMemoryRange((wchar)firstChar, block, bytes);
    ASSERT(added); // the built-in block is ours
    return NewFontHandle(font);
}

void GrFontAddRange(HGrFont font, wchar firstChar, wchar termChar, const wchar* fileName) {
    ASSERT(fileName);
    IGrFontFromHandle(font)->AddRange(firstChar, termChar, fileName);
}

GrFontDims GrFontGetSize(HGrFont font) {
    const FntDims& cell = IGrFontFromHandle(font)->CellSize();
    return {cell.x, cell.y};
}

void GrFontMeasureText(HGrFont font, const wchar* text, unsigned length, float maxWidth, float height,
                       unsigned flags, unsigned* chars, float* width) {
    if (!text) ASSERT_TEXT("text");
    if (!(height > 0)) ASSERT_TEXT("height > 0");
    if (!chars && !width) ASSERT_TEXT("chars || width");
    IGrFontFromHandle(font)->Measure(text, length, maxWidth, height, flags, chars, width);
}

void GrFontPurgeRanges() {
    for (unsigned i = 0; i < s_fonts.Count(); ++i) s_fonts[i]->PurgeRanges(s_frameClock);
}
