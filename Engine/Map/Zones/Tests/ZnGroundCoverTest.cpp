// ZnGroundCoverTest.cpp: the ground-cover atlas packing, the table with substitutes for models that cannot be
// loaded, clusters built and released, the fade with distance and the sway phase, on the recording back end.
#include "Engine/Map/Zones/ZnGroundCover.h"

#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Model/Tests/MdlModelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Packed {
    bool fits;
    GrImageDims atlas;
    std::vector<GrPixel> places;
};
Packed Pack(const std::vector<std::pair<uint32_t, uint32_t>>& sizes) {
    std::vector<uint32_t> w, h;
    for (auto [x, y] : sizes) {
        w.push_back(x);
        h.push_back(y);
    }
    Packed p;
    p.places.resize(sizes.size());
    p.fits = ZnGcPackAtlas(w.data(), h.data(), (unsigned)sizes.size(), p.places.data(), &p.atlas);
    return p;
}

TEST(ZnGcAtlas, SizesClassesAndBudget) {
    const struct {
        unsigned count512;
        uint32_t width, height;
        bool fits;
    } cases[] = {
        {2, 1024, 512, true}, {5, 2048, 1024, true}, {16, 2048, 2048, true}, {17, 2048, 2048, false}};
    for (const auto& c : cases) {
        GrLogCapture log;
        const Packed p = Pack(std::vector<std::pair<uint32_t, uint32_t>>(c.count512, {512, 512}));
        EXPECT_EQ(p.fits, c.fits) << c.count512;
        EXPECT_EQ(p.atlas.width, c.width) << c.count512;
        EXPECT_EQ(p.atlas.height, c.height) << c.count512;
        EXPECT_EQ(log.Count(LOG_ERROR, "Maximum groundcover texture budget exceeded"), c.fits ? 0u : 1u);
        if (!c.fits) {
            for (const GrPixel& place : p.places) EXPECT_TRUE(place.x == 0 && place.y == 0);
            continue;
        }
        // Every texture inside the atlas, none overlapping another.
        for (size_t i = 0; i < p.places.size(); ++i) {
            EXPECT_LE(p.places[i].x + 512, (int)c.width);
            EXPECT_LE(p.places[i].y + 512, (int)c.height);
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(p.places[i].x == p.places[j].x && p.places[i].y == p.places[j].y)
                    << i << " " << j;
        }
    }
}

TEST(ZnGcAtlas, MixedSizesShareTheAtlasWithoutOverlap) {
    const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{8, 8},       {64, 32}, {256, 256}, {16, 8},
                                                              {1024, 1024}, {32, 64}, {128, 64},  {8, 8}};
    const Packed p = Pack(sizes);
    ASSERT_TRUE(p.fits);
    EXPECT_EQ(p.atlas.width, 512u); // 256 x 256 plus the rest fits a 512 x 256 node
    EXPECT_EQ(p.atlas.height, 256u);
    std::vector<std::array<int, 4>> boxes;
    for (size_t i = 0; i < sizes.size(); ++i) {
        uint32_t w, h;
        ZnGcAtlasSize(sizes[i].first, sizes[i].second, &w, &h);
        boxes.push_back({p.places[i].x, p.places[i].y, p.places[i].x + (int)w, p.places[i].y + (int)h});
    }
    // 1024 x 1024 and 32 x 64 (taller than wide) reserve 8 x 8.
    EXPECT_EQ(boxes[4][2] - boxes[4][0], 8);
    EXPECT_EQ(boxes[5][3] - boxes[5][1], 8);
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_LE(boxes[i][2], (int)p.atlas.width);
        EXPECT_LE(boxes[i][3], (int)p.atlas.height);
        for (size_t j = 0; j < i; ++j) {
            const bool apart = boxes[i][2] <= boxes[j][0] || boxes[j][2] <= boxes[i][0] ||
                               boxes[i][3] <= boxes[j][1] || boxes[j][3] <= boxes[i][1];
            EXPECT_TRUE(apart) << i << " overlaps " << j;
        }
    }
    // A single 8 x 8 texture gets a 16 x 8 atlas.
    const Packed one = Pack({{8, 8}});
    EXPECT_EQ(one.atlas.width, 16u);
    EXPECT_EQ(one.atlas.height, 8u);
}

TEST(ZnGcFade, ByDistanceAndDetail) {
    const struct {
        float dist;
        unsigned detail;
        unsigned alpha;
    } cases[] = {{1800, 1, 135}, {1440, 1, 255}, {0, 1, 255},    {2208, 1, 0}, {2209, 1, 0},
                 {7200, 2, 255}, {7968, 2, 0},   {7584, 2, 128}, {0, 0, 96}}; // detail 0 reaches 288 units
    for (const auto& c : cases)
        EXPECT_EQ((unsigned)ZnGcFadeAlpha(c.dist, c.detail), c.alpha) << c.dist << " at " << c.detail;
}

