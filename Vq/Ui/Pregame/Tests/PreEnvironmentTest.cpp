// The four pregame sets over placeholder models on the recording back end: what each chapter answers, where
// the characters stand, the flock at its rig's points, the log-in flight, the focus prop, the focused
// character in the draw list, content that lacks points, and a release that leaves no handle behind.
#include "Vq/Ui/Pregame/PreEnvironment.h"
#include "Vq/Ui/Pregame/PreEnvironmentLocal.h"

#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Map/MapWater.h"
#include "Engine/Model/MdlChunkExpand.h"
#include "Engine/Model/Tests/MdlModelFixture.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackPregame.h"

#include <cmath>

namespace {

// The character the sets are shown: a stand-in behind the model calls, with one drawable part.
struct PreFakeCharacter {
    // What GetScale-style calls answer for the focused character. It stays at 1 unless a test
    // changes it, so a prop that shows another scale must have taken it from here.
    float scale = 1;
    // Positions handed out for PRE_POINT_FOCUS_PROP. Empty stands for a character without such a
    // point.
    std::vector<MathVec3> focusPoints;
    HGrModel part = nullptr;
    // Counters behind the last three calls. lightsHeld is unsigned, so one release too many wraps
    // to a huge number and fails the tests' comparison with 0 instead of passing unnoticed.
    unsigned lightsHeld = 0, lightsApplied = 0;
};
// The model calls are plain lambdas without captures, so they reach the current test's character
// through this pointer. SetUp points it at the fixture's member and TearDown clears it.
PreFakeCharacter* s_preCharacter;

// A non-null handle for SetFocus. It does not point at a real UiChModel: the fake calls ignore the
// argument they are given and read s_preCharacter, so nothing here may dereference it.
UiChModel* PreFakeHandle() {
    return reinterpret_cast<UiChModel*>(s_preCharacter);
}

const PreModelCalls s_preFakeCalls = {
    [](UiChModel*, TArray<HGrModel>* list) { list->Add(s_preCharacter->part); },
    [](UiChModel*) { return s_preCharacter->scale; },
    [](UiChModel*, uint32_t id, TArray<MathVec3>* positions, TArray<MathVec3>* facings) {
        // Other point ids leave both arrays as they were, which is how a character without such
        // points looks to the set.
        if (id != PRE_POINT_FOCUS_PROP) return;
        for (const MathVec3& p : s_preCharacter->focusPoints) {
            positions->Add(p);
            // One facing is added for each position, so the two arrays stay paired by index.
            facings->Add({1, 0, 0});
        }
    },
    [](UiChModel*, float references[2], float* height) {
        references[0] = references[1] = 0;
        *height = 0;
    },
    [](UiChModel*) { return 0.0f; },
    [] { ++s_preCharacter->lightsHeld; },
    [] { --s_preCharacter->lightsHeld; },
    [](unsigned, const HGrModel*) { ++s_preCharacter->lightsApplied; },
};

// Runs a chapter over placeholder models with the fake character behind the model calls. A test
// opens a set with Open, draws frames with Render and looks at the results through PreChapter's
// accessors. One set is held at a time, in m_set.
class PreEnvironmentTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        const uint32_t white = 0xFFFFFFFF;
        HGrMaterial material = GrMaterialCreateColor(&white);
        const MathRect rect = {-1, -1, 1, 1};
        m_character.part = GrBuildModelRect(&rect, 0, 1, material);
        // The test gives up its own material handle as soon as the part is built, so the part is
        // the one handle left for TearDown to close.
        HandleClose(material);
        s_preCharacter = &m_character;
        PreSetModelCallsForTest(&s_preFakeCalls);
    }
    void TearDown() override {
        // The set goes first, while the fake calls and s_preCharacter still stand: releasing
        // chapter 1 or 2 gives the shared lights back through them. Tests that release a set
        // themselves must set m_set to null, or it would be released twice here.
        if (m_set) m_set->Release();
        PreSetModelCallsForTest(nullptr);
        HandleClose(m_character.part);
        s_preCharacter = nullptr;
        MdlModelFixture::TearDown();
    }
    // Chapter scene (0 to 3) over placeholder content, loaded and active.
    PreChapter* Open(uint32_t scene, const PackPregameRig& rig = {}) {
        // The models have to be in the archive before Load opens them. The rig argument lets a
        // test leave out points; its default gives the complete content.
        PackPregameWriteModels(m_archive, rig);
        // The cast holds because the four chapter classes all derive from PreChapter. The old
        // pointer is overwritten, so an earlier set must have been released before.
        m_set = static_cast<PreChapter*>(PreEnvironmentCreate(scene));
        m_set->Load();
        m_set->Activate();
        return m_set;
    }
    // Draws one frame of t seconds. The view transform and the eye and target passed to the set
    // describe the same camera, as the set moves the view for its sky and then puts it back from
    // these two points.
    void Render(float t = 0.1f) {
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.3f, 48000, 1.33f, 0);
        // Up is -z in this world, so the eye at z -50 stands above the ground and slightly above
        // the point it looks at.
        const MathVec3 eye = {0, 200, -50}, at = {0, 0, -35}, up = {0, 0, -1};
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &at, &up);
        m_set->Render(t, eye, at);
    }
    static void ExpectNear(const MathVec3& a, const MathVec3& b) {
        EXPECT_NEAR(a.x, b.x, 1e-3f);
        EXPECT_NEAR(a.y, b.y, 1e-3f);
        EXPECT_NEAR(a.z, b.z, 1e-3f);
    }

    PreFakeCharacter m_character;
    PreChapter* m_set = nullptr;
};

} // namespace

