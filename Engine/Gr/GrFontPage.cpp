// GrFontPage.cpp: the colour ramp cache, band set-up and page layout, and the text quads.
#include "Engine/Gr/GrFontPage.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// ---- Colour ramps -------------------------------------------------------------------------------------

namespace {

// Turns a laid-out line of text into colour tables, bitmap bands packed into texture pages, and
// quads. FntColorGetRamp maps coverage to colour through ramps that stay cached by format, colour
// and level ranges until FntColorPurge frees them, so its pointers hold no longer than that. For
// geometry, CFntBand::Setup must run first: it finds the visible part of the text bitmap and picks
// the band size from which the other band methods work. FntGeoBuild then asks the band for its
// page layout, rectangles and positions and makes one quad per band.
struct CFntRamp {
    uint32_t format;
    uint8_t colour[4]; // blue, green, red, alpha
    FntRange alphaRange, colourRange;
    uint32_t idle;
    CHashLink link;
    uint32_t m_ramp[FONT_RAMP_ENTRIES];
};

uint32_t PackIdentity(uint32_t, uint32_t argb) {
    return argb;
}

FFntPacker s_packer = PackIdentity;

// Why: function-local, so the cache exists before its first use whatever the order of start-up.
THashTable<CFntRamp>& RampCache() {
    static THashTable<CFntRamp>* table = [] {
        auto* created = new THashTable<CFntRamp>();
        created->Initialize(offsetof(CFntRamp, link), 8);
        return created;
    }();
    return *table;
}

uint32_t Argb(unsigned a, const unsigned bgr[3]) {
    return (uint32_t)a << 24 | bgr[2] << 16 | bgr[1] << 8 | bgr[0];
}

void FillRamp(CFntRamp* ramp) {
    const unsigned p0 = ramp->alphaRange.lo, p1 = ramp->alphaRange.hi;
    // Why: the low end divides; a blank font's statistics give 0, which means "no darkening".
    const unsigned q0 = std::max<unsigned>(1, ramp->colourRange.lo), q1 = ramp->colourRange.hi;
    const unsigned A = ramp->colour[3];
    const unsigned col[3] = {ramp->colour[0], ramp->colour[1], ramp->colour[2]};
    unsigned alpha[256], colour[256][3];
    unsigned dark[3], bright[3];
    for (unsigned c = 0; c < 3; ++c) {
        // Scales the colour down when full alpha comes before q0: 200 with p1 = 100 and q0 = 160
        // gives 125. With p1 >= q0 it stays 200.
        dark[c] = col[c] * std::min(p1, q0) / q0;
        bright[c] = std::min(255u, (5 * col[c] + std::max(col[(c + 1) % 3], col[(c + 2) % 3])) / 3);
    }
    for (unsigned v = 0; v < 256; ++v) {
        alpha[v] = v <= p0 ? 0 : v >= p1 ? A : A * (v - p0) / (p1 - p0);
        // Colour holds at dark up to p1, climbs to the plain colour at q0 and to bright at q1.
        // Each division is reached only when its interval is not empty, so no divisor is 0.
        for (unsigned c = 0; c < 3; ++c) {
            unsigned value;
            if (v <= q0 && v <= p1)
                value = dark[c];
            else if (v <= q0)
                value = dark[c] + (int)(col[c] - dark[c]) * (int)(v - p1) / (int)(q0 - p1);
            else if (v < q1)
                value =
                    (unsigned)((int)col[c] + ((int)bright[c] - (int)col[c]) * (int)(v - q0) / (int)(q1 - q0));
            else
                value = bright[c];
            colour[v][c] = value;
        }
        ramp->m_ramp[FONT_RAMP_NORMAL + v] = s_packer(ramp->format, Argb(alpha[v], colour[v]));
    }
    for (unsigned k = 0; k < 16; ++k) {
        const unsigned s = alpha[16 * k];
        for (unsigned v = 0; v < 256; ++v) {
            // Alpha of the glyph drawn over black that already has alpha s. For s = 128 and alpha
            // 128 it is 255 - 127 * 127 / 255 = 192, and a colour of 200 becomes 200 * 128 / 192 =
            // 133.
            const unsigned a = 255 - (255 - s) * (255 - alpha[v]) / 255;
            unsigned blended[3];
            for (unsigned c = 0; c < 3; ++c) blended[c] = a ? colour[v][c] * alpha[v] / a : colour[v][c];
            const unsigned index = FONT_RAMP_BLENDED_BLACK + 256 * k + v;
            ramp->m_ramp[index] = s_packer(ramp->format, Argb(a, blended));
            // alpha[0] is 0 for any range, so table k = 0 has no black under it and must equal the
            // plain ramp.
            ASSERT(k || ramp->m_ramp[index] == ramp->m_ramp[FONT_RAMP_NORMAL + v]);
        }
    }
}

} // namespace

