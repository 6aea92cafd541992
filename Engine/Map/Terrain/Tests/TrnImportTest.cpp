// TrnImportTest.cpp: stripped terrain data bloated and imported, header limits, optional records and every
// kind of damage to a small payload.
#include "Engine/Map/Terrain/TrnImport.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/TrnCodec.h"
#include "Engine/Map/Terrain/TrnData.h"
#include "Engine/Map/Terrain/TrnLight.h"
#include "Tools/Terrain/TwTerrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Runs generated ground through the two loading stages: TwWriteStripped serialises a TwTerrain,
// TrnDataBloat expands the bytes into tagged records and TrnImport builds a TrnTerrain from those.
// The tests compare the loaded terrain with its generator, or alter bytes before one of the stages
// and expect a refusal. MsProgress serves as the probe for where a run stopped, since its total
// depends on the steps entered. A terrain that loads belongs to the test, which must pass it to
// TrnFree. The last test calls TrnComputeIntensity directly.
TrnImportContext Context(unsigned dimsX, unsigned dimsY, uint32_t flags = 0) {
    // A cell is 96 units wide and the top left corner stays at (-2000, 300), so the map grows
    // towards smaller y. 64 x 96 cells give -2000, -8916, 4144, 300.
    return {{-2000.0f, 300.0f - 96.0f * dimsY, -2000.0f + 96.0f * dimsX, 300.0f}, flags};
}

std::vector<uint8_t> Stripped(const TwTerrain& t) {
    std::vector<uint8_t> out;
    TwWriteStripped(t, &out);
    return out;
}

// 1 with the bloated bytes; the progress object tells how far the steps went.
unsigned Bloat(const TwTerrain& t, const std::vector<uint8_t>& stripped, TArray<uint8_t>* out,
               MsProgress* progress = nullptr) {
    MsProgress local;
    // The rectangle comes from the generator's own dimensions, so it agrees with an unaltered
    // header. Tests that need a disagreement call TrnDataBloat themselves.
    return TrnDataBloat(Context(t.dimsX, t.dimsY), (unsigned)stripped.size(), stripped.data(),
                        progress ? progress : &local, out);
}

TrnTerrain* Import(const TrnImportContext& context, const uint8_t* data, size_t bytes,
                   MsProgress* progress = nullptr, const TArray<wchar>* deps = nullptr) {
    MsProgress local;
    return TrnImport(context, context.flags, (unsigned)bytes, data, deps, progress ? progress : &local);
}

// The offset of the contents of the n-th bloated record with tag (after the 8-byte magic and version).
size_t FindRecord(const uint8_t* data, size_t bytes, unsigned tag, unsigned n = 0) {
    // A record is a tag byte, a 4-byte size and the contents, so the walk advances by 5 + size.
    // The size can lie at an odd address, hence the memcpy.
    for (size_t at = 8; at + 5 <= bytes;) {
        uint32_t size;
        memcpy(&size, data + at + 1, 4);
        // n is decremented only when the tag matches, so it counts the matches still to skip: with
        // n = 1 the first match is passed over and the second returned.
        if (data[at] == tag && !n--) return at + 5;
        at += 5 + size;
    }
    // 0 can stand for "not found" because the earliest possible contents start at 8 + 5 = 13.
    return 0;
}

// Progress after a run that failed in step failed (or succeeded when failed is 11).
float ProgressAfter(unsigned failed) {
    // The eleven costs add up to 1.04, so a complete run is not expected to end at exactly 1.
    static const float kCosts[11] = {0.04f, 0.10f, 0.10f, 0.10f, 0.10f, 0.10f,
                                     0.10f, 0.12f, 0.12f, 0.04f, 0.12f};
    float sum = 0;
    // The failed step's own cost is counted too: failed = 1 gives 0.04 + 0.10 = 0.14. Because of
    // the bound at 11, a failure in step 10 gives the same sum as success.
    for (unsigned i = 0; i <= failed && i < 11; ++i) sum += kCosts[i];
    return sum;
}

