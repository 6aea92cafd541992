// StTest.cpp: sight built from scripted props, zone items and collision solids, imported, and asked about
// segments; the payload's checks; the map's line-of-sight query through the chunk system.
#include "Engine/Map/Sight/St.h"

#include "Engine/Map/MapProp.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>

namespace {

const MathRect RECT = {-6144, -6144, 6144, 6144};
const uint32_t GUID[4] = {1, 2, 3, 4};

// A box of half extents h around the origin of model space, as planes n.x + d <= 0.
std::vector<MathPlane> Box(float hx, float hy, float hz) {
    return {{1, 0, 0, -hx},  {-1, 0, 0, -hx}, {0, 1, 0, -hy},
            {0, -1, 0, -hy}, {0, 0, 1, -hz},  {0, 0, -1, -hz}};
}

// The scripted collision data of the model files: per name its plane groups {flag byte, planes}; a name that
// is not listed cannot be opened. Reads are counted.
std::map<std::u16string, std::vector<std::pair<uint8_t, std::vector<MathPlane>>>> s_models;
unsigned s_reads = 0;
bool ReadPlanes(const wchar* name, TArray<uint8_t>* flags, TArray<uint32_t>* counts,
                TArray<uint8_t>* planes) {
    ++s_reads;
    auto found = s_models.find(name);
    if (found == s_models.end()) return false;
    for (const auto& [flag, list] : found->second) {
        flags->Add(flag);
        counts->Add((uint32_t)list.size());
        planes->Add((const uint8_t*)list.data(), (unsigned)(list.size() * sizeof(MathPlane)));
    }
    return true;
}

// The zones' scripted export and what it was asked.
std::vector<ZnPlacement> s_zonePlacements;
unsigned s_zoneMinLevel = 99, s_zoneNonZero = 99;
void ZonePlacements(Zones*, unsigned minLevel, unsigned nonZero, TArray<ZnPlacement>* out) {
    s_zoneMinLevel = minLevel;
    s_zoneNonZero = nonZero;
    for (const ZnPlacement& p : s_zonePlacements) out->Add(p);
}
Zones* const SOME_ZONES = (Zones*)&s_zonePlacements; // never dereferenced by the sight

struct StTest : ::testing::Test {
    void SetUp() override {
        s_models.clear();
        s_reads = 0;
        s_zonePlacements.clear();
        g_stReadPlanes = ReadPlanes;
        g_stZonePlacements = ZonePlacements;
        g_propReadCollision = [](const wchar*, TArray<uint8_t>*, TArray<uint8_t>*) { return false; };
    }
    void TearDown() override {
        for (Props* props : m_props) PrDestroy(props);
        for (Sight* sight : m_sights) StDestroy(sight);
    }
    // Props from a stripped description over names.
    Props* MakeProps(const MapDescProps& desc, const TArray<wchar>& names) {
        const MapBytes stripped = MapWritePropsStripped(desc);
        TArray<uint8_t> bloated;
        EXPECT_EQ(PrBloat((unsigned)stripped.size(), stripped.data(), &names, nullptr, &bloated), 1u);
        Props* props = PrImport(RECT, bloated.Count(), bloated.Ptr(), &names, 0);
        EXPECT_TRUE(props);
        if (props) m_props.push_back(props);
        return props;
    }
    // The sight bloated from the stripped payload over props and zones, then imported.
    Sight* BloatAndImport(const Props* props, Zones* zones) {
        const MapBytes stripped = MapWriteSightStripped();
        TArray<uint8_t> out;
        EXPECT_EQ(StBloat(RECT, props, zones, (unsigned)stripped.size(), stripped.data(), &out), 1u);
        return Import(MapBytes(out.Ptr(), out.Term()));
    }
    Sight* Import(const MapBytes& bytes) {
        Sight* sight = StImport(GUID, RECT, (unsigned)bytes.size(), bytes.data());
        if (sight) m_sights.push_back(sight);
        return sight;
    }
    std::vector<Props*> m_props;
    std::vector<Sight*> m_sights;
};

// An axis-aligned box in the world, the reference the tree's answers are held against.
struct WorldBox {
    MathVec3 lo, hi;
};
// The first fraction where a segment starting outside the box enters it (slabs), grown or shrunk by margin;
// -1 when it misses or starts inside.
float EnterBox(const WorldBox& box, const MathVec3& a, const MathVec3& b, float margin) {
    const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
    const float lo[3] = {box.lo.x - margin, box.lo.y - margin, box.lo.z - margin};
    const float hi[3] = {box.hi.x + margin, box.hi.y + margin, box.hi.z + margin};
    bool inside = true;
    double tIn = 0, tOut = 1;
    for (unsigned i = 0; i < 3; ++i) {
        if (from[i] < lo[i] || from[i] > hi[i]) inside = false;
        const double d = (double)to[i] - from[i];
        if (d == 0) {
            if (from[i] < lo[i] || from[i] > hi[i]) return -1;
            continue;
        }
        double t0 = (lo[i] - from[i]) / d, t1 = (hi[i] - from[i]) / d;
        if (t0 > t1) std::swap(t0, t1);
        tIn = std::max(tIn, t0);
        tOut = std::min(tOut, t1);
    }
    if (inside || tIn > tOut) return -1;
    return (float)tIn;
}

} // namespace

