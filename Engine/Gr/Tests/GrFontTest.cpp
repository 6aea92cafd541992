// GrFontTest.cpp: the font object's core: ranges answering their characters, glyph files checked whole and
// refused with one Error line, the range cache, measuring with markers and limits, purging, the built-in
// glyphs as a memory range, the build-pressure watch, the steps of a build that work on a placed band, and
// the fonts' part of the frame upkeep.
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrFontLocal.h"
#include "Engine/Gr/GrFontPage.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Gr/Tests/GrTestSupport.h"
#include "Engine/Gr/Tests/GrTextureTestFiles.h"
#include "Tools/FontGlyphs/FontGlyphCode.h"
#include "Tools/FontGlyphs/FontGlyphRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A glyph file of count glyphs, glyph i being ((i + shift) % 6 + 1) wide and 4 high, all ink.
TexBytes GlyphFile(unsigned count, unsigned shift = 0) {
    TexBytes file;
    for (unsigned i = 0; i < count; ++i) {
        FontGlyphBitmap glyph;
        glyph.top = 2;
        glyph.width = (i + shift) % 6 + 1;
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

// Measuring keeps each character's advance per font; what a range gains, reloads or loses after a
// measurement shows in the next one, and a measurement keeps its ranges in use as looking them up does.
TEST_F(GrFont, MeasuringFollowsItsRangesAfterTheyChange) {
    auto measure = [&](CIGrFont& f, float height) {
        float width = -1;
        f.Measure(u"ab c", 4, 1000, height, 0, nullptr, &width);
        return width;
    };
    GrFontSetFrameClock(0xFFFF0000u);       // near the wrap
    EXPECT_FLOAT_EQ(measure(font, 24), 24); // no range yet: four default advances of 6
    files.Put(u"glyphs.fnt", GlyphFile(4));
    font.AddRange(u'a', u'e', u"glyphs.fnt");
    EXPECT_FLOAT_EQ(measure(font, 24), 2 + 3 + 6 + 4); // a, b, c 1, 2, 3 wide, each with 1 of spacing
    // Another size of the same glyphs: cell 12 high, so extra spacing 1 and a default advance of 3.
    CIGrFont small(0, {4, 12});
    small.AddRange(u'a', u'e', u"glyphs.fnt");
    EXPECT_FLOAT_EQ(measure(small, 12), 2 + 3 + 3 + 4);
    EXPECT_FLOAT_EQ(measure(font, 24), 15);

    GrFontSetFrameClock(0xFFFF0000u + 200000);
    EXPECT_FLOAT_EQ(measure(font, 24), 15);
    font.PurgeRanges(0xFFFF0000u + 300001);
    EXPECT_EQ(font.Range(0).state, (uint32_t)GR_FONT_RANGE_LOADED); // measured 100,001 ms before
    font.PurgeRanges(0xFFFF0000u + 500001);
    EXPECT_EQ(font.Range(0).state, (uint32_t)GR_FONT_RANGE_PURGED);
    files.Put(u"glyphs.fnt", GlyphFile(4, 2)); // a, b, c now 3, 4, 5 wide
    const unsigned opens = files.opens;
    EXPECT_FLOAT_EQ(measure(font, 24), 4 + 5 + 6 + 6);
    EXPECT_EQ(files.opens, opens + 1);
    EXPECT_EQ(font.Range(0).state, (uint32_t)GR_FONT_RANGE_LOADED);

    const TexBytes narrow = GlyphFile(4);
    ASSERT_TRUE(font.LoadRange(0, narrow.data(), (unsigned)narrow.size()));
    EXPECT_FLOAT_EQ(measure(font, 24), 15);

    // A character that does not fit was looked up all the same: its range stays in use.
    files.Put(u"z.fnt", GlyphFile(1));
    font.AddRange(u'z', u'z' + 1, u"z.fnt");
    unsigned chars = 99;
    font.Measure(u"az", 2, 3, 24, 0, &chars, nullptr);
    EXPECT_EQ(chars, 1u);
    GrFontSetFrameClock(0xFFFF0000u + 600000);
    font.Measure(u"az", 2, 3, 24, 0, &chars, nullptr);
    font.PurgeRanges(0xFFFF0000u + 800000);
    EXPECT_EQ(font.Range(1).state, (uint32_t)GR_FONT_RANGE_LOADED);
    GrFontSetFrameClock(0);
}

// Measuring and placing agree with the spacing cursor walking the text character by character, for a font
// whose letters kern by their profiles beside digits, punctuation and characters without glyphs, with and
// without the spacing flag, in lines with and without a limit, across purges and reloads of its ranges.
TEST_F(GrFont, MeasuringAgreesWithTheCursorCharacterByCharacter) {
    // Glyph i: (i % 6 + 1) wide, inked from column i % 3 and from row (i * 5) % 18 of the 24, so that
    // letters differ by zone and may slide under the glyph before them.
    TexBytes shaped;
    for (unsigned i = 0; i < 26; ++i) {
        FontGlyphBitmap glyph;
        glyph.top = (i * 5) % 18;
        glyph.width = i % 6 + 1;
        glyph.height = 4 + i % 3;
        for (unsigned p = 0; p < glyph.width * glyph.height; ++p)
            glyph.pixels.push_back(p % glyph.width >= i % 3 ? 255 : 0);
        const std::vector<uint8_t> coded = FontGlyphCodeTwoLevel(glyph);
        shaped.insert(shaped.end(), coded.begin(), coded.end());
    }
    files.Put(u"lower.fnt", shaped);
    files.Put(u"digits.fnt", GlyphFile(10, 3));
    CIGrFont computing(1, {8, 24});
    computing.AddRange(u'a', u'z' + 1, u"lower.fnt");
    computing.AddRange(u'0', u'9' + 1, u"digits.fnt");
    // What the cursor gives walking the text: the characters that fit, their width and each placement.
    auto walk = [&](const std::u16string& text, uint32_t maxPixels, unsigned flags, uint32_t* fitted,
                    std::vector<FntPlacement>* placed) {
        const uint32_t spacing = computing.ExtraSpacing() + ((flags & GR_FONT_FLAG_SPACING) ? 1 : 0);
        CFntSpacing cursor;
        unsigned chars = 0;
        *fitted = 0;
        for (char16_t ch : text) {
            const uint8_t* block = nullptr;
            const FntGlyph* glyph = computing.Lookup(ch, &block);
            FntPlacement p = {glyph, block, 0, 0, false};
            uint32_t reach;
            if (glyph) {
                p.left = cursor.PlaceGlyph(glyph->profile, 0, 0);
                reach = cursor.AdvanceGlyph(glyph->profile, spacing);
                p.right = p.left + FntGlyphGetDims(*glyph, block).x;
            } else {
                p.left = cursor.AdvanceBlank(computing.DefaultAdvance());
                reach = p.right = cursor.Pen();
            }
            if (reach > maxPixels) break;
            placed->push_back(p);
            *fitted = reach;
            ++chars;
        }
        return chars;
    };
    const char16_t alphabet[] = u"abcdefghijklmnopqrstuvwxyz0123456789 .,_\x4E00";
    uint32_t seed = 12345;
    auto next = [&](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    // Loads both ranges and settles the levels their glyphs give, which a load in the middle of a line
    // changes only from the next line on.
    auto settle = [&] {
        const uint8_t* block;
        computing.Lookup(u'a', &block);
        computing.Lookup(u'0', &block);
        computing.Levels();
    };
    uint32_t now = 0xFFFF0000u;
    GrFontSetFrameClock(now);
    settle();
    for (unsigned step = 0; step < 400; ++step) {
        if (step % 100 == 99) {
            now += 300001;
            GrFontSetFrameClock(now);
            computing.PurgeRanges(now + 300001);
            EXPECT_EQ(computing.Range(0).state, (uint32_t)GR_FONT_RANGE_PURGED);
            settle();
        }
        std::u16string text;
        for (unsigned n = next(30); n > 0; --n)
            text += alphabet[next(sizeof(alphabet) / sizeof(alphabet[0]) - 1)];
        const uint32_t maxPixels = next(4) ? next(200) : 0xFFFFFFFFu;
        const unsigned flags = next(2) ? GR_FONT_FLAG_SPACING : 0;
        SCOPED_TRACE(step);
        uint32_t expectedWidth = 0, width = 99, placedWidth = 99;
        std::vector<FntPlacement> expected;
        const unsigned chars = walk(text, maxPixels, flags, &expectedWidth, &expected);
        EXPECT_EQ(computing.Layout(text.data(), (unsigned)text.size(), maxPixels, flags, &width, nullptr),
                  chars);
        EXPECT_EQ(width, expectedWidth);
        TArray<FntPlacement> placed;
        EXPECT_EQ(
            computing.Layout(text.data(), (unsigned)text.size(), maxPixels, flags, &placedWidth, &placed),
            chars);
        EXPECT_EQ(placedWidth, expectedWidth);
        ASSERT_EQ(placed.Count(), expected.size());
        for (unsigned i = 0; i < placed.Count(); ++i) {
            EXPECT_EQ(placed[i].glyph, expected[i].glyph) << i;
            EXPECT_EQ(placed[i].left, expected[i].left) << i;
            EXPECT_EQ(placed[i].right, expected[i].right) << i;
        }
    }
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

// ---- The public calls and text models ------------------------------------------------------------------

namespace {

class GrFontModel : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        font = GrFontCreateDefault();
    }
    void TearDown() override {
        HandleClose(font);
        GrDeviceFixture::TearDown();
    }
    // The built-in glyph's width in pixels.
    uint32_t GlyphWidth(wchar ch) {
        const uint8_t* block = nullptr;
        const FntGlyph* glyph = IGrFontFromHandle(font)->Lookup(ch, &block);
        return glyph ? FntGlyphGetDims(*glyph, block).x : 0;
    }
    // A model of text one pixel a unit (the built-in cell is 21 high), bottom-left at (10, 50).
    HGrModel Build(const char16_t* text, uint32_t flags, const MathRect& rect = {0, 0, 1000, 1000}) {
        const MathVec3 position = {10, 50, 0};
        const uint32_t colour = 0xFFFFFFFF;
        return GrFontBuildModel(font, text, (unsigned)std::char_traits<char16_t>::length(text), 21, &position,
                                &rect, &colour, flags);
    }
    // The page corner of a single-band model's region, from its first vertex.
    static FntPoint Corner(HGrModel model) {
        float v[5];
        GrNullModelGetVertices(model, 0, v, 1);
        return {(uint32_t)std::lround((v[3] - 1.0f / 512) * 256), (uint32_t)std::lround((v[4] - 1.0f / 512) * 256)};
    }
    // The band of a single-band model as rows of '#' (alpha 0xF), '+' (some alpha) and '.'.
    static std::string Band(HGrModel model, unsigned width, unsigned rows) {
        const FntPoint at = Corner(model);
        std::string drawn;
        for (unsigned y = 0; y < rows; ++y) {
            if (y) drawn += '|';
            for (unsigned x = 0; x < width; ++x) {
                const uint32_t alpha = GrNullModelTexel(model, 0, at.x + x, at.y + y) >> 24;
                drawn += alpha == 0xFF ? '#' : alpha ? '+' : '.';
            }
        }
        return drawn;
    }

    HGrFont font = nullptr;
};

} // namespace

TEST_F(GrFontModel, FontsLiveAsLongAsTheirHandles) {
    const unsigned live = IGrFontLiveCount();
    const GrFontDims cell = {10, 20};
    HGrFont made = GrFontCreate(0, &cell);
    HGrFont copy = HandleCast<HGrFont>(HandleDuplicate(made));
    EXPECT_EQ(IGrFontLiveCount(), live + 1);
    EXPECT_EQ(GrFontGetSize(copy).width, 10u);
    EXPECT_EQ(GrFontGetSize(copy).height, 20u);
    EXPECT_NE(IGrFontFromHandle(made)->Serial(), IGrFontFromHandle(font)->Serial());
    HandleClose(made);
    EXPECT_EQ(IGrFontLiveCount(), live + 1);
    HandleClose(copy);
    EXPECT_EQ(IGrFontLiveCount(), live);
    EXPECT_EQ(GrFontGetSize(font).width, 18u); // the built-in cell
    EXPECT_EQ(GrFontGetSize(font).height, 21u);
    EXPECT_DEATH(GrFontGetSize(nullptr), "fontPtr");
    const GrFontDims flat = {8, 0};
    EXPECT_DEATH(GrFontCreate(0, &flat), "extents.y");
}

// Through the public calls: the end of a range is exclusive, a missing file logs once, and text measures
// with the built-in glyphs' own widths plus one pixel of spacing (spaces: the default advance of 6).
TEST_F(GrFontModel, PublicCallsMeasureWithTheRealGlyphs) {
    CGrTestFiles files;
    const GrFontDims cell = {8, 24};
    HGrFont ranged = GrFontCreate(0, &cell);
    files.Put(u"glyphs.fnt", GlyphFile(22));
    GrFontAddRange(ranged, 40, 62, u"glyphs.fnt");
    GrFontAddRange(ranged, 62, 70, u"absent.fnt");
    unsigned chars = 0;
    float width = 0;
    GrFontMeasureText(ranged, u"((", 2, 1000, 24, 0, &chars, &width);
    EXPECT_EQ(width, 4); // '(' is the first glyph: 1 wide, plus spacing
    {
        GrLogCapture log;
        for (unsigned pass = 0; pass < 2; ++pass) {
            GrFontMeasureText(ranged, u">", 1, 1000, 24, 0, &chars, &width);
            EXPECT_EQ(width, 6); // no glyph: the default advance
        }
        EXPECT_EQ(log.Count(LOG_ERROR, "Failed to load font range 0x3e - 0x46"), 1u);
    }
    HandleClose(ranged);

    const struct {
        const char16_t* text;
        float maxWidth;
        unsigned chars;
        uint32_t width; // pixels
    } cases[] = {
        {u"Hi", 1000, 2, GlyphWidth(u'H') + GlyphWidth(u'i') + 2},
        {u"a b", 1000, 3, GlyphWidth(u'a') + GlyphWidth(u'b') + 2 + 6},
        {u"Hi", (float)GlyphWidth(u'H'), 0, 0}, // the spacing comes first: H does not fit in its own width
        {u"Hi", (float)GlyphWidth(u'H') + 1, 1, GlyphWidth(u'H') + 1},
        {u"Hi", 0, 0, 0},
    };
    for (const auto& c : cases) {
        GrFontMeasureText(font, c.text, 3, c.maxWidth * 2, 42, 0, &chars, &width); // twice the cell height
        EXPECT_EQ(chars, c.chars) << c.maxWidth;
        EXPECT_EQ(width, 2.0f * (float)c.width) << c.maxWidth;
    }
    EXPECT_DEATH(GrFontMeasureText(font, u"a", 1, 10, 0, 0, &chars, nullptr), "height > 0");
    EXPECT_DEATH(GrFontMeasureText(font, u"a", 1, 10, 10, 0, nullptr, nullptr), "chars \\|\\| width");
}

// A single '_' marks the next character, which is underlined on the cell's last row; a doubled one draws
// an underscore as plain text does.
TEST_F(GrFontModel, MarkersUnderlineTheMarkedCharacter) {
    HGrModel marked = Build(u"A_B", GR_FONT_FLAG_MARKERS);
    HGrModel plain = Build(u"AB", 0);
    HGrModel doubled = Build(u"A__B", GR_FONT_FLAG_MARKERS);
    HGrModel underscore = Build(u"A_B", 0);
    const unsigned a = GlyphWidth(u'A'), b = GlyphWidth(u'B');
    const unsigned width = a + b + 2 + 2; // two glyphs with their spacing and the band's margins
    const std::string markedBand = Band(marked, width, 21), plainBand = Band(plain, width, 21);
    // Rows 0-19 alike; row 20 carries the line under B only (band columns from B's left, after the margin).
    EXPECT_EQ(markedBand.substr(0, 20 * (width + 1)), plainBand.substr(0, 20 * (width + 1)));
    std::string line(width, '.');
    for (unsigned x = a + 2; x < a + 2 + b; ++x) line[x] = '#';
    EXPECT_EQ(markedBand.substr(20 * (width + 1)), line);
    EXPECT_EQ(plainBand.substr(20 * (width + 1)), std::string(width, '.'));

    const unsigned wide = a + GlyphWidth(u'_') + b + 3 + 2;
    EXPECT_EQ(Band(doubled, wide, 21), Band(underscore, wide, 21));
    unsigned chars = 0;
    GrFontMeasureText(font, u"A_B", 3, 1000, 21, GR_FONT_FLAG_MARKERS, &chars, nullptr);
    EXPECT_EQ(chars, 3u);
    for (HGrModel model : {marked, plain, doubled, underscore}) HandleClose(model);
}

// The quad's texture coordinates cover the band's columns and rows in its page region, half a texel in
// from the left and right and half a texel down; two live texts take different regions.
TEST_F(GrFontModel, TextureCoordinatesLandInThePageRegion) {
    HGrModel first = Build(u"Hello", 0);
    HGrModel second = Build(u"Hello", 0);
    GrNullModelInfo info;
    GrNullModelGetInfo(first, &info);
    EXPECT_EQ(info.submodels, 1u);
    EXPECT_EQ(info.category, 6u);
    GrNullMaterialInfo material;
    GrNullModelGetMaterial(first, 0, &material);
    EXPECT_EQ(material.flags, 0x20003E0u);
    EXPECT_EQ(material.operations[0], 7u);

    uint32_t textWidth = 0;
    const wchar* text = u"Hello";
    IGrFontFromHandle(font)->Layout(text, 5, 0xFFFFFFFFu, 0, &textWidth, nullptr);
    const float columns = (float)textWidth + 2, h = 1.0f / 512;
    float v[4][5];
    ASSERT_EQ(GrNullModelGetVertices(first, 0, &v[0][0], 4), 4u);
    const FntPoint at = Corner(first);
    EXPECT_LE(at.x + textWidth + 2, 256u);
    const float u0 = (float)at.x / 256, u1 = ((float)at.x + columns) / 256;
    const float top = (float)at.y / 256, bottom = ((float)at.y + 21) / 256;
    const float expected[4][2] = {{u0 + h, top + h}, {u1 - h, top + h}, {u0 + h, bottom + h}, {u1 - h, bottom + h}};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i][3], expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i][4], expected[i][1]) << i;
    }
    // Positions: from the origin's x, the line's 21 units up from its bottom.
    EXPECT_FLOAT_EQ(v[0][0], 10);
    EXPECT_FLOAT_EQ(v[0][1], 71);
    EXPECT_FLOAT_EQ(v[3][1], 50);
    const FntPoint other = Corner(second);
    EXPECT_TRUE(other.x != at.x || other.y != at.y);
    HandleClose(first);
    HandleClose(second);
}

