// Model instances: the build of the graphics model from a written file, the placeholder of a model that
// cannot be built, detail levels, lights and ambient sounds, the file records' life with the last instance,
// and skeleton models that get their geometry later.
#include "Engine/Model/Tests/MdlModelFixture.h"

#include "Engine/Gr/GrGeosetLocal.h"
#include "Engine/Gr/GrLightLocal.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlTrack.h"

#include <cstring>

namespace {

using MdlInstanceTest = MdlModelFixture;

// Finds the graphics model an instance draws with at the moment. The tests ask again after a
// change of geometry instead of holding on to the pointer.
const CIGrModel* GrModelOf(HModel model) {
    return IGrModelFromHandle(MdlInstanceFromHandle(model, "model")->m_grModel);
}

} // namespace

// The order of the submodels is what other code indexes by: the two geosets of the fixture come
// first, at their level 0, and the one streak group follows as submodel 2.
TEST_F(MdlInstanceTest, BuildsGeosetsThenStreaksIntoOneGraphicsModel) {
    MdlDesc desc = MdlFixtureModel();
    desc.streakGroupBones = {-1};
    HModel model = Create(300, desc);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    const MdlInstance* instance = Instance(model);
    const std::vector<std::array<HGrGeoset, 3>>& levels = instance->m_geom->m_geometry.m_levelGeosets;
    ASSERT_EQ(levels.size(), 2u);
    const CIGrModel* grModel = GrModelOf(model);
    ASSERT_EQ(grModel->m_submodel.Count(), 3u);
    for (unsigned i = 0; i < 2; ++i)
        EXPECT_EQ(grModel->m_submodel[i].geoset, IGrGeosetFromHandle(levels[i][0]));
    EXPECT_EQ(grModel->m_submodel[2].geoset, nullptr); // the streak is dynamic
    // The tag is the file id under a top digit, 0xF for a model made from a whole file. A model
    // made from a skeleton gets 0xE instead, as a later test checks.
    EXPECT_EQ(grModel->m_tag, 300u | 0xF0000000u);
    EXPECT_EQ(instance->m_iStreaks.size(), 1u);
    EXPECT_EQ(instance->m_iLights.size(), 1u);
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_LIVE);
    EXPECT_TRUE(instance->m_stateFlags & MDL_STATE_LEVEL1);
}

// Two of each kind are used so that a wrong order or a part built once instead of twice changes
// the count or the layout.
TEST_F(MdlInstanceTest, CloudsAndLightningsComeBetweenTheGeosetsAndTheStreaks) {
    MdlDesc desc = MdlFixtureModel();
    MdlDescCloud cloud;
    cloud.bone = -1;
    cloud.lifetime[0] = 1;
    cloud.lifetime[1] = 2;
    desc.clouds = {cloud, cloud};
    MdlDescLightning lightning;
    lightning.sources = {MdlDescLightningPoint{}, MdlDescLightningPoint{}};
    desc.lightnings = {lightning, lightning};
    desc.streakGroupBones = {-1};
    HModel model = Create(302, desc);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    const MdlInstance* instance = Instance(model);
    EXPECT_EQ(instance->m_iClouds.size(), 2u);
    EXPECT_EQ(instance->m_iLightnings.size(), 2u);
    const CIGrModel* grModel = GrModelOf(model);
    ASSERT_EQ(grModel->m_submodel.Count(), 7u); // two geosets, two clouds, two lightnings, a streak
    for (unsigned i = 0; i < 7; ++i) {
        // Each submodel has either a geoset or a dynamic set, and the switch from one to the other
        // falls exactly at index 2, behind the fixture's two geosets.
        EXPECT_EQ(grModel->m_submodel[i].geoset != nullptr, i < 2) << i;
        EXPECT_EQ(grModel->m_submodel[i].dynaset != nullptr, i >= 2) << i;
    }
}

