// FrameTextTest.cpp: text layout with a font whose characters all take the default advance: line breaking (spaces, cut words, words
// that move down behind a pen, East Asian punctuation, line feeds, surrogate pairs), the line limit,
// alignment and the pen, bounds, measuring and models; frames' text styles; decoding coded text for frames.
#include "Engine/Frame/Tests/FrameGeomFixture.h"
#include "Engine/Gr/GrFontLocal.h"
#include "Engine/Text/Tests/TextTestPack.h"

#include "Base/Rtl/Array.h"

#include <string>
#include <vector>

namespace {

// Lines of 10 units in a font of 10-pixel cells whose glyph file is absent: every character then takes the
// default advance, (10 + 3) / 4 = 3 pixels, which keeps the layout's arithmetic plain.
constexpr float H = 10;
constexpr float ADVANCE = 3;

class FrameText : public FrameGeom {
public:
    void SetUp() override {
        FrameGeom::SetUp();
        static const wchar* const NAMES[1] = {u"Absent glyphs"};
        static const FrameFontRange RANGES[1] = {{0x20, 0xffff}};
        FrameFontRegister(0, 0, 0, 0, {5, 10}, 1, NAMES, RANGES, 0);
        m_frame = Create();
    }

    struct Result {
        std::u16string lines; // the lines' texts joined with "|"
        unsigned chars = 0;
        std::vector<MathRect> rects;
        std::vector<float> widths;
        MathRect bounds = {};
    };
    // Lays text out in box; a pen is used when pen is given.
    Result Layout(const std::u16string& text, const MathRect& box, uint32_t flags = 0,
                  MathVec2* pen = nullptr, unsigned length = ~0u) {
        Result result;
        TArray<FrameTextLine> lines;
        FrameTextParams params = {FRAME_TEXT_WANT_BOUNDS | FRAME_TEXT_WANT_CHARS | FRAME_TEXT_WANT_LINES,
                                  &result.bounds, &result.chars, &lines, pen};
        if (pen) params.flags |= FRAME_TEXT_WANT_PEN;
        FrameTextLayout(m_frame, text.c_str(), length, box, flags, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params,
                        nullptr);
        for (unsigned i = 0; i < lines.Count(); ++i) {
            if (i) result.lines += u"|";
            result.lines.append(lines[i].start, lines[i].chars);
            result.rects.push_back(lines[i].rect);
            result.widths.push_back(lines[i].width);
        }
        return result;
    }
    // A box at (0, 0) as wide as chars characters and as tall as lines lines.
    static MathRect Box(float chars, unsigned lines = 10) {
        return {0, 0, chars * ADVANCE, (float)lines * (H + 2) - 2};
    }

    uint32_t m_frame = 0;
};

} // namespace

