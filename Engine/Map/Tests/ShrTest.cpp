// ShrTest.cpp: the shores: the chunk, the strips of a chain inside one map chunk, the window that follows the
// camera (against a shore built from scratch at every step of a walk), the surf's wave and light, the
// material choice and the visible models, on the recording back end.
#include "Engine/Map/Shr.h"
#include "Engine/Map/Map.h"

#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrGeosetLocal.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/Tests/GrTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Vertex colours carry alpha in the top byte. Both values are white, so a strip's fade is purely a
// change of alpha from 0 to 255.
constexpr uint32_t EDGE = 0x00FFFFFF, SURF = 0xFFFFFFFF;

// Fills a ShrChain straight from a point list, so the strip tests need no payload and no shore.
struct Chain : ShrChain {
    Chain(std::vector<MathVec2> points, bool closed, float alpha = 1) : ShrChain() {
        loop = closed;
        opacity = alpha;
        // The parameter hides the member of the same name; this-> picks the chain's own array.
        this->points.Add(points.data(), (unsigned)points.size());
    }
};

// Strip vertices come in pairs, the outer one at the even index and the inner one at the odd
// index, so the walk starts at 1 and steps by 2.
std::vector<uint32_t> InnerColours(const ShrStrip& strip) {
    std::vector<uint32_t> out;
    for (size_t i = 1; i < strip.vertices.size(); i += 2) out.push_back(strip.vertices[i].diffuse);
    return out;
}

} // namespace