// In each case the fixture's geosets are good, and one effect has a value the graphics core does
// not accept. For lifetimes and radii, element 0 is the lower bound and element 1 the upper, so
// setting element 0 alone puts it above its maximum.
TEST_F(MdlInstanceTest, CloudsAndLightningsTheGraphicsCoreRefusesLeaveAPlaceholder) {
    MdlDescCloud goodCloud;
    goodCloud.lifetime[0] = goodCloud.lifetime[1] = 1;
    MdlDescLightning badSource;
    badSource.sources[0].radius[0] = 2; // above its maximum
    MdlDescLightning badTarget;
    badTarget.targets[0].radius[0] = 2;
    MdlDescLightning badLifetime;
    badLifetime.lifetime[0] = 1; // above its maximum
    struct Case {
        const char* name;
        std::vector<MdlDescCloud> clouds;
        std::vector<MdlDescLightning> lightnings;
        const char* message;
    };
    // The message carries the index of the refused effect. In the second case the cloud and
    // lightning 0 are accepted before lightning 1 fails, which tests that effects already made are
    // taken back.
    const Case cases[] = {
        {"a cloud without lifetime", {MdlDescCloud{}}, {}, "particle cloud 0 that the graphics core refuses"},
        {"the second lightning's lifetime",
         {goodCloud},
         {MdlDescLightning{}, badLifetime},
         "lightning 1 that"},
        {"a source's radius", {}, {badSource}, "lightning 0 that"},
        {"a target's radius", {}, {badTarget}, "lightning 0 that"},
    };
    uint32_t fileId = 330;
    for (const Case& c : cases) {
        MdlDesc desc = MdlFixtureModel();
        desc.clouds = c.clouds;
        desc.lightnings = c.lightnings;
        GrLogCapture log;
        HModel model = Create(fileId++, desc);
        EXPECT_EQ(ModelIsLoaded(model), 0u) << c.name;
        EXPECT_EQ(log.Count(LOG_ERROR, c.message), 1u) << c.name;
        const MdlInstance* instance = Instance(model);
        // Nothing of a half finished build may remain: not the accepted cloud, not the accepted
        // lightning and not the geosets.
        EXPECT_TRUE(instance->m_iClouds.empty()) << c.name;
        EXPECT_TRUE(instance->m_iLightnings.empty()) << c.name;
        EXPECT_EQ(GrModelOf(model)->m_submodel.Count(), 1u) << c.name; // the cylinder
    }
}

// Unlike a refused effect, a scale key without a curve does not cost the model its geometry. It is
// logged once and the model still loads.
TEST_F(MdlInstanceTest, ACloudScaleRampNeedsItsCurve) {
    MdlDesc desc = MdlFixtureModel();
    MdlDescCloud cloud;
    cloud.lifetime[0] = cloud.lifetime[1] = 1;
    cloud.scaleKey = 77; // the skeleton has no curves
    desc.clouds = {cloud};
    GrLogCapture log;
    HModel model = Create(340, desc);
    EXPECT_EQ(ModelIsLoaded(model), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "missing cloud scale anim"), 1u);
}

// The two class flags each reserve one transform, the identity ahead of the projection. The
// matrices are told apart by value: the identity has 1 and 0 where the projection has -0.5 and
// 0.5.
TEST_F(MdlInstanceTest, ReservedTextureTransformsFollowTheCurves) {
    struct Case {
        const char* name;
        uint32_t classFlags;
        bool identity, projection; // transform 0 the identity when reserved; the projection after it
    };
    const Case cases[] = {
        {"none", 0, false, false},
        {"identity", 0x8000, true, false},
        {"projection", 0x10000, false, true},
        {"both", 0x18000, true, true},
    };
    uint32_t fileId = 303;
    for (const Case& c : cases) {
        MdlDesc desc = MdlFixtureModel();
        desc.classFlags = c.classFlags;
        const CIGrModel* grModel = GrModelOf(Create(fileId++, desc));
        // The two conditions are added as numbers, giving 0, 1, 1 and 2 for the four cases. The
        // check must stop the test on failure, since the transforms are indexed below.
        ASSERT_EQ(grModel->m_texTransform.Count(), (unsigned)c.identity + c.projection) << c.name;
        if (c.identity) {
            EXPECT_FLOAT_EQ(grModel->m_texTransform[0].m[1][1], 1) << c.name;
            EXPECT_FLOAT_EQ(grModel->m_texTransform[0].m[0][3], 0) << c.name;
        }
        if (c.projection) {
            // The projection moves up to slot 0 when no identity is reserved before it.
            const GrMatrix& projection = grModel->m_texTransform[c.identity ? 1 : 0];
            // Scale and offset of one half map -1 to 1 onto 0 to 1, with y turned over: the point
            // (-1, 1) goes to (0, 0) and (1, -1) to (1, 1).
            EXPECT_FLOAT_EQ(projection.m[0][0], 0.5f) << c.name;
            EXPECT_FLOAT_EQ(projection.m[1][1], -0.5f) << c.name;
            EXPECT_FLOAT_EQ(projection.m[0][3], 0.5f) << c.name;
            EXPECT_FLOAT_EQ(projection.m[1][3], 0.5f) << c.name;
        }
    }
}