// Long lines split into bands of at most 256 columns; a page holds eight 32-row bands, so nine need two
// pages, which GrFontUpdate reports in counter 3; released models give their regions back.
TEST_F(GrFontModel, BandsFillPagesAndReturnTheirRegions) {
    // Between 128 and 253 pixels: one band 256 wide, 32 high.
    const std::u16string full(200 / (GlyphWidth(u'W') + 1), u'W');
    const std::u16string line(60, u'W');
    std::vector<HGrModel> models;
    for (unsigned i = 0; i < 9; ++i) {
        models.push_back(Build(full.c_str(), 0));
        GrNullModelInfo info;
        GrNullModelGetInfo(models.back(), &info);
        ASSERT_EQ(info.submodels, 1u);
    }
    unsigned pages = 0;
    IGrFontPages(&pages);
    EXPECT_EQ(pages, 2u);
    GrFontUpdate();
    EXPECT_EQ(GrPerfGetCounter(3, 1), 2u);
    for (HGrModel model : models) HandleClose(model);
    HGrModel again = Build(full.c_str(), 0);
    IGrFontPages(&pages);
    EXPECT_EQ(pages, 2u); // the freed regions served it

    HGrModel wide = Build(line.c_str(), 0, {0, 0, 5000, 1000});
    GrNullModelInfo info;
    GrNullModelGetInfo(wide, &info);
    uint32_t textWidth = 0;
    IGrFontFromHandle(font)->Layout(line.c_str(), 60, 0xFFFFFFFFu, 0, &textWidth, nullptr);
    // A band every 255 columns; the last holds the right margin column.
    EXPECT_EQ(info.submodels, textWidth / 255 + 1);
    // Text wholly outside its rectangle and empty text still give a model, of one empty band.
    for (HGrModel model : {Build(u"Hi", 0, {500, 500, 600, 600}), Build(u"", 0)}) {
        GrNullModelGetInfo(model, &info);
        EXPECT_EQ(info.submodels, 1u);
        float v[4][5];
        GrNullModelGetVertices(model, 0, &v[0][0], 4);
        EXPECT_EQ(v[0][1], v[3][1]); // no rows
        HandleClose(model);
    }
    HandleClose(wide);
    HandleClose(again);
}