void FntColorSetPacker(FFntPacker packer) {
    s_packer = packer ? packer : PackIdentity;
}

const uint32_t* FntColorGetRamp(uint32_t format, uint32_t argb, FntRange alphaRange, FntRange colourRange) {
    const uint8_t colour[4] = {(uint8_t)argb, (uint8_t)(argb >> 8), (uint8_t)(argb >> 16),
                               (uint8_t)(argb >> 24)};
    // The sum ignores channel order, so 0xFF102030 and 0xFF302010 share a hash; the full
    // comparison below tells them apart.
    const uint32_t hash = format + colour[0] + colour[1] + colour[2] + colour[3] + alphaRange.lo +
                          alphaRange.hi + colourRange.lo + colourRange.hi;
    THashTable<CFntRamp>& cache = RampCache();
    for (CFntRamp* ramp = cache.FindHash(hash); ramp; ramp = cache.FindHashNext(ramp)) {
        if (ramp->format == format && !memcmp(ramp->colour, colour, 4) &&
            ramp->alphaRange.lo == alphaRange.lo && ramp->alphaRange.hi == alphaRange.hi &&
            ramp->colourRange.lo == colourRange.lo && ramp->colourRange.hi == colourRange.hi) {
            ramp->idle = 0;
            return ramp->m_ramp;
        }
    }
    CFntRamp* ramp = (CFntRamp*)MemAlloc(sizeof(CFntRamp), 0, __FILE__, __LINE__);
    new (ramp)
        CFntRamp{format, {colour[0], colour[1], colour[2], colour[3]}, alphaRange, colourRange, 0, {}, {}};
    FillRamp(ramp);
    cache.Add(ramp, hash);
    return ramp->m_ramp;
}

void FntColorPurge(unsigned all) {
    THashTable<CFntRamp>& cache = RampCache();
    for (CFntRamp* ramp = cache.Head(); ramp;) {
        CFntRamp* next = cache.Next(ramp);
        // idle counts purge calls since the last lookup, so an unused ramp goes on the 6001st
        // call.
        if (all || ++ramp->idle > 6000) {
            cache.Unlink(ramp);
            ramp->~CFntRamp();
            MemFree(ramp);
        }
        ramp = next;
    }
}

unsigned FntColorRampCount() {
    unsigned count = 0;
    for (CFntRamp* ramp = RampCache().Head(); ramp; ramp = RampCache().Next(ramp)) ++count;
    return count;
}

// ---- Bands --------------------------------------------------------------------------------------------

namespace {

uint32_t PowerOfTwoUp(uint32_t value) {
    return std::bit_ceil(std::max<uint32_t>(1, value));
}

unsigned Log2(uint32_t value) {
    return (unsigned)std::bit_width(value) - 1;
}

uint32_t BandSize(uint32_t value) {
    return value > 256 ? 256 : std::max<uint32_t>(4, PowerOfTwoUp(value));
}

} // namespace

CFntBand::~CFntBand() {
    MemFree(m_levels);
}