TEST_F(FrameText, LinesBreakAsTheRulesSay) {
    struct Case {
        const char* what;
        std::u16string text;
        float width; // characters
        uint32_t flags;
        float penX; // characters; < 0: no pen
        std::u16string lines;
        unsigned chars;
    };
    const Case cases[] = {
        {"space swallowed", u"ab cd", 4, 0, -1, u"ab|cd", 5},
        {"long word cut", u"abcdefgh", 4, 0, -1, u"abcd|efgh", 8},
        {"word behind a pen moves down", u"abcdef", 4, 0, 1, u"|abcd|ef", 6},
        {"break at a space behind a pen", u"ab cdef", 4, 0, 1, u"ab|cdef", 7},
        {"ideographs split anywhere", u"一二三四五", 3, 0, -1, u"一二三|四五", 5},
        {"U+3001 never starts a line", u"一二三、四", 3, 0, -1, u"一二|三、四", 5},
        {"U+FF08 never ends a line", u"一二（三", 3, 0, -1, u"一二|（三", 4},
        {"Latin next to an ideograph breaks", u"ab一cd", 3, 0, -1, u"ab一|cd", 5},
        {"line feed ends a line", u"ab\ncd", 10, 0, -1, u"ab|cd", 5},
        {"empty line between line feeds", u"ab\n\ncd", 10, 0, -1, u"ab||cd", 6},
        {"line feed past the width", u"abcd\nef", 4, 0, -1, u"abcd|ef", 7},
        {"line feed after opening bracket", u"ab(\ncd", 4, 0, -1, u"ab(|cd", 6},
        {"trailing spaces trimmed", u"ab   cdef", 4, 0, -1, u"ab|cdef", 9},
        {"single line takes what fits", u"ab cd ef", 4, FRAME_TEXT_SINGLE_LINE, -1, u"ab c", 4},
        {"surrogate pair not split, single", u"a\U0001F600b", 2, FRAME_TEXT_SINGLE_LINE, -1, u"a", 1},
        {"surrogate pair not split, cut", u"a\U0001F600b", 2, 0, -1, u"a|\U0001F600|b", 4},
        {"surrogate pair fits whole", u"\U0001F600\U0001F600", 2, 0, -1, u"\U0001F600|\U0001F600", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MathVec2 pen = {c.penX * ADVANCE, 0};
        const Result r = Layout(c.text, Box(c.width), c.flags, c.penX >= 0 ? &pen : nullptr);
        EXPECT_EQ(r.lines, c.lines);
        EXPECT_EQ(r.chars, c.chars);
        // A line whose end moved back is measured again: its width is its own characters'.
        size_t first = 0;
        for (size_t i = 0; i < r.widths.size(); ++i) {
            const size_t bar = r.lines.find(u'|', first);
            const size_t chars = (bar == std::u16string::npos ? r.lines.size() : bar) - first;
            EXPECT_EQ(r.widths[i], (float)chars * ADVANCE);
            first += chars + 1;
        }
    }
}

TEST_F(FrameText, TheLineLimitAndTheLengthStopTheText) {
    // Two lines fit: the third word is not consumed.
    Result r = Layout(u"ab cd ef", Box(2, 2));
    EXPECT_EQ(r.lines, u"ab|cd");
    EXPECT_EQ(r.chars, 6u);
    // An invalid box still lays out one line, of nothing.
    r = Layout(u"ab", {10, 10, 0, 0});
    EXPECT_EQ(r.lines, u"");
    EXPECT_EQ(r.rects.size(), 1u);
    EXPECT_EQ(r.chars, 0u);
    // The given length ends the text before its terminator.
    r = Layout(u"ab cd ef", Box(10), 0, nullptr, 4);
    EXPECT_EQ(r.lines, u"ab c");
    EXPECT_EQ(r.chars, 4u);
    // An empty text produces no line; the bounds stay inverted.
    r = Layout(u"", Box(10));
    EXPECT_TRUE(r.rects.empty());
    EXPECT_GT(r.bounds.x0, r.bounds.x1);
}

TEST_F(FrameText, LinesArePlacedByTheAlignment) {
    const MathRect box = {0, 0, 100, 100};
    struct Case {
        const char* what;
        uint32_t flags;
        float x0, y0; // first line
        float secondY;
    };
    const Case cases[] = {
        {"top left", 0, 0, 90, 78},
        {"centred both ways", FRAME_TEXT_CENTER_X | FRAME_TEXT_CENTER_Y, 47, 51, 39},
        {"right, bottom", FRAME_TEXT_RIGHT | FRAME_TEXT_BOTTOM, 94, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = Layout(u"ab\ncd", box, c.flags);
        ASSERT_EQ(r.rects.size(), 2u);
        EXPECT_EQ(r.rects[0].x0, c.x0);
        EXPECT_EQ(r.rects[0].y0, c.y0);
        EXPECT_EQ(r.rects[0].x1, c.x0 + 2 * ADVANCE);
        EXPECT_EQ(r.rects[0].y1, c.y0 + H);
        EXPECT_EQ(r.rects[1].y0, c.secondY);
        EXPECT_EQ(r.bounds.y0, c.secondY);
        EXPECT_EQ(r.bounds.y1, c.y0 + H);
    }
}

TEST_F(FrameText, APenContinuesTextAcrossCalls) {
    const MathRect box = {0, 0, 10 * ADVANCE, 100};
    MathVec2 pen = {0, 0};
    Result r = Layout(u"abc", box, 0, &pen);
    EXPECT_EQ(pen.x, 3 * ADVANCE);
    EXPECT_EQ(pen.y, 0);
    // The next text starts where the first ended; its second line comes one line lower.
    r = Layout(u"de fghij", box, 0, &pen);
    EXPECT_EQ(r.lines, u"de|fghij");
    ASSERT_EQ(r.rects.size(), 2u);
    EXPECT_EQ(r.rects[0].x0, 3 * ADVANCE);
    EXPECT_EQ(r.rects[0].y0, 90);
    EXPECT_EQ(r.rects[1].x0, 0);
    EXPECT_EQ(r.rects[1].y0, 78);
    EXPECT_EQ(r.bounds.x0, 0); // from the first line's unmoved start
    EXPECT_EQ(pen.x, 5 * ADVANCE);
    EXPECT_EQ(pen.y, -12);
    // The pen's y lowers the top of the box for the next call.
    r = Layout(u"k", box, 0, &pen);
    EXPECT_EQ(r.rects[0].x0, 5 * ADVANCE);
    EXPECT_EQ(r.rects[0].y0, 78);
}

TEST_F(FrameText, MeasureAndModels) {
    MathVec2 size;
    FrameMeasureText(&size, m_frame, u"ab cd", ~0u, Box(4), 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    EXPECT_EQ(size.x, 2 * ADVANCE);
    EXPECT_EQ(size.y, 22);
    FrameMeasureText(&size, m_frame, u"", ~0u, Box(4), 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    EXPECT_EQ(size.x, 0);
    EXPECT_EQ(size.y, 0);

    // One model per line, each built at its line's place; the caller owns them.
    const unsigned modelsBefore = GrNullLiveCount(GR_NULL_MODELS);
    const unsigned fontsBefore = IGrFontLiveCount();
    TArray<HGrModel> models;
    FrameTextLayout(m_frame, u"ab cd", ~0u, {0, 0, 4 * ADVANCE, 100}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0,
                    nullptr, &models);
    ASSERT_EQ(models.Count(), 2u);
    const float bottoms[2] = {90, 78};
    for (unsigned i = 0; i < models.Count(); ++i) {
        float v[4][5];
        ASSERT_EQ(GrNullModelGetVertices(models[i], 0, &v[0][0], 4), 4u) << i;
        EXPECT_EQ(v[0][0], 0) << i;              // the line's left
        EXPECT_EQ(v[3][1], bottoms[i]) << i;     // its bottom
        EXPECT_EQ(v[0][1] - v[3][1], H) << i;    // a line high
    }
    for (unsigned i = 0; i < models.Count(); ++i) HandleClose(models[i]);
    EXPECT_EQ(GrNullLiveCount(GR_NULL_MODELS), modelsBefore);
    EXPECT_EQ(IGrFontLiveCount(), fontsBefore); // the layout gave its font reference back
}

// The built-in font (a size without glyph files) measures with its glyphs' own widths: each glyph adds one
// pixel of spacing, a space the default advance of (21 + 3) / 4 pixels; its 21-pixel cells make one unit a
// pixel here.
TEST_F(FrameText, TheBuiltInFontMeasuresWithItsGlyphs) {
    FrameFontRegister(0, 0, 1, 0, {8, 21}, 0, nullptr, nullptr, 0);
    FrameTextStyleRegister(0, 0, 0, 0xffffffff, nullptr);
    FrameTextStyleRegister(1, 1, 0, 0xffffffff, u"builtin");
    HGrFont font = nullptr;
    FrameFontGet(1, &font, nullptr, nullptr, nullptr);
    auto width = [font](wchar ch) {
        const uint8_t* block = nullptr;
        const FntGlyph* glyph = IGrFontFromHandle(font)->Lookup(ch, &block);
        return glyph ? (float)FntGlyphGetDims(*glyph, block).x + 1 : 6.0f;
    };
    MathVec2 size;
    FrameMeasureText(&size, m_frame, u"Hi ~", ~0u, {0, 0, 500, 100}, 0, 1, 0, nullptr);
    EXPECT_EQ(size.x, width(u'H') + width(u'i') + width(u' ') + width(u'~'));
    EXPECT_EQ(size.y, 21);
    EXPECT_LT(width(u'i'), width(u'W')); // proportional
    HandleClose(font);
}

TEST_F(FrameText, TheCallsCheckTheirArguments) {
    TArray<HGrModel> models;
    EXPECT_DEATH(FrameTextLayout(m_frame, nullptr, 1, Box(4), 0, 0, 0, 0, nullptr, &models), "text");
    EXPECT_DEATH(FrameTextLayout(m_frame, u"a", 1, Box(4), 0, 0, 0, 0, nullptr, nullptr),
                 "params \\|\\| models");
    FrameTextParams params = {FRAME_TEXT_WANT_CHARS, nullptr, nullptr, nullptr, nullptr};
    EXPECT_DEATH(FrameTextLayout(m_frame, u"a", 1, Box(4), 0, 0, 0, 0, &params, nullptr), "params->chars");
    EXPECT_DEATH(FrameDecodeText(m_frame, 1, nullptr), "string");
    EXPECT_DEATH(FrameSetTextStyle(m_frame, FRAME_TEXT_STYLE_DEFAULT), "style != FRAME_TEXT_STYLE_DEFAULT");
}

TEST_F(FrameText, FramesTakeTheirParentsStyle) {
    FrameTextStyleRegister(0, 0, 0, 0xffffffff, nullptr);
    static const wchar* const NAMES[1] = {u"Big"};
    static const FrameFontRange RANGES[1] = {{0x20, 0xffff}};
    FrameFontRegister(0, 0, 1, 0, {10, 20}, 1, NAMES, RANGES, 0);
    FrameTextStyleRegister(1, 1, 0, 0xff00ff00, u"big");
    LogClear();
    FrameSetTextStyle(m_frame, 1);
    EXPECT_EQ(LogOf("TEXT_STYLE"), std::to_string(m_frame) + " TEXT_STYLE");
    const uint32_t child = Create(m_frame);
    EXPECT_EQ(FrameGetTextHeight(child), 20);
    EXPECT_EQ(FrameGetTextHeight(Create()), H);
    // The frame lays out in its own style unless told another.
    const Result r = Layout(u"abcd", Box(4));
    EXPECT_EQ(r.rects[0].y1 - r.rects[0].y0, 20);
}

TEST_F(FrameText, ASecondDecodeReplacesTheFirst) {
    // The text service of the toolkit's context; its string files arrive when the test says so.
    CTextTestPack pack(16, 1000);
    pack.AddStandard();
    InContext([&] { pack.Register(); });
    auto str = [](const wchar* text) { return TextFormat(FIXTURE_STR1, 7, text); };
    std::vector<std::string> got;
    auto record = [&got](uint32_t frameId) {
        return [&got, frameId](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameMsgTextDecoded* decoded = (const FrameMsgTextDecoded*)msg;
            std::string text;
            for (const wchar* c = decoded->text; *c; ++c) text += (char)*c;
            got.push_back(std::to_string(frameId) + ":" + std::to_string(decoded->code) + ":" + text);
            return 0;
        };
    };
    On(m_frame, FRAME_MSG_TEXT_DECODED, record(m_frame));
    const uint32_t other = Create();
    On(other, FRAME_MSG_TEXT_DECODED, record(other));
    const uint32_t doomed = Create();
    On(doomed, FRAME_MSG_TEXT_DECODED, record(doomed));

    InContext([&] {
        FrameDecodeText(m_frame, 7, str(u"first"));
        FrameDecodeText(m_frame, 8, str(u"other code"));
        FrameDecodeText(other, 7, str(u"other frame"));
        FrameDecodeText(m_frame, 7, str(u"second"));
        FrameDecodeText(doomed, 7, str(u"never"));
        FrameDestroy(doomed);
    });
    EXPECT_TRUE(got.empty()); // answers come with the text system's update once the string file is read
    pack.CompleteDownloads();
    RunPass(16);
    // The requests waiting for one string are answered newest first.
    const std::vector<std::string> expected = {
        std::to_string(m_frame) + ":7:second",
        std::to_string(other) + ":7:other frame",
        std::to_string(m_frame) + ":8:other code",
    };
    EXPECT_EQ(got, expected);
    got.clear();
    RunPass(16);
    EXPECT_TRUE(got.empty());

    // A request still pending when the toolkit ends is dropped with its frame (the German file is not read).
    InContext([&] {
        TextSetLanguage(LANGUAGE_GERMAN);
        FrameDecodeText(m_frame, 9, str(u"late"));
    });
}
