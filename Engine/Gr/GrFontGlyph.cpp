// GrFontGlyph.cpp: decoding, measuring, profiling and drawing of coded glyphs, the character hash, the
// measuring records, the coverage statistics and the spacing cursor.
#include "Engine/Gr/GrFontGlyph.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cstring>

// Decodes nibble-coded glyph bitmaps and works out how glyphs stand beside each other on a line.
// CFntRle turns a stream into spans of equal coverage; checking, profiling, drawing and the
// histogram read through it. FntGlyphInit comes first, because the length it stores bounds the
// later decodes of that glyph. FntGlyphBuildProfile then records where ink lies in four zones,
// from which CFntSpacing places a glyph (PlaceGlyph) and moves the line's edges past it
// (AdvanceGlyph). The hash and the paged advance table are lookup stores beside this path.
const uint8_t FONT_RLE_LEVELS[16] = {0,   102, 121, 141, 151, 165, 175, 189,
                                     198, 206, 214, 222, 231, 239, 247, 255};

// ---- Stream reader ------------------------------------------------------------------------------------

void CFntRle::Fail() {
    m_failed = true;
    m_remaining = 0;
    m_spanCount = 0;
}

unsigned CFntRle::ReadNibble() {
    if (m_pos >= m_end) {
        Fail();
        return 0;
    }
    if (!m_high) {
        m_high = true;
        return *m_pos & 15u;
    }
    m_high = false;
    return *m_pos++ >> 4;
}

// Values up to 7 take one nibble, up to 119 two, up to 2047 four. The first nibble's top bit says
// that more follow: 20 is coded 12, 2 (4 + 8 * 2), and 300 is coded 12, 15, 5, 2 (4 + 8 * 5 + 128
// * 2).
unsigned CFntRle::ReadNumber() {
    const unsigned k = ReadNibble();
    if (k < 8) return k;
    const unsigned m = ReadNibble();
    if (m < 15) return (k & 7) + 8 * m;
    const unsigned u = ReadNibble();
    const unsigned v = ReadNibble();
    return (k & 7) + 8 * u + 128 * v;
}

// A nibble of 15 means that another one is added: 3 gives 4, while 15, 15, 3 gives 16 + 15 + 3 =
// 34. A run of exactly 16 therefore needs a closing 0.
unsigned CFntRle::ReadRun() {
    unsigned k = ReadNibble();
    unsigned length = k + 1;
    // Why: a run never exceeds the pixels left, so a longer chain of 15s is bad data; stopping there also
    // bounds the loop without relying on the block's end alone.
    while (k == 15 && !m_failed && length <= m_remaining) {
        k = ReadNibble();
        length += k;
    }
    return length;
}

void CFntRle::NextSpan() {
    unsigned count;
    if (m_rleType == 1) {
        const unsigned level = ReadNibble();
        m_value = FONT_RLE_LEVELS[level];
        // Only no ink and full ink carry a run length; a middle level stands for one pixel.
        count = level == 0 || level == 15 ? ReadRun() : 1;
    } else {
        m_value = (uint8_t)(255 - m_value);
        count = ReadRun();
    }
    if (m_failed || count > m_remaining) {
        Fail();
        return;
    }
    m_spanCount = count;
}

bool CFntRle::Init(const uint8_t* start, const uint8_t* end) {
    *this = CFntRle();
    m_pos = start;
    m_end = end;
    m_top = ReadNumber();
    m_width = ReadNumber() + 1;
    m_height = ReadNumber() + 1;
    m_rleType = ReadNibble();
    if (m_failed || (m_rleType != 0 && m_rleType != 1 && m_rleType != 15)) {
        Fail();
        return false;
    }
    m_remaining = m_width * m_height;
    m_value = m_rleType == 0 ? 255 : 0; // the first toggle gives the first run's value
    NextSpan();
    return !m_failed;
}

bool CFntRle::ReadPixel(uint8_t* value) {
    if (!m_remaining) return false;
    *value = m_value;
    --m_remaining;
    // The next span is fetched as soon as one is used up, so m_spanCount is nonzero whenever
    // pixels remain. After the last pixel nothing more is read, which leaves GetEnd at this
    // stream's end.
    if (--m_spanCount == 0 && m_remaining) NextSpan();
    return true;
}

bool CFntRle::ReadSpan(uint8_t* value, unsigned* count) {
    if (!m_remaining) return false;
    *value = m_value;
    *count = m_spanCount;
    m_remaining -= m_spanCount;
    m_spanCount = 0;
    if (m_remaining) NextSpan();
    return true;
}

