// GrFontTest.cpp: the font object's core: ranges answering their characters, glyph files checked whole and
// refused with one Error line, the range cache, measuring with markers and limits, purging, the built-in
// glyphs as a memory range, the build-pressure watch, the steps of a build that work on a placed band, and
// the fonts' part of the frame upkeep.
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrFontLocal.h"
#include "Engine/Gr/GrFontPage.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Gr/Tests/GrTestSupport.h"
#include "Engine/Gr/Tests/GrTextureTestFiles.h"
#include "Tools/FontGlyphs/FontGlyphCode.h"

#include <gtest/gtest.h>

namespace {

// A glyph file of count glyphs, glyph i being (i + 1) wide and 4 high, all ink.
TexBytes GlyphFile(unsigned count) {
    TexBytes file;
    for (unsigned i = 0; i < count; ++i) {
        FontGlyphBitmap glyph;
        glyph.top = 2;
        glyph.width = i % 6 + 1;
        glyph.height = 4;
        glyph.pixels.assign(glyph.width * 4, 255);
        const std::vector<uint8_t> coded = FontGlyphCodeTwoLevel(glyph);
        file.insert(file.end(), coded.begin(), coded.end());
    }
    return file;
}

class GrFont : public ::testing::Test {
protected:
    CGrTestFiles files;
    CIGrFont font{0, {8, 24}}; // extra spacing 1, default advance 6
};

} // namespace

TEST_F(GrFont, ARangeAnswersItsCharactersOnlyAndLoadsOnce) {
    files.Put(u"glyphs.fnt", GlyphFile(22));
    font.AddRange(40, 62, u"glyphs.fnt");
    EXPECT_EQ(font.Range(0).state, (uint32_t)GR_FONT_RANGE_NOT_LOADED);
    const uint8_t* block = nullptr;
    for (wchar ch = 40; ch < 62; ++ch) {
        const FntGlyph* glyph = font.Lookup(ch, &block);
        ASSERT_NE(glyph, nullptr) << (unsigned)ch;
        EXPECT_EQ(FntGlyphGetDims(*glyph, block).x, (ch - 40u) % 6 + 1) << (unsigned)ch;
    }
    EXPECT_EQ(font.Lookup(62, &block), nullptr);
    EXPECT_EQ(font.Lookup(39, &block), nullptr);
    EXPECT_EQ(font.Lookup(u' ', &block), nullptr);
    EXPECT_EQ(font.Range(0).state, (uint32_t)GR_FONT_RANGE_LOADED);
    EXPECT_EQ(files.opens, 1u);
}

TEST_F(GrFont, BadOrMissingRangeFilesFailOnceAndAreNeverRetried) {
    TexBytes truncated = GlyphFile(3);
    truncated.pop_back();
    TexBytes wrongType = GlyphFile(1);
    wrongType[1] = (uint8_t)((wrongType[1] & 0x0F) | 0x50); // type nibble 5
    const struct {
        const char* name;
        const char16_t* file;
        bool present;
        TexBytes bytes;
    } cases[] = {
        {"missing", u"missing.fnt", false, {}},
        {"truncated", u"truncated.fnt", true, truncated},
        {"wrong type", u"type.fnt", true, wrongType},
        {"past termChar", u"long.fnt", true, GlyphFile(4)}, // three characters, four glyphs
    };
    for (const auto& c : cases) {
        if (c.present) files.Put(c.file, c.bytes);
        CIGrFont one(0, {8, 24});
        one.AddRange(u'a', u'd', c.file);
        const unsigned opens = files.opens;
        GrLogCapture log;
        const uint8_t* block;
        for (unsigned pass = 0; pass < 3; ++pass) EXPECT_EQ(one.Lookup(u'b', &block), nullptr) << c.name;
        EXPECT_EQ(log.Count(LOG_ERROR, "Failed to load font range 0x61 - 0x64"), 1u) << c.name;
        EXPECT_EQ(one.Range(0).state, (uint32_t)GR_FONT_RANGE_FAILED) << c.name;
        EXPECT_LE(files.opens - opens, 1u) << c.name;
        unsigned chars;
        one.Measure(u"abc", 3, 1000, 24, 0, &chars, nullptr); // no glyphs: default advances
        EXPECT_EQ(chars, 3u) << c.name;
    }
}

TEST_F(GrFont, TheRangeCacheFollowsTheLatestTwoRanges) {
    files.Put(u"low.fnt", GlyphFile(10));
    files.Put(u"high.fnt", GlyphFile(10));
    files.Put(u"over.fnt", GlyphFile(10));
    font.AddRange(u'0', u':', u"low.fnt");
    font.AddRange(u'A', u'K', u"high.fnt");
    font.AddRange(u'0', u':', u"over.fnt"); // the first covering range answers
    const uint8_t* block;
    for (unsigned pass = 0; pass < 4; ++pass) {
        EXPECT_NE(font.Lookup(u'3', &block), nullptr);
        EXPECT_NE(font.Lookup(u'C', &block), nullptr);
    }
    EXPECT_EQ(font.Range(2).state, (uint32_t)GR_FONT_RANGE_NOT_LOADED);
    EXPECT_EQ(files.opens, 2u);
}