// Maps block order to grid order: the generator keeps 32 x 32 samples per block, blocks running
// row by row. With 64 cells across, sample 33 of block 3 belongs at grid point (33, 33). A failed
// ASSERT leaves only this helper, and the calling test carries on.
void ExpectHeights(const TrnTerrain* t, const TwTerrain& w) {
    const unsigned gx = w.dimsX / 32;
    for (unsigned n = 0; n < w.heights.size(); ++n) {
        float expect[1024];
        TwChunkHeights(w.heights[n], expect);
        for (unsigned i = 0; i < 1024; ++i)
            ASSERT_EQ(t->mapMgr.heights.At((n % gx) * 32 + i % 32, (n / gx) * 32 + i / 32), expect[i])
                << n << "/" << i;
    }
    // The extra column and row repeat the last stored samples.
    for (unsigned y = 0; y < w.dimsY; ++y)
        ASSERT_EQ(t->mapMgr.heights.At(w.dimsX, y), t->mapMgr.heights.At(w.dimsX - 1, y));
    // Runs to dimsX inclusive so that the corner shared by the extra column and the extra row is
    // compared as well.
    for (unsigned x = 0; x <= w.dimsX; ++x)
        ASSERT_EQ(t->mapMgr.heights.At(x, w.dimsY), t->mapMgr.heights.At(x, w.dimsY - 1));
}

} // namespace

TEST(TrnImport, BloatThenImportGivesTheGeneratedGround) {
    for (TwShape shape : {TwShape::Flat, TwShape::Ramp, TwShape::Crater, TwShape::Cliff}) {
        TwTerrain w = TwMakeTerrain(64, 96, shape, -250);
        // Cell (5, 0) gets tile 1, whose entry in tileTypes is 2; the type lookup further down has
        // to follow both steps.
        w.tileIds[5] = 1;
        w.tileKinds = {3, 9};
        w.tileTypes = {1, 2};
        w.marks[0] = 0xE4;   // block (0, 0), row 0
        // The generator keeps the marks block by block at 256 bytes each, 8 per row. The import is
        // expected to lay them out by map row, which moves this byte from 256 to 8.
        w.marks[256] = 0x1B; // block (1, 0), row 0
        TArray<uint8_t> bloated;
        ASSERT_EQ(Bloat(w, Stripped(w), &bloated), 1u);
        MsProgress progress;
        TrnTerrain* t = Import(Context(64, 96), bloated.Ptr(), bloated.Count(), &progress);
        ASSERT_TRUE(t) << (int)shape;
        EXPECT_FLOAT_EQ(progress.Current(), ProgressAfter(11));
        ExpectHeights(t, w);
        EXPECT_EQ(t->mapMgr.tileIds.At(5, 0), 1);
        EXPECT_EQ(t->mapMgr.GetTileCount(), 2u);
        EXPECT_EQ(TrnMapGetTileType(t, {5, 0}), 2u);
        EXPECT_EQ(t->mapMgr.marks[0], 0xE4);
        EXPECT_EQ(t->mapMgr.marks[8], 0x1B); // the second block's first row sits 8 bytes along
        EXPECT_EQ(t->tex.viewRadius, 4u);
        // Only flat ground has one intensity throughout. The strides of 7 and 5 sample the grid
        // instead of reading each cell.
        if (shape == TwShape::Flat) {
            // Flat ground at sun byte 113.
            for (unsigned y = 0; y < 96; y += 7)
                for (unsigned x = 0; x < 64; x += 5)
                    ASSERT_EQ(t->mapMgr.intensity.At(x, y), 251) << x << "," << y;
        }
        std::vector<uint8_t> image(TRN_SHADOW_SIZE * TRN_SHADOW_STRIDE);
        EXPECT_EQ(TrnMapDecodeChunkShadow(t, {1, 2}, image.data()), 1u);
        TrnFree(t);
    }
}