// The levels are indexed by geoset first and level second. They are compared by the object behind
// the handle, so that two handles to one geoset count as shared.
TEST_F(MdlInstanceTest, ALevelWithTheCountOfTheLevelAboveSharesItsGeoset) {
    HModel model = Create(301, MdlFixtureModel());
    const auto& levels = Instance(model)->m_geom->m_geometry.m_levelGeosets;
    // Geoset 0: one index list for all levels. Geoset 1: level 1 has its own, level 2 repeats level 1.
    EXPECT_EQ(levels[0][1]->object, levels[0][0]->object);
    EXPECT_EQ(levels[0][2]->object, levels[0][0]->object);
    EXPECT_NE(levels[1][1]->object, levels[1][0]->object);
    EXPECT_EQ(levels[1][2]->object, levels[1][1]->object);
    EXPECT_EQ(IGrGeosetFromHandle(levels[1][1])->m_data->m_vertexCount, 4u);
    // A second instance of the file reuses the geosets.
    HModel again = Create(301, MdlFixtureModel());
    // The first model is still open here, which keeps its geosets alive and the reference to its
    // levels valid.
    EXPECT_EQ(GrModelOf(again)->m_submodel[1].geoset, IGrGeosetFromHandle(levels[1][0]));
}

// Covers files that cannot be read, files with nothing to draw and files whose parts are refused.
// All end in the same cylinder, and only the refused parts are logged with the messages counted
// here.
TEST_F(MdlInstanceTest, AModelThatCannotBeBuiltIsAWhiteCylinder) {
    MdlDesc noGeosets = MdlFixtureModel();
    noGeosets.geosets.clear();
    MdlDesc badGroups = MdlFixtureModel();
    badGroups.geosets[0].vertsPerGroup = {2, 1}; // the second group has no transforms
    badGroups.forceGroups = true;
    MdlDesc pastTheIds = MdlFixtureModel();
    // The two groups take 1 + 1 = 2 transforms, one more than the list holds.
    pastTheIds.geosets[0].vertsPerGroup = {2, 1};
    pastTheIds.geosets[0].transformsPerGroup = {1, 1}; // two transforms from a list of one
    pastTheIds.forceGroups = true;
    // Having no geosets is silent by itself, as the case above it shows; the one error expected
    // here comes from the cloud.
    MdlDesc cloudOnly = noGeosets;
    cloudOnly.clouds = {MdlDescCloud{}}; // no lifetime: the graphics core refuses it
    struct Case {
        const char* name;
        std::vector<uint8_t> file; // empty: no file at all
        unsigned errors;
    };
    const Case cases[] = {
        {"missing file", {}, 0},
        {"not a container", {1, 2, 3, 4}, 0},
        {"no geosets", MdlWriteFile(noGeosets), 0},
        {"group without transforms", MdlWriteFile(badGroups), 1},
        {"groups taking more transforms than listed", MdlWriteFile(pastTheIds), 1},
        {"only a cloud", MdlWriteFile(cloudOnly), 1},
    };
    // The reference is made with radius 36 and runs from 0 to -72. Since z points down, it stands
    // on the model's origin and is 72 high.
    const MathVec2 centre = {0, 0}, height = {0, -72};
    HGrGeoset reference = GrBuildGeosetCylinder(&centre, 36, &height, 4);
    const CIGrGeosetData* expected = IGrGeosetFromHandle(reference)->m_data;
    uint32_t fileId = 310;
    for (const Case& c : cases) {
        // Without a stream written for its id, the model is asked for a file that does not exist.
        if (!c.file.empty()) WriteStream(fileId, MDL_STREAM_EXPANDED, c.file);
        GrLogCapture log;
        const MathVec3 origin = {0, 0, 0};
        HModel model = Keep(ModelCreate(IdPath(fileId++).c_str(), &origin, 0, nullptr));
        EXPECT_EQ(ModelIsLoaded(model), 0u) << c.name;
        // The two messages belong to different kinds of refusal, bad geoset groups and bad
        // effects. Their sum is compared, so each case needs only one number.
        EXPECT_EQ(log.Count(LOG_ERROR, "graphics core cannot take") + log.Count(LOG_ERROR, "core refuses"),
                  c.errors)
            << c.name;
        const CIGrModel* grModel = GrModelOf(model);
        ASSERT_EQ(grModel->m_submodel.Count(), 1u) << c.name;
        const CIGrGeosetData* data = grModel->m_submodel[0].geoset->m_data;
        // Equal vertex counts are required before the comparison below, which reads as many bytes
        // as the expected geoset has and would run past a smaller one.
        ASSERT_EQ(data->m_vertexCount, expected->m_vertexCount) << c.name;
        EXPECT_EQ(memcmp(data->m_vertices.Ptr(), expected->m_vertices.Ptr(), expected->m_vertices.Bytes()), 0)
            << c.name;
        // Some of these files do describe lights and sounds. A placeholder must take none of them,
        // so that a broken model is neither lit nor heard.
        EXPECT_TRUE(Instance(model)->m_iLights.empty()) << c.name;
        EXPECT_TRUE(MdlSoundRecorder::calls.empty()) << c.name;
    }
    HandleClose(reference);
}