class ZnGroundCoverTest : public MdlModelFixture {};

TEST_F(ZnGroundCoverTest, TableAtlasClustersAndSway) {
    // Nothing loads: every used model gets the substitute quad and a white texture of its coded size.
    const ZnGcModel models[] = {
        {u"grass.mdl", 512, 512, 1}, {u"unused.mdl", 512, 512, 0}, {u"fern.mdl", 512, 256, 1}};
    ZnGroundCover* gc = ZnGcCreate(models, 3, 0);
    ASSERT_TRUE(gc);
    ASSERT_TRUE(ZnGcGetAtlas(gc));
    float u[3], v[3];
    uint32_t flags = 9;
    HGrGeoset geoset = nullptr;
    EXPECT_FALSE(ZnGcGetEntry(gc, 1, u, v, &flags, &geoset)); // not used
    EXPECT_FALSE(ZnGcGetEntry(gc, 3, u, v, &flags, &geoset)); // past the list
    // 512 x 512 and 512 x 256 pack into a 1024 x 512 atlas.
    ASSERT_TRUE(ZnGcGetEntry(gc, 0, u, v, &flags, &geoset));
    EXPECT_TRUE(geoset);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(u[0], 0.5f);
    EXPECT_EQ(v[1], 1.0f);
    const float grassU = u[2];
    ASSERT_TRUE(ZnGcGetEntry(gc, 2, u, v, &flags, &geoset));
    EXPECT_EQ(u[0], 0.5f);
    EXPECT_EQ(v[1], 0.5f);
    EXPECT_NE(u[2], grassU); // side by side

    // A block without ground cover has no model.
    const ZnGcBounds bounds = {-64, -64, 64, 64};
    ZnCluster cluster = {};
    ZnGcRebuildCluster(gc, &cluster, 8, 4, nullptr, 0, bounds);
    EXPECT_EQ(cluster.model, nullptr);
    EXPECT_EQ(cluster.centerX, 8 * 96.0f + 192);
    EXPECT_EQ(cluster.centerY, 4 * 96.0f + 192);

    const ZnGcSprite sprites[] = {{{800, 400, -10}, {0, 1, 0}, {0, 0, -1}, 0},
                                  {{900, 500, -30}, {1, 0, 0}, {0, 0, -1}, 2},
                                  {{850, 450, 0}, {0, 1, 0}, {0, 0, -1}, 1}}; // unused entry: skipped
    GrLogCapture log;
    ZnGcRebuildCluster(gc, &cluster, 8, 4, sprites, 3, bounds);
    EXPECT_EQ(log.Count(LOG_ERROR, "no entry"), 1u);
    ASSERT_TRUE(cluster.model);
    EXPECT_EQ(cluster.z, -20.0f);
    EXPECT_EQ(cluster.alpha, 255);
    // The block's terrain chunk: columns 64..95 from the bounds' first column, rows 32..63 from their high-y
    // edge: low corner (0, 0) in cells, so no offset.
    EXPECT_EQ(cluster.terrainOffsetX, -0.0f);
    EXPECT_EQ(cluster.terrainOffsetY, -0.0f);

    // Fading: near, at 1800 units and beyond the reach of detail 1.
    ZnGcUpdateCluster(gc, &cluster, cluster.centerX, cluster.centerY, 1);
    EXPECT_EQ(cluster.alpha, 255);
    ZnGcUpdateCluster(gc, &cluster, cluster.centerX + 1800, cluster.centerY, 1);
    EXPECT_EQ(cluster.alpha, 135);
    ZnGcUpdateCluster(gc, &cluster, cluster.centerX, cluster.centerY - 3000, 1);
    EXPECT_EQ(cluster.alpha, 0);

    ZnGcReleaseCluster(&cluster);
    EXPECT_EQ(cluster.model, nullptr);

    // The sway phase wraps at 2 pi.
    ZnGcAdvanceSway(gc, 2.0f, 1.5f);
    EXPECT_FLOAT_EQ(ZnGcGetSwayPhase(gc), 3.0f);
    ZnGcAdvanceSway(gc, 2.0f, 2.0f);
    EXPECT_NEAR(ZnGcGetSwayPhase(gc), 7.0f - 6.2831855f, 1e-5f);
    ZnGcDestroy(gc);
    ZnGcDestroy(nullptr);
}

} // namespace
