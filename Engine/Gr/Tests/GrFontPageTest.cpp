// GrFontPageTest.cpp: colour ramps and their cache, band set-up and page layout, the effect converters and
// their registry, and the text quads.
#include "Engine/Gr/GrFontPage.h"
#include "Engine/Gr/Tests/GrLogCapture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Red, green and blue of the orange differ, so channels that are swapped or scaled wrongly show up
// in the ramps.
const uint32_t WHITE_ARGB = 0xFFFFFFFFu, ORANGE = 0xFFC08040u;

uint8_t Alpha(uint32_t pixel) {
    return (uint8_t)(pixel >> 24);
}

uint32_t Rgb(uint32_t pixel) {
    return pixel & 0xFFFFFF;
}

// A ramp whose entry i is i, so a converter's output is the index it chose.
std::vector<uint32_t> IndexRamp() {
    // Entries at FONT_RAMP_BLENDED_BLACK and above are included, so plain and blended choices can
    // be told apart in the output.
    std::vector<uint32_t> ramp(FONT_RAMP_ENTRIES);
    for (unsigned i = 0; i < FONT_RAMP_ENTRIES; ++i) ramp[i] = i;
    return ramp;
}

// The ramp cache is shared by the whole process and outlives a test. FntColorPurge(1) empties it
// at once, before and after each test, so that the ramp counts do not depend on which tests ran
// earlier.
class GrFontRamp : public ::testing::Test {
protected:
    void SetUp() override { FntColorPurge(1); }
    void TearDown() override { FntColorPurge(1); }
};

} // namespace

TEST_F(GrFontRamp, AlphaAndColourFollowTheRanges) {
    // The first range drives alpha, from 0 at 10 to 255 at 20, and the second drives colour.
    // Results are cut, not rounded: entry 15 has alpha 255 x 5 / 10 = 127.5, stored as 127.
    const uint32_t* ramp = FntColorGetRamp(0, ORANGE, {10, 20}, {100, 200});
    for (unsigned v = 0; v <= 10; ++v) EXPECT_EQ(Alpha(ramp[v]), 0) << v;
    EXPECT_EQ(Alpha(ramp[15]), 127);
    for (unsigned v = 20; v < 256; ++v) EXPECT_EQ(Alpha(ramp[v]), 255) << v;
    // Below q0 the colour is darker than the text colour, at q0 it is the colour, from q1 the bright one.
    EXPECT_EQ(Rgb(ramp[20]), 0x26190Cu); // each channel x 20 / 100
    EXPECT_EQ(Rgb(ramp[100]), 0xC08040u);
    const unsigned bright = 0xFFFFAAu; // red and green cut to 255, blue (5 x 64 + 192) / 3
    EXPECT_EQ(Rgb(ramp[200]), bright);
    EXPECT_EQ(Rgb(ramp[255]), bright);

    // q0 at or below p1: no darkening, one colour up to q0.
    for (FntRange colours : {FntRange{20, 200}, FntRange{15, 200}}) {
        const uint32_t* flat = FntColorGetRamp(0, ORANGE, {10, 20}, colours);
        for (unsigned v = 0; v <= colours.lo; ++v) EXPECT_EQ(Rgb(flat[v]), 0xC08040u) << v;
    }
}

TEST_F(GrFontRamp, BlendedRowsLevelZeroIsTheNormalRampAndShadowsDarken) {
    const uint32_t* ramp = FntColorGetRamp(0, WHITE_ARGB, {0, 255}, {128, 255});
    // The blended part is made of rows of 256 entries, one for each shadow level, indexed by the
    // glyph pixel. Level 0 means no shadow, so its row has to repeat the normal ramp.
    for (unsigned v = 0; v < 256; ++v) EXPECT_EQ(ramp[FONT_RAMP_BLENDED_BLACK + v], ramp[v]) << v;
    // Over a full shadow (level 15: alpha[240]) an empty glyph pixel is nearly opaque black.
    const uint32_t shadowed = ramp[FONT_RAMP_BLENDED_BLACK + 256 * 15 + 0];
    EXPECT_EQ(Alpha(shadowed), 240);
    EXPECT_EQ(Rgb(shadowed), 0u);
}