// A font of another mode takes its levels from the glyphs (alpha up to the largest median ink, colour from
// the smallest) and scans letters' profiles at the middle level; mode 0 keeps its preset levels.
TEST_F(GrFontModel, GlyphStatisticsSetTheLevelsOfComputingFonts) {
    CGrTestFiles files;
    auto file = [](uint8_t ink) {
        TexBytes bytes;
        for (unsigned i = 0; i < 26; ++i) {
            FontGlyphBitmap glyph;
            glyph.top = 2;
            glyph.width = 4;
            glyph.height = 8;
            glyph.pixels.assign(32, 0);
            for (unsigned y = 0; y < 8; ++y) glyph.pixels[y * 4 + 1 + (y >= 4)] = ink; // a stroke that steps right
            const std::vector<uint8_t> coded = FontGlyphCodeGraded(glyph);
            bytes.insert(bytes.end(), coded.begin(), coded.end());
        }
        return bytes;
    };
    files.Put(u"light.fnt", file(96));
    files.Put(u"dark.fnt", file(255));
    CIGrFont computing(1, {8, 12}), plain(0, {8, 12});
    for (CIGrFont* f : {&computing, &plain}) {
        f->AddRange(u'A', u'Z' + 1, u"dark.fnt");
        f->AddRange(0x2000, 0x2000 + 26, u"light.fnt"); // punctuation: no letters
    }
    const uint8_t* block;
    for (CIGrFont* f : {&computing, &plain}) {
        ASSERT_NE(f->Lookup(u'A', &block), nullptr);
        ASSERT_NE(f->Lookup(0x2001, &block), nullptr);
    }
    const uint8_t* levels = computing.Levels();
    uint32_t hist[256];
    const TArray<uint8_t>& light = computing.Range(1).data;
    FntHistBuild(hist, light.Ptr(), light.Ptr() + light.Count());
    const uint8_t lightLevel = FntHistFindPercentile(hist, 1, 255, 50);
    EXPECT_LT(lightLevel, 255);
    EXPECT_EQ(levels[0], 0);
    EXPECT_EQ(levels[1], 255);
    EXPECT_EQ(levels[2], lightLevel);
    EXPECT_EQ(levels[3], 255);
    const uint8_t preset[4] = {0, 255, 255, 255};
    EXPECT_EQ(memcmp(plain.Levels(), preset, 4), 0);
    // 'A' is a letter: its profile follows its ink; U+2001 keeps the plain box.
    const FntProfile& letter = computing.Lookup(u'A', &block)->profile;
    EXPECT_EQ(letter.hasProfile, 1u);
    std::string lefts;
    for (unsigned z = 0; z < 4; ++z)
        if (letter.extent[z]) lefts += std::to_string(letter.left[z]);
    EXPECT_NE(lefts.find("12"), std::string::npos) << lefts; // the stroke's step shows
    EXPECT_EQ(computing.Lookup(0x2001, &block)->profile.hasProfile, 0u);
    EXPECT_EQ(plain.Lookup(u'A', &block)->profile.hasProfile, 0u);
}