TEST_F(PreEnvironmentTest, EachChapterAnswersItsProjectionTextureModeLightZoneAndLoginFlight) {
    struct Case {
        uint32_t scene;
        uint32_t fixedProjection, texMode;
        bool ownLightZone, loginCamera;
    };
    // Chapters 3 and 4 declare no GetTexMode of their own, so the 1 expected there is the base
    // class's answer. The light zone is expected just for the last two chapters, the flight just
    // for the first.
    const Case cases[] = {
        {0, 1, 0, false, true},
        {1, 0, 0, false, false},
        {2, 0, 1, true, false},
        {3, 0, 1, true, false},
        {77, 0, 1, true, false}, // any other value: the fourth chapter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        Open(c.scene);
        EXPECT_EQ(m_set->HasFixedProjection(), c.fixedProjection);
        EXPECT_EQ(m_set->GetTexMode(), c.texMode);
        EXPECT_EQ(m_set->GetLightZone() != nullptr, c.ownLightZone);
        MathVec3 eye = {}, at = {};
        float fov = 0;
        EXPECT_EQ(m_set->GetLoginCamera(0, &eye, &at, &fov) != 0, c.loginCamera);
        m_set->Release();
        // Cleared so that TearDown does not release the set a second time; the next round opens
        // another.
        m_set = nullptr;
    }
}

TEST_F(PreEnvironmentTest, TheCharactersStandAtTheRigsFourthPointInChapterOneAndAtTheScenesSpotElsewhere) {
    for (uint32_t scene : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(scene);
        Open(scene);
        MathVec3 position, facing;
        m_set->GetPlacement(&position, &facing);
        ExpectNear(position, scene == 0 ? PackPregamePlacementPoint(PRE_CH1_PLACEMENT_INDEX) : PACK_PREGAME_SPOT);
        // The height part must be exactly 0, while the length gets a tolerance for the rounding of
        // the normalisation.
        EXPECT_EQ(facing.z, 0.0f);
        EXPECT_NEAR(facing.x * facing.x + facing.y * facing.y, 1.0f, 1e-4f);
        m_set->Release();
        m_set = nullptr;
    }
}