TEST(ShrStrip, OpenChainsFadeAtTheirEndsAndLoopsCloseOnTheirFirstPoint) {
    // The whole square lies inside the cell, so the chunk border cuts nothing and one strip is
    // expected.
    const std::vector<MathVec2> square = {{100, 100}, {1100, 100}, {1100, 1100}, {100, 1100}};
    const MathRect cell = {0, 0, 3072, 3072};
    struct Case {
        bool loop;
        std::vector<uint32_t> inner;
    };
    // Four points make four pairs on the open chain, the first and last clear. The loop needs a
    // fifth pair because its closing side ends on point 0 again, and no pair of it fades.
    const Case cases[] = {{false, {EDGE, SURF, SURF, EDGE}}, {true, {SURF, SURF, SURF, SURF, SURF}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        std::vector<ShrStrip> strips;
        ShrBuildStrips(Chain(square, c.loop), cell, 128, 128, &strips);
        ASSERT_EQ(strips.size(), 1u);
        const ShrStrip& strip = strips[0];
        EXPECT_EQ(InnerColours(strip), c.inner);
        // One quad of two triangles joins neighbouring pairs: 4 pairs give 18 indices, 5 pairs
        // give 24.
        EXPECT_EQ(strip.indices.size(), 6 * (c.inner.size() - 1));
        for (size_t i = 0; i < strip.vertices.size(); i += 2) {
            EXPECT_EQ(strip.vertices[i].diffuse, EDGE); // the outer edge is always clear
            EXPECT_EQ(strip.vertices[i].v, 1.0f);
            EXPECT_EQ(strip.vertices[i + 1].v, 0.0f);
            // Along the chain u grows by 1000 / 96 x 112 / 128 per side (within the fast square root's
            // error); outer vertices may have changed places where a quad folded over.
            const float u = (float)(i / 2) * 1000 / 96 * 112 / 128;
            // A side adds about 9.11 to u, so pair 3 stands near 27.34 with a tolerance of about
            // 0.14. The small constant keeps the tolerance above zero for the first pair, where u
            // is 0.
            EXPECT_NEAR(strip.vertices[i + 1].u, u, 0.005f * u + 1e-6f);
        }
        // The open chain's first quad folds over (its averaged normals cross: outer point 1 lies at
        // x = 1100 - w, left of where the first segment ends) and gets its outer vertices exchanged; the
        // loop's quads do not fold.
        if (c.loop) {
            EXPECT_EQ(strip.vertices[0].u, 0.0f);
        } else {
            // The u of 0 belonged to the outer vertex of pair 0; finding it at index 2 shows that
            // the exchange moved the whole vertex and not just its position.
            EXPECT_EQ(strip.vertices[2].u, 0.0f);
            // w is 128 x 96 / 112, about 109.71, which puts the exchanged vertex near x = 990.29.
            EXPECT_NEAR(strip.vertices[0].x, 1100 - 128.0f * 96 / 112, 0.01f);
        }
        if (c.loop) { // the last pair stands on point 0
            EXPECT_EQ(strip.vertices.back().x, 100.0f);
            EXPECT_EQ(strip.vertices.back().y, 100.0f);
        }
    }
}

TEST(ShrStrip, AChainIsCutAtChunkBordersAndUStartsAgain) {
    std::vector<MathVec2> points;
    // The points stand at x = 100, 1100, 2100, 3100, 4100 and 5100. The border at 3072 falls
    // inside the third segment, which belongs to the west chunk because it starts there.
    for (int i = 0; i < 6; ++i) points.push_back({100.0f + 1000 * i, 500});
    const Chain chain(points, false);
    std::vector<ShrStrip> west, east;
    ShrBuildStrips(chain, {0, 0, 3072, 3072}, 128, 128, &west);
    ShrBuildStrips(chain, {3072, 0, 6144, 3072}, 128, 128, &east);
    ASSERT_EQ(west.size(), 1u);
    ASSERT_EQ(east.size(), 1u);
    // The west chunk holds the segments starting at 100, 1100 and 2100; its last quad ends on 3100, where
    // the east chunk starts again at u = 0.
    EXPECT_EQ(west[0].vertices.size(), 8u);
    // Three pairs, at 3100, 4100 and 5100, for the two segments that start in the east.
    EXPECT_EQ(east[0].vertices.size(), 6u);
    EXPECT_EQ(west[0].vertices.back().x, 3100.0f);
    EXPECT_EQ(east[0].vertices[1].x, 3100.0f);
    EXPECT_EQ(east[0].vertices[0].u, 0.0f);
    EXPECT_GT(west[0].vertices.back().u, 2.5f);
    // The first pair stays opaque because the cut at the border is not an end of the chain. If it
    // faded there, a gap would show in the surf between two chunks.
    EXPECT_EQ(InnerColours(east[0]), (std::vector<uint32_t>{SURF, SURF, EDGE}));
    // A chunk the chain only passes through without a start point gets nothing.
    std::vector<ShrStrip> none;
    ShrBuildStrips(chain, {0, 3072, 3072, 6144}, 128, 128, &none);
    EXPECT_TRUE(none.empty());
}

TEST(ShrStrip, StripsPastSixteenBitIndicesAreSplit) {
    std::vector<MathVec2> points;
    // The last x is 10 + 39999 x 0.07, about 2810, still inside the 3072 units of the cell. The
    // split can therefore come only from the vertex limit: 40000 pairs are 80000 vertices, and a
    // 16-bit index reaches 65536 at most.
    for (int i = 0; i < 40000; ++i) points.push_back({10 + i * 0.07f, 1000 + (i & 1) * 0.5f});
    std::vector<ShrStrip> strips;
    ShrBuildStrips(Chain(points, false), {0, 0, 3072, 3072}, 128, 128, &strips);
    ASSERT_EQ(strips.size(), 2u);
    size_t quads = 0;
    for (const ShrStrip& strip : strips) {
        EXPECT_LE(strip.vertices.size(), (size_t)SHR_MAX_STRIP_VERTICES);
        for (uint16_t index : strip.indices) ASSERT_LT(index, strip.vertices.size());
        quads += strip.indices.size() / 6;
    }
    // One quad fewer than there are points: the split neither drops the quad at the seam nor
    // builds it twice.
    EXPECT_EQ(quads, 39999u);
    // The second strip starts on the pair the first ended on.
    EXPECT_EQ(memcmp(&strips[1].vertices[0], &strips[0].vertices[strips[0].vertices.size() - 2], 48), 0);
    // The pair at the seam is stored in both strips, so the sum is 80000 plus 2.
    EXPECT_EQ(strips[0].vertices.size() + strips[1].vertices.size(), 80002u);
}

TEST(ShrWave, PhasesGiveOffsetsAndAlphas) {
    struct Case {
        float phase, v;
        unsigned alpha;
    };
    // The two halves of the wave differ. v goes from -1 at phase 0 over about -0.249 at 0.25 to
    // 0.0625 at 0.5, but near phase 1 it has only come back to about -0.249, while alpha has
    // dropped to 0.
    const Case cases[] = {
        {0.5f, 0.0625f, 229}, // a still surf (rate 0): floor(0.9 x 255)
        {0, -1, 127},
        {0.25f, 0.7071068f * 1.0625f - 1, 127},
        {0.9999f, 0.7071068f * 1.0625f - 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        float v;
        unsigned alpha;
        ShrWave(c.phase, &v, &alpha);
        EXPECT_NEAR(v, c.v, 1e-3);
        EXPECT_EQ(alpha, c.alpha);
    }
}

TEST(ShrLoad, RefusedPayloads) {
    const MapDescShoreChain good = {1, 10, 0.5f, 1, {{0, 0}, {100, 0}, {100, 100}}, 0};
    // Puts the changed chain behind a good one, so a refusal has to come from checking the later
    // chains too, and a bad one there must fail the load as a whole.
    auto with = [&good](auto change) {
        MapDescShoreChain chain = good;
        change(chain);
        return MapWriteShore({good, chain});
    };
    struct Case {
        const char* what;
        MapBytes bytes;
    };
    std::vector<Case> cases = {
        {"version", MapWriteShore({good}, 2)},
        {"opacity above 1", with([](MapDescShoreChain& c) { c.opacity = 1.5f; })},
        {"opacity below 0", with([](MapDescShoreChain& c) { c.opacity = -0.01f; })},
        {"opacity not a number", with([](MapDescShoreChain& c) { c.opacity = NAN; })},
        {"one point", with([](MapDescShoreChain& c) { c.points.resize(1); })},
        {"no point", with([](MapDescShoreChain& c) { c.points.clear(); })},
        {"texture past the names", with([](MapDescShoreChain& c) { c.texture = 1; })},
        {"rate infinite", with([](MapDescShoreChain& c) { c.rate = INFINITY; })},
        {"height not a number", with([](MapDescShoreChain& c) { c.height = NAN; })},
        {"point not a number", with([](MapDescShoreChain& c) { c.points[1].x = NAN; })},
        {"signature", MapWriteShore({good})},
        {"end tag", MapWriteShore({good})},
        {"count past the data", MapWriteShore({good})},
        {"point beyond reach", with([](MapDescShoreChain& c) { c.points[2].y = 2e6f; })},
        {"height beyond reach", with([](MapDescShoreChain& c) { c.height = -1e30f; })},
    };
    // These three rows hold a well-formed payload up to here and are damaged by position: the
    // first byte for the signature, the fifth from the end for the end tag, byte 8 for the count.
    // A row added above them in the table must move 10, 11 and 12 along.
    cases[10].bytes[0] ^= 1;
    cases[11].bytes[cases[11].bytes.size() - 5] = 254;
    cases[12].bytes[8] = 0xFF;
    const MapBytes whole = MapWriteShore({good});
    // Each proper prefix of a good payload, from no bytes at all to one byte short.
    for (size_t cut = 0; cut < whole.size(); ++cut)
        cases.push_back({"cut", MapBytes(whole.begin(), whole.begin() + cut)});
    TArray<wchar> names;
    // The length 9 takes in the name's own terminator; the further zero added below ends the list.
    names.Add(u"surf.dds", 9);
    names.Add(u'\0');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + std::to_string(c.bytes.size()));
        // A capture of its own for each case, so an error logged by an earlier case cannot satisfy
        // the count.
        MapLogCapture log;
        EXPECT_EQ(ShrLoad({0, 0, 3072, 3072}, (unsigned)c.bytes.size(), c.bytes.data(), &names), nullptr);
        EXPECT_GE(log.Count(LOG_ERROR, "ShrLoad"), 1u);
    }
    // Without a name list every chain's texture index is past the names.
    MapLogCapture log;
    // The same bytes load on the next line once the names are there, so the missing list is the
    // only reason for this refusal.
    EXPECT_EQ(ShrLoad({0, 0, 3072, 3072}, (unsigned)whole.size(), whole.data(), nullptr), nullptr);
    Shore* shore = ShrLoad({0, 0, 3072, 3072}, (unsigned)whole.size(), whole.data(), &names);
    ASSERT_TRUE(shore);
    ASSERT_EQ(shore->chains.Count(), 1u);
    const ShrChain& chain = *shore->chains[0];
    EXPECT_EQ(chain.loop, 1u);
    EXPECT_EQ(std::u16string(chain.texture), u"surf.dds");
    // The lowest x and y come first, then the highest, taken over the points (0, 0), (100, 0) and
    // (100, 100).
    EXPECT_EQ(std::vector<float>(chain.bounds, chain.bounds + 4), (std::vector<float>{0, 0, 100, 100}));
    ShrDestroy(shore);
}