TEST_F(GrFontRamp, ZeroColourLowEndCountsAsOne) {
    const uint32_t* zero = FntColorGetRamp(0, ORANGE, {0, 0}, {0, 0});
    const uint32_t* one = FntColorGetRamp(0, ORANGE, {0, 0}, {1, 0});
    // The key holds the range as it was passed in, so 0 and 1 make two cache entries although the
    // ramps are equal. The first pointer is read after the second request, which requires that a
    // new entry does not move an older ramp.
    EXPECT_NE(zero, one); // different keys
    EXPECT_EQ(std::vector<uint32_t>(zero, zero + FONT_RAMP_ENTRIES),
              std::vector<uint32_t>(one, one + FONT_RAMP_ENTRIES));
}

TEST_F(GrFontRamp, CacheKeepsARampFor6000IdlePurgesAndUsesThePacker) {
    const uint32_t* ramp = FntColorGetRamp(0, WHITE_ARGB, {10, 20}, {30, 40});
    // FntColorPurge(0) adds one idle step to the ramps and drops those idle for more than 6000.
    // The request after this loop restarts the count, so it takes another 6000 steps and one more
    // to empty the cache.
    for (unsigned i = 0; i < 6000; ++i) FntColorPurge(0);
    EXPECT_EQ(FntColorGetRamp(0, WHITE_ARGB, {10, 20}, {30, 40}), ramp); // requested again: idle restarts
    EXPECT_EQ(FntColorRampCount(), 1u);
    for (unsigned i = 0; i < 6000; ++i) FntColorPurge(0);
    EXPECT_EQ(FntColorRampCount(), 1u);
    FntColorPurge(0);
    EXPECT_EQ(FntColorRampCount(), 0u);

    FntColorSetPacker([](uint32_t format, uint32_t argb) { return format == 7 ? argb >> 28 : argb; });
    // The packer runs while the ramp is being built, so it must be set before this request. For
    // format 7 it keeps the top four bits of alpha: 255 becomes 0xF.
    const uint32_t* packed = FntColorGetRamp(7, WHITE_ARGB, {10, 20}, {30, 40});
    // The packer is global, so it is reset before the checks; otherwise the next request and later
    // tests would use it.
    FntColorSetPacker(nullptr);
    EXPECT_EQ(packed[255], 0xFu);
    EXPECT_EQ(packed[0], 0u);
    EXPECT_NE(FntColorGetRamp(0, WHITE_ARGB, {10, 20}, {30, 40}), packed); // format is part of the key
    EXPECT_EQ(FntColorRampCount(), 2u);
}

TEST(GrFontBand, RectanglesAndPageLayouts) {
    const FntRect open = {-1e6f, -1e6f, 1e6f, 1e6f};
    const struct {
        FntDims text;
        FntDims bandDims;
        unsigned pages;
        FntDims full, last;
    } cases[] = {
        {{100, 21}, {128, 32}, 1, {128, 32}, {128, 32}},   {{300, 21}, {256, 32}, 1, {256, 64}, {256, 64}},
        {{2100, 21}, {256, 32}, 2, {256, 256}, {64, 32}},  // nine bands: the second page holds one
        {{600, 21}, {256, 32}, 1, {256, 128}, {256, 128}}, // three bands on one page
        {{1000, 5}, {256, 8}, 1, {256, 32}, {256, 32}},    // four bands on one page
        {{200, 3}, {256, 4}, 1, {256, 32}, {256, 32}},     // height doubled to at most 8:1
    };
    for (const auto& c : cases) {
        CFntBand band;
        // The height equals the number of rows, so one unit is one pixel, and the open clip
        // removes nothing.
        band.Setup((float)c.text.y, {0, 0, 0}, open, c.text);
        EXPECT_EQ(band.BandDims().x, c.bandDims.x) << c.text.x;
        EXPECT_EQ(band.BandDims().y, c.bandDims.y) << c.text.x;
        unsigned pages, fullLevels, lastLevels;
        FntDims full, last;
        band.GetPageLayout(&pages, &full, &last, &fullLevels, &lastLevels);
        EXPECT_EQ(pages, c.pages) << c.text.x;
        EXPECT_EQ(full.x, c.full.x) << c.text.x;
        EXPECT_EQ(full.y, c.full.y) << c.text.x;
        EXPECT_EQ(last.x, c.last.x) << c.text.x;
        EXPECT_EQ(last.y, c.last.y) << c.text.x;
    }
    CFntBand nine;
    nine.Setup(21, {0, 0, 0}, open, {2100, 21});
    EXPECT_EQ(nine.BandCount(), 9u);
    unsigned page;
    FntPoint at;
    nine.GetBandPosition(7, &page, &at);
    EXPECT_EQ(page, 0u);
    // Bands are stacked downwards in a page: the eighth starts at 7 x 32 = 224, and the ninth
    // opens the next page at row 0.
    EXPECT_EQ(at.y, 224u);
    nine.GetBandPosition(8, &page, &at);
    EXPECT_EQ(page, 1u);
    EXPECT_EQ(at.y, 0u);
}

