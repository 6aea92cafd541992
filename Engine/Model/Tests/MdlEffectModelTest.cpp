// Diagnostic effect models: which kinds build a second model, its tag and drawing, and cylinders a file's
// bad sizes would make the builder refuse.
#include "Engine/Model/Tests/MdlModelFixture.h"

#include "Engine/Gr/GrGeosetLocal.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Model/MdlEffectModel.h"

#include "Base/Services/Riff.h"

#include <cmath>
#include <cstring>

namespace {

using MdlEffectModelTest = MdlModelFixture;

struct PlaneDesc {
    float nx, ny, nz, d;
};
struct PathRecordDesc {
    uint8_t narrow, flags;
    float x, y, z;
};

// A collision container holding plane groups (kind 0 each: flags 12) and path records.
std::vector<uint8_t> CollisionFile(const std::vector<std::vector<PlaneDesc>>& solids,
                                   const std::vector<PathRecordDesc>& paths) {
    HRiff riff = RiffCreate(2);
    auto put = [riff](uint32_t id, const std::vector<uint32_t>& words) {
        TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, id);
        chunk->Assign((const uint8_t*)words.data(), (unsigned)(words.size() * 4));
        RiffChunkWriteUnlock(riff, id);
    };
    auto bits = [](float f) {
        uint32_t word;
        memcpy(&word, &f, 4);
        return word;
    };
    std::vector<uint32_t> planes = {1, (uint32_t)solids.size()};
    for (const std::vector<PlaneDesc>& solid : solids) {
        planes.push_back(0);
        planes.push_back((uint32_t)solid.size());
        for (const PlaneDesc& p : solid)
            for (float f : {p.nx, p.ny, p.nz, p.d}) planes.push_back(bits(f));
    }
    put(4011, planes);
    std::vector<uint32_t> records = {2, (uint32_t)paths.size()};
    for (const PathRecordDesc& r : paths) {
        records.push_back((uint32_t)r.narrow | (uint32_t)r.flags << 8);
        for (float f : {r.x, r.y, r.z}) records.push_back(bits(f));
    }
    put(4004, records);
    TArray<uint8_t> buffer;
    RiffWrite(riff, &buffer);
    HandleClose(riff);
    return std::vector<uint8_t>(buffer.Ptr(), buffer.Ptr() + buffer.Count());
}

// Inward planes of a box of half-size 10 about the origin.
const std::vector<PlaneDesc> CUBE = {{1, 0, 0, 10},  {-1, 0, 0, 10}, {0, 1, 0, 10},
                                     {0, -1, 0, 10}, {0, 0, 1, 10},  {0, 0, -1, 10}};

} // namespace

TEST_F(MdlEffectModelTest, KindsBuildTheirModel) {
    MdlDesc noLights = MdlFixtureModel();
    noLights.lightRecords.clear();
    MdlDesc badCylinder = MdlFixtureModel();
    badCylinder.cylinders = {{0, -20, 60, 0}};
    MdlDesc nanCylinder = MdlFixtureModel();
    nanCylinder.cylinders = {{0, 20, NAN, 0}};
    struct Case {
        const char* name;
        const MdlDesc* desc;
        uint32_t kind;
        bool built;
    };
    const MdlDesc fixture = MdlFixtureModel();
    const Case cases[] = {
        {"first cylinder", &fixture, MDL_EFFECT_CYLINDER_0, true},
        {"second cylinder", &fixture, MDL_EFFECT_CYLINDER_1, true},
        {"lights", &fixture, MDL_EFFECT_LIGHTS, true},
        {"lights without lights", &noLights, MDL_EFFECT_LIGHTS, false},
        {"negative radius", &badCylinder, MDL_EFFECT_CYLINDER_0, false},
        {"height not finite", &nanCylinder, MDL_EFFECT_CYLINDER_0, false},
        {"a kind past the list", &fixture, 11, false},
        {"none", &fixture, MDL_EFFECT_NONE, false},
    };
    uint32_t id = 900;
    for (const Case& c : cases) {
        HModel model = Create(id, *c.desc);
        ASSERT_EQ(ModelIsLoaded(model), 1u) << c.name;
        MdlInstance* instance = Instance(model);
        ModelSetEffectModelKind(model, c.kind);
        EXPECT_EQ(instance->m_grEffectModel != nullptr, c.built) << c.name;
        if (!c.built) {
            ++id;
            continue;
        }
        EXPECT_EQ(IGrModelFromHandle(instance->m_grEffectModel)->m_tag, id | 0xD0000000u) << c.name;
        TArray<HGrModel> list;
        ModelAnimate(model, 0.001f, &list, 0);
        bool drawn = false;
        for (unsigned i = 0; i < list.Count(); ++i) drawn |= list[i] == instance->m_grEffectModel;
        EXPECT_TRUE(drawn) << c.name;
        // Kind 0 takes it away again.
        ModelSetEffectModelKind(model, MDL_EFFECT_NONE);
        EXPECT_EQ(instance->m_grEffectModel, nullptr) << c.name;
        ++id;
    }
}