namespace {

class ShrTest : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        // The check is a global function pointer; it is saved here and put back in TearDown so
        // later tests get the original.
        m_validate = g_shrValidateMaterial;
        g_shrValidateMaterial = Accept;
        s_validations = 0;
        m_names.Add(u"missing-surf.dds", 17);
        m_names.Add(u'\0');
        MapVisSetAllVisible();
        m_models = IGrModelLiveCount();
    }
    void TearDown() override {
        // The shores go first, while the prop context and the device still exist and before the
        // models are counted.
        for (Shore* shore : m_shores) ShrDestroy(shore);
        EXPECT_EQ(IGrModelLiveCount(), m_models);
        g_shrValidateMaterial = m_validate;
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        GrDeviceFixture::TearDown();
    }
    // Hands the shore to m_shores. A test that destroys it earlier must also take it out of that
    // list, or TearDown destroys it a second time.
    Shore* Load(const MathRect& rect, const std::vector<MapDescShoreChain>& chains) {
        const MapBytes bytes = MapWriteShore(chains);
        Shore* shore = ShrLoad(rect, (unsigned)bytes.size(), bytes.data(), &m_names);
        EXPECT_TRUE(shore);
        if (shore) m_shores.push_back(shore);
        return shore;
    }
    // Static because the hook is a plain function pointer without an object, which is why its
    // counter and its answer are static as well.
    static unsigned Accept(HGrMaterial) {
        ++s_validations;
        return s_accept;
    }
    // The cells of the window with a model, each with its submodels' vertices.
    static std::vector<std::vector<uint8_t>> Geometry(Shore* shore) {
        std::vector<std::vector<uint8_t>> out;
        const ShrWindow& a = shore->active;
        for (int y = a.y0; y < a.y1; ++y)
            for (int x = a.x0; x < a.x1; ++x) {
                // Slots are addressed from the grid's origin, not from the corner of the active
                // window. Going by chunk lets two shores compare equal even if their origins
                // differ.
                const ShrCell& cell = shore->slots[(x - shore->originX) + SHR_GRID * (y - shore->originY)];
                // Chunk numbers fit a byte because the largest map here has 40 chunks a side. A
                // chunk without a model still adds these three bytes, so empty chunks are compared
                // too.
                std::vector<uint8_t> bytes = {(uint8_t)x, (uint8_t)y, (uint8_t)cell.count};
                if (cell.model) {
                    const CIGrModel* model = IGrModelFromHandle(cell.model);
                    for (unsigned k = 0; k < model->m_submodel.Count(); ++k) {
                        const TArray<uint8_t>& v = model->m_submodel[k].geoset->m_data->m_vertices;
                        bytes.insert(bytes.end(), v.Ptr(), v.Ptr() + v.Count());
                    }
                }
                out.push_back(bytes);
            }
        return out;
    }
    static inline unsigned s_validations = 0;
    // SetUp does not reset this, so a test that changes it must set it back to 1.
    static inline unsigned s_accept = 1;
    PropContext* m_context = nullptr;
    unsigned m_models = 0;
    unsigned (*m_validate)(HGrMaterial) = nullptr;
    TArray<wchar> m_names;
    std::vector<Shore*> m_shores;
};