TEST(GrFontBand, BandsOverlapOneColumnAndTheLastEndsPastTheLine) {
    CFntBand band;
    band.Setup(21, {0, 0, 0}, {-1e6f, -1e6f, 1e6f, 1e6f}, {300, 21});
    FntDims dims;
    FntPixelRect clip;
    uint32_t next;
    ASSERT_TRUE(band.GetBandRect(0, &dims, &clip, &next));
    EXPECT_EQ(clip.x0, 0xFFFFFFFFu); // column -1
    // The end is exclusive. Computed unsigned, x1 - x0 is 255 - 0xFFFFFFFF, which wraps to 256,
    // the band's width, so the difference stays right although x0 is -1.
    EXPECT_EQ(clip.x1, 255u);
    EXPECT_EQ(next, 254u);
    EXPECT_EQ(dims.x, 256u);
    // The outputs for the clip and for the next start may be null. Column 254 is repeated from the
    // first band, and 254 to 300 are 47 columns, rounded up to 64.
    ASSERT_TRUE(band.GetBandRect(1, &dims, &clip, nullptr));
    EXPECT_EQ(clip.x0, 254u);
    EXPECT_EQ(clip.x1, 301u);
    EXPECT_EQ(dims.x, 64u);
    EXPECT_EQ(dims.y, 32u);
    // A band past the last one returns false, which lets a caller loop until then.
    EXPECT_FALSE(band.GetBandRect(2, &dims, nullptr, nullptr));
}