// ---- Answers against a brute-force clip ----

TEST_F(StTest, BloatedPropsAndZonesAnswerLikeClippingEverySolid) {
    // Boxes of three sizes; each model is read once, whatever the case of its name.
    s_models[u"small.mdl"] = {{0x0C, Box(20, 20, 40)}};
    s_models[u"wall.mdl"] = {{0x0C, Box(200, 10, 100)}};
    s_models[u"tower.mdl"] = {{0x0C, Box(60, 60, 300)}};
    const TArray<wchar> names = MapNameList({u"small.mdl", u"wall.mdl", u"tower.mdl", u"SMALL.MDL"});
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-6000, 6000), height(-300, 100);
    const float halves[3][3] = {{20, 20, 40}, {200, 10, 100}, {60, 60, 300}};
    std::vector<WorldBox> boxes;
    MapDescProps desc;
    for (unsigned i = 0; i < 400; ++i) {
        const uint16_t nameIndex = (uint16_t)(i % 4);
        const MathVec3 p = {std::round(coordinate(random)), std::round(coordinate(random)),
                            std::round(height(random))};
        desc.props.push_back({nameIndex, p, {0, 0, 0}, 127, 0, {}});
    }
    Props* props = MakeProps(desc, names);
    ASSERT_TRUE(props);
    TArray<PropPlacement> placements;
    PrGetPlacements(props, &placements);
    for (unsigned i = 0; i < placements.Count(); ++i) {
        const PropPlacement& p = placements[i];
        const float* h = halves[p.fileName[0] == u's' || p.fileName[0] == u'S' ? 0
                                : p.fileName[0] == u'w'                        ? 1
                                                                               : 2];
        const float s = p.scale;
        boxes.push_back({{p.position.x - s * h[0], p.position.y - s * h[1], p.position.z - s * h[2]},
                         {p.position.x + s * h[0], p.position.y + s * h[1], p.position.z + s * h[2]}});
    }
    // Zone items from level 1 up, upright, with their own scale; their forward is not used.
    for (unsigned i = 0; i < 400; ++i) {
        const MathVec3 p = {coordinate(random), coordinate(random), height(random)};
        const float scale = 0.5f + (float)(i % 4) * 0.25f;
        s_zonePlacements.push_back({u"Tower.mdl", p, {0.6f, 0.8f, 0}, {0, 0, -1}, 100, scale});
        boxes.push_back({{p.x - scale * 60, p.y - scale * 60, p.z - scale * 300},
                         {p.x + scale * 60, p.y + scale * 60, p.z + scale * 300}});
    }
    Sight* sight = BloatAndImport(props, SOME_ZONES);
    ASSERT_TRUE(sight);
    EXPECT_EQ(s_reads, 3u);
    EXPECT_EQ(s_zoneMinLevel, 1u);
    EXPECT_EQ(s_zoneNonZero, 1u);
    EXPECT_EQ(sight->placements.Count(), 800u);

    std::uniform_real_distribution<float> length(200, 20000), angle(0, 6.2831853f);
    unsigned compared = 0, blocked = 0;
    for (unsigned i = 0; i < 3000; ++i) {
        const MathVec3 a = {coordinate(random), coordinate(random), height(random)};
        const float l = length(random), t = angle(random);
        const MathVec3 b = {a.x + l * std::cos(t), a.y + l * std::sin(t), a.z + height(random) * 0.5f};
        // The reference, where it does not depend on a hair's breadth at a box's edge.
        float inner = 2, outer = 2;
        for (const WorldBox& box : boxes) {
            const float ti = EnterBox(box, a, b, -0.01f), to = EnterBox(box, a, b, 0.01f);
            if (ti >= 0) inner = std::min(inner, ti);
            if (to >= 0) outer = std::min(outer, to);
        }
        if ((inner <= 1) != (outer <= 1)) continue;
        ++compared;
        float fraction = -1;
        const unsigned hit = StTestSegment(sight, a, b, 0, &fraction, 0);
        ASSERT_EQ(hit, inner <= 1u ? 1u : 0u) << "segment " << i;
        if (hit) {
            ++blocked;
            EXPECT_GE(fraction, outer - 1e-4f) << "segment " << i;
            EXPECT_LE(fraction, inner + 1e-4f) << "segment " << i;
        } else {
            EXPECT_EQ(fraction, 1.0f);
        }
    }
    EXPECT_GT(compared, 2900u);
    EXPECT_GT(blocked, 500u); // both answers are well represented
    EXPECT_LT(blocked, compared - 500u);
}