constexpr MathRect BIG = {0, 0, 40 * 3072, 40 * 3072};

// Chains scattered over the big map: loops and open chains of a few hundred to some thousand units.
std::vector<MapDescShoreChain> Scattered() {
    std::vector<MapDescShoreChain> chains;
    uint32_t seed = 12345;
    // A fixed seed and wrapping 32-bit arithmetic give the same chains on each call, which the
    // comparison of two shores relies on. The shift drops the low bits, which vary least in such a
    // generator.
    auto next = [&seed]() { return (seed = seed * 1664525 + 1013904223) >> 8; };
    for (unsigned c = 0; c < 60; ++c) {
        MapDescShoreChain chain;
        chain.flags = c & 1;
        chain.rate = (float)(c % 3);
        // Centres stay below 120000 on a map of 122880 units, but the radius reaches 4299, so some
        // points may lie off the map.
        const float x = (float)(next() % 120000), y = (float)(next() % 120000);
        const unsigned count = 3 + next() % 12;
        for (unsigned i = 0; i < count; ++i) {
            // The points go once round the centre, at a distance of 300 to 4299 units.
            const float angle = 6.2831853f * (float)i / (float)count;
            const float radius = 300 + (float)(next() % 4000);
            chain.points.push_back({x + radius * cosf(angle), y + radius * sinf(angle)});
        }
        chains.push_back(chain);
    }
    return chains;
}

} // namespace