// The plain white material is made only for a part that has no material of the file to draw with: a model
// whose geosets all name one makes none; a geoset naming a material past the file's list draws it.
TEST_F(MdlInstanceTest, OnlyAPartWithoutAFileMaterialGetsTheWhiteFallback) {
    // Both geosets of the unchanged fixture have a material from the file, so no fallback may have
    // been made.
    HModel plain = Create(310, MdlFixtureModel());
    EXPECT_EQ(Instance(plain)->m_fallbackMtl, nullptr);
    MdlDesc desc = MdlFixtureModel();
    // Past the end of the file's material list. The geoset is kept and drawn with the fallback,
    // and the bad index is logged.
    desc.geosets[1].material = 9;
    GrLogCapture log;
    HModel model = Create(311, desc);
    EXPECT_EQ(log.Count(LOG_ERROR, "names material 9"), 1u);
    const MdlInstance* instance = Instance(model);
    ASSERT_NE(instance->m_fallbackMtl, nullptr);
    GrNullMaterialInfo drawn, fallback, first;
    // Materials are compared by their contents as the device sees them. Submodel 1 must match the
    // fallback, while submodel 0 must differ, which shows that the fallback replaces the material
    // of the bad part alone.
    GrNullModelGetMaterial(instance->m_grModel, 1, &drawn);
    GrNullMaterialGetInfo(instance->m_fallbackMtl, &fallback);
    GrNullModelGetMaterial(instance->m_grModel, 0, &first);
    EXPECT_EQ(memcmp(&drawn, &fallback, sizeof drawn), 0);
    EXPECT_NE(memcmp(&first, &fallback, sizeof first), 0);
}

// The ambient sound starts at the model's position plus its own offset: (100, 200, 300) and (10,
// -20, 30) give (110, 180, 330).
TEST_F(MdlInstanceTest, AmbientSoundsStartAtTheirPlacedOffsets) {
    MdlDesc desc = MdlFixtureModel();
    MdlDescSound bound; // bound to sequence 1: started by the sequence, never by the build
    bound.sequence = 1;
    MdlDescSound ambient;
    ambient.offset[0] = 10;
    ambient.offset[1] = -20;
    ambient.offset[2] = 30;
    ambient.value = 2.5f;
    desc.soundRecords = {bound, ambient};
    struct Case {
        const char* name;
        uint32_t flags;
        unsigned sounds;
    };
    const Case cases[] = {{"sounds", 0, 1}, {"no sounds", MODEL_CREATE_NO_SOUNDS, 0}};
    for (const Case& c : cases) {
        // The recorder is shared by all cases and keeps its calls, so it is emptied before each
        // model is made.
        MdlSoundRecorder::calls.clear();
        HModel model = Create(320, desc, c.flags, {100, 200, 300});
        // One call for two records shows that the bound one was left alone. The check also guards
        // the access to the first call further down.
        ASSERT_EQ(MdlSoundRecorder::calls.size(), c.sounds) << c.name;
        EXPECT_EQ(Instance(model)->m_attachedSounds.size(), c.sounds) << c.name;
        EXPECT_EQ((Instance(model)->m_flags & MODEL_FLAG_HAS_SOUNDS) != 0, c.sounds != 0) << c.name;
        if (!c.sounds) continue;
        const MdlSoundCall& call = MdlSoundRecorder::calls[0];
        EXPECT_EQ(call.name, IdPath(MDL_FIXTURE_SOUND_ID));
        EXPECT_EQ(call.flags, 0x811u);
        EXPECT_FLOAT_EQ(call.position.x, 110);
        EXPECT_FLOAT_EQ(call.position.y, 180);
        EXPECT_FLOAT_EQ(call.position.z, 330);
        EXPECT_FLOAT_EQ(call.value, 2.5f);
    }
}