TEST(GrFontBand, ClippingAgainstTheVisibleArea) {
    // World y points up while pixel rows count down. At "left", 10 hidden units are 20 pixels. At
    // "bottom", 2 hidden units take 4 rows off the end, so y1 is 16. At "top", the text reaches 15
    // and the clip 12, so 3 units take 6 rows off the start. A partly visible pixel is kept: 25.25
    // units are 50.5 pixels, rounded up to 51.
    const struct {
        const char* name;
        FntPos pos;
        FntRect clip;
        FntPixelRect want;
    } cases[] = {
        // 100 x 20 text pixels shown 10 high: 50 wide, half a unit per pixel.
        {"inside", {0, 0, 0}, {-5, -5, 60, 20}, {0, 0, 100, 20}},
        {"left", {-10, 0, 0}, {0, -5, 60, 20}, {20, 0, 100, 20}},
        {"right", {0, 0, 0}, {-5, -5, 25.25f, 20}, {0, 0, 51, 20}},
        {"bottom", {0, -2, 0}, {-5, 0, 60, 20}, {0, 0, 100, 16}},
        {"top", {0, 5, 0}, {-5, -5, 60, 12}, {0, 6, 100, 20}},
        {"outside right", {100, 0, 0}, {-5, -5, 60, 20}, {0, 0, 0, 0}},
        {"outside left", {-100, 0, 0}, {-5, -5, 60, 20}, {0, 0, 0, 0}},
        {"below", {0, -30, 0}, {-5, 0, 60, 20}, {0, 0, 0, 0}},
        {"above", {0, 30, 0}, {-5, -5, 60, 20}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        CFntBand band;
        band.Setup(10, c.pos, c.clip, {100, 20});
        EXPECT_EQ(band.Rect().x0, c.want.x0) << c.name;
        EXPECT_EQ(band.Rect().y0, c.want.y0) << c.name;
        EXPECT_EQ(band.Rect().x1, c.want.x1) << c.name;
        EXPECT_EQ(band.Rect().y1, c.want.y1) << c.name;
    }
    CFntBand empty;
    empty.Setup(10, {100, 0, 0}, {-5, -5, 60, 20}, {100, 20});
    // Fully clipped text still has a smallest band of 4 x 4 and a buffer to go with it, so a
    // caller needs no special case for it.
    EXPECT_EQ(empty.BandDims().x, 4u);
    EXPECT_EQ(empty.BandDims().y, 4u);
    EXPECT_NE(empty.Clear({4, 4}), nullptr);
}

TEST(GrFontBand, TextTallerThanABandIsCutTo256RowsAndLoggedOnce) {
    // One capture spans both passes, so the count of 1 shows that the second Setup() does not
    // repeat the message.
    GrLogCapture log;
    for (unsigned i = 0; i < 2; ++i) {
        CFntBand band;
        band.Setup(400, {0, 0, 0}, {-1e6f, -1e6f, 1e6f, 1e6f}, {50, 400});
        EXPECT_EQ(band.BandDims().y, 256u);
        EXPECT_EQ(band.Rect().y1 - band.Rect().y0, 256u);
        // Writing the whole band checks that Clear() provides one byte per pixel for all 256 rows.
        memset(band.Clear(band.BandDims()), 1, 256u * band.BandDims().x);
    }
    EXPECT_EQ(log.Count(LOG_ERROR, "taller than a band"), 1u);
}

TEST(GrFontConvert, RegistryHoldsThirteenKeysFromSixteenRegistrations) {
    // Sixteen registrations for thirteen keys means that some of them share a key.
    EXPECT_EQ(FntConverterRegistrationCount(), 16u);
    EXPECT_EQ(FntConverterKeyCount(), 13u);
    const struct {
        unsigned bytes;
        uint32_t effects;
        bool present;
    } keys[] = {{1, 0, true},     {2, 0, true},    {4, 0, true},    {2, 0x01, true},  {1, 0x04, true},
                {2, 0x04, true},  {4, 0x04, true}, {2, 0x08, true}, {1, 0x10, true},  {2, 0x10, true},
                {4, 0x10, true},  {2, 0x20, true}, {2, 0x40, true}, {1, 0x01, false}, {4, 0x40, false},
                {2, 0x11, false}, {3, 0, false}};
    for (const auto& k : keys)
        EXPECT_EQ(FntConverterFind(k.bytes, k.effects) != nullptr, k.present) << k.bytes << " " << k.effects;
}

TEST(GrFontConvert, EffectsChooseTheRampIndex) {
    // 4 x 4 band with one ink pixel at (1, 1).
    std::vector<uint8_t> source(16, 0);
    source[1 * 4 + 1] = 200;
    const std::vector<uint32_t> ramp = IndexRamp();
    const FntDims dims = {4, 4};
    const uint8_t* sourceLevels[1] = {source.data()};
    auto convert = [&](uint32_t effects, unsigned bytes) {
        // The 4 x 4 band goes to column 2, row 4 of an 8 x 8 page, so that a mistake in the
        // position or pitch shows. The pitch passed to FontConvert() is in pixels, not bytes.
        std::vector<uint8_t> page(8 * 8 * bytes, 0xEE);
        uint8_t* destLevels[1] = {page.data()};
        FontConvert(destLevels, {2, 4}, 8, sourceLevels, dims, 1, effects, ramp.data(), bytes);
        std::vector<unsigned> out;
        for (unsigned y = 0; y < 4; ++y)
            for (unsigned x = 0; x < 4; ++x) {
                const uint8_t* p = page.data() + bytes * ((4 + y) * 8 + 2 + x);
                // The value is put together low byte first. For 4 bytes the lowest three are
                // enough, since the entries of this ramp are small indices.
                out.push_back(bytes == 1   ? p[0]
                              : bytes == 2 ? p[0] | p[1] << 8
                                           : p[0] | p[1] << 8 | p[2] << 16);
            }
        return out;
    };
    const unsigned S = FONT_RAMP_BLENDED_BLACK + 256 * (200 >> 4);  // shadow of the ink pixel
    const unsigned H8 = FONT_RAMP_BLENDED_BLACK + 256 * (100 >> 4); // outline: 200 / 2
    const unsigned G8 = FONT_RAMP_BLENDED_BLACK + 256 * (16 >> 4);  // glow: 200 / 12
    const struct {
        uint32_t effects;
        unsigned bytes;
        std::vector<unsigned> want;
    } cases[] = {
        {0, 2, {0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0, 1, {0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0x02, 4, {0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0x01, 2, {0, 0, 0, 0, 0, 200, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0x04, 1, {255, 255, 255, 255, 255, 55, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {0x10, 2, {0, 0, 0, 0, 0, 200, 0, 0, 0, 0, S, 0, 0, 0, 0, 0}},
        {0x20, 2, {S, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0x08, 2, {H8, H8, H8, 0, H8, H8 + 200, H8, 0, H8, H8, H8, 0, 0, 0, 0, 0}},
        {0x40, 2, {G8, G8, G8, G8, G8, G8 + 200, G8, G8, G8, G8, G8, G8, G8, G8, G8, G8}},
    };
    for (const auto& c : cases) {
        GrLogCapture log;
        EXPECT_EQ(convert(c.effects, c.bytes), c.want) << c.effects << " at " << c.bytes;
        EXPECT_EQ(log.Count(LOG_ERROR, "No converter"), 0u) << c.effects;
    }
    // Bold with shadow has no converter: logged, drawn plainly.
    GrLogCapture log;
    EXPECT_EQ(convert(0x11, 2), cases[0].want);
    EXPECT_EQ(log.Count(LOG_ERROR, "FontConvert(): No converter available for effects 0x11"), 1u);
}

// The halo effects darken each pixel by the ink within their radius, clipped to the band: checked against
// the plain sum over every window, on bands of ink noise of several shapes, edges included.
TEST(GrFontConvert, HalosSumTheInkWithinTheirRadius) {
    const std::vector<uint32_t> ramp = IndexRamp();
    std::mt19937 random(7);
    const struct {
        uint32_t effects;
        int radius;
        unsigned divisor;
    } halos[] = {{0x08, 1, 2}, {0x40, 2, 12}};
    // The small shapes are narrower than the windows: a radius of 2 spans five pixels, so on a
    // band of 1 x 1 or 2 x 5 the window hangs over both sides at once.
    const FntDims shapes[] = {{1, 1}, {2, 5}, {7, 3}, {33, 17}};
    for (const auto& halo : halos)
        for (const FntDims& dims : shapes) {
            std::vector<uint8_t> source(dims.x * dims.y);
            // About two thirds of the pixels are empty, which leaves gaps where the halo fades out
            // as well as places where the sum is cut at 255.
            for (uint8_t& v : source) v = random() % 3 ? 0 : (uint8_t)random();
            const uint8_t* sourceLevels[1] = {source.data()};
            std::vector<uint16_t> page(dims.x * dims.y);
            uint8_t* destLevels[1] = {(uint8_t*)page.data()};
            FontConvert(destLevels, {0, 0}, dims.x, sourceLevels, dims, 1, halo.effects, ramp.data(), 2);
            for (int y = 0; y < (int)dims.y; ++y)
                for (int x = 0; x < (int)dims.x; ++x) {
                    unsigned sum = 0;
                    for (int v = y - halo.radius; v <= y + halo.radius; ++v)
                        for (int u = x - halo.radius; u <= x + halo.radius; ++u)
                            if (u >= 0 && v >= 0 && u < (int)dims.x && v < (int)dims.y)
                                sum += source[v * dims.x + u];
                    const unsigned h = std::min(255u, sum / halo.divisor);
                    const unsigned pixel = source[y * dims.x + x];
                    // A pixel takes the plain entry when h is 0. For h from 1 to 15 the row is 0,
                    // and the blended index is still expected: with h = 6 and pixel 40 that is
                    // FONT_RAMP_BLENDED_BLACK + 40, not 40.
                    const unsigned want = h ? FONT_RAMP_BLENDED_BLACK + 256 * (h >> 4) + pixel : pixel;
                    ASSERT_EQ(page[y * dims.x + x], (uint16_t)ramp[want])
                        << halo.effects << " " << dims.x << "x" << dims.y << " at " << x << "," << y;
                }
        }
}

TEST(GrFontConvert, ShadowsNeverFallOnTheBandsOpenEdges) {
    std::vector<uint8_t> source(16, 255); // all ink: every pixel would take a neighbour's shadow
    const std::vector<uint32_t> ramp = IndexRamp();
    const uint8_t* sourceLevels[1] = {source.data()};
    for (uint32_t effects : {FONT_EFFECT_SHADOW, FONT_EFFECT_SHADOW_UP_LEFT}) {
        std::vector<uint16_t> page(16);
        uint8_t* destLevels[1] = {(uint8_t*)page.data()};
        FontConvert(destLevels, {0, 0}, 4, sourceLevels, {4, 4}, 1, effects, ramp.data(), 2);
        for (unsigned y = 0; y < 4; ++y)
            for (unsigned x = 0; x < 4; ++x) {
                // A shadow comes from the neighbour up and left, or down and right for the other
                // effect. Column 0 and row 0, or column 3 and row 3, lack that neighbour and keep
                // the plain index 255; the other pixels get a blended index.
                const bool edge = effects == FONT_EFFECT_SHADOW ? x == 0 || y == 0 : x == 3 || y == 3;
                EXPECT_EQ(page[y * 4 + x] == 255, edge) << effects << " at " << x << "," << y;
            }
    }
}

TEST(GrFontGeo, QuadsPerBandGroupedByPage) {
    const FntRect open = {-1e6f, -1e6f, 1e6f, 1e6f};
    CFntBand band;
    band.Setup(21, {5, 7, 0.5f}, open, {100, 21});
    TArray<FntVertex> vertices;
    TArray<uint16_t> indices;
    TArray<uint32_t> starts;
    FntGeoBuild(21, {5, 7, 0.5f}, open, {100, 21}, band, 1, &vertices, &indices, &starts);
    ASSERT_EQ(vertices.Count(), 4u);
    ASSERT_EQ(indices.Count(), 6u);
    // There is one start for each page and then the total number of vertices, so a page's vertices
    // lie between two neighbouring entries.
    ASSERT_EQ(starts.Count(), 2u);
    EXPECT_EQ(starts[1], 4u);
    // Band 0 holds columns -1..100: 102 columns into a 128 x 32 page, 21 rows.
    EXPECT_FLOAT_EQ(vertices[0].x, 5);
    EXPECT_FLOAT_EQ(vertices[0].y, 28);
    EXPECT_FLOAT_EQ(vertices[1].x, 5 + 101);
    EXPECT_FLOAT_EQ(vertices[3].u, 102.0f / 128);
    EXPECT_FLOAT_EQ(vertices[3].v, 21.0f / 32);
    EXPECT_FLOAT_EQ(vertices[2].z, 0.5f);
    // Two triangles share the edge from vertex 1 to vertex 2. Vertices 0 and 1 are the top of the
    // quad, 2 and 3 the bottom.
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    for (unsigned k = 0; k < 6; ++k) EXPECT_EQ(indices[k], quad[k]);

    // Nine bands over two pages: the second page's indices restart at 0.
    CFntBand nine;
    nine.Setup(21, {0, 0, 0}, open, {2100, 21});
    // The same arrays are passed again, and the counts below hold because the builder replaces
    // their contents and does not append.
    FntGeoBuild(21, {0, 0, 0}, open, {2100, 21}, nine, nine.BandCount(), &vertices, &indices, &starts);
    ASSERT_EQ(starts.Count(), 3u);
    // Page 0 has 8 quads of 4 vertices, which end at 32, and the ninth quad ends at 36. Indices
    // count from the page's start: band 7 begins at 28 and band 8 at 0.
    EXPECT_EQ(starts[1], 32u);
    EXPECT_EQ(starts[2], 36u);
    EXPECT_EQ(indices[6 * 8], 0u);
    EXPECT_EQ(indices[6 * 7], 28u);
    EXPECT_FLOAT_EQ(vertices[4 * 7].v, 224.0f / 256);

    // A fully clipped line still gives one band and one quad of zero rows.
    CFntBand clipped;
    const FntRect away = {1000, 1000, 1100, 1100};
    clipped.Setup(21, {0, 0, 0}, away, {100, 21});
    EXPECT_EQ(clipped.BandCount(), 1u);
    FntGeoBuild(21, {0, 0, 0}, away, {100, 21}, clipped, 1, &vertices, &indices, &starts);
    ASSERT_EQ(vertices.Count(), 4u);
    EXPECT_FLOAT_EQ(vertices[0].y, vertices[2].y);
}