bool CFntRle::Skip(unsigned count) {
    while (count) {
        if (!m_remaining) return false;
        const unsigned step = std::min(count, m_spanCount);
        m_spanCount -= step;
        m_remaining -= step;
        count -= step;
        if (!m_spanCount && m_remaining) NextSpan();
    }
    return true;
}

// ---- Glyphs -------------------------------------------------------------------------------------------

unsigned FntGlyphInit(FntGlyph* glyph, const uint8_t* block, unsigned blockBytes, unsigned offset,
                      unsigned rangeIndex) {
    glyph->offset = offset;
    glyph->length = 0;
    glyph->rangeIndex = rangeIndex;
    if (offset >= blockBytes) return 0;
    CFntRle rle;
    // Skipping more pixels than a glyph can hold walks the whole stream, which both checks it and
    // finds its end. Skip returns false even on success here, so Failed() decides.
    if (rle.Init(block + offset, block + blockBytes)) rle.Skip(0xFFFFFFFFu);
    if (rle.Failed()) return 0;
    glyph->length = (unsigned)(rle.GetEnd() - (block + offset));
    return glyph->length;
}

namespace {

// Why: glyph records exist only for streams FntGlyphInit accepted, so a failure here is our own fault.
void InitChecked(CFntRle* rle, const FntGlyph& glyph, const uint8_t* block) {
    const bool ok = rle->Init(block + glyph.offset, block + glyph.offset + glyph.length);
    ASSERT(ok);
}

} // namespace

FntDims FntGlyphGetDims(const FntGlyph& glyph, const uint8_t* block) {
    CFntRle rle;
    InitChecked(&rle, glyph, block);
    return {rle.Width(), rle.Height()};
}