TEST_F(StTest, RotatedPropIsClippedInItsOwnSpace) {
    // A long thin wall turned a quarter: it now runs along y.
    s_models[u"wall.mdl"] = {{0x0C, Box(500, 5, 100)}};
    MapDescProps desc;
    desc.props = {{0, {1000, 0, 0}, {0, 0, 64}, 127, 0, {}}};
    Props* props = MakeProps(desc, MapNameList({u"wall.mdl"}));
    TArray<PropPlacement> placements;
    PrGetPlacements(props, &placements);
    const float s = placements[0].scale;
    Sight* sight = BloatAndImport(props, nullptr);
    ASSERT_TRUE(sight);
    float fraction = 0;
    // Across the wall at y = 400 * s (inside its turned length): blocked where x reaches 1000 - 5 s.
    EXPECT_EQ(StTestSegment(sight, {0, 400 * s, 0}, {2000, 400 * s, 0}, 0, &fraction, 0), 1u);
    EXPECT_NEAR(fraction, (1000 - 5 * s) / 2000, 1e-4f);
    // Along x past its turned end: free.
    EXPECT_EQ(StTestSegment(sight, {0, 600 * s, 0}, {2000, 600 * s, 0}, 0, &fraction, 0), 0u);
}

// ---- Radius, state, mask, see-through props, empty sight ----

TEST_F(StTest, StartInsideBlocksOnlyWithARadius) {
    s_models[u"box.mdl"] = {{0x0C, Box(100, 100, 100)}};
    s_zonePlacements = {{u"box.mdl", {0, 0, 0}, {0, 1, 0}, {0, 0, -1}, 0, 1}};
    MapDescProps desc; // the bloat needs props; this one is see-through
    desc.props = {{0, {3000, 3000, 0}, {}, 127, PROP_FLAG_SEE_THROUGH, {}}};
    Sight* sight = BloatAndImport(MakeProps(desc, MapNameList({u"box.mdl"})), SOME_ZONES);
    ASSERT_TRUE(sight);
    const struct {
        MathVec3 from, to;
        float radius;
        unsigned hit;
        float fraction;
    } cases[] = {
        {{0, 0, 0}, {1000, 0, 0}, 0, 0, 1},               // starts inside: not blocked by that solid
        {{0, 0, 0}, {1000, 0, 0}, 10, 1, 0},              // with a radius: blocked at once
        {{-1000, 0, 0}, {1000, 0, 0}, 0, 1, 0.45f},       // enters at x = -100
        {{-1000, 0, 0}, {1000, 0, 0}, 50, 1, 0.425f},     // the radius widens the solid to x = -150
        {{-1000, 150, 0}, {1000, 150, 0}, 0, 0, 1},       // passes beside it
        {{-1000, 130, 0}, {1000, 130, 0}, 50, 1, 0.425f}, // within the radius of its side
    };
    for (const auto& c : cases) {
        float fraction = -1;
        EXPECT_EQ(StTestSegment(sight, c.from, c.to, 0, &fraction, c.radius), c.hit)
            << c.from.x << "," << c.from.y << " r " << c.radius;
        EXPECT_NEAR(fraction, c.fraction, 1e-5f) << c.from.x << "," << c.from.y << " r " << c.radius;
    }
}