// Type 0 gives an omni light with its near and far range, type 1 a directional light, and type 7
// stands for the values that name neither and fall back to omni.
TEST_F(MdlInstanceTest, LightsAreGlobalAndOnlyOmniLightsTakeARange) {
    MdlDesc desc = MdlFixtureModel();
    desc.lightRecords = {
        {0, {255, 0, 0}, 2, 10, 100}, {1, {0, 255, 0}, 1, 10, 100}, {7, {0, 0, 255}, 1, 0, 0}};
    HModel model = Create(322, desc);
    EXPECT_EQ(ModelIsLoaded(model), 1u);
    const std::vector<HGrLight>& lights = Instance(model)->m_iLights;
    ASSERT_EQ(lights.size(), 3u);
    const CIGrLight* omni = IGrLightFromHandle(lights[0]);
    EXPECT_EQ(omni->m_type, (uint32_t)GR_LIGHT_OMNI);
    EXPECT_EQ(omni->m_near, 10);
    EXPECT_EQ(omni->m_far, 100);
    EXPECT_EQ(IGrLightFromHandle(lights[1])->m_type, (uint32_t)GR_LIGHT_DIRECTIONAL);
    EXPECT_EQ(IGrLightFromHandle(lights[2])->m_type, (uint32_t)GR_LIGHT_OMNI); // any other type
    EXPECT_TRUE(Instance(model)->m_flags & MODEL_FLAG_LIVE);
}

// A bad sound index costs the model just that sound. The rest is built as usual and the model
// counts as loaded.
TEST_F(MdlInstanceTest, ASoundNamedPastTheListIsLoggedAndSkipped) {
    MdlDesc desc = MdlFixtureModel();
    desc.soundRecords[0].file = 5;
    GrLogCapture log;
    HModel model = Create(321, desc);
    EXPECT_EQ(ModelIsLoaded(model), 1u);
    EXPECT_TRUE(MdlSoundRecorder::calls.empty());
    EXPECT_EQ(log.Count(LOG_ERROR, "names sound 5"), 1u);
}

// Runs once with the files dropped at the last close and once with them kept until the sweep. The
// handles are not given to the fixture, because the test closes them itself.
TEST_F(MdlInstanceTest, TheLastInstanceTakesItsFilesAlongUnlessKeptForTheSweep) {
    for (unsigned keep = 0; keep < 2; ++keep) {
        ModelSetKeepUnusedFiles(keep);
        const MathVec3 origin = {0, 0, 0};
        WriteStream(330, MDL_STREAM_EXPANDED, MdlWriteFile(MdlFixtureModel()));
        HModel first = ModelCreate(IdPath(330).c_str(), &origin, 0, nullptr);
        HModel second = ModelCreate(IdPath(330).c_str(), &origin, 0, nullptr);
        EXPECT_EQ(MdlInstanceLiveCount(), 2u);
        HandleClose(first);
        // One file makes two cache entries, and two instances share them. Closing the first must
        // leave both entries, since the second instance still uses them.
        EXPECT_EQ(MdlCacheCount(), 2u) << keep;
        HandleClose(second);
        EXPECT_EQ(MdlInstanceLiveCount(), 0u);
        // This is where the two settings differ: kept entries outlive the last instance, the
        // others go with it.
        EXPECT_EQ(MdlCacheCount(), keep ? 2u : 0u) << keep;
        // Time has to pass before the sweep, which then removes whatever was kept. Without
        // keeping, the cache is already empty and the sweep must leave it so.
        TimeAdvance(1001);
        MdlSweepUnused();
        EXPECT_EQ(MdlCacheCount(), 0u) << keep;
    }
}

// Follows one model through its states: placeholder, built from one part, built again, and
// placeholder once more. The child linked at the start must survive each change.
TEST_F(MdlInstanceTest, ASkeletonModelIsAPlaceholderUntilItGetsGeometry) {
    MdlDesc skeleton = MdlFixtureModel();
    WriteStream(340, MDL_STREAM_EXPANDED, MdlWriteFile(skeleton));
    WriteStream(341, MDL_STREAM_EXPANDED, MdlWriteFile(MdlFixtureModel()));
    const MathVec3 origin = {0, 0, 0};
    HModel model = Keep(ModelCreateFromSkeleton(IdPath(340).c_str(), &origin, 0, nullptr));
    EXPECT_EQ(ModelIsLoaded(model), 0u);
    // The model was created with flags 0, so the flag comes from the creation from a skeleton.
    EXPECT_TRUE(Instance(model)->m_flags & MODEL_CREATE_NO_IMPOSTOR);
    HModel child = Create(342, MdlFixtureModel());
    // Linked while the model is still a placeholder. Point id 0x1002 is found as action point 2,
    // where the checks below look for the child.
    ModelLink(model, 0x1002, child, 0);

    const uint32_t ids[] = {341};
    ModelSetGeometryIds(model, 1, ids, nullptr);
    EXPECT_EQ(ModelIsLoaded(model), 1u);
    const MdlInstance* instance = Instance(model);
    EXPECT_EQ(GrModelOf(model)->m_submodel.Count(), 2u);
    EXPECT_EQ(GrModelOf(model)->m_category, 1u);
    // The low part is the id of the skeleton, 340, and not that of the geometry file, 341.
    EXPECT_EQ(GrModelOf(model)->m_tag, 340u | 0xE0000000u);
    ASSERT_EQ(instance->m_actionPoints[2].children.size(), 1u);
    EXPECT_EQ(instance->m_actionPoints[2].children[0], Instance(child));
    EXPECT_TRUE(Instance(child)->m_flags & MODEL_FLAG_LINKED);
    // A second geometry starts the skeleton's ambient sound anew, not twice.
    EXPECT_EQ(instance->m_attachedSounds.size(), 1u);
    // Setting the same geometry again rebuilds the model. Sound and light must be replaced and not
    // added to, so both counts stay at 1.
    ModelSetGeometryIds(model, 1, ids, nullptr);
    EXPECT_EQ(instance->m_attachedSounds.size(), 1u);
    EXPECT_EQ(instance->m_iLights.size(), 1u);

    // Several parts are combined; parts with lights cannot be, which leaves nothing to build.
    const uint32_t two[] = {341, 341};
    GrLogCapture log;
    ModelSetGeometryIds(model, 2, two, nullptr);
    // The earlier geometry is not kept when the new parts cannot be combined: the model falls back
    // to the placeholder. Two messages are expected, one for each entry of the list.
    EXPECT_EQ(ModelIsLoaded(model), 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "it has lights, lightnings or streaks"), 2u);
    EXPECT_EQ(instance->m_actionPoints[2].children.size(), 1u);
}

