// FrameText.cpp: text laid out in a box (line breaking with the East Asian punctuation rule, alignment,
// continuation with a pen, line data and bounds, one text model per line), frames' text styles, and the
// decoding of coded strings for frames through the text service.
#include "Engine/Frame/FrameLocal.h"

#include "Engine/Text/Text.h"

#include <algorithm>
#include <map>

namespace {

// Characters a line never starts with (closing punctuation, small kana) and never ends with (opening
// punctuation, currency signs), sorted.
constexpr wchar NO_BREAK_BEFORE[] = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D,
    0x00B0, 0x00B7, 0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033,
    0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x301E, 0x3041, 0x3043, 0x3045,
    0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0,
};
static_assert(sizeof(NO_BREAK_BEFORE) / sizeof(NO_BREAK_BEFORE[0]) == 71);
constexpr wchar NO_BREAK_AFTER[] = {
    0x0028, 0x005B, 0x005C, 0x007B, 0x00A5, 0x2018, 0x2019, 0x201C, 0x2035, 0x3008, 0x300A, 0x300C,
    0x300E, 0x3010, 0x3014, 0x301D, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6,
};
static_assert(sizeof(NO_BREAK_AFTER) / sizeof(NO_BREAK_AFTER[0]) == 23);

constexpr wchar LINE_FEED = 0x000A;
constexpr wchar SPACE = 0x0020;
// Font flags of which at most one is passed on: the first of these that is set wins.
constexpr uint32_t EXCLUSIVE_FONT_FLAGS[] = {0x1, 0x8, 0x40, 0x10};
constexpr uint32_t EXCLUSIVE_FONT_MASK = 0x1 | 0x8 | 0x40 | 0x10;
// Boxes taller than this are not counted in lines; they get this many at most.
constexpr float UNBOUNDED_HEIGHT = 4194303.0f;
constexpr unsigned UNBOUNDED_LINES = 1000;
// Leading: the line limit and vertical alignment count it in frame units, the lines advance by it in pixels.
constexpr float LEADING = 2.0f;

template <unsigned N> bool InTable(const wchar (&table)[N], wchar ch) {
    return std::binary_search(table, table + N, ch);
}

bool IsWide(wchar ch) {
    return (ch >= 0x3000 && ch <= 0x9FAF) || (ch >= 0xAC00 && ch <= 0xD7A3) ||
           (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xFF00 && ch <= 0xFFDC);
}

bool IsHighSurrogate(wchar ch) {
    return ch >= 0xD800 && ch <= 0xDBFF;
}
bool IsLowSurrogate(wchar ch) {
    return ch >= 0xDC00 && ch <= 0xDFFF;
}

// Whether a line may break before line[p], line being the text from the line's start.
bool BreakAllowed(const wchar* line, unsigned p) {
    const wchar ch = line[p];
    if (p == 0) return ch <= SPACE;
    const wchar before = line[p - 1];
    if (ch > SPACE) {
        if (!IsWide(ch) && !IsWide(before)) return false;
        if (InTable(NO_BREAK_BEFORE, ch)) return false;
    }
    return !InTable(NO_BREAK_AFTER, before);
}

struct LineFont {
    HGrFont font;
    float height;
    uint32_t flags;
};

// One fitted line, in characters from its start: it draws [0, end) and the next line starts at next.
struct LineFit {
    unsigned start; // from the text's start
    unsigned end;
    float width;
};

float MeasureWidth(const LineFont& font, const wchar* text, unsigned chars) {
    unsigned fitted;
    float width = 0;
    GrFontMeasureText(font.font, text, chars, 3.0e38f, font.height, font.flags, &fitted, &width);
    return width;
}