TEST_F(GrFont, MeasuringWithMarkersSpacingAndLimits) {
    files.Put(u"glyphs.fnt", GlyphFile(94));
    font.AddRange(33, 127, u"glyphs.fnt");
    // Widths: 'A' (65) is (65 - 33) % 6 + 1 = 3, 'B' 4, '_' (95) 3; each glyph adds 1 spacing.
    const struct {
        const char16_t* text;
        float maxWidth;
        unsigned flags;
        unsigned chars;
        float width; // in text units: pixels x 24 / 24
    } cases[] = {
        {u"AB", 1000, 0, 2, 9},
        {u"A_B", 1000, 0, 3, 13},
        {u"A_B", 1000, GR_FONT_FLAG_MARKERS, 3, 9},   // the marker takes no room
        {u"A__B", 1000, GR_FONT_FLAG_MARKERS, 4, 13}, // a doubled marker draws one underscore
        {u"AB", 1000, GR_FONT_FLAG_SPACING, 2, 11},
        {u"A B", 1000, 0, 3, 15}, // a space: the default advance of 6
        {u"AB", 0, 0, 0, 0},
        {u"AB", 8.4f, 0, 1, 4},
        {u"AB", 9, 0, 2, 9},
        {u"A\0B", 1000, 0, 1, 4},
    };
    for (const auto& c : cases) {
        unsigned chars = 99;
        float width = -1;
        font.Measure(c.text, 3 + (c.text[0] && c.text[1] && c.text[2] && c.text[3]), c.maxWidth, 24, c.flags,
                     &chars, &width);
        EXPECT_EQ(chars, c.chars) << c.maxWidth;
        EXPECT_FLOAT_EQ(width, c.width) << c.maxWidth;
    }
    // Scaling: at height 12 every pixel is half a unit.
    float width;
    font.Measure(u"AB", 2, 1000, 12, 0, nullptr, &width);
    EXPECT_FLOAT_EQ(width, 4.5f);
}

TEST_F(GrFont, SpacesMeasureWithTheDefaultAdvanceWithoutRanges) {
    unsigned chars;
    float width;
    font.Measure(u"   ", 3, 1000, 24, 0, &chars, &width);
    EXPECT_EQ(chars, 3u);
    EXPECT_FLOAT_EQ(width, 18);
}

TEST_F(GrFont, UnusedFileRangesArePurgedAndReloaded) {
    files.Put(u"glyphs.fnt", GlyphFile(4));
    font.AddRange(u'a', u'e', u"glyphs.fnt");
    GrFontSetFrameClock(0xFFFF0000u); // near the wrap
    const uint8_t* block;
    ASSERT_NE(font.Lookup(u'a', &block), nullptr);
    font.PurgeRanges(0xFFFF0000u + 300000);
    EXPECT_EQ(font.Range(0).state, (uint32_t)GR_FONT_RANGE_LOADED);
    font.PurgeRanges(0xFFFF0000u + 300001);
    EXPECT_EQ(font.Range(0).state, (uint32_t)GR_FONT_RANGE_PURGED);
    ASSERT_NE(font.Lookup(u'd', &block), nullptr);
    EXPECT_EQ(font.Range(0).state, (uint32_t)GR_FONT_RANGE_LOADED);
    EXPECT_EQ(files.opens, 2u);
    GrFontSetFrameClock(0);
}

TEST_F(GrFont, BuiltinGlyphsFormAMemoryRange) {
    unsigned first, bytes;
    const uint8_t* data;
    FntDims metrics;
    FntGetBuiltinGlyphs(&first, &data, &bytes, &metrics);
    CIGrFont builtin(0, metrics);
    ASSERT_TRUE(builtin.AddMemoryRange((wchar)first, data, bytes));
    EXPECT_EQ(builtin.Range(0).state, (uint32_t)GR_FONT_RANGE_MEMORY);
    EXPECT_EQ(builtin.Range(0).termChar, 127);
    const uint8_t* block;
    for (wchar ch = 33; ch < 127; ++ch) EXPECT_NE(builtin.Lookup(ch, &block), nullptr) << (unsigned)ch;

    GrLogCapture log;
    EXPECT_FALSE(builtin.AddMemoryRange(200, data, bytes - 1));
    EXPECT_EQ(builtin.RangeCount(), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "AddMemoryRange"), 1u);
}

