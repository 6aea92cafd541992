// FrameTextFuzz.cpp: random UTF-16 text laid out in a random box with random layout flags, length and pen,
// with a fixed-advance font. Nothing may assert; no line and no cut may fall between the halves of
// a surrogate pair; lines make progress where a character fits; lines stay inside the box's width.
#include "Base/Rtl/Array.h"
#include "Engine/Frame/FrameLocal.h"
#include "Fuzz/FuzzFrameContext.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

[[noreturn]] void Fail(const char* what, int line) {
    fprintf(stderr, "FrameTextFuzz: check failed at line %d: %s\ninput:", line, what);
    for (size_t i = 0; i < s_inputSize; ++i) fprintf(stderr, " %02x", s_input[i]);
    fprintf(stderr, "\n");
    abort();
}
#define Check(ok) ((ok) ? (void)0 : Fail(#ok, __LINE__))

// The font's line height and character width in frame units: its glyph file is absent, so every character
// takes the default advance, (10 + 3) / 4 pixels of a 10-pixel cell.
constexpr float HEIGHT = 10;
constexpr float ADVANCE = 3;
// Measuring rounds the room it is given to the nearest pixel of the font's cell (10 pixels high, drawn
// HEIGHT units high), so a fitted line may pass the box by up to half a cell pixel.
constexpr float ROUNDING = 0.5f * HEIGHT / 10;

uint32_t s_frame = 0;

void StartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    static const wchar* const NAMES[1] = {u"Glyphs"};
    static const FrameFontRange RANGES[1] = {{0, 0xffff}};
    FrameFontRegister(0, 0, 0, 0, {5, (uint32_t)HEIGHT}, 1, NAMES, RANGES, 0);
    s_frame = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
}

void Start() {
    s_frame = 0;
    FuzzFrameStart(StartHandler);
    Check(s_frame);
}

void Stop() {
    FuzzFrameQuit();
    FrameFontTestReset();
    FuzzFrameClose();
}

bool IsHigh(wchar ch) {
    return ch >= 0xD800 && ch <= 0xDBFF;
}
bool IsLow(wchar ch) {
    return ch >= 0xDC00 && ch <= 0xDFFF;
}
// True when position pos of text (of count units) lies between the halves of a surrogate pair.
bool SplitsPair(const std::vector<wchar>& text, unsigned count, unsigned pos) {
    return pos > 0 && pos < count && IsHigh(text[pos - 1]) && IsLow(text[pos]);
}

} // namespace

int FrameTextFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > 8192) return 0;
    s_input = data;
    s_inputSize = size;
    Start();

    // Header: layout flags and options, box width and height (quarter units), pen x (units), pen y (down),
    // length.
    const uint32_t layoutFlags = data[0] & 0x1F;
    const bool usePen = data[0] & 0x20;
    const bool limitLength = data[0] & 0x40;
    const float width = (float)(data[1] | data[2] << 8) / 4;
    const float height = (float)(data[3] | (data[4] & 0x3F) << 8) / 4; // up to about 400 lines
    MathVec2 pen = {(float)data[5], -(float)data[6]};
    std::vector<wchar> text;
    for (size_t i = 8; i + 1 < size; i += 2) text.push_back((wchar)(data[i] | data[i + 1] << 8));
    text.push_back(0);
    unsigned count = 0;
    while (text[count]) ++count;
    const unsigned length = limitLength ? data[7] : ~0u;
    const unsigned available = length < count ? length : count;

    const MathRect box = {10, 20, 10 + width, 20 + height};
    MathRect bounds;
    uint32_t chars = 0;
    TArray<FrameTextLine> lines;
    FrameTextParams params = {FRAME_TEXT_WANT_BOUNDS | FRAME_TEXT_WANT_CHARS | FRAME_TEXT_WANT_LINES, &bounds,
                              &chars, &lines, usePen ? &pen : nullptr};
    if (usePen) params.flags |= FRAME_TEXT_WANT_PEN;
    const float penX = pen.x;
    const float top = usePen ? (box.y1 + pen.y > box.y0 ? box.y1 + pen.y : box.y0) : box.y1;
    FrameTextLayout(s_frame, text.data(), length, box, layoutFlags, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params,
                    nullptr);

    const float pixel = FrameGetPixelSize();
    Check(chars <= available);
    // The caller's length may itself end inside a pair; no cut of the layout's own may.
    if (chars < available) Check(!SplitsPair(text, count, chars));
    const bool fits = width >= 2 * ADVANCE; // a surrogate pair is two characters wide
    unsigned previous = 0;
    for (unsigned i = 0; i < lines.Count(); ++i) {
        const FrameTextLine& line = lines[i];
        const unsigned start = (unsigned)(line.start - text.data());
        Check(start >= previous);
        Check(start + line.chars <= chars);
        Check(!SplitsPair(text, count, start));
        Check(!SplitsPair(text, count, start + line.chars) || start + line.chars == available);
        const unsigned next = i + 1 < lines.Count() ? (unsigned)(lines[i + 1].start - text.data()) : chars;
        // A line fitted from the box's left edge takes at least a character when one fits.
        if (fits && !(usePen && i == 0)) Check(next > start);
        previous = start;
        if (!line.chars) continue;
        Check(line.width <= width - (usePen && i == 0 ? penX : 0) + ROUNDING + 0.001f);
        // Right-aligned continued text moves past the edge by the pen, as the layout defines it.
        const bool rightWithPen = usePen && i == 0 && (layoutFlags & FRAME_TEXT_RIGHT);
        if (!rightWithPen) {
            Check(line.rect.x0 >= box.x0 - pixel - ROUNDING);
            Check(line.rect.x1 <= box.x1 + pixel + ROUNDING);
        }
        if (i == 0) Check(line.rect.y0 <= top + pixel);
    }
    Stop();
    return 0;
}