// Fits one line of the n characters at text into width w with the pen at x0; *next gets where the next
// line starts.
LineFit FitLine(const LineFont& font, const wchar* text, unsigned n, float w, float x0, bool single,
                unsigned* next) {
    unsigned c = 0;
    float width = 0;
    GrFontMeasureText(font.font, text, n, w - x0, font.height, font.flags, &c, &width);
    if (c > n) c = n;
    const unsigned measured = c;
    // Why: a line that ends where the width runs out must not end between the halves of a surrogate pair.
    if (c > 0 && c < n && IsHighSurrogate(text[c - 1]) && IsLowSurrogate(text[c])) --c;
    unsigned end = c;
    if (single) {
        *next = c;
    } else {
        const unsigned s = (unsigned)(std::find(text, text + c, LINE_FEED) - text);
        const bool atLineFeed = s < c;
        if (s == n || !text[s] || c == n) {
            end = s;
            // Why: a line feed ends its line and is not drawn; starting the next line on it again would lay
            // the same empty line out until the limit.
            *next = atLineFeed ? s + 1 : s;
        } else {
            // Why: a line feed always ends a line, even after opening punctuation.
            unsigned r = s;
            bool found = text[s] == LINE_FEED;
            while (!found) {
                if (BreakAllowed(text, r)) {
                    found = true;
                } else if (r == 0) {
                    break;
                } else {
                    --r;
                }
            }
            if (found) {
                *next = text[r] <= SPACE ? r + 1 : r;
                end = r;
                while (end > 0 && text[end - 1] <= SPACE) --end;
            } else if (x0 > 0) {
                end = 0; // the word moves whole onto a fresh line
                *next = 0;
            } else {
                end = s; // the word is cut where the width ran out
                *next = s;
            }
        }
    }
    if (end != measured) width = end ? MeasureWidth(font, text, end) : 0;
    return {0, end, width};
}

uint32_t ExclusiveFontFlags(uint32_t flags) {
    const uint32_t set = flags & EXCLUSIVE_FONT_MASK;
    if (!(set & (set - 1))) return flags; // none or one
    for (uint32_t bit : EXCLUSIVE_FONT_FLAGS)
        if (set & bit) return (flags & ~EXCLUSIVE_FONT_MASK) | bit;
    return flags;
}

bool ColourHasAlpha(uint32_t colour) {
    return (colour >> 24) != 0;
}

// Why: the lines of one build are kept between calls so that laying text out does not touch the heap once
// the array has grown; the build never calls out to frames, so it cannot be re-entered.
TArray<LineFit> s_lines;