TEST_F(StTest, StateAndMaskDecideWhichSolidsBlock) {
    // One keyed prop per kind of solid, side by side along x; each segment crosses one of them.
    s_models[u"gate1.mdl"] = {{0x0D, Box(50, 50, 50)}}; // both classes, only in state 1
    s_models[u"gate2.mdl"] = {{0x0E, Box(50, 50, 50)}}; // both classes, only in state 2
    s_models[u"low.mdl"] = {{0x04, Box(50, 50, 50)}};
    s_models[u"high.mdl"] = {{0x08, Box(50, 50, 50)}};
    s_models[u"ghost.mdl"] = {{0x0C, Box(50, 50, 50)}};
    MapDescProps desc;
    desc.props = {{0, {0, 0, 0}, {}, 127, 0, {}},
                  {1, {1000, 0, 0}, {}, 127, 0, {}},
                  {2, {2000, 0, 0}, {}, 127, 0, {}},
                  {3, {3000, 0, 0}, {}, 127, 0, {}},
                  {4, {4000, 0, 0}, {}, 127, PROP_FLAG_SEE_THROUGH, {}}};
    desc.keys = {{71, 0}, {72, 1}};
    Sight* sight = BloatAndImport(
        MakeProps(desc, MapNameList({u"gate1.mdl", u"gate2.mdl", u"low.mdl", u"high.mdl", u"ghost.mdl"})), nullptr);
    ASSERT_TRUE(sight);
    auto blocked = [&](float x, unsigned mask) {
        float fraction = 0;
        return StTestSegment(sight, {x, -500, 0}, {x, 500, 0}, mask, &fraction, 0);
    };
    // State 0 after import: neither gate blocks.
    EXPECT_EQ(blocked(0, 0), 0u);
    EXPECT_EQ(blocked(1000, 0), 0u);
    StSetState(sight, 71, 1);
    StSetState(sight, 72, 1);
    StSetState(sight, 999, 2); // unknown: ignored
    EXPECT_EQ(blocked(0, 0), 1u);
    EXPECT_EQ(blocked(1000, 0), 0u);
    StSetState(sight, 71, 2);
    StSetState(sight, 72, 2);
    EXPECT_EQ(blocked(0, 8), 0u);
    EXPECT_EQ(blocked(1000, 8), 1u);
    EXPECT_EQ(blocked(1000, 4), 1u);
    const struct {
        float x;
        unsigned mask, hit;
    } masks[] = {
        {2000, 4, 1},    {2000, 8, 0}, {2000, 0, 0}, {2000, 0x0C, 1}, // class 4 solid
        {3000, 4, 0},    {3000, 8, 1}, {3000, 0, 1}, {3000, 0x10, 0}, // class 8 solid; a mask of 0 means 8
        {4000, 0x0C, 0},                                              // a see-through prop never blocks
    };
    for (const auto& c : masks) EXPECT_EQ(blocked(c.x, c.mask), c.hit) << c.x << " mask " << c.mask;
}

TEST_F(StTest, EmptySightNeverBlocks) {
    float fraction = 0;
    Sight* created = StCreate(GUID, RECT);
    m_sights.push_back(created);
    EXPECT_EQ(StTestSegment(created, {-100, 0, 0}, {100, 0, 0}, 0, &fraction, 50), 0u);
    EXPECT_EQ(fraction, 1.0f);
    StSetState(created, 1, 1); // no keys: ignored

    // Props whose models have no collision data, no solid or a solid without corners are left out.
    s_models[u"flat.mdl"] = {{0x0C, {{1, 0, 0, 0}, {-1, 0, 0, 0}}}}; // two planes meet in no corner
    s_models[u"empty.mdl"] = {};
    MapDescProps desc;
    desc.props = {
        {0, {0, 0, 0}, {}, 127, 0, {}}, {1, {0, 0, 0}, {}, 127, 0, {}}, {2, {0, 0, 0}, {}, 127, 0, {}}};
    Sight* bloated =
        BloatAndImport(MakeProps(desc, MapNameList({u"flat.mdl", u"empty.mdl", u"missing.mdl"})), nullptr);
    ASSERT_TRUE(bloated);
    EXPECT_EQ(bloated->placements.Count(), 0u);
    EXPECT_EQ(bloated->nodes.Count(), ST_NODE_BYTES); // the root alone
    EXPECT_EQ(StTestSegment(bloated, {-100, 0, 0}, {100, 0, 0}, 0, &fraction, 0), 0u);
}