TEST_F(ShrTest, AnEmptyShoreAnswers) {
    Shore* shore = ShrCreate(BIG);
    m_shores.push_back(shore);
    const uint32_t white = 0xFFFFFFFF;
    // The camera jumps from chunk 0 to 16 and then to 29, so the window has to move with no chain
    // to build.
    for (float x : {0.0f, 50000.0f, 90000.0f}) {
        ShrSetLight(shore, {0, 0, 1}, &white, 1, &white, 0.5f);
        ShrUpdate(shore, 0.1f, -10, {x, 60000, -500});
        TArray<HGrModel> models;
        EXPECT_EQ(ShrGetModels(shore, &models), 0u);
        EXPECT_EQ(models.Count(), 0u);
    }
    // Chunk 29 is far enough from the borders of the 40-chunk map for ten columns; at the border
    // itself the window is cut to five.
    EXPECT_EQ(shore->active.x1 - shore->active.x0, 10);
}

TEST_F(ShrTest, ChainsAlongAnAxisAreNeverDrawn) {
    // The first chain has the same y throughout and the second the same x, so their bounds have no
    // extent in one direction. The third rises by 100 units and is kept.
    Shore* shore =
        Load({0, 0, 10 * 3072, 10 * 3072}, {{0, 0, 1, 1, {{100, 5000}, {20000, 5000}}, 0},
                                            {0, 0, 1, 1, {{9000, 100}, {9000, 20000}, {9000, 25000}}, 0},
                                            {0, 0, 1, 1, {{100, 9000}, {2000, 9100}}, 0}});
    ShrUpdate(shore, 0, 0, {15000, 15000, -500});
    TArray<HGrModel> models;
    // Only the slanted chain, in chunk (0, 2): its model and clone.
    EXPECT_EQ(ShrGetModels(shore, &models), 2u);
    unsigned cells = 0;
    for (const ShrCell& cell : shore->slots) cells += cell.model != nullptr;
    EXPECT_EQ(cells, 1u);
    // The grid's origin is chunk (0, 0) here, so the slot's column and row are those of the chunk.
    EXPECT_TRUE(shore->slots[0 + SHR_GRID * 2].model);
}