TEST_F(PreEnvironmentTest, APlacementRigWithoutFourPointsStandsTheCharactersAtTheOriginFacingY) {
    // The capture starts before Open because the error is logged while the set loads.
    GrLogCapture log;
    PackPregameRig rig;
    // One point fewer than chapter 1 needs, so the index it asks for lies past the end.
    rig.placementPoints = 3;
    Open(0, rig);
    // The position starts at 9 so that a GetPlacement that wrote nothing would fail. The facing
    // starts at zero, as m_facing does in PreChapter, so {0, 1, 0} has to come from the fallback.
    MathVec3 position = {9, 9, 9}, facing = {};
    m_set->GetPlacement(&position, &facing);
    ExpectNear(position, {0, 0, 0});
    ExpectNear(facing, {0, 1, 0});
    EXPECT_EQ(log.Count(LOG_ERROR, "PreChapter1::OnLoad"), 1u);
}

TEST_F(PreEnvironmentTest, TenBirdsStandAtTheFlockRigsPointsWithFlatFacings) {
    Open(1);
    Render();
    // Asserted rather than expected: BirdModel answers null past the last bird, and the loop below
    // looks into each instance.
    ASSERT_EQ(m_set->BirdCount(), PRE_BIRD_MODELS);
    for (unsigned i = 0; i < PRE_BIRD_MODELS; ++i) {
        SCOPED_TRACE(i);
        const MdlInstance* bird = Instance(m_set->BirdModel(i));
        ExpectNear(bird->m_position, PackPregameBirdPoint(i));
        EXPECT_EQ(bird->m_forward.z, 0.0f);
        EXPECT_NEAR(MathVec3LengthSq(bird->m_forward), 1.0f, 1e-4f);
        // The birds differ in size, so the test holds them to the range from 0.75 to 1.25 and not
        // to one value.
        EXPECT_GE(bird->m_scale, 0.75f);
        EXPECT_LE(bird->m_scale, 1.25f);
    }
}

TEST_F(PreEnvironmentTest, ANinePointFlockRigPlacesNineBirdsAndLogsOnce) {
    GrLogCapture log;
    PackPregameRig rig;
    rig.birdPoints = 9;
    Open(2, rig);
    Render();
    // The second frame meets the same short rig again. The count of 1 below shows that the error
    // is logged once for the set and not once a frame.
    Render();
    EXPECT_EQ(m_set->BirdCount(), 9u);
    EXPECT_EQ(log.Count(LOG_ERROR, "9 bird points"), 1u);
}

TEST_F(PreEnvironmentTest, TheLoginFlightLooksAlongMinusYFromTheNegatedCameraPosition) {
    Open(0);
    MathVec3 eye, at;
    float fov = 0;
    ASSERT_EQ(m_set->GetLoginCamera(2.5f, &eye, &at, &fov), 1u);
    // The placeholder flight runs in a straight line from the origin, so after 2.5 s it has
    // covered this fraction of the way to its end. The camera's eye is that point negated: a p of
    // (10, -200, 5) would give the eye (-10, 200, -5) and the target (-10, 199, -5).
    const float f = 2.5f / PACK_PREGAME_FLIGHT_SECONDS;
    const MathVec3 p = {PACK_PREGAME_FLIGHT_END.x * f, PACK_PREGAME_FLIGHT_END.y * f, PACK_PREGAME_FLIGHT_END.z * f};
    ExpectNear(eye, {-p.x, -p.y, -p.z});
    ExpectNear(at, {eye.x, eye.y - 1, eye.z});
    EXPECT_FLOAT_EQ(fov, PACK_PREGAME_FLIGHT_FOV);
    // The flight goes on from where it was.
    ASSERT_EQ(m_set->GetLoginCamera(2.5f, &eye, &at, &fov), 1u);
    // The time passed in is a step and not a moment on the flight: 2.5 s and 2.5 s make 5 s, hence
    // twice p. The placeholder flight has to be long enough for both steps.
    ExpectNear(eye, {-2 * p.x, -2 * p.y, -2 * p.z});
}