// The text build; answers the number of lines produced.
unsigned Build(CFrame* frame, const wchar* text, unsigned length, const MathRect& boxIn, uint32_t layoutFlags,
               int32_t style, uint32_t fontFlags, uint32_t colour, FrameTextParams* params,
               TArray<HGrModel>* models) {
    if (!text) ASSERT_TEXT("text");
    if (!params && !models) ASSERT_TEXT("params || models");
    FrameTextParams none = {};
    if (!params) params = &none;
    if ((params->flags & FRAME_TEXT_WANT_BOUNDS) && !params->bounds) ASSERT_TEXT("params->bounds");
    if ((params->flags & FRAME_TEXT_WANT_CHARS) && !params->chars) ASSERT_TEXT("params->chars");
    if ((params->flags & FRAME_TEXT_WANT_LINES) && !params->lineData) ASSERT_TEXT("params->lineData");
    if ((params->flags & FRAME_TEXT_WANT_PEN) && !params->pen) ASSERT_TEXT("params->pen");
    MathVec2* pen = (params->flags & FRAME_TEXT_WANT_PEN) ? params->pen : nullptr;

    const FrameTextStyle* entry =
        FrameTextStyleGet(style == FRAME_TEXT_STYLE_DEFAULT ? frame->textStyle : style);
    LineFont font;
    uint32_t fontFlag = 0;
    float offset = 0;
    FrameFontGet(entry->fontSizeIndex, &font.font, &font.height, &fontFlag, &offset);
    const float h = font.height;
    if (!(h > 0)) ASSERT_TEXT("fontHeight");
    font.flags = ExclusiveFontFlags(fontFlags | entry->fontFlags | fontFlag);
    if (!ColourHasAlpha(colour)) colour = entry->colour;
    if (!ColourHasAlpha(colour)) ASSERT_TEXT("color.a");

    MathRect box = boxIn;
    if (pen) box.y1 = std::max(box.y0, box.y1 + pen->y);
    float bw = 0, bh = 0;
    if (box.x1 >= box.x0 && box.y1 >= box.y0) {
        bw = box.x1 - box.x0;
        bh = box.y1 - box.y0;
    }
    const bool single = layoutFlags & FRAME_TEXT_SINGLE_LINE;
    unsigned limit = 1;
    if (!single) {
        if (bh > UNBOUNDED_HEIGHT) {
            limit = UNBOUNDED_LINES;
        } else {
            const float lines = MathRoundF((bh + LEADING) / (h + LEADING));
            limit = lines > 1 ? (unsigned)lines : 1;
        }
    }

    s_lines.Trim(0);
    unsigned pos = 0;
    float x0 = pen ? pen->x : 0;
    while (s_lines.Count() < limit && pos < length && text[pos]) {
        unsigned next = 0;
        LineFit fit = FitLine(font, text + pos, length - pos, bw, x0, single, &next);
        fit.start = pos;
        s_lines.Add(fit);
        pos += next;
        x0 = 0;
    }
    const unsigned lines = s_lines.Count();
    if (params->flags & FRAME_TEXT_WANT_CHARS) *params->chars = pos;

    const float pixel = FrameGetPixelSize();
    const float advance = h + LEADING * pixel;
    float y;
    if (layoutFlags & FRAME_TEXT_BOTTOM)
        y = box.y0 + (float)(lines ? lines - 1 : 0) * (h + LEADING);
    else if (layoutFlags & FRAME_TEXT_CENTER_Y)
        y = (box.y0 + box.y1) / 2 + ((h + LEADING) * (float)lines - LEADING) / 2 - h;
    else
        y = box.y1 - h;
    y += offset;
    if (y > box.y1) y = box.y1;

    // The bounds start inverted so that the union of the lines shrinks onto them.
    MathRect bounds = {box.x1, box.y1, box.x0, box.y0};
    for (unsigned i = 0; i < lines; ++i) {
        const LineFit& line = s_lines[i];
        float x;
        if (layoutFlags & FRAME_TEXT_RIGHT)
            x = box.x1 - line.width;
        else if (layoutFlags & FRAME_TEXT_CENTER_X)
            x = (box.x0 + box.x1) / 2 - line.width / 2;
        else
            x = box.x0;
        MathVec2 snapped;
        if (pen && i == 0) {
            FrameSnapPoint(&snapped, {x, y});
            bounds.x0 = std::min(bounds.x0, snapped.x);
            x += (layoutFlags & FRAME_TEXT_CENTER_X) && !(layoutFlags & FRAME_TEXT_RIGHT) ? pen->x / 2
                                                                                          : pen->x;
        }
        if (pen) {
            if (i > 0) pen->y -= advance;
            pen->x = x + line.width - box.x0;
        }
        FrameSnapPoint(&snapped, {x, y});
        const MathRect rect = {snapped.x, snapped.y, snapped.x + line.width, snapped.y + h};
        bounds = {std::min(bounds.x0, rect.x0), std::min(bounds.y0, rect.y0), std::max(bounds.x1, rect.x1),
                  std::max(bounds.y1, rect.y1)};
        if (params->flags & FRAME_TEXT_WANT_LINES)
            params->lineData->Add({text + line.start, line.end, line.width, rect});
        if (models) {
            const MathVec3 position = {snapped.x, snapped.y, 0};
            models->Add(GrFontBuildModel(font.font, text + line.start, line.end, h, &position, &rect, &colour,
                                         font.flags));
        }
        y -= advance;
    }
    if (params->flags & FRAME_TEXT_WANT_BOUNDS) *params->bounds = bounds;
    HandleClose(font.font);
    return lines;
}

// ---- Decoding coded text ----