TEST_F(ShrTest, AStillSurfAndItsCloneHalfAWaveApart) {
    Shore* shore = Load({0, 0, 3072, 3072}, {{0, 0, 1, 0, {{100, 100}, {1000, 200}}, 0},
                                             {0, 0, 1, 0.25f, {{100, 900}, {1000, 1000}}, 0}});
    // The phase is rate times time: 0.25 x 1 = 0.25 for the second chain. Both chains start in the
    // same chunk and share its model, with a submodel each in the order of the chains.
    ShrUpdate(shore, 1, 0, {1500, 1500, -500});
    const ShrCell& cell = shore->slots[0];
    ASSERT_EQ(cell.count, 2u);
    const CIGrModel* model = IGrModelFromHandle(cell.model);
    const CIGrModel* clone = IGrModelFromHandle(cell.clone);
    // Rate 0: both copies at phase 0.5 (alpha 229, v 0.0625), the clone shifted by -0.65 in u.
    EXPECT_EQ(model->m_submodel[0].colour, 229u << 24 | 0xFFFFFF);
    // No light has been set, so the colour bytes stay white and only the alpha comes from the
    // wave.
    EXPECT_EQ(clone->m_submodel[0].colour, 229u << 24 | 0xFFFFFF);
    EXPECT_NEAR(model->m_texTransform[0].m[1][3], 0.0625f, 1e-6);
    EXPECT_NEAR(model->m_texTransform[0].m[0][3], 0, 1e-6);
    EXPECT_NEAR(clone->m_texTransform[0].m[0][3], -0.65f, 1e-6);
    // Rate 0.25 after one unit of time: phase 0.25 on the model, 0.75 on the clone.
    float v;
    unsigned alpha;
    ShrWave(0.25f, &v, &alpha);
    EXPECT_EQ(model->m_submodel[1].colour >> 24, alpha);
    EXPECT_NEAR(model->m_texTransform[1].m[1][3], v, 1e-5);
    ShrWave(0.75f, &v, &alpha);
    EXPECT_EQ(clone->m_submodel[1].colour >> 24, alpha);
}

TEST_F(ShrTest, TheLitColourStaysWithinAByte) {
    Shore* shore = Load({0, 0, 3072, 3072}, {{0, 0, 1, 0, {{100, 100}, {1000, 200}}, 0}});
    struct Case {
        float z;
        uint32_t diffuse, ambient;
        float diffuseIntensity, ambientIntensity;
        uint32_t rgb;
    };
    // A channel is diffuse x intensity x z plus ambient x intensity, and the clamp applies to the
    // sum. The second row gives 127.5 + 64 = 191.5, cut to 0xBF; the third gives -255 + 16, which
    // the ambient part cannot lift above 0.
    const Case cases[] = {
        {1, 0xFF804020, 0xFF000000, 1, 0, 0x804020},
        {0.5f, 0xFFFFFFFF, 0xFF404040, 1, 1, 0xBFBFBF},
        {-1, 0xFFFFFFFF, 0xFF101010, 1, 1, 0x000000}, // from below: clamped at 0
        {1, 0xFFFFFFFF, 0xFFFFFFFF, 2, 1, 0xFFFFFF},  // overbright: 255
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb);
        ShrSetLight(shore, {0, 0, c.z}, &c.diffuse, c.diffuseIntensity, &c.ambient, c.ambientIntensity);
        ShrUpdate(shore, 0, 0, {1500, 1500, -500});
        EXPECT_EQ(IGrModelFromHandle(shore->slots[0].model)->m_submodel[0].colour & 0xFFFFFF, c.rgb);
    }
}