TEST_F(PreEnvironmentTest, ChapterFoursFocusPropStandsAtTheCharactersPointOrSixtyAboveItsOrigin) {
    // Open(3) creates the fourth chapter, which alone has FocusPropPosition, so the downcast is
    // valid.
    PreChapter4* set = static_cast<PreChapter4*>(Open(3));
    set->SetFocus(PreFakeHandle());
    // The character has no focus point yet, so the prop takes the fallback height above the
    // origin; up is negative z.
    ExpectNear(set->FocusPropPosition(), {0, 0, -PRE_CH4_FOCUS_PROP_HEIGHT});
    m_character.focusPoints = {{3, 4, -70}};
    // The same handle is focused again after its points changed. SetFocus therefore must not skip
    // a model that is already focused, or the prop would stay at the fallback.
    set->SetFocus(PreFakeHandle());
    ExpectNear(set->FocusPropPosition(), {3, 4, -70});
}

TEST_F(PreEnvironmentTest, OnlyAFocusedCharacterReachesTheDrawListAndChapterOneLightsIt) {
    for (uint32_t scene : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(scene);
        Open(scene);
        const auto drawn = [&] {
            // Fetched anew on each call, since the list is replaced by every main pass. The part
            // is found by comparing handles.
            const TArray<HGrModel>& list = m_set->LastDrawList();
            for (unsigned i = 0; i < list.Count(); ++i)
                if (list[i] == m_character.part) return true;
            return false;
        };
        Render();
        EXPECT_FALSE(drawn());
        EXPECT_GT(m_set->LastDrawList().Count(), 0u); // the set itself is drawn
        m_set->SetFocus(PreFakeHandle());
        Render();
        EXPECT_TRUE(drawn());
        // The counter has run over both frames, so 1 in chapter 1 means that the frame without a
        // character applied no lights and the focused one applied them once.
        EXPECT_EQ(m_character.lightsApplied, scene == 0 ? 1u : 0u);
        // The character outlives the sets, so its counter is reset for the next chapter.
        m_character.lightsApplied = 0;
        m_set->Release();
        m_set = nullptr;
    }
}

TEST_F(PreEnvironmentTest, TheSpotPropTakesTheFocusedCharactersScaleAndTheSharedLightsAreHeldWhileLoaded) {
    struct Case {
        uint32_t scene;
        unsigned lightsHeld;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 0}, Case{3, 0}}) {
        SCOPED_TRACE(c.scene);
        Open(c.scene);
        // Read after Load and Activate, so a chapter that took the lights in both steps would show
        // 2 here and fail.
        EXPECT_EQ(m_character.lightsHeld, c.lightsHeld);
        m_character.scale = 1.5f;
        m_set->SetFocus(PreFakeHandle());
        Render();
        m_set->Release();
        m_set = nullptr;
        EXPECT_EQ(m_character.lightsHeld, 0u);
    }
    // Chapters 2 and 3 open the scaled spot prop third and fifth.
    for (const auto& [scene, index] : {std::pair{1u, 2u}, std::pair{2u, 4u}}) {
        Open(scene);
        // No frame is drawn before the check: the scale has to reach the prop with the focus
        // itself. The character still has the 1.5 set in the loop above.
        m_set->SetFocus(PreFakeHandle());
        EXPECT_FLOAT_EQ(Instance(m_set->OpenedModel(index))->m_scale, 1.5f) << scene;
        // The model opened just before is the unscaled spot, which must keep its size while its
        // neighbour takes the character's.
        EXPECT_FLOAT_EQ(Instance(m_set->OpenedModel(index - 1))->m_scale, 1.0f) << scene;
        m_set->Release();
        m_set = nullptr;
    }
}