void FntGlyphBuildProfile(FntGlyph* glyph, const uint8_t* block, const FntDims& cellDims, unsigned threshold,
                          unsigned scan) {
    CFntRle rle;
    InitChecked(&rle, *glyph, block);
    FntProfile& profile = glyph->profile;
    if (!scan) {
        for (unsigned z = 0; z < 4; ++z) {
            profile.left[z] = 0;
            profile.extent[z] = rle.Width();
        }
        profile.hasProfile = 0;
        return;
    }
    uint32_t low[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t high[4] = {};
    const unsigned cellHeight = std::max(1u, cellDims.y);
    for (unsigned r = 0; r < rle.Height(); ++r) {
        // Zones are quarters of the cell, not of the glyph: in a cell 21 rows high, row 5 gives 20
        // / 21 = 0 and row 6 gives 24 / 21 = 1. Rows below the cell count as zone 3.
        const unsigned zone = std::min(3u, ((rle.Top() + r) * 4) / cellHeight);
        for (unsigned x = 0; x < rle.Width(); ++x) {
            uint8_t value = 0;
            rle.ReadPixel(&value);
            if (value < threshold) continue;
            low[zone] = std::min(low[zone], x);
            high[zone] = std::max(high[zone], x);
        }
    }
    for (unsigned z = 0; z < 4; ++z) {
        const bool ink = low[z] != 0xFFFFFFFFu;
        // Ink from column 2 to 7 gives left 2 and extent 6. An empty zone keeps left at
        // 0xFFFFFFFF, so readers must test extent before adding to left.
        profile.left[z] = low[z];
        profile.extent[z] = ink ? high[z] - low[z] + 1 : 0;
    }
    profile.hasProfile = 1;
}

void FntGlyphDraw(const FntGlyph& glyph, uint8_t* dest, const uint8_t* block, unsigned pitch,
                  const FntClip& clip) {
    CFntRle rle;
    InitChecked(&rle, glyph, block);
    const unsigned top = rle.Top(), width = rle.Width();
    const unsigned yStart = std::max(clip.y0, top);
    // The outer max keeps the end at or after the start, so a glyph outside the clip gives 0 rows,
    // not a wrapped difference.
    const unsigned yEnd = std::max(yStart, std::min(clip.y1, top + rle.Height()));
    const unsigned xEnd = std::max(clip.x0, std::min(clip.x1, width));
    const unsigned rows = yEnd - yStart, cols = xEnd - clip.x0;
    if (!rows || !cols) return;
    rle.Skip((yStart - top) * width + clip.x0);
    uint8_t* target = dest + (size_t)(yStart - clip.y0) * pitch;
    for (unsigned row = 0; row < rows; ++row) {
        for (unsigned x = 0; x < cols; ++x) {
            uint8_t value = 0;
            rle.ReadPixel(&value);
            target[x] = std::max(target[x], value);
        }
        target += pitch;
        // One skip covers this row's tail and the next row's head outside the clip: with width 10
        // and columns 2 to 6 drawn, 3 + 2 = 5 pixels.
        rle.Skip(width - cols);
    }
}

// ---- Character hash -----------------------------------------------------------------------------------

void CFntHash::SetRange(unsigned count) {
    // Call this before the first Add, which sizes the table from the mask. Rounding up to a power
    // of two lets ch & m_mask pick a slot: 94 characters give 128 slots and mask 127.
    ASSERT(count);
    unsigned slots = 1;
    while (slots < count) slots <<= 1;
    m_mask = slots - 1;
}

void CFntHash::Add(wchar ch, const FntGlyph& glyph) {
    ASSERT(ch);
    const FntGlyph record = glyph; // glyph may live in this table, which may move below
    if (!m_entries.Count() && m_mask + 1) {
        m_entries.SetCount(m_mask + 1);
        memset(m_entries.Ptr(), 0, m_entries.Bytes());
    }
    const unsigned slot = ch & m_mask;
    // The newest record takes the slot, and the one it displaces is copied to the overflow area
    // with its own next, so the chain stays whole. A pointer from an earlier Find may therefore
    // name another character's record afterwards.
    if (m_entries[slot].ch) {
        const Entry older = m_entries[slot];
        m_entries[slot].next = m_entries.Add(older);
    }
    m_entries[slot].glyph = record;
    m_entries[slot].ch = ch;
}

FntGlyph* CFntHash::Find(wchar ch) {
    return const_cast<FntGlyph*>(static_cast<const CFntHash*>(this)->Find(ch));
}

const FntGlyph* CFntHash::Find(wchar ch) const {
    if (!ch || !m_entries.Count()) return nullptr;
    unsigned index = ch & m_mask;
    for (;;) {
        const Entry& entry = m_entries[index];
        if (entry.ch == ch) return &entry.glyph;
        // 0 can end a chain because index 0 is a slot, and chains link only to entries behind the
        // slots.
        if (!entry.next) return nullptr;
        index = entry.next;
    }
}

const FntGlyph* CFntHash::Next(const FntGlyph* prev, wchar* ch) const {
    // The walk is in table order, not by code, and also returns older records that a newer Add of
    // the same character hides. prev must come from this table.
    unsigned index = prev ? (unsigned)((const Entry*)prev - m_entries.Ptr()) + 1 : 0;
    for (; index < m_entries.Count(); ++index) {
        if (!m_entries[index].ch) continue;
        *ch = m_entries[index].ch;
        return &m_entries[index].glyph;
    }
    return nullptr;
}

// ---- Measuring records --------------------------------------------------------------------------------

namespace {

struct FntUnknownPage {
    uint64_t words[256];
    constexpr FntUnknownPage() : words() {
        for (uint64_t& word : words) word = FNT_ADVANCE_UNKNOWN;
    }
};
// Why: every absent page points here, so that Get needs no test; it is never written.
constexpr FntUnknownPage FNT_UNKNOWN_PAGE;

uint64_t* FntUnknownWords() {
    return const_cast<uint64_t*>(FNT_UNKNOWN_PAGE.words);
}

} // namespace

CFntAdvances::CFntAdvances() {
    for (uint64_t*& page : m_pages) page = FntUnknownWords();
}

void CFntAdvances::Set(wchar ch, uint64_t word) {
    // Code 0x4E2D uses page 0x4E and word 0x2D. The shared page is copied before the first write
    // because absent pages of every table point to it.
    uint64_t*& page = m_pages[ch >> 8];
    if (page == FntUnknownWords()) {
        page = new uint64_t[256];
        memcpy(page, FNT_UNKNOWN_PAGE.words, sizeof(FNT_UNKNOWN_PAGE.words));
    }
    page[ch & 255] = word;
}

void CFntAdvances::Clear() {
    for (uint64_t*& page : m_pages) {
        if (page == FntUnknownWords()) continue;
        delete[] page;
        page = FntUnknownWords();
    }
}

// ---- Coverage statistics ------------------------------------------------------------------------------

bool FntHistBuild(uint32_t hist[256], const uint8_t* first, const uint8_t* term) {
    memset(hist, 0, 256 * sizeof(uint32_t));
    for (const uint8_t* at = first; at < term;) {
        CFntRle rle;
        if (rle.Init(at, term)) {
            uint8_t value;
            unsigned count;
            while (rle.ReadSpan(&value, &count)) hist[value] += count;
        }
        if (rle.Failed()) {
            LogMsg(LOG_ERROR,
                   "FntHistBuild: glyph at byte %u is malformed or runs past its block; counts partial",
                   (unsigned)(at - first));
            return false;
        }
        at = rle.GetEnd();
    }
    return true;
}

uint8_t FntHistFindPeak(const uint32_t hist[256], unsigned first, unsigned last) {
    ASSERT(first <= last && last < 256);
    unsigned best = first;
    for (unsigned v = first + 1; v <= last; ++v)
        if (hist[v] > hist[best]) best = v;
    return (uint8_t)best;
}

uint8_t FntHistFindPercentile(const uint32_t hist[256], unsigned first, unsigned last, unsigned percent) {
    ASSERT(first <= last && last < 256);
    uint32_t total = 0;
    for (unsigned v = first; v <= last; ++v) total += hist[v];
    if (!total) return (uint8_t)first;
    // Why: the product must stay within 32 bits.
    uint32_t target = total < 42949672u ? total * percent / 100 : (total / 100) * percent;
    unsigned v = first;
    // Uses up target level by level: counts 10, 30, 60 at 50 percent give target 50, then 40, then
    // 10, and 60 > 10 stops at the third. The <= also passes over empty levels when target is 0.
    while (hist[v] <= target) {
        target -= hist[v];
        if (++v > last) return (uint8_t)last;
    }
    return (uint8_t)v;
}

// ---- Spacing cursor -----------------------------------------------------------------------------------

void CFntSpacing::Reset(uint32_t x) {
    m_pen = x;
    for (uint32_t& edge : m_edge) edge = x;
}

uint32_t CFntSpacing::AdvanceBlank(uint32_t advance) {
    uint32_t m = m_pen;
    // The blank starts at the rightmost of pen and edges, and what follows starts level at its
    // right end. The result is the blank's left column.
    for (uint32_t edge : m_edge) m = std::max(m, edge);
    Reset(m + advance);
    return m;
}

bool CFntSpacing::Level(uint32_t* edge) const {
    *edge = m_edge[0];
    return m_edge[1] == *edge && m_edge[2] == *edge && m_edge[3] == *edge;
}

void CFntSpacing::SetLevel(uint32_t pen, uint32_t edge) {
    ASSERT(pen <= edge);
    Reset(edge);
    m_pen = pen;
}

// Returns the glyph's left column. The edges stay as they were until AdvanceGlyph is called with
// the same profile, so the two calls go in pairs.
uint32_t CFntSpacing::PlaceGlyph(const FntProfile& profile, uint32_t extra, uint32_t force) {
    if (!profile.hasProfile && !force) {
        m_pen = std::max(m_pen, m_edge[0]) + extra;
        return m_pen;
    }
    uint32_t ink = 0;
    for (unsigned z = 0; z < 4; ++z) {
        if (!profile.extent[z]) continue;
        // Lets the first ink column touch the zone's edge: edge 20 and left 6 allow pen 14. A left
        // beyond the edge would wrap, so the edge itself is used then.
        const uint32_t need = profile.left[z] <= m_edge[z] ? m_edge[z] - profile.left[z] : m_edge[z];
        m_pen = std::max(m_pen, need);
        ink = std::max(ink, profile.left[z] + profile.extent[z]);
    }
    m_pen += extra;
    // Why: a kerned glyph may not slide under earlier glyphs by more than a third of its own ink width.
    const uint32_t third = ink / 3;
    // extra goes in before this limit and is not added on top. With the edges at 20 and ink 9,
    // third is 3 and pen 14 is raised to 17.
    for (uint32_t edge : m_edge)
        if (edge >= third) m_pen = std::max(m_pen, edge - third);
    return m_pen;
}

uint32_t CFntSpacing::AdvanceGlyph(const FntProfile& profile, uint32_t spacing) {
    m_pen += spacing;
    if (!profile.hasProfile) {
        const uint32_t e = std::max(m_edge[0] + spacing, m_pen + profile.extent[0]);
        for (uint32_t& edge : m_edge) edge = e;
        return e;
    }
    uint32_t m = m_pen;
    for (unsigned z = 0; z < 4; ++z) {
        // With pen 9, left 2 and extent 6 the zone reaches 17. An empty zone reaches just the pen,
        // which also keeps its left of 0xFFFFFFFF out of the sum.
        const uint32_t reach = m_pen + (profile.extent[z] ? profile.left[z] + profile.extent[z] : 0);
        m_edge[z] = std::max(m_edge[z] + spacing, reach);
        m = std::max(m, m_edge[z]);
    }
    return m;
}

// ---- Built-in glyph set -------------------------------------------------------------------------------

extern const uint8_t FONT_BUILTIN_GLYPHS[4293];

void FntGetBuiltinGlyphs(unsigned* firstChar, const uint8_t** block, unsigned* bytes, FntDims* metrics) {
    *firstChar = 33;
    *block = FONT_BUILTIN_GLYPHS;
    *bytes = sizeof(FONT_BUILTIN_GLYPHS);
    *metrics = {18, 21};
}