TEST(TrnImport, WideHeaderLimits) {
    // A columns byte of 255 gives 8,192 cells across; the whole map bloats and imports at 8,192 x 32.
    TwTerrain w = TwMakeTerrain(8192, 32, TwShape::Ramp, 0);
    TArray<uint8_t> bloated;
    ASSERT_EQ(Bloat(w, Stripped(w), &bloated), 1u);
    // Record 0 is the header, and its contents begin with the width.
    uint32_t dimsX;
    memcpy(&dimsX, bloated.Ptr() + FindRecord(bloated.Ptr(), bloated.Count(), 0), 4);
    EXPECT_EQ(dimsX, 8192u);
    TrnTerrain* t = Import(Context(8192, 32), bloated.Ptr(), bloated.Count());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->gridDims.x, 256u);
    TrnFree(t);

    // Headers of 8,192 x 2,048 and 8,192 x 2,080 cells, followed by whole or no heights.
    struct Case {
        uint32_t dimsY;
        bool heights;
        unsigned failedStep;
    };
    // Without heights the import should stop in step 1, at 0.14. With them it gets as far as step
    // 3, at 0.34, where the data has run out. Both row counts are expected to get past the header.
    const Case cases[] = {{2048, false, 1}, {2048, true, 3}, {2080, false, 1}};
    for (const Case& c : cases) {
        // Keeps the magic and version (8 bytes), the header's tag and size (5) and its 26 bytes of
        // contents. The height is then overwritten at offset 4 of the contents, and Context below
        // gets the same value so that the rectangle does not cause the refusal.
        std::vector<uint8_t> data(bloated.Ptr(), bloated.Ptr() + 8 + 5 + 26);
        memcpy(data.data() + 8 + 5 + 4, &c.dimsY, 4);
        if (c.heights) {
            // 8,192 x 2,048 four-byte samples make 67,108,864 bytes, which fits the 32-bit size
            // field.
            const uint32_t size = 8192u * c.dimsY * 4;
            data.push_back(1);
            data.insert(data.end(), (const uint8_t*)&size, (const uint8_t*)&size + 4);
            data.resize(data.size() + size, 0);
        }
        MsProgress progress;
        EXPECT_EQ(Import(Context(8192, c.dimsY), data.data(), data.size(), &progress), nullptr);
        EXPECT_FLOAT_EQ(progress.Current(), ProgressAfter(c.failedStep)) << c.dimsY << " " << c.heights;
    }
}