TEST_F(StTest, StackedThinSolidsKeepTheTreeFinite) {
    // Walls next to no thickness in x have footprints of next to no area: they would split one spot until the
    // floats run out, and copy themselves into every node along their length.
    s_models[u"sheet.mdl"] = {{0x0C,
                               {{1, 0, 0, -0.001f},
                                {-1, 0, 0, -0.001f},
                                {0, 1, 0, -100},
                                {0, -1, 0, -100},
                                {0, 0, 1, -100},
                                {0, 0, -1, -100}}}};
    for (unsigned i = 0; i < 12; ++i)
        s_zonePlacements.push_back({u"sheet.mdl", {10, 10, 0}, {}, {0, 0, -1}, 0, 1});
    MapDescProps desc;
    desc.props = {{0, {0, 0, 0}, {}, 127, PROP_FLAG_SEE_THROUGH, {}}};
    Sight* sight = BloatAndImport(MakeProps(desc, MapNameList({u"sheet.mdl"})), SOME_ZONES);
    ASSERT_TRUE(sight);
    EXPECT_EQ(sight->placements.Count(), 12u);
    // Each footprint side counts at least one unit, so the crowd stops splitting at nodes of about 28 units:
    // 1,792 bytes of nodes (over 20,000 when no-width sides count as nothing).
    EXPECT_LT(sight->nodes.Count(), 4096u);
    float fraction = 0;
    EXPECT_EQ(StTestSegment(sight, {-100, 10, 0}, {100, 10, 0}, 0, &fraction, 0), 1u);
    EXPECT_NEAR(fraction, 0.55f, 1e-4f);
}

TEST_F(StTest, SolidsOfManyPlanesAreClippedWithoutFootprint) {
    // 70 planes: a box and 64 planes far outside it that change nothing; too many to look for corners at
    // import, so the placement has no footprint and is clipped whatever the segment.
    std::vector<MathPlane> planes = Box(50, 50, 50);
    for (unsigned i = 0; i < 64; ++i) planes.push_back({1, 0, 0, -1000.0f - (float)i});
    s_models[u"many.mdl"] = {{0x0C, planes}};
    s_zonePlacements = {{u"many.mdl", {300, 0, 0}, {0, 1, 0}, {0, 0, -1}, 0, 1}};
    MapDescProps desc;
    desc.props = {{0, {3000, 3000, 0}, {}, 127, PROP_FLAG_SEE_THROUGH, {}}};
    Sight* sight = BloatAndImport(MakeProps(desc, MapNameList({u"many.mdl"})), SOME_ZONES);
    ASSERT_TRUE(sight);
    ASSERT_EQ(sight->bounds.Count(), 1u);
    EXPECT_GT(sight->bounds[0].x0, sight->bounds[0].x1); // none
    float fraction = 0;
    EXPECT_EQ(StTestSegment(sight, {0, 0, 0}, {1000, 0, 0}, 0, &fraction, 0), 1u);
    EXPECT_NEAR(fraction, 0.25f, 1e-5f);
    EXPECT_EQ(StTestSegment(sight, {0, 100, 0}, {1000, 100, 0}, 0, &fraction, 0), 0u);
}

// ---- The payload ----

TEST_F(StTest, BloatRefusesAnotherPayloadAndKeepsTheBuffer) {
    MapDescProps desc;
    Props* props = MakeProps(desc, MapNameList({}));
    MapBytes good = MapWriteSightStripped();
    MapBytes badSignature = good, badVersion = good, noEnd(good.begin(), good.end() - 1), otherTag = good;
    badSignature[0] ^= 1;
    badVersion[4] = 3;
    otherTag.back() = 0;
    for (const MapBytes* bytes : {&badSignature, &badVersion, &noEnd, &otherTag}) {
        TArray<uint8_t> out;
        out.Add(42);
        MapLogCapture log;
        EXPECT_EQ(StBloat(RECT, props, nullptr, (unsigned)bytes->size(), bytes->data(), &out), 0u);
        EXPECT_EQ(log.Count(LOG_ERROR, "StBloat"), 1u);
        EXPECT_EQ(out.Count(), 1u);
    }
}

