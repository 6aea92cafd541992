// FrameFontTest.cpp: the font table: the nearest smaller size, steps past the last one, the UI scale it
// gives, the display step chosen for a display scale, the default font, glyph files, the release of loaded
// fonts when a setting changes; and the text style table with its lookups.
#include "Engine/Frame/Tests/FrameGeomFixture.h"
#include "Engine/Gr/GrFontLocal.h"

#include <vector>

namespace {

class FrameFont : public FrameGeom {
public:
    // One font with a single glyph file.
    static void Define(unsigned family, unsigned step, unsigned size, uint32_t height, int32_t offset = 0,
                       uint32_t flag = 0) {
        static const wchar* const NAMES[1] = {u"Glyphs"};
        static const FrameFontRange RANGES[1] = {{0x20, 0x7e}};
        FrameFontRegister(family, step, size, flag, {height / 2, height}, 1, NAMES, RANGES, offset);
    }
    void SetUp() override {
        FrameGeom::SetUp();
        m_serials = IGrFontSerialCount();
    }
    // Height in frame units and the font's serial number of size index size; the reference is given back.
    static float Height(unsigned size, uint32_t* serial = nullptr, float* offset = nullptr) {
        HGrFont font = nullptr;
        float height = 0;
        FrameFontGet(size, &font, &height, nullptr, offset);
        if (serial) *serial = IGrFontFromHandle(font)->Serial();
        HandleClose(font);
        return height;
    }
    // Fonts created since the test began.
    unsigned Created() const { return IGrFontSerialCount() - m_serials; }
    // Size index size is served by the built-in font (its glyphs are in memory).
    static bool IsBuiltin(unsigned size) {
        HGrFont font = nullptr;
        FrameFontGet(size, &font, nullptr, nullptr, nullptr);
        const CIGrFont* object = IGrFontFromHandle(font);
        const bool builtin = object->RangeCount() == 1 && object->Range(0).state == GR_FONT_RANGE_MEMORY;
        HandleClose(font);
        return builtin;
    }

    uint32_t m_serials = 0;
};

} // namespace

TEST_F(FrameFont, AMissingSizeTakesTheNearestSmallerOne) {
    for (unsigned size = 0; size < 4; ++size) Define(0, 0, size, 12 + 2 * size);
    uint32_t asked = 0, defined = 0;
    EXPECT_EQ(Height(6, &asked), 18); // sizes 0 to 3 only: size 3
    EXPECT_EQ(Height(3, &defined), 18);
    EXPECT_EQ(asked, defined);
    EXPECT_EQ(Created(), 1u);
    // Slot 6 keeps its copy: asking again loads nothing.
    EXPECT_EQ(Height(6), 18);
    EXPECT_EQ(Created(), 1u);

    // A gap takes the size below it, not the one above.
    Define(0, 1, 0, 12);
    Define(0, 1, 1, 14);
    Define(0, 1, 4, 30);
    FrameSetFontStepBias(1);
    EXPECT_EQ(Height(3), 14);
    EXPECT_EQ(Height(4), 30);
}

TEST_F(FrameFont, StepsPastTheLastEnlargeItsFonts) {
    for (unsigned step = 0; step <= 4; ++step) Define(0, step, 0, 12 + 2 * step, -1);
    FrameSetFontStepBias(7); // 3 steps past step 4: x 1.45
    float offset = 0;
    EXPECT_EQ(Height(0, nullptr, &offset), 29); // 20 x 1.45
    EXPECT_EQ(offset, -1);                      // -1.45 to a whole pixel
    EXPECT_EQ(FrameGetUiScaleFactor(), 1);      // text steps leave the layout alone

    FrameSetFontStepBias(5);  // x 1.15
    Define(0, 4, 1, 12);      // size 0 is 20 high at step 4; size 1 is 12
    EXPECT_EQ(Height(1), 13); // 13.8 truncated
    EXPECT_EQ(Height(3), 13); // an undefined larger size falls back to the same slot
    FrameSetFontStepBias(-3); // before the first step: the first
    EXPECT_EQ(Height(0), 12);
}

TEST_F(FrameFont, TheUiScaleComesFromTheBaseFontsOfEachStep) {
    Define(0, 0, 0, 12);
    Define(0, 1, 0, 15);
    Define(0, 2, 0, 18);
    FrameSetUiScale(-1);
    EXPECT_FLOAT_EQ(FrameGetUiScaleFactor(), 0.9f);
    EXPECT_EQ(Created(), 0u); // no font was needed
    FrameSetUiScale(2);
    EXPECT_FLOAT_EQ(FrameGetUiScaleFactor(), 1.5f);
    EXPECT_FLOAT_EQ(FrameGetPixelSize(), 1 / 1.5f);
    FrameSetUiScale(4); // two past the last: 18 x 1.3 = 23.4, truncated
    EXPECT_FLOAT_EQ(FrameGetUiScaleFactor(), 23.0f / 12);
    // Line heights are in frame units: 23 pixels of 12 / 23 units.
    EXPECT_FLOAT_EQ(Height(0), 23 * (12.0f / 23));
}

