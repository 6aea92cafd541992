// GrFontGlyph.h: coded glyphs of the pre-rendered fonts: the glyph stream reader, the per-character glyph
// records with their spacing profiles, the character hash of a range, a font's per-character measuring
// records, coverage statistics, the spacing cursor and the built-in glyph set. Everything here runs on the
// thread that builds text.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

// The 16 coverage levels of graded glyphs (they crowd toward full ink).
extern const uint8_t FONT_RLE_LEVELS[16];

// Reader of one glyph stream: a run-length coding of the glyph's 8-bit coverage bitmap, read in nibbles
// (low nibble first). A plain value on the stack. Every read is bounded by the end given to Init and by
// the glyph's pixel count; coded data that breaks either bound makes the reader fail (Failed() true,
// no pixel left) instead of reading on.
class CFntRle {
public:
    // Reads the header and the first span from start; false (Failed()) when the header, its type or the
    // first span is malformed or runs past end.
    bool Init(const uint8_t* start, const uint8_t* end);
    bool ReadPixel(uint8_t* value);                 // false when no pixel is left
    bool ReadSpan(uint8_t* value, unsigned* count); // the rest of the current span; false when none left
    bool Skip(unsigned count);                      // false when the glyph ran out first
    // The end of the stream as far as read: the byte after the last byte any nibble was taken from.
    const uint8_t* GetEnd() const { return m_pos + (m_high ? 1 : 0); }
    bool Failed() const { return m_failed; }
    unsigned Width() const { return m_width; }
    unsigned Height() const { return m_height; }
    unsigned Top() const { return m_top; }
    unsigned Remaining() const { return m_remaining; }
    unsigned RleType() const { return m_rleType; }

private:
    unsigned ReadNibble();
    unsigned ReadNumber();
    unsigned ReadRun();
    void NextSpan();
    void Fail();

    const uint8_t* m_pos = nullptr;
    const uint8_t* m_end = nullptr;
    bool m_high = false; // the low nibble of *m_pos was consumed
    bool m_failed = false;
    unsigned m_width = 0, m_height = 0, m_top = 0;
    unsigned m_remaining = 0;
    unsigned m_spanCount = 0;
    uint8_t m_value = 0;
    unsigned m_rleType = 0;
};

// Spacing profile: the cell cut into four horizontal zones, zone 0 at the top.
struct FntProfile {
    uint32_t left[4];   // first column with ink; 0xFFFFFFFF when the zone has none
    uint32_t extent[4]; // columns from the first to the last with ink; 0 when none
    uint32_t hasProfile;
};

// One character's glyph: where its stream starts in its range's block and how long it is.
struct FntGlyph {
    uint32_t offset;
    uint32_t length; // coded bytes; every later decode is bounded by it
    FntProfile profile;
    uint32_t rangeIndex;
};

struct FntDims {
    uint32_t x, y;
};

// Clip in cell coordinates (glyph columns, cell rows), x1 and y1 exclusive.
struct FntClip {
    uint32_t x0, y0, x1, y1;
};

// Sets offset, length and range index; returns the coded length, 0 when the stream at offset is malformed
// or does not end within blockBytes (the caller, which knows the file, logs it).
unsigned FntGlyphInit(FntGlyph* glyph, const uint8_t* block, unsigned blockBytes, unsigned offset,
                      unsigned rangeIndex);
FntDims FntGlyphGetDims(const FntGlyph& glyph, const uint8_t* block); // {width, height}
// Fills the profile: scanned zones (pixels >= threshold) when scan is nonzero, else the plain box.
void FntGlyphBuildProfile(FntGlyph* glyph, const uint8_t* block, const FntDims& cellDims, unsigned threshold,
                          unsigned scan);
// Draws by maximum into an 8-bit buffer: dest is where glyph column clip.x0 of cell row clip.y0 lands.
void FntGlyphDraw(const FntGlyph& glyph, uint8_t* dest, const uint8_t* block, unsigned pitch,
                  const FntClip& clip);

// Character code to glyph record for one range: slots (mask + 1) followed by an overflow area.
class CFntHash {
public:
    void SetRange(unsigned count);             // count >= 1 (asserted)
    void Add(wchar ch, const FntGlyph& glyph); // ch nonzero (asserted); a newer glyph of ch hides older
    const FntGlyph* Find(wchar ch) const;      // null when absent
    FntGlyph* Find(wchar ch);
    // The entry after prev (the first when prev is null) holding a character, with it in *ch; null at the
    // end.
    const FntGlyph* Next(const FntGlyph* prev, wchar* ch) const;
    unsigned Mask() const { return m_mask; }

private:
    struct Entry {
        FntGlyph glyph; // first, so a record pointer is its entry's pointer
        wchar ch;
        uint32_t next;
    };
    TArray<Entry> m_entries;
    uint32_t m_mask = 2047;
};

// A font's measuring records, one 64-bit word per character in two levels of 256, so that reading one costs
// two loads and no search. Pages are made on the first Set into them and all dropped by Clear; a word never
// set reads FNT_ADVANCE_UNKNOWN. What the words mean is the font's business.
constexpr uint64_t FNT_ADVANCE_UNKNOWN = ~0ull;
class CFntAdvances {
public:
    CFntAdvances();
    ~CFntAdvances() { Clear(); }
    CFntAdvances(const CFntAdvances&) = delete;
    CFntAdvances& operator=(const CFntAdvances&) = delete;

    uint64_t Get(wchar ch) const { return m_pages[ch >> 8][ch & 255]; }
    void Set(wchar ch, uint64_t word);
    void Clear();

private:
    uint64_t* m_pages[256]; // pages not made yet point at one shared page of FNT_ADVANCE_UNKNOWN
};

// Coverage histogram of the glyph streams in [first, term); false (and logs) when a stream is malformed or
// runs past term, the counts then being partial.
bool FntHistBuild(uint32_t hist[256], const uint8_t* first, const uint8_t* term);
uint8_t FntHistFindPeak(const uint32_t hist[256], unsigned first, unsigned last);
uint8_t FntHistFindPercentile(const uint32_t hist[256], unsigned first, unsigned last, unsigned percent);

// Places glyphs along a line by their profiles; all positions in text pixels.
class CFntSpacing {
public:
    void Reset(uint32_t x);
    void Clear() { Reset(0); }
    uint32_t AdvanceBlank(uint32_t advance);
    uint32_t PlaceGlyph(const FntProfile& profile, uint32_t extra, uint32_t force);
    uint32_t AdvanceGlyph(const FntProfile& profile, uint32_t spacing);
    uint32_t Pen() const { return m_pen; }
    // Whether every zone's edge stands at one column (*edge): a blank or a glyph without a profile then
    // starts there, whatever the pen, so that a run of them advances by a sum of widths.
    bool Level(uint32_t* edge) const;
    void SetLevel(uint32_t pen, uint32_t edge); // as after such a run; pen <= edge

private:
    uint32_t m_pen = 0;
    uint32_t m_edge[4] = {};
};

// The built-in glyph set: codes 33 to 126, its block and size, and {cell width, cell height}.
void FntGetBuiltinGlyphs(unsigned* firstChar, const uint8_t** block, unsigned* bytes, FntDims* metrics);