TEST_F(MdlEffectModelTest, SoundsShowABoxAndTheirRange) {
    // Per record a box of 10 units about its position and a 100-unit-high cylinder of its radius (1080 for
    // 0); a radius the cylinder builder would refuse leaves the box alone.
    struct Case {
        const char* name;
        std::vector<float> radii;
        unsigned submodels; // 0: no model
    };
    const Case cases[] = {
        {"no sounds", {}, 0},
        {"two sounds", {0, 300}, 4},
        {"a radius not finite", {NAN, 300}, 3},
        {"a negative radius", {-1}, 1},
    };
    uint32_t id = 920;
    for (const Case& c : cases) {
        MdlDesc desc = MdlFixtureModel();
        desc.soundRecords.clear();
        for (float radius : c.radii) {
            MdlDescSound sound;
            sound.value = radius;
            sound.offset[0] = 10, sound.offset[1] = -20, sound.offset[2] = -30;
            desc.soundRecords.push_back(sound);
        }
        desc.soundNames = {u"a.wav"};
        HModel model = Create(id++, desc, MODEL_CREATE_NO_SOUNDS);
        ASSERT_EQ(ModelIsLoaded(model), 1u) << c.name;
        ModelSetEffectModelKind(model, MDL_EFFECT_SOUNDS);
        const HGrModel effect = Instance(model)->m_grEffectModel;
        if (!c.submodels) {
            EXPECT_EQ(effect, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(effect, nullptr) << c.name;
        EXPECT_EQ(IGrModelFromHandle(effect)->m_submodel.Count(), c.submodels) << c.name;
    }
}

TEST_F(MdlEffectModelTest, CollisionDataShowsSolidsLayersAndPaths) {
    // Paths: a normal segment ending its path, a narrow one, a single point, and a start at the end of the
    // list that has no next point (skipped).
    const std::vector<PathRecordDesc> paths = {
        {0, 0, 0, 0, 0},     {0, 0x2, 100, 0, 0}, {1, 0, 0, 100, 0},
        {1, 0x2, 0, 200, 0}, {0, 0x1, 50, 50, 0}, {0, 0, 300, 300, 0},
    };
    // A plane without a direction: the solid shows nothing.
    const std::vector<PlaneDesc> broken = {{1, 0, 0, 10}, {0, 0, 0, 1}};
    struct Case {
        const char* name;
        uint32_t kind;
        std::vector<std::vector<PlaneDesc>> solids;
        // Per submodel: vertices, indices (0: no model).
        std::vector<std::pair<unsigned, unsigned>> submodels;
        unsigned errors;
    };
    const Case cases[] = {
        {"a box", MDL_EFFECT_SOLIDS, {CUBE}, {{24, 36}}, 0},
        {"a broken solid and a box", MDL_EFFECT_SOLIDS, {broken, CUBE}, {{24, 36}}, 1},
        // The fixture's one collision layer, then the normal and the narrow wall.
        {"layers and walls", MDL_EFFECT_LAYERS_AND_PATHS, {CUBE}, {{3, 3}, {4, 6}, {4, 6}}, 0},
        {"both", MDL_EFFECT_SOLIDS_LAYERS_AND_PATHS, {CUBE}, {{3, 3}, {4, 6}, {4, 6}, {24, 36}}, 0},
        {"flat paths", MDL_EFFECT_FLAT_PATHS, {}, {{4, 6}, {4, 6}, {4, 6}}, 0},
    };
    uint32_t id = 940;
    for (const Case& c : cases) {
        MdlDesc desc = MdlFixtureModel();
        desc.collision = {MdlDescMesh{}};
        HModel model = Create(id, desc);
        WriteStream(id++, MDL_STREAM_COLLISION, CollisionFile(c.solids, paths));
        ASSERT_EQ(ModelIsLoaded(model), 1u) << c.name;
        GrLogCapture log;
        ModelSetEffectModelKind(model, c.kind);
        EXPECT_EQ(log.Count(LOG_ERROR, "collision solid"), c.errors) << c.name;
        const HGrModel effect = Instance(model)->m_grEffectModel;
        ASSERT_NE(effect, nullptr) << c.name;
        const CIGrModel* grModel = IGrModelFromHandle(effect);
        ASSERT_EQ(grModel->m_submodel.Count(), c.submodels.size()) << c.name;
        for (unsigned i = 0; i < c.submodels.size(); ++i) {
            const CIGrGeoset* geoset = grModel->m_submodel[i].geoset;
            ASSERT_NE(geoset, nullptr) << c.name;
            EXPECT_EQ(geoset->m_data->m_vertexCount, c.submodels[i].first) << c.name << " " << i;
            EXPECT_EQ(IGrGeosetGetIndexCount(geoset), c.submodels[i].second) << c.name << " " << i;
        }
        if (c.kind == MDL_EFFECT_SOLIDS) // plane group kind 0 has flags 12
            EXPECT_EQ(grModel->m_submodel[c.submodels.size() - 1].colour, 0x60CF6060u) << c.name;
    }
}

TEST_F(MdlEffectModelTest, WithoutCollisionDataNothingIsShown) {
    HModel model = Create(960, MdlFixtureModel());
    GrLogCapture log;
    for (uint32_t kind : {MDL_EFFECT_SOLIDS, MDL_EFFECT_FLAT_PATHS}) {
        ModelSetEffectModelKind(model, kind);
        EXPECT_EQ(Instance(model)->m_grEffectModel, nullptr) << kind;
    }
    EXPECT_EQ(log.Count(LOG_ERROR, "could not be opened"), 2u);
}

TEST_F(MdlEffectModelTest, BoneWeightsColourEachVertexByItsGroupsBones) {
    // The second geoset: vertex 0 in a group of one bone (white), vertices 1 to 3 in a group of two (red).
    MdlDesc desc = MdlFixtureModel();
    desc.geosets[1].vertsPerGroup = {1, 3};
    desc.geosets[1].transformsPerGroup = {1, 2};
    desc.geosets[1].transformIds = {0, 0, 0};
    HModel model = Create(970, desc);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    MdlInstance* instance = Instance(model);
    ModelSetEffectModelKind(model, MDL_EFFECT_BONE_WEIGHTS);
    ASSERT_NE(instance->m_grEffectModel, nullptr);
    EXPECT_TRUE(instance->m_flags & 0x400); // the copies stand for the geosets
    const CIGrModel* grModel = IGrModelFromHandle(instance->m_grEffectModel);
    ASSERT_EQ(grModel->m_submodel.Count(), 2u);
    const CIGrGeosetData* data = grModel->m_submodel[1].geoset->m_data;
    ASSERT_EQ(data->m_vertexCount, 4u);
    ASSERT_EQ(data->m_vertexSize, 20u); // position, group, colour
    const uint32_t want[] = {0xFFFFFFFF, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    for (unsigned v = 0; v < 4; ++v) {
        uint32_t color;
        memcpy(&color, data->m_vertices.Ptr() + 20 * v + 16, 4);
        EXPECT_EQ(color, want[v]) << v;
    }
    EXPECT_EQ(IGrGeosetGetGroupCount(grModel->m_submodel[1].geoset), 2u);
    ModelSetEffectModelKind(model, MDL_EFFECT_NONE);
    EXPECT_FALSE(instance->m_flags & 0x400);
}

TEST_F(MdlEffectModelTest, LinesShowEachVertexsDirections) {
    // Geoset 0 has tangents and bitangents: three lines a vertex; geoset 1 one line a vertex. Each line is a
    // degenerate triangle from the vertex to 4 units along a unit direction.
    MdlDesc desc = MdlFixtureModel();
    desc.geosets[0].tangents = desc.geosets[0].bitangents = true;
    HModel model = Create(980, desc);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    MdlInstance* instance = Instance(model);
    ModelSetEffectModelKind(model, MDL_EFFECT_LINES);
    ASSERT_NE(instance->m_grEffectModel, nullptr);
    EXPECT_TRUE(instance->m_flags & 0x400);
    const CIGrModel* grModel = IGrModelFromHandle(instance->m_grEffectModel);
    ASSERT_EQ(grModel->m_submodel.Count(), 2u);
    const unsigned want[] = {3 * 3 * 3, 4 * 3};
    for (unsigned g = 0; g < 2; ++g) {
        const CIGrGeosetData* data = grModel->m_submodel[g].geoset->m_data;
        ASSERT_EQ(data->m_vertexCount, want[g]) << g;
        ASSERT_EQ(data->m_vertexSize, 16u) << g; // position and group
        for (unsigned v = 0; v < data->m_vertexCount; v += 3) {
            float at[3], tip[3], end[3];
            memcpy(at, data->m_vertices.Ptr() + 16 * v, 12);
            memcpy(tip, data->m_vertices.Ptr() + 16 * (v + 1), 12);
            memcpy(end, data->m_vertices.Ptr() + 16 * (v + 2), 12);
            const float length = std::hypot(tip[0] - at[0], tip[1] - at[1], tip[2] - at[2]);
            EXPECT_NEAR(length, 4.0f, 1e-3f) << g << " " << v;
            EXPECT_EQ(memcmp(tip, end, 12), 0) << g << " " << v;
        }
    }
}

TEST_F(MdlEffectModelTest, LinesAndBoneWeightsAlsoShowTheEffectParts) {
    // One geoset, a cloud and a lightning: after the geoset's copy come the instance's own cloud and
    // lightning, drawn as its model draws them.
    MdlDesc desc = MdlFixtureModel();
    desc.geosets.resize(1);
    MdlDescCloud cloud;
    cloud.lifetime[0] = cloud.lifetime[1] = 1;
    desc.clouds = {cloud};
    desc.lightnings = {MdlDescLightning{}};
    HModel model = Create(990, desc);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    MdlInstance* instance = Instance(model);
    const CIGrModel* own = IGrModelFromHandle(instance->m_grModel);
    ASSERT_EQ(own->m_submodel.Count(), 3u);
    for (uint32_t kind : {MDL_EFFECT_LINES, MDL_EFFECT_BONE_WEIGHTS}) {
        SCOPED_TRACE(kind);
        ModelSetEffectModelKind(model, kind);
        ASSERT_NE(instance->m_grEffectModel, nullptr);
        const CIGrModel* effect = IGrModelFromHandle(instance->m_grEffectModel);
        ASSERT_EQ(effect->m_submodel.Count(), 3u);
        EXPECT_NE(effect->m_submodel[0].geoset, own->m_submodel[0].geoset); // the geoset's copy
        for (unsigned i = 1; i < 3; ++i) {
            EXPECT_EQ(effect->m_submodel[i].geoset, own->m_submodel[i].geoset) << i;
            EXPECT_EQ(effect->m_submodel[i].dynaset, own->m_submodel[i].dynaset) << i;
            EXPECT_EQ(effect->m_submodel[i].material, own->m_submodel[i].material) << i;
        }
    }
    ModelSetEffectModelKind(model, MDL_EFFECT_NONE);
}

TEST_F(MdlEffectModelTest, TheFileKeepsWhatItsViewsDerive) {
    // The first request of each kind derives its shapes; a later one, also from another instance of the
    // file, draws the same geosets without reading the collision data again (it is gone by then).
    MdlDesc desc = MdlFixtureModel();
    desc.collision = {MdlDescMesh{}};
    HModel first = Create(996, desc);
    WriteStream(996, MDL_STREAM_COLLISION, CollisionFile({CUBE}, {{0, 0, 0, 0, 0}, {0, 0x2, 100, 0, 0}}));
    const MathVec3 origin = {0, 0, 0};
    HModel second = Keep(ModelCreate(IdPath(996).c_str(), &origin, 0, nullptr));
    ASSERT_EQ(Instance(first)->m_geom, Instance(second)->m_geom);
    const uint32_t kinds[] = {MDL_EFFECT_SOLIDS, MDL_EFFECT_LAYERS_AND_PATHS, MDL_EFFECT_FLAT_PATHS,
                              MDL_EFFECT_LINES, MDL_EFFECT_BONE_WEIGHTS};
    std::vector<std::vector<const CIGrGeoset*>> made;
    auto geosets = [](HModel model) {
        std::vector<const CIGrGeoset*> list;
        const CIGrModel* grModel = IGrModelFromHandle(Instance(model)->m_grEffectModel);
        for (unsigned i = 0; i < grModel->m_submodel.Count(); ++i)
            list.push_back(grModel->m_submodel[i].geoset);
        return list;
    };
    for (uint32_t kind : kinds) {
        ModelSetEffectModelKind(first, kind);
        ASSERT_NE(Instance(first)->m_grEffectModel, nullptr) << kind;
        made.push_back(geosets(first));
    }
    WriteStream(996, MDL_STREAM_COLLISION, {});
    for (unsigned k = 0; k < std::size(kinds); ++k) {
        ModelSetEffectModelKind(second, kinds[k]);
        ASSERT_NE(Instance(second)->m_grEffectModel, nullptr) << kinds[k];
        EXPECT_EQ(geosets(second), made[k]) << kinds[k];
    }
}