TEST(GrFontBuildPressure, BusyFramesAccumulateUntilTheWarning) {
    CFntBuildPressure watch;
    uint32_t now = 0xFFFFFF00u; // near the wrap
    auto frame = [&](unsigned builds, uint32_t step) {
        for (unsigned i = 0; i < builds; ++i) watch.CountBuild();
        now += step;
        return watch.EndFrame(now);
    };
    EXPECT_FALSE(frame(51, 16));
    EXPECT_EQ(watch.Accumulated(), 0u); // the first busy frame adds nothing
    unsigned frames = 1;
    bool warned = false;
    while (!warned && frames < 100) {
        warned = frame(51, 16);
        ++frames;
        if (!warned) EXPECT_EQ(watch.Accumulated(), 50u * (frames - 1)) << frames;
    }
    EXPECT_TRUE(warned);
    EXPECT_EQ(frames, 17u);
    EXPECT_EQ(watch.Accumulated(), 0u);

    // A gap over 100 ms clears the count; quiet frames wear the pressure down.
    frame(51, 16);
    EXPECT_EQ(watch.Accumulated(), 50u);
    frame(51, 101);
    EXPECT_EQ(watch.Accumulated(), 0u);
    const uint32_t pressure = watch.Pressure();
    frame(10, 16);
    EXPECT_EQ(watch.Pressure(), pressure - 1);
    EXPECT_EQ(watch.Accumulated(), 9u);
}

// The end of a frame steps the build watch with the builds of text models made in it and ages the colour
// ramps, so a ramp no text asks for goes after 6,001 frames.
class GrFontFrameUpkeep : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        FntColorPurge(1);
    }
    void TearDown() override {
        FntColorPurge(1);
        GrDeviceFixture::TearDown();
    }
};

TEST_F(GrFontFrameUpkeep, BuildsOfAFrameReachTheWatch) {
    HGrFont font = GrFontCreateDefault();
    const MathVec3 position = {0, 10, 0};
    const MathRect rect = {0, 0, 100, 10};
    const uint32_t colour = 0xFFFFFFFF;
    const uint32_t before = GrFontBuildPressure().Pressure();
    for (unsigned i = 0; i < 51; ++i)
        HandleClose(GrFontBuildModel(font, u"A", 1, 10, &position, &rect, &colour, 0));
    GrDeviceEndFrame(m_device);
    EXPECT_EQ(GrFontBuildPressure().Pressure(), before + 1);
    GrDeviceEndFrame(m_device); // a quiet frame wears it down again
    EXPECT_EQ(GrFontBuildPressure().Pressure(), before);
    HandleClose(font);
}

TEST_F(GrFontFrameUpkeep, AnUnrequestedRampGoesAfter6001Frames) {
    FntColorGetRamp(0, 0xFFFF8000, {10, 20}, {100, 200});
    for (unsigned i = 0; i < 6000; ++i) GrDeviceEndFrame(m_device);
    EXPECT_EQ(FntColorRampCount(), 1u);
    GrDeviceEndFrame(m_device);
    EXPECT_EQ(FntColorRampCount(), 0u);
}

// Lines are rows of full coverage cut to the band on every side.
TEST(GrFontBuildSteps, LinesAreClippedToTheBand) {
    struct Case {
        int32_t row, x0, x1;
        const char* expected; // the 6 x 3 band, rows top first
    } cases[] = {
        {2, 1, 4, "......|......|.###.."},  // an underline on the last row
        {1, -3, 2, "......|##....|......"}, // starts left of the band
        {0, 4, 99, "....##|......|......"}, // runs past its right edge
        {3, 0, 6, "......|......|......"},  // below the band
        {-1, 0, 6, "......|......|......"}, // above it
        {1, 3, 3, "......|......|......"},  // empty
    };
    for (const Case& c : cases) {
        uint8_t band[18] = {};
        FntDrawLine(band, {6, 3}, c.row, c.x0, c.x1);
        std::string drawn;
        for (unsigned i = 0; i < 18; ++i) {
            if (i && i % 6 == 0) drawn += '|';
            drawn += band[i] == 0xFF ? '#' : band[i] ? '?' : '.';
        }
        EXPECT_EQ(drawn, c.expected) << c.row << " " << c.x0 << " " << c.x1;
    }
}

TEST(GrFontBuildSteps, ALoneGlyphTakesWholeBlocksOfItsExtent) {
    const struct {
        uint32_t extent, bandWidth, width;
    } cases[] = {{0, 64, 4},   {3, 64, 4},   {4, 64, 8},   {9, 64, 12},
                 {12, 64, 16}, {62, 64, 64}, {70, 64, 64}, {0, 2, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(FntNarrowRegionWidth(c.extent, c.bandWidth), c.width) << c.extent << " " << c.bandWidth;
}

// A 100 x 32 band placed at (128, 64) of a page: corners land on the region's texels, moved half a texel
// inward on the left and right and half a texel down.
TEST(GrFontBuildSteps, QuadsMoveIntoTheirPageRegion) {
    FntVertex quad[4] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}};
    FntMoveToPage(quad, 4, {100, 32}, {128, 64});
    const float h = 1.0f / 512;
    const float expected[4][2] = {{128.0f / 256 + h, 64.0f / 256 + h},
                                  {228.0f / 256 - h, 64.0f / 256 + h},
                                  {128.0f / 256 + h, 96.0f / 256 + h},
                                  {228.0f / 256 - h, 96.0f / 256 + h}};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(quad[i].u, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(quad[i].v, expected[i][1]) << i;
        EXPECT_EQ(quad[i].x, (float)(i % 2)) << i; // positions stay
    }
}