// The content's glyph range files come from the same face and cell as the built-in glyphs: a file of the
// printable ASCII codes loads whole, answers '~' and draws 'A' as wide as the built-in 'A'.
TEST_F(GrFontModel, RangeFilesOfTheToolLoadWhole) {
    HPlatFont face = PlatFontCreate(-18, false, false);
    ASSERT_NE(face, nullptr);
    const TexBytes file = FontGlyphRangeFile(face, 0x20, 0x7f, {18, 21, 20, 16});
    PlatFontDestroy(face);
    CGrTestFiles files;
    files.Put(u"ascii.fnt", file);
    CIGrFont ranged(0, {18, 21});
    ranged.AddRange(0x20, 0x7f, u"ascii.fnt");
    const uint8_t* block = nullptr;
    const FntGlyph* tilde = ranged.Lookup(u'~', &block);
    ASSERT_NE(tilde, nullptr);
    EXPECT_EQ(ranged.Range(0).state, (uint32_t)GR_FONT_RANGE_LOADED);
    const FntGlyph* a = ranged.Lookup(u'A', &block);
    ASSERT_NE(a, nullptr);
    const FntDims dims = FntGlyphGetDims(*a, block);
    const FntGlyph* builtin = IGrFontFromHandle(font)->Lookup(u'A', &block);
    EXPECT_EQ(dims.x, FntGlyphGetDims(*builtin, block).x);
    EXPECT_EQ(dims.y, FntGlyphGetDims(*builtin, block).y);
}

