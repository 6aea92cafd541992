// GrFont.cpp: the font object's core: ranges and their loading, the range cache, metrics, measuring, and the
// watch on text model builds with the fonts' frame upkeep.
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrFontLocal.h"
#include "Engine/Gr/GrTextureLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"

#include <cmath>
#include <cstring>

namespace {

uint32_t s_frameClock;
CFntBuildPressure s_buildPressure;

constexpr uint32_t PURGE_AGE_MS = 300000;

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
    : m_cellSize(cellSize), m_metricFlags(mode == 0 ? 0x30u : 0xFFFFFFFFu), m_levels{0, 255, 255, 255} {
    m_ranges.SetChunk(4);
}

CIGrFont::~CIGrFont() {
    for (unsigned i = 0; i < m_ranges.Count(); ++i) delete m_ranges[i];
}

void CIGrFont::AddRange(wchar firstChar, wchar termChar, const wchar* fileName) {
    GrFontRange* range = new GrFontRange();
    range->firstChar = firstChar;
    range->termChar = termChar;
    range->lastUse = s_frameClock;
    range->fileName.Add(fileName, StrLen(fileName) + 1);
    ResetGlyphs(range);
    m_ranges.Add(range);
    m_last = m_previous = -1;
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
    m_ranges.Add(range);
    m_last = m_previous = -1;
    const bool loaded = LoadRange(m_ranges.Count() - 1, data, bytes);
    ASSERT(loaded); // checked above
    range->state = GR_FONT_RANGE_MEMORY;
    return true;
}

bool CIGrFont::LoadRange(unsigned index, const uint8_t* data, unsigned bytes) {
    GrFontRange* range = m_ranges[index];
    ResetGlyphs(range);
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
        FntGlyphBuildProfile(&glyph, block, m_cellSize, 128, 0);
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

const FntGlyph* CIGrFont::Lookup(wchar ch, const uint8_t** block) {
    if (ch == u' ') return nullptr;
    auto covers = [&](int index) {
        return index >= 0 && m_ranges[index]->firstChar <= ch && ch < m_ranges[index]->termChar;
    };
    int found = -1;
    if (covers(m_last)) {
        found = m_last;
    } else if (covers(m_previous)) {
        found = m_previous;
        m_previous = m_last;
        m_last = found;
    } else {
        for (unsigned i = 0; i < m_ranges.Count() && found < 0; ++i)
            if (covers((int)i)) found = (int)i;
        if (found < 0) return nullptr;
        m_previous = m_last;
        m_last = found;
    }
    GrFontRange* range = m_ranges[found];
    if (range->state == GR_FONT_RANGE_NOT_LOADED || range->state == GR_FONT_RANGE_PURGED) LoadFile(range);
    range->lastUse = s_frameClock;
    const FntGlyph* glyph = range->glyphs.Find(ch);
    if (glyph) *block = range->data.Ptr();
    return glyph;
}

void CIGrFont::UpdateMetrics() {
    if (!m_metricsDirty) return;
    m_metricsDirty = false;
    if (m_metricFlags & 0x10) m_extraSpacing = (m_cellSize.y + 23) / 24;
    if (m_metricFlags & 0x20) m_defaultAdvance = (m_cellSize.y + 3) / 4;
}

uint32_t CIGrFont::DefaultAdvance() {
    UpdateMetrics();
    return m_defaultAdvance;
}

uint32_t CIGrFont::ExtraSpacing() {
    UpdateMetrics();
    return m_extraSpacing;
}

void CIGrFont::Measure(const wchar* text, unsigned length, float maxWidth, float height, unsigned flags,
                       unsigned* chars, float* width) {
    ASSERT(text && (chars || width));
    if (!(height > 0)) ASSERT_TEXT("height > 0");
    UpdateMetrics();
    const double scaled = std::nearbyint((double)m_cellSize.y * maxWidth / height);
    const uint32_t maxPixels = scaled >= 4294967295.0 ? 0xFFFFFFFFu : scaled <= 0 ? 0 : (uint32_t)scaled;
    const uint32_t spacing = m_extraSpacing + ((flags & GR_FONT_FLAG_SPACING) ? 1 : 0);
    CFntSpacing cursor;
    uint32_t fitted = 0;
    unsigned count = 0;
    for (unsigned i = 0; i < length && text[i];) {
        wchar ch = text[i];
        unsigned used = 1;
        if ((flags & GR_FONT_FLAG_MARKERS) && ch == u'_') {
            if (i + 1 < length && text[i + 1] == u'_') {
                used = 2; // a doubled marker draws one underscore
            } else {
                ++i; // a single marker takes no room
                ++count;
                continue;
            }
        }
        const uint8_t* block = nullptr;
        const FntGlyph* glyph = Lookup(ch, &block);
        uint32_t reach;
        if (glyph) {
            cursor.PlaceGlyph(glyph->profile, 0, 0);
            reach = cursor.AdvanceGlyph(glyph->profile, spacing);
        } else {
            cursor.AdvanceBlank(m_defaultAdvance);
            reach = cursor.Pen();
        }
        if (reach > maxPixels) break;
        fitted = reach;
        count += used;
        i += used;
    }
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
    const uint32_t now = TimeGetMs();
    // The frequent-build warning goes to the debug-report hook, which does nothing in this program; the
    // watch still restarts its count.
    s_buildPressure.EndFrame(now);
    s_frameClock = now;
}