TEST_F(FrameFont, TheDisplayStepBestMatchesTheDisplayScale) {
    const uint32_t heights[] = {12, 15, 18, 24};
    for (unsigned step = 0; step < 4; ++step) Define(0, step, 0, heights[step]);
    struct Case {
        unsigned dpi;
        float uiScale;
    };
    const Case cases[] = {
        {144, 1.5f},       // 18 / 12 matches 1.5 exactly
        {125, 15.0f / 12}, // 1.30: 1.25 is nearest, and 1.5 is past it
        {96, 1.0f},        // no scaling
        {300, 2.0f},       // 3.125: the largest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        FrameSetDpiScaling(1, c.dpi);
        EXPECT_FLOAT_EQ(FrameGetUiScaleFactor(), c.uiScale);
        FrameSetDpiScaling(0, 0);
    }
}

TEST_F(FrameFont, WithoutATableTheDefaultFontServes) {
    EXPECT_EQ(Height(5), 14);
    EXPECT_EQ(Height(0), 14);
    EXPECT_EQ(Created(), 1u);
    EXPECT_TRUE(IsBuiltin(0));
    EXPECT_EQ(FrameGetUiScaleFactor(), 1);
}

// The table's ranges name their last character; the font's end after it, so '~' (0x7e) keeps its glyph and
// a range up to 0xffff ends at the last end a font range can have.
TEST_F(FrameFont, GlyphFilesAreAddedWithTheirRangesAndFlags) {
    const wchar* const names[4] = {u"Latin", nullptr, u"Greek", u"Private"};
    const FrameFontRange ranges[4] = {{0x20, 0x7e}, {0x80, 0xff}, {0x370, 0x3ff}, {0xe000, 0xffff}};
    FrameFontRegister(0, 0, 0, 0x40, {9, 16}, 4, names, ranges, 0);
    FrameFontRegister(0, 0, 1, 0x8, {8, 20}, 0, nullptr, nullptr, 0); // no files: the default font
    uint32_t flag = 0;
    float height = 0;
    HGrFont font = nullptr;
    FrameFontGet(0, &font, &height, &flag, nullptr);
    EXPECT_EQ(height, 16); // as the created font reports it
    EXPECT_EQ(flag, 0x40u);
    const CIGrFont* object = IGrFontFromHandle(font);
    std::vector<unsigned> added;
    for (unsigned i = 0; i < object->RangeCount(); ++i)
        added.insert(added.end(), {object->Range(i).firstChar, object->Range(i).termChar});
    // The absent file is skipped.
    EXPECT_EQ(added, (std::vector<unsigned>{0x20, 0x7f, 0x370, 0x400, 0xe000, 0xffff}));
    HandleClose(font);
    FrameFontGet(1, nullptr, &height, &flag, nullptr);
    EXPECT_EQ(height, 20);
    EXPECT_EQ(flag, 0x8u);
    EXPECT_TRUE(IsBuiltin(1));
}

TEST_F(FrameFont, AnUnknownFamilyFallsBackToFamilyZero) {
    Define(0, 0, 0, 12);
    Define(1, 0, 0, 16);
    FrameSetLanguage(5, 0);
    EXPECT_EQ(Height(0), 12);
    FrameSetLanguage(1, 0);
    EXPECT_FLOAT_EQ(Height(0) / FrameGetPixelSize(), 16);
    // Its larger base font scales the interface with it: its text keeps 12 units.
    EXPECT_FLOAT_EQ(FrameGetUiScaleFactor(), 16.0f / 12);
    EXPECT_FLOAT_EQ(Height(0), 12);
}

TEST_F(FrameFont, LoadedFontsAreReleasedWhenASettingChanges) {
    const unsigned before = IGrFontLiveCount();
    Define(0, 0, 0, 12);
    Define(0, 1, 0, 14);
    Height(0);
    Height(3); // a copy of slot 0: the same font
    EXPECT_EQ(IGrFontLiveCount(), before + 1);
    FrameSetFontStepBias(1);
    EXPECT_EQ(IGrFontLiveCount(), before);
    EXPECT_EQ(Height(0), 14);
    FrameSetUiScale(0);
    EXPECT_EQ(IGrFontLiveCount(), before);
    Height(0);
    FrameSystemShutdown();
    EXPECT_EQ(IGrFontLiveCount(), before);
}

TEST_F(FrameFont, OffsetsSnapToWholePixels) {
    Define(0, 0, 0, 12, -1);
    float offset = 0;
    FrameSetUiScale(-1); // pixels of 1 / 0.9 units
    Height(0, nullptr, &offset);
    EXPECT_FLOAT_EQ(offset, -1 / 0.9f);
}

TEST_F(FrameFont, TextStylesAreFoundByTagAndFallBackToTheLastBelow) {
    Define(0, 0, 0, 12);
    Define(0, 0, 1, 20);
    EXPECT_EQ(FrameGetTextStyleHeight(3), 12); // an empty table: the built-in style, size 0
    FrameTextStyleRegister(0, 0, 0, 0xff000000, u"Body");
    FrameTextStyleRegister(2, 1, 0x4, 0x80ffffff, u"Big");
    EXPECT_EQ(FrameTextStyleFind(u"bIG"), 2);
    EXPECT_EQ(FrameTextStyleFind(u"Small"), -1);
    EXPECT_EQ(FrameGetTextStyleHeight(2), 20);
    EXPECT_EQ(FrameGetTextStyleHeight(7), 20); // past the end: the last
    EXPECT_EQ(FrameGetTextStyleHeight(1), 12); // the gap left below a style is white, size 0
    const FrameTextStyle* style = FrameTextStyleGet(9);
    EXPECT_EQ(style->fontFlags, 0x4u);
    EXPECT_EQ(style->colour, 0x80ffffffu);
    EXPECT_EQ(FrameTextStyleGet(1)->colour, 0xffffffffu);
}
