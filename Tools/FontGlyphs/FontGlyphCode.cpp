// FontGlyphCode.cpp: the glyph stream writer.
#include "Tools/FontGlyphs/FontGlyphCode.h"

#include "Engine/Gr/GrFontGlyph.h"

#include <cstdlib>

// The parity of m_nibbles picks the half: an even count starts a new byte with its high half zero,
// an odd count fills that high half. An odd total therefore leaves a zero nibble as padding, and
// every value is masked to 4 bits, which Number and Run rely on.
void CFontNibbleWriter::Nibble(unsigned value) {
    if (m_nibbles % 2 == 0)
        m_bytes.push_back((uint8_t)(value & 15));
    else
        m_bytes.back() = (uint8_t)(m_bytes.back() | (value & 15) << 4);
    ++m_nibbles;
}

// The top bit of the first nibble says that more follows. The second nibble is 1 to 14 for values
// up to 119, which leaves 15 free to mark the four-nibble form: 300 gives 12, 15, 5, 2.
void CFontNibbleWriter::Number(unsigned value) {
    if (value < 8) {
        Nibble(value);
    } else if (value < 120) {
        Nibble(8 | (value & 7));
        Nibble(value >> 3);
    } else {
        Nibble(8 | (value & 7));
        Nibble(15);
        Nibble((value >> 3) & 15);
        Nibble(value >> 7);
    }
}

// Lengths 1 to 15 take one nibble, 0 to 14. Longer ones start with 15, then add 15 per further
// full nibble and end on a nibble below 15, so 16 gives 15, 0 and 31 gives 15, 15, 0. A length of
// 0 would wrap and look like the start of a long run.
void CFontNibbleWriter::Run(unsigned length) {
    if (length <= 15) {
        Nibble(length - 1);
        return;
    }
    Nibble(15);
    unsigned rest = length - 16;
    while (rest >= 15) {
        Nibble(15);
        rest -= 15;
    }
    Nibble(rest);
}

namespace {

// The strict comparison keeps the lower level on a tie.
unsigned Level(uint8_t value) {
    unsigned best = 0;
    for (unsigned i = 1; i < 16; ++i)
        if (std::abs((int)FONT_RLE_LEVELS[i] - value) < std::abs((int)FONT_RLE_LEVELS[best] - value))
            best = i;
    return best;
}

// Must mirror CFontNibbleWriter::Run, since Splittable trusts this count to predict the stream's
// growth.
unsigned RunNibbles(unsigned length) {
    return length <= 15 ? 1 : 2 + (length - 16) / 15;
}

void Header(CFontNibbleWriter* out, const FontGlyphBitmap& glyph, unsigned type) {
    out->Number(glyph.top);
    // Width and height are stored less one, so neither may be zero.
    out->Number(glyph.width - 1);
    out->Number(glyph.height - 1);
    out->Nibble(type);
}

// Visits the graded spans: (level, length); lengths above 1 only for levels 0 and 15.
template <typename Visit> void GradedSpans(const FontGlyphBitmap& glyph, Visit visit) {
    const size_t count = (size_t)glyph.width * glyph.height;
    // Spans run on across row ends, as the bitmap is treated as one sequence of pixels.
    for (size_t at = 0; at < count;) {
        const unsigned level = Level(glyph.pixels[at]);
        size_t end = at + 1;
        if (level == 0 || level == 15)
            while (end < count && Level(glyph.pixels[end]) == level) ++end;
        visit(level, (unsigned)(end - at));
        at = end;
    }
}

bool Splittable(unsigned length) {
    // Fails where the shorter rest would save a nibble, as at 16 (two nibbles against one for 15)
    // or 31.
    return length >= 2 && RunNibbles(length - 1) == RunNibbles(length);
}

} // namespace

unsigned FontGlyphSplittable(const FontGlyphBitmap& glyph) {
    unsigned count = 0;
    GradedSpans(glyph, [&](unsigned level, unsigned length) {
        if ((level == 0 || level == 15) && Splittable(length)) ++count;
    });
    return count;
}

unsigned FontGlyphGradedPixels(const FontGlyphBitmap& glyph) {
    unsigned count = 0;
    for (uint8_t value : glyph.pixels) {
        const unsigned level = Level(value);
        if (level != 0 && level != 15) ++count;
    }
    return count;
}

std::vector<uint8_t> FontGlyphCodeGraded(const FontGlyphBitmap& glyph, unsigned splits) {
    CFontNibbleWriter out;
    Header(&out, glyph, 1);
    GradedSpans(glyph, [&](unsigned level, unsigned length) {
        out.Nibble(level);
        // Levels 1 to 14 stand for a single pixel and carry no run length.
        if (level != 0 && level != 15) return;
        if (splits && Splittable(length)) {
            // Why: one pixel and the rest as two spans adds exactly two nibbles, one byte.
            out.Run(1);
            out.Nibble(level);
            length -= 1;
            --splits;
        }
        out.Run(length);
    });
    return out.Bytes();
}

std::vector<uint8_t> FontGlyphCodeTwoLevel(const FontGlyphBitmap& glyph, uint8_t threshold) {
    CFontNibbleWriter out;
    const size_t count = (size_t)glyph.width * glyph.height;
    // Runs carry no level of their own; they alternate from the type in the header. Starting with
    // the first pixel's state keeps each run at least one pixel long. The bitmap must not be
    // empty.
    bool ink = glyph.pixels[0] >= threshold;
    Header(&out, glyph, ink ? 15 : 0);
    for (size_t at = 0; at < count;) {
        size_t end = at;
        while (end < count && (glyph.pixels[end] >= threshold) == ink) ++end;
        out.Run((unsigned)(end - at));
        at = end;
        ink = !ink;
    }
    return out.Bytes();
}