// A content font's range file in a cell of its own size loads whole, every glyph within the cell; a range
// or cell out of bounds is refused with its reason and nothing written.
TEST_F(GrFontModel, ContentRangesLoadInTheirOwnCell) {
    struct Case {
        unsigned first, term, width, height;
        bool made;
    };
    const Case cases[] = {
        {0x41, 0x5b, 12, 14, true},     // smaller than the built-in cell
        {0x21, 0x7f, 24, 28, true},     // larger than the built-in cell
        {0x41, 0x42, 1, 4, true},       // the smallest cell
        {0, 0x10, 12, 14, false},       // no first character
        {0x41, 0x41, 12, 14, false},    // an empty range
        {0x41, 0x10000, 12, 14, false}, // past 16 bits
        {0x41, 0x5b, 0, 14, false},     // no width
        {0x41, 0x5b, 65, 14, false},    // too wide
        {0x41, 0x5b, 12, 3, false},     // too low
        {0x41, 0x5b, 12, 65, false},    // too high
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first << "-" << c.term << std::dec << " in " << c.width
                                        << " x " << c.height);
        TexBytes file = {0xAB};
        std::string error;
        ASSERT_EQ(FontGlyphContentRange(c.first, c.term, c.width, c.height, &file, &error), c.made) << error;
        if (!c.made) {
            EXPECT_EQ(file, TexBytes{0xAB});
            EXPECT_FALSE(error.empty());
            continue;
        }
        CGrTestFiles files;
        files.Put(u"content.fnt", file);
        CIGrFont ranged(0, {c.width, c.height});
        ranged.AddRange((wchar)c.first, (wchar)c.term, u"content.fnt");
        const uint8_t* block = nullptr;
        for (unsigned code = c.first; code < c.term; ++code) {
            const FntGlyph* glyph = ranged.Lookup((wchar)code, &block);
            ASSERT_NE(glyph, nullptr) << code;
            const FntDims dims = FntGlyphGetDims(*glyph, block);
            EXPECT_LE(dims.x, c.width) << code;
            EXPECT_LE(dims.y, c.height) << code;
        }
        EXPECT_EQ(ranged.Range(0).state, (uint32_t)GR_FONT_RANGE_LOADED);
    }
}