void CFntBand::Setup(float height, const FntPos& pos, const FntRect& clip, const FntDims& textDims) {
    m_rect = {};
    const uint32_t w = textDims.x, h = textDims.y;
    const float sw = w && h ? (float)w * height / (float)h : 0.0f;
    if (w && h && sw != 0.0f && height != 0.0f) {
        // Why: a line wholly outside the clip makes these land below 0 or past the bitmap; they are held
        // to the bitmap so such a line comes out empty instead of wrapping around.
        auto cut = [](float value, uint32_t limit) {
            return (uint32_t)std::clamp(value, 0.0f, (float)limit);
        };
        FntPixelRect r = {0, 0, w, h};
        if (pos.x < clip.x0) r.x0 = cut(std::floor((clip.x0 - pos.x) * (float)w / sw), w);
        if (pos.x + sw > clip.x1) r.x1 = cut(std::ceil((float)w * std::max(0.0f, clip.x1 - pos.x) / sw), w);
        // Rows count downward from the top while y grows upward, so the lower clip edge cuts the
        // last rows and the upper one the first. The rounding keeps a partly visible row.
        if (pos.y < clip.y0) r.y1 = cut((float)h - std::floor((clip.y0 - pos.y) * (float)h / height), h);
        if (pos.y + height > clip.y1)
            r.y0 = cut(std::floor((pos.y + height - clip.y1) * (float)h / height), h);
        if (r.x0 < r.x1 && r.y0 < r.y1) m_rect = r;
    }
    if (m_rect.y1 - m_rect.y0 > 255)
        LOG_ONCE(LOG_ERROR,
                 "CFntBand::Setup: text of %u rows is taller than a band; only its top 256 rows show",
                 m_rect.y1 - m_rect.y0);
    // The two extra columns are the ones GetBandRect takes left and right of the text. With the
    // extra row, 15 rows fit in 16 while 16 rows take 32.
    m_bandDims = {BandSize(m_rect.x1 - m_rect.x0 + 2), BandSize(m_rect.y1 - m_rect.y0 + 1)};
    // Why: a band holds at most 256 rows; taller text is cut there instead of writing past the band.
    m_rect.y1 = std::min(m_rect.y1, m_rect.y0 + m_bandDims.y);
    m_levelCount = std::max(Log2(m_bandDims.x), Log2(m_bandDims.y)) + 1;
    size_t bytes = sizeof(uint8_t*) * m_levelCount;
    for (unsigned i = 0; i < m_levelCount; ++i)
        bytes += (size_t)std::max(1u, m_bandDims.x >> i) * std::max(1u, m_bandDims.y >> i);
    // One block holds the level pointers and then the levels, halving down to 1 x 1, so a 256 x 32
    // band has 9. Level pointers taken after an earlier Setup are no longer valid.
    m_levels = (uint8_t**)MemRealloc(m_levels, bytes, 0, __FILE__, __LINE__);
    uint8_t* at = (uint8_t*)(m_levels + m_levelCount);
    for (unsigned i = 0; i < m_levelCount; ++i) {
        m_levels[i] = at;
        at += (size_t)std::max(1u, m_bandDims.x >> i) * std::max(1u, m_bandDims.y >> i);
    }
}

bool CFntBand::GetBandRect(unsigned index, FntDims* bandDims, FntPixelRect* bandClip,
                           uint32_t* nextClipLeft) const {
    ASSERT(bandDims || bandClip || nextClipLeft);
    const uint32_t W = m_bandDims.x;
    // Neighbouring bands share one column, so the step is W - 1: with W = 256 and m_rect.x0 = 0,
    // band 0 covers columns -1 to 254 and band 1 begins at 254.
    const uint32_t start = m_rect.x0 + index * (W - 1);
    if (start > m_rect.x1) return false;
    uint32_t end;
    FntDims dims = m_bandDims;
    if (start + W - 2 > m_rect.x1) {
        end = m_rect.x1 + 1;
        dims.x = std::max<uint32_t>(4, PowerOfTwoUp(m_rect.x1 - start + 2));
    } else {
        end = start + W - 1;
    }
    if (bandDims) *bandDims = dims;
    // When start is 0, start - 1 wraps to 0xFFFFFFFF in place of -1; a width taken as x1 - x0
    // still comes out right in unsigned arithmetic.
    if (bandClip) *bandClip = {start - 1, m_rect.y0, end, m_rect.y1};
    if (nextClipLeft) *nextClipLeft = end - 1;
    return true;
}

void CFntBand::GetBandPosition(unsigned index, unsigned* page, FntPoint* pos) const {
    const unsigned bandsPerPage = std::max(1u, 256 / m_bandDims.y);
    *page = index / bandsPerPage;
    *pos = {0, (index % bandsPerPage) * m_bandDims.y};
}

unsigned CFntBand::BandCount() const {
    // 255 is the step of 256-wide bands; narrower bands occur only when one band holds the text,
    // so it suits them too. 254 columns need 1 band, 255 need 2, and none still gives 1.
    return (m_rect.x1 - m_rect.x0 + 255) / 255;
}