// Two parts on a skeleton of the chain 0 > 1 > 2 > 3 whose geosets use transform 2 only: one merged geoset on
// the instance's own copy of the skeleton, without node 3; the shared record keeps its nodes.
TEST_F(MdlInstanceTest, SkeletonModelCombinesSeveralParts) {
    // Lights, points and extra node flags are taken out of the fixture, leaving a plain chain of
    // nodes that the merge may cut down.
    MdlDesc skeleton = MdlFixtureModel();
    skeleton.tracks = 4;
    skeleton.nodeFlags.clear();
    skeleton.lightRecords.clear();
    skeleton.pointIds.clear();
    skeleton.actionPoints = 0;
    // A deformer stores node number plus one, with 0 for no node, so 3 and 4 mean nodes 2 and 3.
    skeleton.deformers = {{100, {3, 4}}}; // nodes 2 and 3
    WriteStream(360, MDL_STREAM_EXPANDED, MdlWriteFile(skeleton));
    MdlDesc part;
    part.forceGroups = true;
    part.layered = {{0, 0, 0, {{}}}};
    part.geosets[0].transformIds = {2};
    part.tracks = 4;
    WriteStream(361, MDL_STREAM_EXPANDED, MdlWriteFile(part));
    WriteStream(362, MDL_STREAM_EXPANDED, MdlWriteFile(part));
    const MathVec3 origin = {0, 0, 0};
    HModel model = Keep(ModelCreateFromSkeleton(IdPath(360).c_str(), &origin, 0, nullptr));
    // Taken before the first merge, while the instance still stands on the record from the file;
    // later checks compare against it.
    const MdlSkeletonFile* shared = Instance(model)->m_skel;
    const uint32_t two[] = {361, 362};
    // The second round starts from an instance that already owns a merged skeleton. The new copy
    // must again come from the shared record and not from the copy made in the first round.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ModelSetGeometryIds(model, 2, two, nullptr);
        ASSERT_EQ(ModelIsLoaded(model), 1u);
        const MdlInstance* instance = Instance(model);
        ASSERT_TRUE(instance->m_ownsSkeleton);
        EXPECT_EQ(instance->m_skel->m_parent, shared);
        ASSERT_EQ(instance->m_geom->m_geometry.m_geosets.size(), 1u);
        // Two equal parts of three vertices each.
        EXPECT_EQ(instance->m_geom->m_geometry.m_geosets[0].vertexCount, 6u);
        EXPECT_EQ(instance->m_geom->m_geometry.m_boneCount, 1u);
        // Node 2 is used by the vertices, and nodes 0 and 1 are needed as its parents. Node 3
        // comes last and is used by nothing, so dropping it leaves the other numbers unchanged.
        ASSERT_EQ(instance->m_skel->m_skeleton.m_tracks.size(), 3u);
        EXPECT_EQ(shared->m_skeleton.m_tracks.size(), 4u);
        // Deformers follow the kept nodes; the dropped one names none.
        ASSERT_EQ(instance->m_skel->m_skeleton.m_deformers.size(), 1u);
        // Node 2 keeps its number and is still stored as 3. The dropped node 3 becomes 0 in the
        // copy, while the shared record still has 4.
        EXPECT_EQ(MdlU32(instance->m_skel->m_skeleton.m_deformers[0].data + 16), 3u);
        EXPECT_EQ(MdlU32(instance->m_skel->m_skeleton.m_deformers[0].data + 20), 0u);
        EXPECT_EQ(MdlU32(shared->m_skeleton.m_deformers[0].data + 20), 4u);
        // No vertex uses node 0, so the copy marks it as needing no transform; it remains as a
        // parent. The mark must not reach the shared record, which other models may stand on.
        EXPECT_EQ(instance->m_skel->m_skeleton.m_tracks[0].words[3] & MDL_NODE_NO_TRANSFORM,
                  MDL_NODE_NO_TRANSFORM);
        EXPECT_EQ(shared->m_skeleton.m_tracks[0].words[3] & MDL_NODE_NO_TRANSFORM, 0u);
        TArray<HGrModel> list;
        ModelAnimate(model, 0.1f, &list, 0);
    }
    // One part again stands on the shared skeleton.
    const uint32_t one[] = {361};
    // A single part needs no merge, so the instance must give up its own copy and return to the
    // shared record.
    ModelSetGeometryIds(model, 1, one, nullptr);
    EXPECT_EQ(ModelIsLoaded(model), 1u);
    EXPECT_FALSE(Instance(model)->m_ownsSkeleton);
    EXPECT_EQ(Instance(model)->m_skel, shared);
}