TEST_F(ShrTest, TheTwoStageMaterialIsTestedOncePerShore) {
    for (unsigned accept : {0u, 1u}) {
        SCOPED_TRACE(accept);
        s_accept = accept;
        s_validations = 0;
        MapLogCapture log;
        Shore* shore = Load({0, 0, 3 * 3072, 3072}, {{0, 0, 1, 1, {{100, 100}, {9000, 200}, {9100, 2000}}, 0},
                                                     {0, 0, 1, 1, {{200, 300}, {5000, 400}}, 0}});
        ShrUpdate(shore, 0, 0, {100, 100, -500});
        // The two cells hold three strips, yet the check runs once; its outcome is kept in
        // materialState, 2 when accepted and 0 when refused.
        EXPECT_EQ(s_validations, 1u);
        EXPECT_EQ(shore->materialState, accept ? 2u : 0u);
        // The texture's size was asked once per chain.
        EXPECT_EQ(log.Count(LOG_ERROR, "Could not get texture dimensions for shore texture."), 2u);
        // The named texture is missing, so its size cannot be read and the default takes its
        // place. The first chain has strips in two chunks but asks only once.
        EXPECT_EQ(shore->chains[0]->texWidth, SHR_DEFAULT_TEXTURE_SIZE);
        // Chunks 0 and 2 hold start points; chunk 1 is only crossed.
        unsigned cells = 0;
        for (const ShrCell& cell : shore->slots) cells += cell.model != nullptr;
        EXPECT_EQ(cells, 2u);
    }
    s_accept = 1;
}

TEST_F(ShrTest, ACameraOffTheMapIsClampedToItsEdge) {
    Shore* shore = Load(BIG, Scattered());
    ShrUpdate(shore, 0, 0, {-5000, 60000, -500});
    EXPECT_EQ(shore->cameraX, 0.0f);
    EXPECT_EQ((std::vector<int>{shore->active.x0, shore->active.x1}), (std::vector<int>{0, 5}));
    // The handles are kept to show that the next update rebuilds nothing: x = -5000 and x = -90000
    // both clamp to 0, so the camera has not moved after clamping.
    HGrModel models[SHR_GRID * SHR_GRID];
    for (unsigned i = 0; i < SHR_GRID * SHR_GRID; ++i) models[i] = shore->slots[i].model;
    ShrUpdate(shore, 0, 0, {-90000, 60000, -800});
    EXPECT_EQ(shore->cameraZ, -500.0f); // nothing moved, not even the stored height
    for (unsigned i = 0; i < SHR_GRID * SHR_GRID; ++i) EXPECT_EQ(shore->slots[i].model, models[i]);
}

TEST_F(ShrTest, AWalkedWindowEqualsOneBuiltFromScratch) {
    const std::vector<MapDescShoreChain> chains = Scattered();
    Shore* walked = Load(BIG, chains);
    uint32_t seed = 99;
    auto next = [&seed]() { return (seed = seed * 1664525 + 1013904223) >> 8; };
    MathVec3 camera = {60000, 60000, -500};
    for (unsigned step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        // Mostly steps to a neighbouring chunk, now and then a jump, or off the map.
        const unsigned kind = next() % 10;
        // Seven kinds in ten reach up to 4000 units, little more than a chunk of 3072; two reach
        // 40000 and one 200000. The camera itself is not clamped here, so it can stay off the map
        // for several steps.
        const float reach = kind < 7 ? 4000.0f : (kind < 9 ? 40000.0f : 200000.0f);
        camera.x += ((float)(next() % 2001) / 1000 - 1) * reach;
        camera.y += ((float)(next() % 2001) / 1000 - 1) * reach;
        ShrUpdate(walked, 0.1f, 0, camera);
        Shore* fresh = Load(BIG, chains);
        ShrUpdate(fresh, 0.1f, 0, camera);
        EXPECT_EQ(memcmp(&walked->active, &fresh->active, sizeof(ShrWindow)), 0);
        // Only the vertices are compared. The walked shore has been running since the first step
        // and the fresh one for a single update, so their waves are at different phases.
        ASSERT_EQ(Geometry(walked), Geometry(fresh));
        TArray<HGrModel> a, b;
        // The handles belong to different shores and cannot match, so the comparison is by number.
        EXPECT_EQ(ShrGetModels(walked, &a), ShrGetModels(fresh, &b));
        ShrDestroy(fresh);
        // Load appended the fresh shore last, so this removes the one just destroyed. If the
        // assertion above fails, it is still listed and TearDown destroys it.
        m_shores.pop_back();
    }
}