TEST(TrnImport, HeaderValues) {
    struct Case {
        const char* name;
        uint8_t sunByte;
        unsigned rowsByte; // dims.y = 32 x ((rows + 1) mod 256)
        bool rectMatches;
        unsigned bloat, import;
    };
    // The angle is the sun byte x 282.743 / 45720: 254 gives 1.5708, a right angle, while 255
    // gives 1.5770, beyond what the import accepts. A rows byte of 255 wraps to 0 rows.
    const Case cases[] = {
        {"sun 254 is the steepest angle", 254, 0, true, 1, 1},
        {"sun 255 passes the bloat, not the import", 255, 0, true, 1, 0},
        {"rows byte 255 gives no rows", 113, 255, true, 0, 0},
        {"dimensions disagree with the map", 113, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        TwTerrain w = TwMakeTerrain(32, 32, TwShape::Flat, 0);
        w.sunByte = c.sunByte;
        auto stripped = Stripped(w);
        // In the stripped form the contents follow the tag directly, with no size between, so the
        // packed word starts at 8 + 1.
        stripped[8 + 1 + 2] = (uint8_t)c.rowsByte; // the packed word's rows byte
        TArray<uint8_t> bloated;
        MsProgress progress;
        const TrnImportContext context = Context(32, c.rectMatches ? 32 : 64);
        ASSERT_EQ(TrnDataBloat(context, (unsigned)stripped.size(), stripped.data(), &progress, &bloated),
                  c.bloat)
            << c.name;
        if (!c.bloat) continue;
        TrnTerrain* t = Import(context, bloated.Ptr(), bloated.Count());
        EXPECT_EQ(t != nullptr, c.import == 1) << c.name;
        // Only the sun 254 case is expected to load, so one constant is enough.
        if (t) EXPECT_FLOAT_EQ(t->tex.lightAngle, 1.5707963705062866f);
        if (t) TrnFree(t);
    }
}

TEST(TrnImport, BloatedHeaderRefusals) {
    TwTerrain w = TwMakeTerrain(32, 32, TwShape::Flat, 0);
    TArray<uint8_t> bloated;
    ASSERT_EQ(Bloat(w, Stripped(w), &bloated), 1u);
    const size_t header = FindRecord(bloated.Ptr(), bloated.Count(), 0);
    struct Case {
        const char* name;
        unsigned offset;
        uint32_t value;
    };
    const float nan = NAN, inf = INFINITY, negative = -1.0f, over = 1.6f;
    // Copies the float's bit pattern, so that one integer field can carry both dimensions and
    // floats, NaN included.
    auto bits = [](float f) {
        uint32_t v;
        memcpy(&v, &f, 4);
        return v;
    };
    // Offsets count from the header's contents: width 0, height 4, radius 8, angle 12, ambient 18,
    // diffuse 22. The last two are not multiples of 4, so the patch has to go through memcpy.
    const Case cases[] = {
        {"width 0", 0, 0},
        {"height 0", 4, 0},
        {"width not a multiple of 32", 0, 48},
        {"radius negative", 8, bits(negative)},
        {"radius NaN", 8, bits(nan)},
        {"angle over a right angle", 12, bits(over)},
        {"angle NaN", 12, bits(nan)},
        {"ambient infinite", 18, bits(inf)},
        {"diffuse NaN", 22, bits(nan)},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data(bloated.Ptr(), bloated.Ptr() + bloated.Count());
        memcpy(data.data() + header + c.offset, &c.value, 4);
        EXPECT_EQ(Import(Context(32, 32), data.data(), data.size()), nullptr) << c.name;
    }
    // A loaded copy whose dimensions disagree with its map, with every height there.
    EXPECT_EQ(Import(Context(32, 64), bloated.Ptr(), bloated.Count()), nullptr);
    // The map is larger than the header in y above and in x here, so both axes are checked.
    EXPECT_EQ(Import(Context(64, 32), bloated.Ptr(), bloated.Count()), nullptr);
}

TEST(TrnImport, OptionalAndOddRecords) {
    TwTerrain w = TwMakeTerrain(32, 64, TwShape::Flat, 0);
    w.shine = true;
    const float shine[4] = {2.0f, -40.0f, 0.5f, 0.25f};
    // The floats start one byte into the record. The first, second and fourth come back below as
    // normal scale, height and strength.
    memcpy(w.shineBytes + 1, shine, sizeof(shine));
    w.tileTypes = {1, 2, 3};
    w.tileKinds = {0, 0, 0};
    w.shadowCodes[1].clear(); // a record of length 0
    TArray<uint8_t> bloated;
    ASSERT_EQ(Bloat(w, Stripped(w), &bloated), 1u);
    // Tile types of 0x80 and more keep their low 7 bits.
    const size_t types = FindRecord(bloated.Ptr(), bloated.Count(), 5);
    // One byte precedes the types in the record, so + 1 is the first type: 0x85 loads as 5 and
    // 0xFF as 0x7F.
    bloated[(unsigned)types + 1] = 0x85;
    bloated[(unsigned)types + 2] = 0xFF;
    TArray<wchar> deps;
    const wchar paths[] = u"shine.tga\0a.tga\0b.tga\0\0";
    // The array size is used because the list contains zeros, at which a string length would stop.
    deps.Assign(paths, sizeof(paths) / sizeof(wchar));
    TrnTerrain* t = Import(Context(32, 64, 0x8), bloated.Ptr(), bloated.Count(), nullptr, &deps);
    ASSERT_TRUE(t);
    unsigned count;
    const uint32_t* values = TrnMapGetTileTypes(t, &count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(values[0], 5u);
    EXPECT_EQ(values[1], 0x7Fu);
    EXPECT_EQ(values[2], 3u);
    EXPECT_EQ(t->tex.shineNormalScale, 2.0f);
    EXPECT_EQ(t->tex.shineHeight, -40.0f);
    EXPECT_EQ(t->tex.shineStrength, 0.25f);
    // "shine.tga" has 9 characters and its terminator makes 10. The first path goes to the shine
    // texture, leaving two for the tiles.
    EXPECT_EQ(t->tex.shineTexture.Count(), 10u);
    EXPECT_EQ(t->tex.tileTextureCount, 2u);
    std::vector<uint8_t> image(TRN_SHADOW_SIZE * TRN_SHADOW_STRIDE);
    EXPECT_EQ(TrnMapDecodeChunkShadow(t, {0, 0}, image.data()), 1u);
    // Chunk (0, 1) is the one whose codes were cleared: the terrain still loads, and only decoding
    // that chunk's shadow reports 0.
    EXPECT_EQ(TrnMapDecodeChunkShadow(t, {0, 1}, image.data()), 0u);
    TrnFree(t);

    // Without the shine record the defaults stay.
    w.shine = false;
    TArray<uint8_t> plain;
    ASSERT_EQ(Bloat(w, Stripped(w), &plain), 1u);
    t = Import(Context(32, 64), plain.Ptr(), plain.Count());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->tex.shineNormalScale, 1.0f);
    EXPECT_EQ(t->tex.shineStrength, 0.0f);
    EXPECT_EQ(t->tex.tileTextureCount, 0u);
    TrnFree(t);
}

// The writer's bloated form is what the client's bloat makes of its stripped form, so fixtures of either
// stage load the same ground.
TEST(TrnImport, WrittenBloatedFormMatchesTheBloat) {
    TwTerrain crater = TwMakeTerrain(64, 32, TwShape::Crater, -300);
    crater.tileKinds = {1, 9, 200};
    crater.tileTypes = {3, 4, 5};
    crater.shine = true;
    crater.shineBytes[3] = 7;
    TwTerrain cliff = TwMakeTerrain(32, 32, TwShape::Cliff, 500);
    for (const TwTerrain* w : {&crater, &cliff}) {
        TArray<uint8_t> bloated;
        ASSERT_EQ(Bloat(*w, Stripped(*w), &bloated), 1u);
        std::vector<uint8_t> written;
        TwWriteBloated(*w, &written);
        EXPECT_EQ(written, std::vector<uint8_t>(bloated.Ptr(), bloated.Ptr() + bloated.Count()));
    }
}

TEST(TrnImport, RefusedLists) {
    struct Case {
        const char* name;
        std::vector<uint8_t> list; // replaces the tile kinds' packed list
        bool rest;                 // the rest of the payload follows
    };
    // In the last case the count is 255, but after the 3-bit width just five bits are left, and
    // nothing follows them.
    const Case cases[] = {
        {"count 0", {0x00}, true},
        {"width 0 with a count", {0x02, 0x00, 0x00}, true},
        {"values cut", {0xFF, 0xE0}, false},
    };
    TwTerrain w = TwMakeTerrain(32, 32, TwShape::Flat, 0);
    w.tileKinds = {5};
    auto stripped = Stripped(w);
    // The kinds' list after its tag 4: count 1, k 3, value 5, padding: the two bytes 0x01, 0x74.
    size_t at = 0;
    // There is no break, so the last match wins. The offset kept is that of the count byte, just
    // after the tag.
    for (size_t i = 0; i + 2 < stripped.size(); ++i)
        if (stripped[i] == 4 && stripped[i + 1] == 1 && stripped[i + 2] == 0x74) at = i + 1;
    ASSERT_NE(at, 0u);
    for (const Case& c : cases) {
        std::vector<uint8_t> data(stripped.begin(), stripped.begin() + at);
        data.insert(data.end(), c.list.begin(), c.list.end());
        // Skips the two bytes of the original list, so the records behind it follow the
        // replacement intact.
        if (c.rest) data.insert(data.end(), stripped.begin() + at + 2, stripped.end());
        TArray<uint8_t> out;
        MsProgress progress;
        EXPECT_EQ(Bloat(w, data, &out, &progress), 0u) << c.name;
        // 0.04 + 4 x 0.10, the same sum as ProgressAfter(4).
        EXPECT_FLOAT_EQ(progress.Current(), 0.44f) << c.name; // stopped in the kinds' step
    }
}

TEST(TrnImport, ShadowRecordBounds) {
    TwTerrain w = TwMakeTerrain(32, 64, TwShape::Flat, 0);
    TArray<uint8_t> bloated;
    ASSERT_EQ(Bloat(w, Stripped(w), &bloated), 1u);
    const size_t shadows = FindRecord(bloated.Ptr(), bloated.Count(), 7);
    uint32_t size;
    memcpy(&size, bloated.Ptr() + shadows - 4, 4);
    // A record size below 4 per chunk, and one too small for the codes it holds.
    for (uint32_t bad : {0u, 7u, size - 129u * 2}) {
        std::vector<uint8_t> data(bloated.Ptr(), bloated.Ptr() + bloated.Count());
        memcpy(data.data() + shadows - 4, &bad, 4);
        EXPECT_EQ(Import(Context(32, 64), data.data(), data.size()), nullptr) << bad;
    }
}

TEST(TrnImport, DamagedPayloadsNeverAssert) {
    TwTerrain w = TwMakeTerrain(32, 32, TwShape::Crater, 10);
    w.shine = true;
    const auto stripped = Stripped(w);
    TArray<uint8_t> bloated;
    ASSERT_EQ(Bloat(w, stripped, &bloated), 1u);
    const std::vector<uint8_t> good(bloated.Ptr(), bloated.Ptr() + bloated.Count());
    // Loading and refusing are both acceptable here, since a changed byte may still leave a valid
    // payload; what matters is that the call returns.
    auto tryImport = [&](const std::vector<uint8_t>& data) {
        if (TrnTerrain* t = Import(Context(32, 32), data.data(), data.size())) TrnFree(t);
    };
    auto tryBloat = [&](const std::vector<uint8_t>& data) {
        TArray<uint8_t> out;
        if (!Bloat(w, data, &out)) return;
        tryImport(std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count()));
    };
    // Unlike the flipped bytes, a shortened payload has a fixed outcome: each proper prefix must
    // be refused.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<uint8_t> data(good.begin(), good.begin() + cut);
        ASSERT_EQ(Import(Context(32, 32), data.data(), data.size()), nullptr) << cut;
    }
    for (size_t at = 0; at < good.size(); at += 3) {
        std::vector<uint8_t> data = good;
        data[at] ^= 0xA5;
        tryImport(data);
    }
    for (size_t cut = 0; cut < stripped.size(); cut += 2) {
        std::vector<uint8_t> data(stripped.begin(), stripped.begin() + cut);
        TArray<uint8_t> out;
        EXPECT_EQ(Bloat(w, data, &out), 0u) << cut;
    }
    for (size_t at = 0; at < stripped.size(); at += 5) {
        std::vector<uint8_t> data = stripped;
        data[at] ^= 0x5A;
        tryBloat(data);
    }
}