// A lone glyph's region covers every column its quad shows: blanks before it and the margins too.
TEST_F(GrFontModel, ALoneGlyphsRegionHoldsAllItsQuadShows) {
    const unsigned a = GlyphWidth(u'A');
    for (const char16_t* text : {u"A", u"  A"}) {
        HGrModel model = Build(text, 0);
        HGrModel neighbour = Build(u"WWW", 0); // takes the page space after it
        uint32_t textWidth = 0;
        IGrFontFromHandle(font)->Layout(text, 3, 0xFFFFFFFFu, 0, &textWidth, nullptr);
        const std::string band = Band(model, textWidth + 2, 21);
        const size_t left = textWidth - a; // the glyph's first band column, after the margin
        // Outside the glyph's columns the band is blank: nothing of the neighbour shows through.
        unsigned inked = 0;
        for (unsigned row = 0; row < 21; ++row) {
            const std::string line = band.substr(row * (textWidth + 3), textWidth + 2);
            const size_t first = line.find_first_not_of('.');
            if (first == std::string::npos) continue;
            ++inked;
            EXPECT_GE(first, left) << row << " " << line;
            EXPECT_EQ(line.find_first_not_of('.', left + a), std::string::npos) << row << " " << line;
        }
        EXPECT_GT(inked, 0u);
        HandleClose(neighbour);
        HandleClose(model);
    }
}