TEST_F(ShrTest, OnlyChunksTheGridShowsAreListedTopRowFirst) {
    Shore* shore = Load({0, 0, 2 * 3072, 2 * 3072},
                        {{0, 0, 1, 1, {{100, 100}, {3000, 150}, {3100, 160}, {6000, 200}}, 0},
                         {0, 0, 1, 1, {{100, 6000}, {3000, 5950}, {3100, 5940}, {6000, 5900}}, 0}});
    ShrUpdate(shore, 0, 0, {100, 100, -500}); // camera chunk column 0, row 1 from the top
    TArray<HGrModel> models;
    // Both chains have start points in two columns, which makes four cells with a model and a
    // clone each.
    ASSERT_EQ(ShrGetModels(shore, &models), 8u);
    EXPECT_EQ(models[0], shore->slots[0 + SHR_GRID].model); // (0, 1): the high-y row first
    EXPECT_EQ(models[1], shore->slots[0 + SHR_GRID].clone);
    // The list runs (0, 1), (1, 1), (0, 0), (1, 0) with the model before its clone, so chunk (1,
    // 0) comes last.
    EXPECT_EQ(models[7], shore->slots[1].clone);
    // Hide chunk (1, 0): the camera's row (12), one column right.
    uint32_t* level = const_cast<uint32_t*>(MapVisGetLevel(0, 4, nullptr));
    level[12] &= ~(1u << 13);
    // Emptied so that nothing of the first answer is left for the loop below to find.
    models.Trim(0);
    EXPECT_EQ(ShrGetModels(shore, &models), 6u);
    for (unsigned i = 0; i < models.Count(); ++i) EXPECT_NE(models[i], shore->slots[1].model);
    // The visibility grid is shared state outside the shore, so the cleared bit is undone before
    // another test reads it.
    MapVisSetAllVisible();
}

TEST_F(ShrTest, TheMapMakesItsShore) {
    MapFakeReset();
    MsProgress progress;
    for (bool withChunk : {true, false}) {
        SCOPED_TRACE(withChunk);
        MapDesc desc = MapDescSmall(MAP_STAGE_BLOAT, u"shore.map");
        if (!withChunk) MapDescRemove(desc, MAP_CHUNK_SHORE);
        const MapBytes file = MapWriteFile(desc);
        MapContext* map =
            MapDataLoad(MAP_TYPE_CLIENT, u"shore.map", 0, (unsigned)file.size(), file.data(), &progress);
        ASSERT_TRUE(map);
        ASSERT_TRUE(map->shore);
        // A map without the chunk still gets a shore, an empty one, so code that updates it or
        // asks for its models needs no special case.
        EXPECT_EQ(map->shore->chains.Count(), withChunk ? 1u : 0u);
        ShrUpdate(map->shore, 0.1f, 0, {0, 0, -500});
        TArray<HGrModel> models;
        EXPECT_EQ(ShrGetModels(map->shore, &models), withChunk ? 4u : 0u); // two chunks cross the chain
        // The map destroys its own shore, which is why it is not in m_shores; its models must be
        // gone before TearDown counts them.
        MapDataDestroy(map);
    }
}