TEST_F(MdlInstanceTest, CombinedPartsKeepTheirVisibilityTracksAndMayKeepOnlySetBlitSlots) {
    // The skeleton's visibility track is off before 2000 ticks and on from there. Part 371's geoset is on
    // it and its material uses blit slot 2, which the instance never sets; part 372 is on no track.
    MdlDesc skeleton = MdlFixtureModel();
    skeleton.tracks = 4;
    skeleton.lightRecords.clear();
    skeleton.pointIds.clear();
    skeleton.actionPoints = 0;
    skeleton.visTracks = {{31, 0, {1000, 2000}}};
    WriteStream(370, MDL_STREAM_EXPANDED, MdlWriteFile(skeleton));
    MdlDesc tracked;
    tracked.forceGroups = true;
    tracked.modeWord = 1;
    tracked.layered = {{0, 0, 0, {{}}}};
    tracked.layered[0].stages[0].mode = 2;
    tracked.geosets[0].transformIds = {2};
    tracked.tracks = 4;
    // Puts geoset 0 of this part on the first track of the skeleton.
    tracked.visTargets = {{{MDL_VIS_GEOSET, 0}}};
    WriteStream(371, MDL_STREAM_EXPANDED, MdlWriteFile(tracked));
    // Copied from the tracked part, so the blit slot and the track entry both have to be taken out
    // again.
    MdlDesc plain = tracked;
    plain.layered[0].stages[0].mode = 6;
    plain.visTargets.clear();
    WriteStream(372, MDL_STREAM_EXPANDED, MdlWriteFile(plain));
    // Shows the model at time t and tells whether a submodel is drawn. The time is written
    // straight into the sequence slot, the instance is marked dirty, and the step of 0 keeps the
    // animation from moving on from t.
    const auto visibleAt = [](HModel model, int32_t t, unsigned submodel) {
        MdlInstance* instance = Instance(model);
        instance->m_seqSlot.time = t;
        instance->m_flags |= MODEL_FLAG_DIRTY;
        TArray<HGrModel> list;
        ModelAnimate(model, 0, &list, 0);
        return GrModelOf(model)->m_submodel[submodel].visible;
    };
    const MathVec3 origin = {0, 0, 0};
    const uint32_t parts[] = {371, 372};
    // The same two parts are combined with and without the flag, each time on a new model, since
    // the flag is given at creation.
    for (const uint32_t flags : {0u, (uint32_t)MODEL_CREATE_BLITS_ONLY}) {
        SCOPED_TRACE(flags);
        HModel model = Keep(ModelCreateFromSkeleton(IdPath(370).c_str(), &origin, flags, nullptr));
        ModelSetGeometryIds(model, 2, parts, nullptr);
        ASSERT_EQ(ModelIsLoaded(model), 1u);
        const MdlGeometry& geometry = Instance(model)->m_geom->m_geometry;
        ASSERT_EQ(geometry.m_records0x100.size(), 1u);
        const uint8_t* list = geometry.m_records0x100[0].data;
        if (flags) {
            // The slot-2 material is left out, and with it everything on the track.
            EXPECT_EQ(geometry.m_geosets.size(), 1u);
            // The record for the track is still there but its list is empty: part 372, the one
            // that remains, was on no track.
            EXPECT_EQ(MdlU32(list), 0u);
            EXPECT_EQ(geometry.m_geometryFlags & MDL_GEO_FLAG_BLITS_ONLY, MDL_GEO_FLAG_BLITS_ONLY);
            continue;
        }
        // The parts differ in material and track and stay two geosets in the order they were
        // given: 371 is geoset 0 and 372 is geoset 1.
        ASSERT_EQ(geometry.m_geosets.size(), 2u);
        // The list is a count followed by pairs of kind and index. The index must name the geoset
        // in the combined model, here 0.
        ASSERT_EQ(MdlU32(list), 1u);
        EXPECT_EQ(MdlU32(list + 4), MDL_VIS_GEOSET);
        EXPECT_EQ(MdlU32(list + 8), 0u);
        EXPECT_EQ(geometry.m_geometryFlags & MDL_GEO_FLAG_BLITS_ONLY, 0u);
        // At 500 the track is off and hides geoset 0, while geoset 1 is on no track and stays
        // visible. At 2500 the track is on and geoset 0 is back.
        EXPECT_EQ(visibleAt(model, 500, 0), 0u);
        EXPECT_EQ(visibleAt(model, 500, 1), 1u);
        EXPECT_EQ(visibleAt(model, 2500, 0), 1u);
    }
}