TEST_F(PreEnvironmentTest, ReleasingASetLeavesNoHandleBehind) {
    // Written once before the counting starts, so that filling the archive cannot show up as a
    // difference. This is also why the test does not use Open.
    PackPregameWriteModels(m_archive, {});
    for (uint32_t scene : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(scene);
        const unsigned before = HandleGetLiveCount();
        PreEnvironment* set = PreEnvironmentCreate(scene);
        set->Load();
        set->Activate();
        set->SetFocus(PreFakeHandle());
        // Lent to m_set for Render alone and taken back before the release. Focusing and drawing
        // come before the count so that handles taken at those moments are covered too.
        m_set = static_cast<PreChapter*>(set);
        Render();
        m_set = nullptr;
        set->Release();
        EXPECT_EQ(HandleGetLiveCount(), before);
    }
}

TEST_F(PreEnvironmentTest, TheServedCompressedRigsExpandToTheSamePointsAndFlight) {
    const std::vector<PackPregameFile> files = PackPregameServedFiles();
    for (const PackPregameFile& file : files) {
        ASSERT_FALSE(file.bytes.empty()) << file.fileId;
        PackWriteArchiveFile(m_archive, file.fileId, file.bytes);
    }
    for (uint32_t id : PackPregameModelIds()) {
        SCOPED_TRACE(id);
        const std::vector<uint8_t> packed = PackPregamePackedModel(id, {});
        EXPECT_NE(MdlBloat(id, (unsigned)packed.size(), packed.data(), nullptr), 0u);
    }
    const MathVec3 origin = {0, 0, 0};
    HModel rig = Keep(ModelCreate(IdPath(PRE_CH2_BIRDS).c_str(), &origin, 0x22, nullptr));
    ASSERT_EQ(ModelIsLoaded(rig), 1u);
    ModelPlaySequence(rig, PRE_ANIM_FLOCK, 0);
    TArray<HGrModel> list;
    // The rig is advanced before its points are read, as a set does each frame. Nothing is to be
    // drawn, but the call still takes a list.
    ModelAnimate(rig, 0.1f, &list, MODEL_UPDATE_NO_DRAW);
    TArray<MathVec3> positions, facings;
    ModelGetActionPoints(rig, PRE_POINT_BIRD_A, &positions, &facings);
    // The second call appends to the same arrays, so the points of B follow those of A and the
    // index runs through all ten birds. Swapping the two calls would break the comparison below.
    ModelGetActionPoints(rig, PRE_POINT_BIRD_B, &positions, &facings);
    ASSERT_EQ(positions.Count(), PRE_BIRD_MODELS);
    for (unsigned i = 0; i < PRE_BIRD_MODELS; ++i) ExpectNear(positions[i], PackPregameBirdPoint(i));
    HModel camera = Keep(ModelCreate(IdPath(PRE_CH1_CAMERA_RIG).c_str(), &origin, 0xA2, nullptr));
    MathVec3 p;
    float q[4], fov;
    // The camera is asked for without playing a sequence first; the rotation is received but not
    // checked.
    EXPECT_EQ(ModelGetCamera(camera, 0, &p, q, &fov), 1u);
    EXPECT_FLOAT_EQ(fov, PACK_PREGAME_FLIGHT_FOV);
}