// A pending decode for a frame; at most one per (frame, code).
struct DecodeRequest {
    uint32_t frameId;
    uint32_t code;
};
uint64_t RequestKey(uint32_t frameId, uint32_t code) {
    return ((uint64_t)frameId << 32) | code;
}
// Why: ordered by (frame, code), so a destroyed frame's requests are one range.
std::map<uint64_t, DecodeRequest*>& Requests() {
    static std::map<uint64_t, DecodeRequest*> s_requests;
    return s_requests;
}

void OnDecoded(void* param, const wchar* text) {
    DecodeRequest* request = (DecodeRequest*)param;
    Requests().erase(RequestKey(request->frameId, request->code));
    const uint32_t frameId = request->frameId;
    FrameMsgTextDecoded record = {request->code, text};
    delete request;
    if (FrameValidate(frameId))
        FrameMsgSend(FrameFromId(frameId), FRAME_MSG_TEXT_DECODED, (uintptr_t)&record, nullptr);
}

void CancelRequest(std::map<uint64_t, DecodeRequest*>::iterator it) {
    TextDecodeCancel(OnDecoded, it->second);
    delete it->second;
    Requests().erase(it);
}

} // namespace

void FrameTextBuild(CFrame* frame, const wchar* text, unsigned length, const MathRect& box,
                    uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t colour,
                    FrameTextParams* params, TArray<HGrModel>* models) {
    Build(frame, text, length, box, layoutFlags, style, fontFlags, colour, params, models);
}

void FrameTextLayout(uint32_t frameId, const wchar* text, unsigned length, const MathRect& box,
                     uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t colour,
                     FrameTextParams* params, TArray<HGrModel>* models) {
    Build(FrameArg(frameId), text, length, box, layoutFlags, style, fontFlags, colour, params, models);
}

MathVec2* FrameMeasureText(MathVec2* out, uint32_t frameId, const wchar* text, unsigned length,
                           const MathRect& box, uint32_t layoutFlags, int32_t style, uint32_t fontFlags,
                           FrameTextParams* params) {
    if (!out) ASSERT_TEXT("out");
    CFrame* frame = FrameArg(frameId);
    FrameTextParams local = params ? *params : FrameTextParams{};
    MathRect bounds;
    if (!(local.flags & FRAME_TEXT_WANT_BOUNDS)) {
        local.flags |= FRAME_TEXT_WANT_BOUNDS;
        local.bounds = &bounds;
    }
    const unsigned lines = Build(frame, text, length, box, layoutFlags, style, fontFlags, 0, &local, nullptr);
    const MathRect& result = *local.bounds;
    *out = lines ? MathVec2{result.x1 - result.x0, result.y1 - result.y0} : MathVec2{0, 0};
    return out;
}

void FrameSetTextStyle(uint32_t frameId, int32_t style) {
    CFrame* frame = FrameArg(frameId);
    if (style == FRAME_TEXT_STYLE_DEFAULT) ASSERT_TEXT("style != FRAME_TEXT_STYLE_DEFAULT");
    frame->textStyle = style;
    FrameMsgSend(frame, FRAME_MSG_TEXT_STYLE, (uintptr_t)style, nullptr);
}

float FrameGetTextHeight(uint32_t frameId) {
    return FrameGetTextStyleHeight(FrameArg(frameId)->textStyle);
}

void FrameDecodeText(uint32_t frameId, uint32_t code, const wchar* codedText) {
    FrameArg(frameId);
    if (!codedText) ASSERT_TEXT("string");
    std::map<uint64_t, DecodeRequest*>& requests = Requests();
    const uint64_t key = RequestKey(frameId, code);
    auto it = requests.find(key);
    if (it != requests.end()) CancelRequest(it);
    DecodeRequest* request = new DecodeRequest{frameId, code};
    requests[key] = request;
    TextDecode(codedText, OnDecoded, request);
}

void FrameTextStyleRemove(CFrame* frame) {
    std::map<uint64_t, DecodeRequest*>& requests = Requests();
    const uint32_t frameId = frame->msg.m_frameId;
    auto it = requests.lower_bound(RequestKey(frameId, 0));
    while (it != requests.end() && it->second->frameId == frameId) {
        auto next = std::next(it);
        CancelRequest(it);
        it = next;
    }
}