TEST_F(StTest, ImportRefusesBrokenTreesAndBuffers) {
    // A valid base: a root with one child on each side, two placements of one model of one box.
    MapDescSight base;
    base.models = {{{0x0C, Box(10, 10, 10)}}};
    const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    MapDescSightPlacement placement = {0, {}, 5};
    memcpy(placement.matrix, identity, sizeof identity);
    base.placements = {placement, placement};
    base.nodes = {{{1, 2}, 0, {}}, {{-1, -1}, 0, {0}}, {{-1, -1}, 0, {1}}};
    ASSERT_TRUE(Import(MapWriteSightBloated(base)));

    const MapBytes written = MapWriteSightBloated(base);
    const size_t nodesAt = 8 + 5; // the node buffer's first byte
    auto patch = [&](size_t at, uint32_t value) {
        MapBytes bytes = written;
        memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    const size_t placementsAt = nodesAt + 16 + 20 + 20 + 5, modelsAt = placementsAt + 2 * 56 + 5;
    MapDescSight deep = base;
    deep.nodes.clear();
    for (int i = 0; i < (int)ST_MAX_DEPTH + 1; ++i)
        deep.nodes.push_back({{i + 1 <= (int)ST_MAX_DEPTH ? i + 1 : -1, -1}, 0, {}});
    MapDescSight shallow = deep;
    shallow.nodes.resize(ST_MAX_DEPTH);
    shallow.nodes.back().child[0] = -1;
    ASSERT_TRUE(Import(MapWriteSightBloated(shallow)));
    MapDescSight badModel = base;
    badModel.placements[1].model = 9999;
    MapBytes truncated(written.begin(), written.end() - 3);
    MapBytes ragged = written;
    ragged[placementsAt - 4] = 2 * 56 - 1; // the placement byte count

    const struct {
        const char* name;
        MapBytes bytes;
    } cases[] = {
        {"signature", patch(0, 0x12345678)},
        {"version", patch(4, 1)},
        {"truncated", truncated},
        {"placements not whole records", ragged},
        {"child before its parent", patch(nodesAt + 16 + 0, 0x0)}, // fine: 0 means no child
        {"child pointing back", patch(nodesAt + 20 + 0, 16)},      // node 1 names itself
        {"child past the buffer", patch(nodesAt + 4, 5000)},
        {"child overlapping the end", patch(nodesAt + 4, 16 + 20 + 20 - 8)},
        {"placement index past the list", patch(nodesAt + 16 + 16, 2)},
        {"node count past the buffer", patch(nodesAt + 12 + 16 + 20, 100)},
        {"too deep", MapWriteSightBloated(deep)},
        {"model outside its buffer", MapWriteSightBloated(badModel)},
        {"solid outside its buffer", patch(modelsAt + 4, 4000)},
        {"planes past the buffer", patch(modelsAt + 8 + 4, 7)},
        {"solid count past the buffer", patch(modelsAt, 3)},
    };
    for (const auto& c : cases) {
        MapLogCapture log;
        Sight* sight = Import(c.bytes);
        if (std::string(c.name) == "child before its parent") {
            EXPECT_TRUE(sight) << c.name; // offset 0 is "no child"
            continue;
        }
        EXPECT_FALSE(sight) << c.name;
        EXPECT_EQ(log.Count(LOG_ERROR, "StImport"), 1u) << c.name;
    }
}

// ---- Through the map ----

struct StMapTest : StTest {
    void SetUp() override {
        StTest::SetUp();
        MapFakeReset();
    }
};

TEST_F(StMapTest, BloatedMapAnswersLineOfSightAndStates) {
    s_models[u"gate.mdl"] = {{0x0D, Box(100, 100, 100)}};
    s_models[u"rock.mdl"] = {{0x0C, Box(100, 100, 100)}};
    MapDesc desc = MapDescSmall(MAP_STAGE_STRIP, u"Maps\\sight.map");
    MapDescProps props;
    props.props = {{0, {0, 0, 0}, {}, 127, 0, {}}, {1, {1000, 0, 0}, {}, 127, 0, {}}};
    props.keys = {{33, 0}};
    MapDescChunk& chunk = MapDescFind(desc, MAP_CHUNK_PROPS);
    chunk.data = MapWritePropsStripped(props);
    chunk.hasList = true;
    chunk.list = {u"gate.mdl", u"rock.mdl"};
    MapDescFind(desc, MAP_CHUNK_SIGHT).data = MapWriteSightStripped();
    const MapBytes stripped = MapWriteFile(desc);

    // Without props there is nothing to build sight from: the bloat fails on the sight chunk.
    {
        MapDesc noProps = desc;
        MapDescRemove(noProps, MAP_CHUNK_PROPS);
        const MapBytes bytes = MapWriteFile(noProps);
        TArray<uint8_t> out;
        MsProgress progress;
        MapLogCapture log;
        EXPECT_EQ(MapDataBloat(u"Maps\\sight.map", (unsigned)bytes.size(), bytes.data(), MAP_TYPE_CLIENT,
                               MAP_STAGE_BLOAT, &progress, &out, nullptr, nullptr),
                  0u);
        EXPECT_EQ(log.Count(LOG_ERROR, "corrupt chunk 'Sight"), 1u);
    }
    TArray<uint8_t> bloated;
    MsProgress progress;
    ASSERT_EQ(MapDataBloat(u"Maps\\sight.map", (unsigned)stripped.size(), stripped.data(), MAP_TYPE_CLIENT,
                           MAP_STAGE_BLOAT, &progress, &bloated, nullptr, nullptr),
              1u);
    MapContext* loaded =
        MapDataLoad(MAP_TYPE_CLIENT, u"Maps\\sight.map", 0, bloated.Count(), bloated.Ptr(), &progress);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->sight);
    EXPECT_EQ(loaded->sight->placements.Count(), 2u);

    // The map of the property context gets the loaded sight for its queries.
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    MapLoad(u"(null)", 0, nullptr, nullptr);
    MapContext* map = MapGetContext();
    ASSERT_TRUE(map && map->sight);
    std::swap(map->sight, loaded->sight);
    MapDataDestroy(loaded);

    float fraction = -1;
    // The gate (state 1 only) is open after the load; the rock blocks where the segment enters it.
    EXPECT_EQ(MapTestLineOfSight({-1000, 0, 0}, {2000, 0, 0}, 0, &fraction, 0), 1u);
    EXPECT_NEAR(fraction, 1900.0f / 3000, 2e-3f); // the props' scale code 127 is nearly 1
    MapSetSightState(33, 1);
    EXPECT_EQ(MapTestLineOfSight({-1000, 0, 0}, {2000, 0, 0}, 0, &fraction, 0), 1u);
    EXPECT_NEAR(fraction, 900.0f / 3000, 2e-3f);
    // The terrain counts only with flag 0x10, and only where it is nearer.
    MapFakeGetScript().terrainSegmentFraction = 0.1f;
    EXPECT_EQ(MapTestLineOfSight({-1000, 0, 0}, {2000, 0, 0}, 0, &fraction, 0), 1u);
    EXPECT_NEAR(fraction, 0.3f, 2e-3f);
    EXPECT_EQ(MapTestLineOfSight({-1000, 0, 0}, {2000, 0, 0}, MAP_SIGHT_TERRAIN, &fraction, 0), 1u);
    EXPECT_EQ(fraction, 0.1f);
    EXPECT_EQ(MapTestLineOfSight({-1000, 500, 0}, {2000, 500, 0}, MAP_SIGHT_TERRAIN, &fraction, 0), 1u);
    EXPECT_EQ(fraction, 0.1f); // the terrain alone
    MapFakeGetScript().terrainSegmentFraction = 0.5f;
    EXPECT_EQ(MapTestLineOfSight({-1000, 0, 0}, {2000, 0, 0}, MAP_SIGHT_TERRAIN | 0x08, &fraction, 0), 1u);
    EXPECT_NEAR(fraction, 0.3f, 2e-3f); // the sight's hit is nearer
    // A segment of no length is never blocked, even inside a solid with a radius.
    EXPECT_EQ(MapTestLineOfSight({0, 0, 0}, {0, 0, 0}, MAP_SIGHT_TERRAIN, &fraction, 50), 0u);
    EXPECT_EQ(fraction, 1.0f);
    MapUnload();
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
