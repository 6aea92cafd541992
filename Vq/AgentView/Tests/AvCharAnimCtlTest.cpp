// AvCharAnimCtlTest.cpp: animation control and equipment of a character view on a running agent view with
// the fixture character model: the scale limit, the sequence-end rows, the looping emote, the end of dying,
// the footstep's calls, held items and their overrides, a transformation and back, capes and glows, and the
// movement animation a walk chooses every frame (with the wading ghost and the own character's trail).
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/StandIn.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Engine/Model/Tests/MdlWriter.h"
#include "Vq/AgentView/AvFootprint.h"
#include "Vq/AgentView/AvGhost.h"
#include "Vq/AgentView/AvSeq.h"
#include "Vq/AgentView/AvSound.h"
#include "Vq/AgentView/Tests/AvTestScene.h"
#include "Vq/Const/ConstAvContent.h"
#include "Vq/Const/ConstText.h"

#include <algorithm>
#include <string>
#include <vector>

using IAgentView::CChar;

namespace {

// The sword's id needs more than 16 bits, as item ids do.
constexpr uint32_t ANIM_TEST_SWORD = 0x10064, ANIM_TEST_SHIELD = 101, ANIM_TEST_BOW = 102, ANIM_TEST_AXE = 103;

class AvCharAnimCtlTest : public AvTestScene, protected AvErrorLines {
protected:
    void SetUp() override {
        AvTestScene::SetUp();
        s_errors.clear();
        s_calls.clear();
        LogAddHandler(RecordError);
        StandInSetRecorder([](const char* receiver, const char* args) {
            s_calls.push_back(std::string(receiver) + " " + args);
        });
        g_avTestModules.itemTypes = {{ANIM_TEST_SWORD, 36}, {ANIM_TEST_SHIELD, 24}, {ANIM_TEST_BOW, 5},
                                     {ANIM_TEST_AXE, 2}};
    }
    void TearDown() override {
        StandInSetRecorder(nullptr);
        LogRemoveHandler(RecordError);
        AvTestScene::TearDown();
    }
    static bool Called(const std::string& prefix) {
        for (const std::string& call : s_calls)
            if (call.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }
    // A model file of the sequences (a second each) in the scratch archive.
    static void StoreModel(uint32_t fileId, const std::vector<uint32_t>& sequenceIds) {
        MdlDesc desc;
        for (uint32_t id : sequenceIds) desc.sequenceRecords.push_back({id, 0, 100000});
        const std::vector<uint8_t> file = MdlWriteFile(desc);
        HFile out = FileOpenId(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        FileWrite(out, file.data(), (unsigned)file.size());
        HandleClose(out);
    }
    // The agent stops; the view, which saw it walk in the last frame, stands from the next.
    static void Stand(uint32_t agent) {
        AgentStop(agent, 2);
        Frame(0.1f);
    }
    static inline std::vector<std::string> s_calls;
};

TEST_F(AvCharAnimCtlTest, SequencesScaleToTheirDurationWithinTheLimit) {
    CChar* view = MakeChar(5);
    ASSERT_TRUE(view->m_model);
    const int index = AvSeqChoose(view->m_model, MDL_CHAR_ANIM_ATTACK_U, 0);
    ASSERT_NE(index, SEQ_INDEX_UNDEFINED);
    const float length = AvSeqGetDuration(view->m_model, index);
    EXPECT_NEAR(length, MDL_CHAR_SEQUENCE_SECONDS, 1e-4f);

    view->SetAnimation(36, MDL_CHAR_ANIM_ATTACK_U, index, length / 2);
    EXPECT_FLOAT_EQ(view->m_animScale, 2);
    EXPECT_EQ(view->m_animation, 36u);
    EXPECT_TRUE(view->m_viewFlags & AV_CHAR_SEQ_CHANGED);
    EXPECT_TRUE(s_errors.empty());

    // Sixty times too long: its own speed, and the limit logged; a zero duration likewise.
    for (float duration : {length / 60, 0.0f, -1.0f}) {
        s_errors.clear();
        view->PlaySequence(MDL_CHAR_ANIM_ATTACK_U, index, duration);
        EXPECT_FLOAT_EQ(view->m_animScale, 1) << duration;
        ASSERT_EQ(s_errors.size(), 1u) << duration;
        EXPECT_NE(s_errors[0].find("Animation scale limit exceeded"), std::string::npos);
    }
    // No sequence: length 1 and speed 1.
    view->PlaySequence(AV_SEQ_NONE, SEQ_INDEX_UNDEFINED, 0.01f);
    EXPECT_FLOAT_EQ(view->m_seqDuration, 1);
    EXPECT_FLOAT_EQ(view->m_animScale, 1);
}

TEST_F(AvCharAnimCtlTest, SequenceEndRows) {
    const struct {
        unsigned playing, ended, next;
    } cases[] = {
        {4, 4, 0},   {5, 5, 1},   {6, 6, 2},   {7, 7, 3}, // fidgets return to their idles
        {2, 2, 2},   {12, 12, 2}, {55, 55, 2}, {9, 9, 2}, // the idle, the rest animation when standing
        {21, 21, 21}, {53, 53, 53}, {61, 61, 61},         // nothing
        {13, 13, 13}, {35, 35, 35},
    };
    CChar* view = MakeChar(5);
    for (const auto& c : cases) {
        view->PlayAnimation(c.playing);
        view->OnSequenceEnd(c.ended);
        EXPECT_EQ(view->m_animation, c.next) << c.ended;
    }
    // A dead character rests dead.
    view->m_viewFlags |= AV_CHAR_DEAD;
    view->OnSequenceEnd(55);
    EXPECT_EQ(view->m_animation, 61u);
}

TEST_F(AvCharAnimCtlTest, TheEndOfDyingReleasesEveryQueuedAction) {
    CChar* view = MakeChar(5);
    Frame(0.01f);
    Frame(0.01f); // drawn once, then its shadow
    ASSERT_TRUE(view->m_shadow);
    view->m_actionQueue.Head(); // the queue exists from the start
    for (unsigned i = 0; i < 3; ++i) ASSERT_TRUE(view->QueueAction(AV_ACTION_EMOTE));
    view->OnSequenceEnd(62);
    EXPECT_TRUE(view->m_actionQueue.Empty());
    AvShadowInfo shadow;
    AvShadowGetInfo(view->m_shadow, &shadow);
    EXPECT_EQ(shadow.fade, 1.0f);
    EXPECT_FLOAT_EQ(shadow.rate, 1 / 5.0f); // out over five seconds
}

TEST_F(AvCharAnimCtlTest, ARepeatedLoopingEmoteChangesNothing) {
    CChar* view = MakeChar(5);
    view->PlayAnimation(2);
    Frame(0.01f);
    view->PlayEmote(MDL_CHAR_SEQ_EMOTE, 0x10, 0);
    EXPECT_EQ(view->m_animation, 13u);
    EXPECT_EQ(view->m_seqId, MDL_CHAR_SEQ_EMOTE);
    Frame(0.01f); // applied: the restart flags are clear again
    ASSERT_FALSE(view->m_viewFlags & (AV_CHAR_SEQ_RESTART | AV_CHAR_SEQ_CHANGED));
    const int index = view->m_seqIndex;
    view->PlayEmote(MDL_CHAR_SEQ_EMOTE, 0x18, 0);
    EXPECT_EQ(view->m_animation, 13u);
    EXPECT_EQ(view->m_seqIndex, index);
    EXPECT_FALSE(view->m_viewFlags & (AV_CHAR_SEQ_RESTART | AV_CHAR_SEQ_CHANGED));
    // An emote the model lacks plays the rest animation; a busier animation takes no emote at all.
    view->PlayEmote(0x12345678, 0, 0);
    EXPECT_EQ(view->m_animation, 2u);
    view->PlayAnimation(36);
    view->PlayEmote(MDL_CHAR_SEQ_EMOTE, 0, 0);
    EXPECT_EQ(view->m_animation, 36u);
}

TEST_F(AvCharAnimCtlTest, CutScenesPlayAboveEverythingButDeath) {
    CChar* view = MakeChar(5);
    EXPECT_EQ(view->PlayCinematic(0x12345678, 0, true), -1);
    EXPECT_EQ(view->PlayCinematic(MDL_CHAR_SEQ_CINEMATIC, 0, true), (int)MDL_CHAR_SEQ_CINEMATIC);
    EXPECT_EQ(view->m_animation, 60u);
    view->EndCinematic();
    EXPECT_EQ(view->m_animation, 2u);
    view->PlayAnimation(62);
    EXPECT_EQ(view->PlayCinematic(MDL_CHAR_SEQ_CINEMATIC, 0, false), 1280);
    EXPECT_EQ(view->m_animation, 62u);
}

// The cut-scene statements' operations through the API: the animation looping and once, its end, the hands'
// items put away and taken out again from the character module; an agent without a view takes none.
TEST_F(AvCharAnimCtlTest, CutSceneStatementsReachTheCharacterView) {
    g_avTestModules.equipment[{5, 0}] = ANIM_TEST_SWORD;
    CChar* view = MakeChar(5);
    view->Equip(0, ANIM_TEST_SWORD);
    EXPECT_EQ(AvCharPlayAnimation(5, 0x12345678, 1, 0), -1);
    EXPECT_EQ(AvCharPlayAnimation(5, MDL_CHAR_SEQ_CINEMATIC, 1, 0), (int)MDL_CHAR_SEQ_CINEMATIC);
    EXPECT_EQ(view->m_animation, 60u);
    AvCharEndAnimation(5);
    EXPECT_EQ(view->m_animation, 2u);
    EXPECT_EQ(AvCharPlayAnimation(5, MDL_CHAR_SEQ_CINEMATIC, 0, 0), (int)MDL_CHAR_SEQ_CINEMATIC);
    EXPECT_EQ(view->m_animation, 59u);

    auto runActions = [&] {
        for (unsigned frame = 0; frame < 100 && !view->m_actionQueue.Empty(); ++frame) Frame(0.05f);
        ASSERT_TRUE(view->m_actionQueue.Empty());
    };
    AvCharStowItems(5, 1);
    runActions();
    EXPECT_EQ(view->m_mainItem, 0u);
    AvCharStowItems(5, 0); // the off hand holds nothing: it stays empty, with no error
    runActions();
    EXPECT_EQ(view->m_mainItem, ANIM_TEST_SWORD);
    EXPECT_EQ(view->m_offItem, 0u);

    EXPECT_EQ(AvCharPlayAnimation(9, MDL_CHAR_SEQ_CINEMATIC, 1, 0), 0);
    AvCharEndAnimation(9);
    AvCharStowItems(9, 1);
    AvCharReleaseLipSyncSound(9);
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(AvCharAnimCtlTest, FootstepsSoundAndLeavePrintsByFootAndSex) {
    CChar* view = MakeChar(5);
    view->Footstep(1);
    // The print's kind by foot and sex, told by its atlas columns: foot 1 of a male figure is kind 3 (the
    // pair at u 0 to 0.5), foot 0 of a female figure kind 0 (the pair at u 0.5 to 1).
    auto newestPrintU = [&](unsigned before, float* uMin, float* uMax) {
        const AvFootprintRegionInfo info = AvFootprintGetRegion(0, 0);
        ASSERT_GT(info.vertexCount, before);
        *uMin = 1, *uMax = 0;
        for (unsigned i = before; i < info.vertexCount; ++i) {
            *uMin = std::min(*uMin, info.vertices[i * info.vertexFloats + 3]);
            *uMax = std::max(*uMax, info.vertices[i * info.vertexFloats + 3]);
        }
    };
    float uMin = 0, uMax = 0;
    ASSERT_NO_FATAL_FAILURE(newestPrintU(0, &uMin, &uMax));
    EXPECT_GE(uMin, -1e-5f);
    EXPECT_LE(uMax, 0.5f + 1e-5f);
    const unsigned before = AvFootprintGetRegion(0, 0).vertexCount;
    view->m_viewFlags |= AV_CHAR_FEMALE;
    view->m_position.x += 10; // a step away from the last print
    view->Footstep(0);
    ASSERT_NO_FATAL_FAILURE(newestPrintU(before, &uMin, &uMax));
    EXPECT_GE(uMin, 0.5f - 1e-5f);
    EXPECT_LE(uMax, 1 + 1e-5f);

    // Water sounds by depth (surface kinds 32 and 36, a quarter of them handed on), but not on the mission
    // whose water lies under a floor. The step's sound tells the surface: the view's model lends its place to
    // one whose footstep event i names file 900000 + i (foot 0 of profession 0, taken as 2: i = 20 x surface
    // - 18).
    uint32_t events[AV_SOUND_FOOTSTEP_EVENTS];
    MdlDesc desc;
    for (unsigned i = 0; i < AV_SOUND_FOOTSTEP_EVENTS; ++i) {
        events[i] = 0x5000 + i;
        desc.soundNames.push_back(ExeTestIdPath(900000 + i));
        desc.soundRecords.push_back({0, 0x5000 + i, i});
    }
    AvSoundSetFootstepEvents(events);
    const std::vector<uint8_t> file = MdlWriteFile(desc);
    HFile out = FileOpenId(nullptr, 700401, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
    FileWrite(out, file.data(), (unsigned)file.size());
    HandleClose(out);
    const MathVec3 origin = {0, 0, 0};
    HModel steps = ModelCreate(ExeTestIdPath(700401).c_str(), &origin, MODEL_CREATE_NO_SOUNDS, nullptr);
    static std::vector<uint32_t> s_steps;
    static const AvSoundObserver observer = {
        [](const wchar* path, uint32_t, const MathVec3&, float) {
            s_steps.push_back(ExtractArchiveFileId(path, nullptr));
        },
        [](uint32_t, int32_t) {}};
    AvSoundSetObserverForTest(&observer);
    HModel own = view->m_model;
    view->m_model = steps;
    const struct {
        uint32_t flags, mission, file;
    } water[] = {{AV_CHAR_IN_WATER, 0, 900142},
                 {AV_CHAR_IN_WATER | AV_CHAR_SUBMERGED, 0, 900162},
                 {AV_CHAR_IN_WATER, 677, 900002}};
    for (const auto& c : water) {
        s_steps.clear();
        view->m_viewFlags = (view->m_viewFlags & ~(AV_CHAR_IN_WATER | AV_CHAR_SUBMERGED)) | c.flags;
        g_avTestModules.missionId = c.mission;
        view->Footstep(0);
        EXPECT_EQ(s_steps, std::vector<uint32_t>{c.file}) << c.file;
    }
    view->m_model = own;
    AvSoundSetObserverForTest(nullptr);
    AvSoundSetFootstepEvents(nullptr);
    HandleClose(steps);
}

TEST_F(AvCharAnimCtlTest, HeldItemsSetKindAndSoundAndUnknownItemsAreRefused) {
    CChar* view = MakeChar(5);
    view->Equip(0, ANIM_TEST_SWORD);
    view->Equip(1, ANIM_TEST_SHIELD);
    EXPECT_EQ(view->m_weaponKind, 11); // type 36 keeps its kind beside a type-24 off-hand
    EXPECT_EQ(view->m_weaponSound, 6);
    EXPECT_EQ(view->m_mainItem, ANIM_TEST_SWORD);
    EXPECT_EQ(view->m_offItemType, 24);

    for (const auto& bad : {std::pair<unsigned, uint32_t>{0, 999}, {12, ANIM_TEST_BOW}}) {
        s_errors.clear();
        view->Equip(bad.first, bad.second);
        ASSERT_EQ(s_errors.size(), 1u);
        EXPECT_NE(s_errors[0].find("equipped unreported item"), std::string::npos);
        EXPECT_EQ(view->m_mainItem, ANIM_TEST_SWORD);
        EXPECT_EQ(view->m_weaponKind, 11);
    }
    view->Unequip(1);
    EXPECT_EQ(view->m_offItem, 0);
    EXPECT_EQ(view->m_offItemType, AV_ITEM_TYPE_NONE);
    view->Unequip(0);
    EXPECT_EQ(view->m_weaponKind, 0);
}

TEST_F(AvCharAnimCtlTest, OverrideKindThreeNeedsASwordOrAxe) {
    g_avTestModules.composites = true;
    CChar* view = MakeChar(5);
    ASSERT_TRUE(view->m_composite);
    view->m_dataVisible.status = 0x00030000;
    view->Equip(0, ANIM_TEST_BOW);
    EXPECT_EQ(view->m_weaponKind, 4); // the bow's own kind: the override changed nothing
    EXPECT_EQ(g_avTestModules.slots[view->m_composite][0], 0u);
    view->Equip(0, ANIM_TEST_AXE);
    EXPECT_EQ(view->m_weaponKind, 1); // the override's kind
    EXPECT_EQ(g_avTestModules.slots[view->m_composite][0], 0u);
}

TEST_F(AvCharAnimCtlTest, TransformedAndBackTheHeldItemsStayInTheSlots) {
    g_avTestModules.composites = true;
    CChar* view = MakeChar(5);
    view->Equip(0, ANIM_TEST_SWORD);
    view->Equip(1, ANIM_TEST_SHIELD);
    view->Equip(4, ANIM_TEST_AXE);
    ASSERT_EQ(g_avTestModules.slots[view->m_composite][0], ANIM_TEST_SWORD);
    view->Transform(AV_TEST_CLASS);
    ASSERT_TRUE(view->m_transformComposite);
    EXPECT_EQ(g_avTestModules.slots[view->m_transformComposite][0], ANIM_TEST_SWORD);
    EXPECT_EQ(g_avTestModules.slots[view->m_transformComposite][1], ANIM_TEST_SHIELD);
    EXPECT_TRUE(view->m_animSetOverride);
    view->EndTransform();
    EXPECT_FALSE(view->m_transformComposite);
    EXPECT_FALSE(view->m_animSetOverride);
    EXPECT_EQ(view->m_transformClassId, 0u);
    const auto& slots = g_avTestModules.slots[view->m_composite];
    EXPECT_EQ(slots[0], ANIM_TEST_SWORD);
    EXPECT_EQ(slots[1], ANIM_TEST_SHIELD);
    EXPECT_EQ(slots[4], ANIM_TEST_AXE);
    EXPECT_EQ(view->m_weaponKind, 11);
    EXPECT_TRUE(view->m_model);
}

TEST_F(AvCharAnimCtlTest, AHiddenCapeStillShowsOnATeamColourMap) {
    CChar* view = MakeChar(5);
    Frame(0.01f); // capes wait for the first animated frame
    view->m_dataVisible.teamColor = 2;
    g_avTestModules.missionFlags = AV_MISSION_TEAM_COLOURS;
    view->ShowCape(false);
    EXPECT_TRUE(view->m_viewFlags & AV_CHAR_CAPE_HIDDEN);
    EXPECT_TRUE(view->m_viewFlags & AV_CHAR_TEAM_COLOUR);
    const MdlInstance* instance = MdlInstanceFromHandle(view->m_model, "model");
    EXPECT_EQ(instance->m_renderModes[0], AV_RENDER_MODE_COLOUR);
    // Without team colours the colour goes.
    g_avTestModules.missionFlags = 0;
    view->RefreshCape();
    EXPECT_FALSE(view->m_viewFlags & AV_CHAR_TEAM_COLOUR);
    EXPECT_EQ(instance->m_renderModes[0], 0);
    // Unchanged: nothing happens (a player's figure and its emblem: AvCharPlayerTest.cpp).
    g_avTestModules.missionFlags = AV_MISSION_TEAM_COLOURS;
    view->ShowCape(false);
    EXPECT_FALSE(view->m_viewFlags & AV_CHAR_TEAM_COLOUR);
}

TEST_F(AvCharAnimCtlTest, ANewCharacterStandsInItsIdleAndWillFidget) {
    CChar* view = MakeChar(5);
    EXPECT_EQ(view->m_animation, 2u);
    EXPECT_TRUE(view->FindTrigger(AV_TRIGGER_FIDGET));
    Frame(0.1f);
    EXPECT_TRUE(view->m_seqId == MDL_CHAR_ANIM_CALM_S || view->m_seqId == MDL_CHAR_ANIM_CALM_U)
        << "the model's own calm idle, not " << std::hex << view->m_seqId;
}

TEST_F(AvCharAnimCtlTest, CreatedKneelingTakesTheKneelPose) {
    AvCharGetData(7)->status = AV_STATUS_KNEEL;
    AvCharGetData(7)->pose = 2; // a pose sequence the model lacks: the set's kneel animation
    CChar* view = MakeChar(7);
    EXPECT_TRUE(view->m_viewFlags & AV_CHAR_KNEEL);
    EXPECT_EQ(view->m_animation, 16u);
    EXPECT_FALSE(MakeChar(8, 50, 0)->m_viewFlags & AV_CHAR_KNEEL);
}

TEST_F(AvCharAnimCtlTest, ARebuildKeepsTheSlotsAndFidgets) {
    g_avTestModules.composites = true;
    CChar* view = MakeChar(5);
    view->Equip(0, ANIM_TEST_SWORD);
    view->Equip(6, ANIM_TEST_AXE);
    AvCharRebuild(5); // a new composite starts with empty slots (AvTestModules.h)
    ASSERT_TRUE(view->m_composite);
    EXPECT_EQ(g_avTestModules.slots[view->m_composite][0], ANIM_TEST_SWORD);
    EXPECT_EQ(g_avTestModules.slots[view->m_composite][6], ANIM_TEST_AXE);
    EXPECT_EQ(view->m_animation, 6u);
    EXPECT_TRUE(view->m_animSet);
}

TEST_F(AvCharAnimCtlTest, AGlowSetsItsFlagsAndAnUnknownGlowIsRefused) {
    CChar* view = MakeChar(5);
    view->SetGlow(1);
    EXPECT_EQ(view->m_viewFlags & 0xC00, 0xC00u);
    EXPECT_EQ(MdlInstanceFromHandle(view->m_model, "model")->m_renderModes[0], AV_RENDER_MODE_COLOUR);
    CChar* other = MakeChar(6, 50, 0);
    other->SetGlow(CONST_GLOWS);
    EXPECT_EQ(other->m_viewFlags & 0xC00, 0u);
    EXPECT_EQ(s_errors.size(), 1u);
}

// ---- Movement

// The walk table's animation straight ahead; the walks of these tests stay below 150 units per second.
constexpr unsigned ANIM_TEST_WALK = 17;

TEST_F(AvCharAnimCtlTest, AWalkPlaysInItsFirstFrameAndItsEndReturnsToTheIdle) {
    g_avTestModules.playerId = 3;
    const struct {
        uint32_t agent, playerId;
        bool fidgetRearmed; // a player's character fidgets again from the moment it stands
    } cases[] = {{5, 0, false}, {6, 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.agent);
        CreateAgent(c.agent, 100.0f * c.agent, 0);
        AvCharCreateEx(c.agent, AV_TEST_CLASS, c.playerId);
        CChar* view = AvManagerFindChar(c.agent);
        ASSERT_TRUE(view);
        Frame(0.1f);
        EXPECT_FALSE(view->m_animFlags & AV_ANIM_MOVING);

        Walk(c.agent, 100.0f * c.agent + 300, 0, 100);
        Frame(0.1f);
        EXPECT_EQ(view->m_animation, ANIM_TEST_WALK);
        EXPECT_TRUE(view->m_animFlags & AV_ANIM_MOVING);
        EXPECT_TRUE(view->m_seqId == MDL_CHAR_ANIM_WALK_S || view->m_seqId == MDL_CHAR_ANIM_WALK_U)
            << "the model's own walk, not " << std::hex << view->m_seqId;

        view->RemoveTrigger(AV_TRIGGER_FIDGET);
        Stand(c.agent);
        ASSERT_EQ(view->ChooseMoveAnimation(), CHAR_ANIMATIONS);
        EXPECT_EQ(view->m_animation, 2u);
        EXPECT_FALSE(view->m_animFlags & AV_ANIM_MOVING);
        EXPECT_EQ(view->FindTrigger(AV_TRIGGER_FIDGET) != nullptr, c.fidgetRearmed);
    }
}

TEST_F(AvCharAnimCtlTest, AWalkReplacesOnlyAnimationsOfItsPriorityOrBelow) {
    const struct {
        unsigned playing, walking, stopped;
    } cases[] = {
        {13, ANIM_TEST_WALK, 2},  // a looping emote (32) gives way, and the idle follows the walk
        {16, ANIM_TEST_WALK, 2},  // the kneel pose (48)
        {20, ANIM_TEST_WALK, 2},  // a sideways walk (64): the same priority turns ahead
        {36, 36, 36},             // an attack (272) plays on, and standing does not cut it short
        {53, 53, 53},             // a hit reaction (384)
        {60, 60, 60},             // a cut-scene (768)
        {61, 61, 61},             // dead (1280)
    };
    uint32_t agent = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playing);
        const float x = 100.0f * (float)(agent - 10);
        CChar* view = MakeChar(agent, x, 0);
        view->PlayAnimation(c.playing);
        Walk(agent, x + 300, 0, 100);
        Frame(0.1f);
        EXPECT_EQ(view->m_animation, c.walking);
        Stand(agent);
        EXPECT_EQ(view->m_animation, c.stopped);
        ++agent;
    }
}

TEST_F(AvCharAnimCtlTest, TheWadingGhostWadesWhileTheCharacterMovesAndStandsStill) {
    constexpr uint32_t WADE_MOVING = 0x58EF8DB8, WADE_STILL = 0xC45A93E0;
    StoreModel(700402, {WADE_MOVING, WADE_STILL});
    const MathVec3 origin = {0, 0, 0};
    HModel model = ModelCreate(ExeTestIdPath(700402).c_str(), &origin, 0, nullptr);
    ASSERT_TRUE(model);

    MapFakeGetScript().altitude = MapGetWaterHeight() + 10; // wading, not submerged
    CChar* view = MakeChar(5);
    Ghost* ghost = AvGhostCreateAtPoint(model, WADE_STILL, INFINITY, &origin, GHOST_FLAG_WATER_EFFECT);
    HandleClose(model);
    ASSERT_TRUE(ghost);
    AvGhostFollowAgent(ghost, 5);
    const MdlInstance* instance = MdlInstanceFromHandle(ghost->model, "model");
    auto playing = [&] { return MdlSequenceId(instance->m_seqSlot.sequence); };

    Walk(5, 300, 0, 100);
    Frame(0.1f);
    ASSERT_TRUE(view->m_viewFlags & AV_CHAR_IN_WATER);
    EXPECT_EQ(playing(), WADE_MOVING);
    Stand(5);
    EXPECT_EQ(playing(), WADE_STILL);
    // Standing on, the still wading plays on rather than starting over every frame.
    const int32_t before = instance->m_seqSlot.time;
    Frame(0.1f);
    EXPECT_EQ(playing(), WADE_STILL);
    EXPECT_GT(instance->m_seqSlot.time, before);

    // Out of the water a ghost still registered for the agent is left as it is.
    ModelPlaySequence(ghost->model, WADE_MOVING, 0);
    MapFakeGetScript().altitude = MapGetWaterHeight() - 10;
    Walk(5, 0, 0, 100);
    Frame(0.1f);
    ASSERT_FALSE(view->m_viewFlags & AV_CHAR_IN_WATER);
    Stand(5);
    EXPECT_EQ(playing(), WADE_MOVING);
}

TEST_F(AvCharAnimCtlTest, TheOwnCharacterLeavesItsTrailWhileMovingEvenUnderABusierAnimation) {
    g_avTestModules.playerId = 3;
    CreateAgent(5, 0, 0);
    AvCharCreateEx(5, AV_TEST_CLASS, 3);
    CChar* own = AvManagerFindChar(5);
    ASSERT_TRUE(own->m_viewFlags & AV_CHAR_OWN);
    auto points = [] {
        unsigned columns = 0, rows = 0, taken = 0;
        const uint16_t* grid = AvGetFootprintGrid(&columns, &rows);
        for (unsigned i = 0; grid && i < columns * rows; ++i) taken += grid[i] != 0;
        return taken;
    };
    // Observing, the own character's walk is not the player's.
    g_avTestModules.observer = 1;
    Walk(5, 300, 0, 100);
    Frame(0.1f);
    EXPECT_EQ(own->m_animation, ANIM_TEST_WALK);
    EXPECT_EQ(points(), 0u);
    g_avTestModules.observer = 0;
    own->PlayAnimation(36); // an attack keeps playing; the walk still draws the trail
    Walk(5, 600, 0, 100);
    Frame(0.1f);
    EXPECT_EQ(own->m_animation, 36u);
    EXPECT_EQ(points(), 1u);
}

TEST_F(AvCharAnimCtlTest, AnEmotesPropsAndDancerGoOnceItNoLongerPlays) {
    constexpr uint32_t DANCE = 0x43394F1D;
    constexpr uint32_t DANCER_CLASS = AV_TEST_CLASS + 1;
    StoreModel(CONST_AV_CONTENT_PLACEHOLDER + CONST_AV_PROP_PROFESSION, {DANCE}); // profession 1's prop
    StoreModel(CONST_AV_CONTENT_PLACEHOLDER + CONST_AV_DANCER_7_SEX_0, {DANCE});
    g_avTestModules.classData[AV_TEST_CLASS][CHAR_DATA_PRIMARY] = 1;
    SetClass(DANCER_CLASS, AV_TEST_MODEL_FILE, 0, AV_TEST_CLASS_LEVEL);
    g_avTestModules.classData[DANCER_CLASS][CHAR_DATA_PRIMARY] = 7;
    auto count = [](const CChar* view, uint32_t type, uint32_t key) {
        unsigned n = 0;
        for (const IAgentView::LinkObject* o = view->m_linkObjects.Head(); o; o = view->m_linkObjects.Next(o))
            n += o->type == type && o->key == key;
        return n;
    };

    // The profession prop stays while the looping emote plays and goes with its end; an aura stays.
    CChar* view = MakeChar(5);
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(AV_TEST_MODEL_FILE, path);
    ASSERT_TRUE(view->AttachObject(AV_LINK_AURA, 3, path, 1, AV_ATTACH_NOT_LOADED));
    view->PlayEmote(MDL_CHAR_SEQ_EMOTE, 0x11, 0);
    ASSERT_EQ(view->m_animation, 13u);
    ASSERT_EQ(count(view, AV_LINK_PROFESSION, 0), 1u);
    EXPECT_TRUE(view->m_viewFlags & AV_CHAR_PROF_PROP);
    Frame(0.1f);
    EXPECT_EQ(count(view, AV_LINK_PROFESSION, 0), 1u);
    view->PlayAnimation(2);
    Frame(0.1f);
    EXPECT_EQ(count(view, AV_LINK_PROFESSION, 0), 0u);
    EXPECT_EQ(count(view, AV_LINK_AURA, 3), 1u);
    EXPECT_FALSE(view->m_viewFlags & AV_CHAR_PROF_PROP);

    // A dance the model lacks rests at once: its dancer ghost ends with the next frame.
    const unsigned ghosts = AvGhostLiveCount();
    AvCharGetData(6)->primary = 7;
    CChar* dancer = MakeChar(6, 50, 0, DANCER_CLASS);
    dancer->PlayEmote(DANCE, 0x12, 0);
    ASSERT_TRUE(dancer->m_viewFlags & AV_CHAR_DANCER);
    EXPECT_EQ(AvGhostLiveCount(), ghosts + 1);
    EXPECT_EQ(dancer->m_animation, 2u);
    Frame(0.1f);
    EXPECT_FALSE(dancer->m_viewFlags & AV_CHAR_DANCER);
    EXPECT_EQ(AvGhostLiveCount(), ghosts);

    // A character removed while its dancer dances takes the dancer with it.
    dancer->PlayEmote(DANCE, 0x12, 0);
    ASSERT_EQ(AvGhostLiveCount(), ghosts + 1);
    AvCharRemove(6);
    Frame(0.1f);
    EXPECT_EQ(AvGhostLiveCount(), ghosts);
}

} // namespace