TEST(TrnIntensity, SlopesFacingAndAwayFromTheSun) {
    // The left block flat, the right one falling by slope per unit of x (heights grow downwards), in block
    // order; the sun at byte 113's angle, from +x.
    struct Case {
        float slope;
        int expect; // at an inner vertex of the right block
    };
    // With s = 0.6433 and c = 0.7656, the sine and cosine of the angle, the light on a slope m is
    // d = (s - m x c) / sqrt(1 + m x m) and the expected byte 255 x (1 - (1 - d)^4). Slope 0.5
    // gives d = 0.233 and 167; slope 1 makes d negative, hence 0; slope -1 gives d = 0.996 and
    // 255.
    const Case cases[] = {{0.0f, 251}, {0.5f, 167}, {1.0f, 0}, {-1.0f, 255}};
    const float angle = 113 * 282.74334716796875f / 45720.0f;
    for (const Case& c : cases) {
        std::vector<float> heights(64 * 32);
        // The right block starts at x = 32 with height slope x 3072 beside the left block's 0, a
        // jump at the seam. The checks therefore read vertex (10, 10) inside each block.
        for (unsigned i = 0; i < 1024; ++i) heights[1024 + i] = c.slope * 96.0f * (float)(32 + i % 32);
        TArray<uint8_t> out;
        out.Add(0xEE); // appended after what is there
        TrnComputeIntensity(64, 32, {cosf(angle), 0, sinf(angle)}, heights.data(), &out);
        ASSERT_EQ(out.Count(), 1u + 64 * 32);
        EXPECT_EQ(out[0], 0xEE);
        EXPECT_EQ(out[1 + 10 * 32 + 10], 251) << c.slope;
        // 1 skips the byte that was there before and 1024 the left block. The tolerance of 1
        // allows for rounding.
        EXPECT_NEAR(out[1 + 1024 + 10 * 32 + 10], c.expect, 1) << c.slope;
    }
}