TEST_F(PreEnvironmentTest, WithAReflectionPassTheSetsModelsStillMoveOnceAFrame) {
    // A device whose water draws reflections (techniques with programs and video memory enough).
    const MapWaterDevice saved = g_mapWaterDevice;
    // The recording back end's answers are replaced for this test, and metrics that are not listed
    // answer 0. The table is global, so the saved copy has to go back at the end.
    g_mapWaterDevice.getMetric = [](unsigned metric) -> uint32_t {
        switch (metric) {
        case 10:
            return 1024;
        case 11:
            return 768;
        case 19:
            return MAP_WATER_CAPS_TECHNIQUES | MAP_WATER_CAPS_PROGRAMS | MAP_WATER_CAPS_SHADERS;
        case 25:
            return MAP_WATER_HIGH_QUALITY_MEMORY;
        default:
            return 0;
        }
    };
    g_mapWaterDevice.validateTechnique = [](MapWater*, unsigned) { return 1u; };
    // Chapters 2 and 3 are the ones with water. Both of their passes draw through DrawScene, which
    // also advances the models, so the reflection could move them a second time.
    for (uint32_t scene : {1u, 2u}) {
        SCOPED_TRACE(scene);
        Open(scene);
        Render(0.25f);
        Render(0.25f);
        EXPECT_TRUE(m_set->WaterReflected());
        // The scene model's sequence (a second long) stands half a second in, not a whole one.
        EXPECT_EQ(Instance(m_set->OpenedModel(0))->m_seqSlot.time, 50000);
        m_set->Release();
        m_set = nullptr;
    }
    g_mapWaterDevice = saved;
}

TEST(PrePlacement, FacingsAreFlattenedAndBadPointsStandNowhere) {
    struct Case {
        const char* name;
        MathVec3 facing, flat;
    };
    const float nan = std::nanf("");
    // The height is dropped and the rest brought to length 1: (3, 4, 12) leaves (3, 4) of length
    // 5, hence (0.6, 0.8, 0). Where nothing usable is left, the facing falls back to +y.
    const Case cases[] = {
        {"tilted", {3, 4, 12}, {0.6f, 0.8f, 0}},
        {"straight down", {0, 0, 1}, {0, 1, 0}},
        {"not a number", {nan, 1, 0}, {0, 1, 0}},
        {"infinite", {INFINITY, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MathVec3 flat = PreFlatFacing(c.facing);
        // A result that is not a number fails as well, since no comparison with it holds.
        EXPECT_NEAR(flat.x, c.flat.x, 1e-6f);
        EXPECT_NEAR(flat.y, c.flat.y, 1e-6f);
        EXPECT_EQ(flat.z, 0.0f);
    }
    // A point that is not a number is skipped; a missing facing counts as none; more than ten are cut.
    TArray<MathVec3> positions, facings;
    for (unsigned i = 0; i < 12; ++i) positions.Add({(float)i, 0, 0});
    // Of the points with x from 0 to 11, the one at 1 becomes unusable. Eleven remain and are cut
    // to ten, and the second place goes to the point with x 2.
    positions[1] = {nan, 0, 0};
    facings.Add({1, 0, 0});
    MathVec3 places[PRE_BIRD_MODELS], flat[PRE_BIRD_MODELS];
    EXPECT_EQ(PreFlockPlaces(positions, facings, places, flat), PRE_BIRD_MODELS);
    EXPECT_EQ(places[1].x, 2.0f);
    EXPECT_EQ(flat[0].x, 1.0f);
    // There was one facing for twelve points, so the second bird gets the fallback along +y.
    EXPECT_EQ(flat[1].y, 1.0f);
    MathVec3 position, facing;
    EXPECT_FALSE(PrePlacementFromPoints(positions, facings, 1, &position, &facing));
    // The indices run from 0 to 11, so 12 is the first one past the end. Index 1 above exists but
    // is not a number.
    EXPECT_FALSE(PrePlacementFromPoints(positions, facings, 12, &position, &facing));
    EXPECT_TRUE(PrePlacementFromPoints(positions, facings, 0, &position, &facing));
}

TEST(PreWind, BlowsAtFiveAndAHalfAlongTheGround) {
    for (float t : {0.0f, 0.5f, 3.0f, 100.0f}) {
        const MathVec3 wind = PreWindAt(t);
        EXPECT_EQ(wind.z, 0.0f);
        // The strength may stray from 5.6 by 0.4 per cent, which is 0.0224, so it has to lie
        // between 5.5776 and 5.6224 at each of these times.
        EXPECT_NEAR(std::sqrt(MathVec3LengthSq(wind)), 5.6f, 5.6f * 0.004f) << t;
    }
}