unsigned CFntBand::GetPageLayout(unsigned* pageCount, FntDims* fullPageDims, FntDims* lastPageDims,
                                 unsigned* fullLevels, unsigned* lastLevels) const {
    const uint32_t Y = m_bandDims.y;
    const unsigned bandsPerPage = 256 / Y;
    ASSERT(bandsPerPage * Y == FONT_MAX_CY);
    const unsigned bandCount = std::max(1u, BandCount());
    *pageCount = (bandCount - 1 + bandsPerPage) / bandsPerPage;
    const unsigned L = (bandCount - 1) % bandsPerPage + 1;
    // Columns in the last band, both outer ones included: 2100 columns make 9 bands, and 2102 -
    // 255 * 8 = 62. With bands 32 rows high, that band is alone on the second page, which becomes
    // 64 x 32.
    uint32_t lastW = m_rect.x1 - m_rect.x0 + 2;
    if (lastW > 256) lastW -= 255 * (bandCount - 1);
    // The height is doubled below until the width is at most 8 times as large, so 256 x 16 becomes
    // 256 x 32.
    FntDims last;
    if (L > 1)
        last = {256, std::max<uint32_t>(4, PowerOfTwoUp(L * Y))};
    else
        last = {std::max({4u, Y, PowerOfTwoUp(lastW)}), Y};
    while ((int)Log2(last.x) - (int)Log2(last.y) > 3) last.y *= 2;
    *lastPageDims = last;
    *fullPageDims = *pageCount > 1 ? FntDims{256, 256} : last;
    const unsigned levels = std::min(m_levelCount, std::max(Log2(last.x), Log2(last.y)) + 1);
    if (fullLevels) *fullLevels = *pageCount > 1 ? m_levelCount : levels;
    if (lastLevels) *lastLevels = levels;
    return levels;
}

uint8_t* CFntBand::Clear(const FntDims& dims) {
    ASSERT(m_levels && dims.x <= m_bandDims.x && dims.y <= m_bandDims.y);
    // Only level 0 is zeroed, as dims.x * dims.y bytes without gaps, so a narrowed band's rows
    // must be written with a pitch of dims.x, not the full band width.
    memset(m_levels[0], 0, (size_t)dims.x * dims.y);
    return m_levels[0];
}

// ---- Quads --------------------------------------------------------------------------------------------

void FntGeoBuild(float height, const FntPos& pos, const FntRect& clip, const FntDims& textDims,
                 const CFntBand& band, unsigned bandCount, TArray<FntVertex>* vertices,
                 TArray<uint16_t>* indices, TArray<uint32_t>* pageStarts) {
    // bandCount must not exceed the bands there are, yet must reach the last page, or part of
    // pageStarts stays unset. Page p owns the vertices from entry p up to entry p + 1.
    unsigned pageCount;
    FntDims full, last;
    band.GetPageLayout(&pageCount, &full, &last, nullptr, nullptr);
    vertices->SetCount(4 * bandCount);
    indices->SetCount(6 * bandCount);
    pageStarts->SetCount(pageCount + 1);
    (*pageStarts)[0] = 0;
    float x = std::max(pos.x, clip.x0);
    const float y = std::max(pos.y, clip.y0), z = pos.z;
    const float px = height / (float)textDims.y;
    unsigned lastPage = 0, w = 0;
    for (unsigned i = 0; i < bandCount; ++i) {
        FntPixelRect rect;
        if (!band.GetBandRect(i, nullptr, &rect, nullptr)) ASSERT_TEXT("band index < bandCount");
        const float cols = (float)(rect.x1 - rect.x0), rows = (float)(rect.y1 - rect.y0);
        unsigned page;
        FntPoint at;
        band.GetBandPosition(i, &page, &at);
        const FntDims dims = page + 1 == pageCount ? last : full;
        ASSERT(page >= lastPage);
        // Indices start again at 0 on each page, so they are relative to that page's first vertex,
        // not to the whole array.
        if (page != lastPage) w = 0;
        lastPage = page;
        const float pw = (float)dims.x, ph = (float)dims.y, bx = (float)at.x, by = (float)at.y;
        // Steps by cols - 1, as the next band repeats the last column; the quads then meet at xr
        // without overlapping.
        const float xr = x + (cols - 1) * px, yt = y + rows * px;
        FntVertex* v = vertices->Ptr() + 4 * i;
        v[0] = {x, yt, z, bx / pw, by / ph};
        v[1] = {xr, yt, z, (bx + cols) / pw, by / ph};
        v[2] = {x, y, z, bx / pw, (by + rows) / ph};
        v[3] = {xr, y, z, (bx + cols) / pw, (by + rows) / ph};
        uint16_t* index = indices->Ptr() + 6 * i;
        const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
        for (unsigned k = 0; k < 6; ++k) index[k] = (uint16_t)(w + quad[k]);
        w += 4;
        (*pageStarts)[page + 1] = 4 * (i + 1);
        x = xr;
    }
}