// A child with the end time 0x7FFFFFFF is spawned by the build and linked at the point its own
// file names. The cases cover the order of the records, a child that cannot be attached or found,
// a bad name index and a model that names itself.
TEST_F(MdlInstanceTest, APermanentChildIsSpawnedAndLinkedAtItsAttachPoint) {
    MdlDesc child = MdlFixtureModel();
    child.attachValue = 0x1002;
    MdlDesc unattached = MdlFixtureModel();
    WriteStream(351, MDL_STREAM_EXPANDED, MdlWriteFile(child));
    WriteStream(352, MDL_STREAM_EXPANDED, MdlWriteFile(unattached));
    struct Case {
        const char* name;
        std::vector<MdlDescChild> children;
        std::u16string childName;
        unsigned linked;
        const char* error; // null: none
    };
    // The first two cases hold the same two records in opposite order. The child is linked when
    // the permanent record comes last, and not when a timed one follows it.
    const Case cases[] = {
        {"linked for good", {{100, 0}, {0x7FFFFFFF, 0}}, IdPath(351), 1, nullptr},
        {"a timed child waits for its sequence", {{0x7FFFFFFF, 0}, {100, 0}}, IdPath(351), 0, nullptr},
        {"no attach point", {{0x7FFFFFFF, 0}}, IdPath(352), 0, nullptr},
        {"missing child file", {{0x7FFFFFFF, 0}}, IdPath(353), 0, nullptr},
        {"name past the list", {{0x7FFFFFFF, 3}}, IdPath(351), 0, "spawns child 3 of 1"},
        {"spawns itself", {{0x7FFFFFFF, 0}}, IdPath(350), 1, "leads back to itself"},
    };
    for (const Case& c : cases) {
        MdlDesc parent = MdlFixtureModel();
        // The parent needs an attach point of its own for the last case, where it is also the
        // child. One copy is linked, and the copy's attempt to spawn a further one is stopped and
        // logged.
        parent.attachValue = 0x1002;
        parent.children = c.children;
        parent.childNames = {c.childName};
        GrLogCapture log;
        HModel model = Create(350, parent);
        EXPECT_EQ(ModelIsLoaded(model), 1u) << c.name;
        const MdlInstance* instance = Instance(model);
        ASSERT_EQ(instance->m_actionPoints[2].children.size(), c.linked) << c.name;
        EXPECT_EQ(instance->m_childCount, c.linked) << c.name;
        // Nothing but the parent and its linked child may be alive, so a child that found no
        // attach point must not be left behind.
        EXPECT_EQ(MdlInstanceLiveCount(), 1 + c.linked) << c.name;
        // With the parent's link as the one reference, closing the parent is enough to free the
        // child.
        if (c.linked)
            EXPECT_EQ(instance->m_actionPoints[2].children[0]->RefCount(), 1) << c.name; // the parent's
        // A case without an error looks for the word that the spawn messages share and expects no
        // hit.
        EXPECT_EQ(log.Count(LOG_ERROR, c.error ? c.error : "spawns"), c.error ? 1u : 0u) << c.name;
        // The test closes the model itself and takes it off the fixture's list, so that it is not
        // closed a second time. It has to be gone before the next case, which writes file 350 with
        // other contents.
        HandleClose(model);
        m_models.pop_back();
        EXPECT_EQ(MdlInstanceLiveCount(), 0u) << c.name;
    }
}
