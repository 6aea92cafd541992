// AvFightSceneTest.cpp: the game peer's fight as the character module hands it to the agent view, on the
// fixture map: the peer's character records (attack speed, the foe's blow, the player's skill and its
// projectile) decoded by the module's own handlers, the views' frames drawn by the recording back end or by
// the GL ES 3 back end headless. The foe's attack sequence plays at the rate its attack speed asks for and
// strikes at the release time; the projectile's model flies the flat-ground arc (curvature 720 through the
// launch point and the ground below the target) while the foe's damage, bound to it, shows from its launch;
// and the GL ES 3 picture shows the projectile's colour where the test projects those arc positions, and
// nowhere else.
#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Agent/Tests/AgTestAgent.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Net/Peers/PeerCharScript.h"
#include "Platform/Window/PlatWindow.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackCharacter.h"
#include "Tools/Pack/PackTexture.h"
#include "Tools/Pack/PackZones.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvCharAnim.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/AgentView/AvProj.h"
#include "Vq/AgentView/AvTrigger.h"
#include "Vq/AgentView/Tests/AvTestContext.h"
#include "Vq/Char/CharMsgRecv.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Const/ConstSkill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FIGHT_MAP_ID = 0x6100;
constexpr uint32_t FIGHT_MODEL_FILE = 700001; // the fixture character
constexpr uint32_t FIGHT_CLASS_INDEX = 2;     // both fighters are of this class
constexpr uint32_t FIGHT_PROJ_FILE = 910301, FIGHT_PROJ_TEXTURE = 910302;
// No colour of the characters or the background is this green; the projectile is a box 16 units wide.
constexpr uint32_t FIGHT_PROJ_ARGB = 0xFF20E040;
constexpr float FIGHT_PROJ_HALF = 8;
constexpr uint32_t FIGHT_FRAME_MS = 16;
constexpr float FIGHT_FRAME = FIGHT_FRAME_MS / 1000.0f;
constexpr float FIGHT_TICKS_PER_SECOND = 100000; // model time
// Where the peer's fight puts the two: the player at the origin, the foe 300 units along x (the projectile's
// target in the peer's record).
constexpr float FIGHT_FOE_X = 300;

// The picture: the camera south of the fight, level with the arc's middle, looking north.
constexpr unsigned FIGHT_WIDTH = 320, FIGHT_HEIGHT = 240;
constexpr uint32_t FIGHT_BACKGROUND = 0xFF183018;
constexpr float FIGHT_FOV = 0.65f, FIGHT_DEPTH = 10000;
constexpr float FIGHT_EYE_DISTANCE = 600, FIGHT_EYE_RAISE = 150;
// Pixels of the projectile lie within this many of its projected centre (the box spans about 10).
constexpr float FIGHT_PIXEL_REACH = 16;

int32_t FightListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return FrameCallBaseProc(hdr, msg, result);
}

// The projectile: one still node, a box of one plain colour, the flight animation.
std::vector<uint8_t> FightProjectileModel() {
    MdlPackDesc skeleton;
    skeleton.sectionFlags = 0x10;
    skeleton.sequences = {MdlPackSequence{}};
    skeleton.sequences[0].id = AV_PROJ_FLIGHT_ANIMATION;
    MdlPackGeometry geometry;
    geometry.layered = {MdlDescLayeredMtl{0x1, 0, 0, {MdlDescStage{}}}}; // no culling
    MdlPackGeoset box;
    for (unsigned c = 0; c < 8; ++c)
        box.positions.insert(box.positions.end(), {c & 1 ? FIGHT_PROJ_HALF : -FIGHT_PROJ_HALF,
                                                   c & 2 ? FIGHT_PROJ_HALF : -FIGHT_PROJ_HALF,
                                                   c & 4 ? FIGHT_PROJ_HALF : -FIGHT_PROJ_HALF});
    const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces) box.indices.insert(box.indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
    geometry.geosets = {box};
    wchar texture[FILE_ID_PATH_CHARS];
    FileIdToPath(FIGHT_PROJ_TEXTURE, texture);
    return MdlWritePackedContainer(2, {{3000, MdlWritePackedGeometry(geometry)},
                                       {3001, MdlWritePackedSkeleton(skeleton)},
                                       {3003, MdlWritePackedNameList({texture})}});
}

// The effect table's rows: the placeholder's, with effect's model file set to fileId (0: the placeholder).
void FightSetEffectFile(uint32_t effect, uint32_t fileId) {
    const ConstTable& table = ConstSkillTables().tables[1];
    ASSERT_EQ(table.chunkId, CONST_CHUNK_SKILL + 1) << "the effects";
    TArray<uint8_t> rows;
    ConstWriter writer(&rows);
    table.writePlaceholder(writer);
    ASSERT_EQ(rows.Count(), table.count * table.recordBytes);
    memcpy(rows.Ptr() + effect * table.recordBytes + 4, &fileId, 4); // {effect id, file id, ...}
    ConstReader reader(rows.Ptr(), rows.Count());
    ASSERT_TRUE(table.read(reader));
    table.commit();
}

// Hands a peer record to the character module's handler of its id, as the message layer does once it has
// decoded it.
bool FightDeliver(const PeerGameStep& step) {
    uint32_t id;
    memcpy(&id, step.record.data(), 4);
    const struct {
        const CharMsgRecvRow* rows;
        unsigned count;
    } groups[] = {{CHAR_MSG_RECV_48, CHAR_MSG_RECV_48_COUNT},
                  {CHAR_MSG_RECV_112, CHAR_MSG_RECV_112_COUNT},
                  {CHAR_MSG_RECV_200, CHAR_MSG_RECV_200_COUNT}};
    for (const auto& group : groups)
        for (unsigned i = 0; i < group.count; ++i)
            if (group.rows[i].id == id) return group.rows[i].handler(step.record.data(), nullptr) != 0;
    ADD_FAILURE() << "no handler of message " << id;
    return false;
}

// What a frame showed of the foe's sequence and of the projectile.
struct FightShown {
    double clock;        // the agent view's clock after the frame's update
    unsigned animation;  // the foe's
    int seqIndex;        // the foe's model's playing sequence
    int32_t ticks;       // and its time
    bool flying;         // a projectile was drawn
    MathVec3 projectile; // where its model was placed
};

class AvFightSceneTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (m_started) {
            AvShutdown();
            AgentClearAll(1);
            MapUnload();
            if (m_keeper) HandleClose(m_keeper);
            ModelShutdown();
            FightSetEffectFile(PEER_CHAR_FIGHT_PROJECTILE, 0);
        }
        if (m_hooksSaved) {
            g_avModuleHooks.missionGetFlags = m_hooks.missionGetFlags;
            g_avModuleHooks.missionGetId = m_hooks.missionGetId;
            g_avModuleHooks.missionGetType = m_hooks.missionGetType;
        }
        // Why before the event context: the device's window goes with it, and its last messages must reach
        // this context, not the next test's.
        m_gl.reset();
        m_event.Close();
        ArchiveSetDefault(nullptr);
        m_archive.Close();
    }

    // The fixture map with the fighters of the fixture character's class standing on it, the projectile's
    // effect row naming the projectile model, and the agent view started; with gles the GL ES 3 device is
    // the current one, else the recording back end's.
    void Start(bool gles) {
        ASSERT_NO_FATAL_FAILURE(m_archive.Open("AvFightScene"));
        ArchiveSetDefault(m_archive.Archive());
        // Why: an earlier test of the program that closed its window left the window system's quit message
        // waiting; it is not this test's.
        PlatMsg waiting;
        while (PlatWindowPeek(&waiting, true)) {
        }
        ASSERT_NO_FATAL_FAILURE(m_event.Open(FightListener, {}));
        if (gles) {
            m_gl = std::make_unique<GlHeadless>();
            ASSERT_TRUE(m_gl->Open(FIGHT_WIDTH, FIGHT_HEIGHT));
        }
        m_gles = gles;
        std::string error;
        ASSERT_TRUE(PackFixtureMap(m_archive.Archive(), FIGHT_MAP_ID, &error)) << error;
        ASSERT_TRUE(PackCharacter(FIGHT_MODEL_FILE, &error)) << error;
        PackWriteArchiveFile(nullptr, FIGHT_PROJ_TEXTURE, PackPlainTexture(FIGHT_PROJ_ARGB));
        ASSERT_TRUE(PackModelFile(FIGHT_PROJ_FILE, FightProjectileModel()));
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(FIGHT_MAP_ID, path);
        MapLoad(path, 0, nullptr, nullptr);
        MathRect rect;
        MapGetRect(&rect);
        AgentSetWorldRect(rect);
        MapVisSetAllVisible();
        m_started = true;
        // Why a model held by the test: the projectile is made only from a model file that is ready, and
        // nothing in this fight preloads it (the skill names no effect models).
        FileIdToPath(FIGHT_PROJ_FILE, path);
        const MathVec3 origin = {0, 0, 0};
        m_keeper = ModelCreate(path, &origin, 0, nullptr);
        ASSERT_TRUE(m_keeper && ModelIsLoaded(m_keeper));
        ASSERT_NO_FATAL_FAILURE(FightSetEffectFile(PEER_CHAR_FIGHT_PROJECTILE, FIGHT_PROJ_FILE));

        // Why: no mission is entered here, and the mission module answers the current mission's data only
        // inside one; its other answers and every other module's entries stay the real ones.
        m_hooks = g_avModuleHooks;
        m_hooksSaved = true;
        g_avModuleHooks.missionGetFlags = nullptr;
        g_avModuleHooks.missionGetId = nullptr;
        g_avModuleHooks.missionGetType = nullptr;
        AgentRegisterDef(VQ_AGENTDEF_CHAR, CharCliCharFactory);
        const uint32_t data[CHAR_DATA_WORDS] = {FIGHT_MODEL_FILE, 0, 0, 0, 0, 0, 0, 1};
        CharCliNpcClassSet(FIGHT_CLASS_INDEX, data, nullptr);
        AvStartup();
        m_ground = MapGetAltitude({FIGHT_FOE_X / 2, 0, 0, 0}, 0);
        m_target = {FIGHT_FOE_X / 2, 0, m_ground - FIGHT_EYE_RAISE};
        m_eye = {m_target.x, -FIGHT_EYE_DISTANCE, m_target.z};
        AvSetCamera(m_eye, m_target);
        for (const auto& [agent, x] :
             {std::pair{PEER_CHAR_AGENT, 0.0f}, std::pair{PEER_CHAR_FOE, FIGHT_FOE_X}}) {
            AgAgentInit init = AgTestAgentInit(agent, x, 0);
            init.creationValue = CHAR_CLASS_MONSTER_BASE + FIGHT_CLASS_INDEX;
            AgTestAgentCreate(init);
        }
        m_player = AvManagerFindChar(PEER_CHAR_AGENT);
        m_foe = AvManagerFindChar(PEER_CHAR_FOE);
        ASSERT_TRUE(m_player && m_foe);
        ASSERT_TRUE(m_player->m_model && m_foe->m_model) << "the fighters show the fixture character";
        m_script = PeerCharFightScript();
        // A frame first: the views are placed and animated once, as in the game before any fight.
        Frame();
    }

    // The character records of the peer's fight due at script time ms (the agent engine's time messages
    // are left out: the frames advance the clocks), except those skip refuses.
    void Play(uint32_t ms, bool (*skip)(const PeerGameStep&) = nullptr) {
        for (const PeerGameStep& step : m_script) {
            if (step.timeMs == ms && !step.record.empty() && !(skip && skip(step))) {
                EXPECT_TRUE(FightDeliver(step)) << "a record of script time " << ms;
            }
        }
    }

    void Camera() const {
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, FIGHT_FOV, FIGHT_DEPTH,
                               (float)FIGHT_WIDTH / FIGHT_HEIGHT, GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        const MathVec3 up = {0, 0, -1};
        GrTransformLookAt(GR_TRANSFORM_VIEW, &m_eye, &m_target, &up);
    }

    // A frame of the game view: the agent engine's step, the views' update, their models drawn by the
    // current device's back end (read back into *picture when one is asked for). What it showed.
    FightShown Frame(GlPicture* picture = nullptr) {
        AgentUpdate(FIGHT_FRAME_MS);
        AvUpdate(FIGHT_FRAME);
        if (!m_launch && AvProjFlyingCount()) {
            // The launch: the arc starts at the player's hand as the frame's update found it.
            m_launch = true;
            EXPECT_TRUE(m_player->GetActionPoint(MDL_CHAR_POINT_HAND_1, &m_start));
            EXPECT_LT(m_start.z, MapGetAltitude({m_start.x, m_start.y, 0, 0}, 0))
                << "the hand above the ground";
        }
        Camera();
        TArray<HGrModel> models;
        unsigned before = 0, added = 0;
        AvPrepareRender(FIGHT_FRAME, &models, &before, &added);
        FightShown shown = {};
        shown.clock = AvTriggerGetClock();
        shown.animation = m_foe->m_animation;
        const MdlInstance* foe = MdlInstanceFromHandle(m_foe->m_model, "model");
        shown.seqIndex =
            foe->m_seqSlot.sequence
                ? (int)((foe->m_seqSlot.sequence - foe->m_skel->m_skeleton.m_sequences.data) / 23)
                : -1;
        shown.ticks = foe->m_seqSlot.time;
        shown.flying = AvProjFlyingCount() != 0;
        if (shown.flying && !models.Count()) ADD_FAILURE() << "a projectile flies but nothing is drawn";
        if (shown.flying && models.Count()) {
            // The projectile's model comes after the views' (and nothing streaks here): the last one drawn.
            GrModelLoadTransform(models[models.Count() - 1], 0);
            const GrMatrix* placed = GrTransformGetMatrix(GR_TRANSFORM_WORLD);
            shown.projectile = {placed->m[0][3], placed->m[1][3], placed->m[2][3]};
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        }
        const HGrDevice device = m_gles ? m_gl->Device() : m_event.Device();
        if (m_gles) m_gl->Clear(FIGHT_BACKGROUND);
        if (models.Count()) {
            GrModelsSetCamera(models.Count(), models.Ptr());
            GrDeviceDrawModels(device, models.Count(), models.Ptr(), 0);
        }
        if (picture)
            *picture = m_gl->Capture();
        else
            GrDeviceEndFrame(device);
        for (unsigned i = 0; i < models.Count(); ++i) HandleClose(models[i]);
        return shown;
    }

    // The arc the projectile flies over flat ground: from the launch point to the ground under the target
    // (less 24) in the flight time, curvature 720; its place t seconds after the launch.
    MathVec3 Arc(float t) const {
        const float T = PEER_CHAR_FIGHT_FLIGHT;
        const MathVec3 end = {FIGHT_FOE_X, 0, MapGetAltitude({FIGHT_FOE_X, 0, 0, 0}, 0) - 24};
        const float g = 720, vz = (end.z - m_start.z) / T - g * T;
        return {m_start.x + (end.x - m_start.x) * t / T, m_start.y + (end.y - m_start.y) * t / T,
                m_start.z + t * (vz + g * t)};
    }

    // The foe's attack sequence of the fixture (animation 41 in its weapon kind).
    int AttackIndex() const {
        uint32_t id = 0;
        unsigned index = 0;
        EXPECT_TRUE(AvCharAnimFind(m_foe->m_animSet, m_foe->m_weaponKind, 41, &id, &index));
        return (int)index;
    }

    CExeScratchArchive m_archive;
    CAvTestContext m_event;
    std::unique_ptr<GlHeadless> m_gl;
    bool m_gles = false, m_started = false;
    HModel m_keeper = nullptr;
    AvModuleHooks m_hooks = {}; // the entries as the modules filled them
    bool m_hooksSaved = false;
    IAgentView::CChar* m_player = nullptr;
    IAgentView::CChar* m_foe = nullptr;
    std::vector<PeerGameStep> m_script;
    float m_ground = 0;
    MathVec3 m_eye = {}, m_target = {};
    bool m_launch = false;
    MathVec3 m_start = {};
};

// The projectile-coloured pixels of a picture: green well above red and blue.
bool FightIsProjectile(const uint8_t* rgb) {
    return rgb[1] > rgb[0] + 60 && rgb[1] > rgb[2] + 60;
}

// The attack speeds the foe's blow is shown at: the peer's own (its messages 53), which leaves the fixture's
// sequence striking too early, so it waits and then plays at its own speed; and faster ones the test sends in
// the peer's place, which leave it striking too late, so it plays faster.
struct FightSpeedCase {
    const char* name;
    float interval, modifier; // 0: the peer's own message
    float waits;              // seconds from the blow to the attack sequence
    float scale;              // the sequence's speed
};
const FightSpeedCase s_fightSpeeds[] = {
    // release 1.0 s, strike 0.3 s: animation 35 first, the sequence 0.7 s later at its speed.
    {"the peer's 2 s", 0, 0, 0.7f, 1},
    // release 0.25 s: the strike moves from 0.3 to 0.25, the sequence plays 1.2 times as fast.
    {"interval 0.5 s", 0.5f, 1, 0, 1.2f},
    // the modifier scales as the interval does: release 0.2 s, 1.5 times as fast.
    {"modifier 0.2", 2, 0.2f, 0, 1.5f},
};

class AvFightSpeedTest : public AvFightSceneTest, public ::testing::WithParamInterface<FightSpeedCase> {};

bool FightIsFoesSpeed(const PeerGameStep& step) {
    uint32_t words[2];
    memcpy(words, step.record.data(), 8);
    return words[0] == CHAR_SRV_AGENT_VIEW_VALUES && words[1] == PEER_CHAR_FOE;
}

TEST_P(AvFightSpeedTest, TheFoesBlowPlaysItsSequenceAtTheScaledSpeed) {
    const FightSpeedCase& c = GetParam();
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Start(false));
    if (c.interval) {
        // The foe's attack speed in the peer's message, with the case's values.
        EXPECT_TRUE(FightDeliver(PeerCharRecord(CHAR_SRV_AGENT_VIEW_VALUES)
                                     .Word(PEER_CHAR_FOE)
                                     .Float(c.interval)
                                     .Float(c.modifier)
                                     .Step(0)));
    }
    Play(100, c.interval ? FightIsFoesSpeed : nullptr);
    const FightShown blow = Frame();
    if (c.waits) {
        EXPECT_EQ(blow.animation, 35u) << "waiting for the strike";
    }
    std::vector<FightShown> attack;
    for (unsigned frame = 0; frame < 100 && attack.size() < 4; ++frame) {
        const FightShown shown = frame ? Frame() : blow;
        if (shown.animation == 41) attack.push_back(shown);
    }
    ASSERT_EQ(attack.size(), 4u) << "the attack sequence played";
    EXPECT_EQ(attack[0].seqIndex, AttackIndex());
    // It starts in the first frame at or after the wait.
    EXPECT_GE(attack[0].clock - blow.clock, c.waits - 1e-4);
    EXPECT_LT(attack[0].clock - blow.clock, c.waits + FIGHT_FRAME);
    // Each frame moves the model's sequence on by the frame's time at the sequence's speed.
    for (unsigned i = 1; i < attack.size(); ++i) {
        EXPECT_EQ(attack[i].seqIndex, attack[0].seqIndex);
        EXPECT_NEAR(attack[i].ticks - attack[i - 1].ticks, FIGHT_FRAME * c.scale * FIGHT_TICKS_PER_SECOND, 2)
            << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Speeds, AvFightSpeedTest, ::testing::ValuesIn(s_fightSpeeds),
                         [](const ::testing::TestParamInfo<FightSpeedCase>& info) {
                             return std::to_string(info.index);
                         });

TEST_F(AvFightSceneTest, TheSkillsProjectileFliesTheFlatGroundArcInTheDrawnModel) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    Play(100);
    for (uint32_t ms = 0; ms < 100; ms += FIGHT_FRAME_MS) Frame();
    Play(200);
    std::vector<FightShown> flight;
    AvStatRecord waiting = {}, launched = {};
    for (unsigned frame = 0; frame < 200; ++frame) {
        const FightShown shown = Frame();
        if (shown.flying) {
            if (flight.empty()) AvGetHealth(PEER_CHAR_FOE, &launched);
            flight.push_back(shown);
        } else if (!flight.empty()) {
            break;
        } else {
            AvGetHealth(PEER_CHAR_FOE, &waiting);
        }
    }
    ASSERT_TRUE(m_launch) << "the projectile was launched";
    // The foe's damage, bound to the projectile, shows when the projectile leaves, not before.
    EXPECT_FLOAT_EQ(waiting.fraction, 1);
    EXPECT_NEAR(launched.fraction, 0.4f, 1e-5f);
    // It flies its second and ends: the frame whose flight passes the second ends it.
    EXPECT_EQ(flight.size(), (size_t)(PEER_CHAR_FIGHT_FLIGHT / FIGHT_FRAME));
    ASSERT_GE(flight.size(), 60u);
    // Flat ground under the whole arc: the curvature stays 720.
    for (float t = 0; t <= PEER_CHAR_FIGHT_FLIGHT; t += 0.1f) {
        const MathVec3 at = Arc(t);
        EXPECT_GT(MapGetAltitude({at.x, at.y, 0, 0}, 0), at.z) << "the ground lies below the arc at " << t;
    }
    // The model's place in three frames: just launched, at the top, near the target.
    for (unsigned k : {1u, 31u, 56u}) {
        SCOPED_TRACE(k);
        const MathVec3 expected = Arc(k * FIGHT_FRAME);
        const MathVec3& shown = flight[k - 1].projectile;
        EXPECT_NEAR(shown.x, expected.x, 0.05f);
        EXPECT_NEAR(shown.y, expected.y, 0.05f);
        EXPECT_NEAR(shown.z, expected.z, 0.05f);
    }
}

TEST_F(AvFightSceneTest, TheGlesPictureShowsTheProjectileWhereItsArcProjects) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    Play(100);
    for (uint32_t ms = 0; ms < 100; ms += FIGHT_FRAME_MS) Frame();
    Play(200);
    unsigned flown = 0;
    const unsigned shots[] = {10, 31, 50};
    unsigned shot = 0;
    for (unsigned frame = 0; frame < 200 && shot < std::size(shots); ++frame) {
        GlPicture picture;
        const bool capture = m_launch && flown + 1 == shots[shot];
        const FightShown shown = Frame(capture ? &picture : nullptr);
        if (!shown.flying) continue;
        ++flown;
        if (!capture) continue;
        ++shot;
        SCOPED_TRACE(flown);
        Camera();
        const MathVec3 at = Arc(flown * FIGHT_FRAME);
        float screen[2];
        GrTransformProjectPoint(screen, &at);
        const float px = (screen[0] + 1) / 2 * FIGHT_WIDTH, py = (1 - screen[1]) / 2 * FIGHT_HEIGHT;
        unsigned near = 0, far = 0;
        for (unsigned y = 0; y < picture.height; ++y)
            for (unsigned x = 0; x < picture.width; ++x) {
                if (!FightIsProjectile(picture.At(x, y))) continue;
                (std::hypot(x + 0.5f - px, y + 0.5f - py) <= FIGHT_PIXEL_REACH ? near : far) += 1;
            }
        EXPECT_GE(near, 12u) << "projectile pixels around " << px << "," << py;
        EXPECT_EQ(far, 0u) << "projectile pixels away from " << px << "," << py;
        if (HasFailure()) picture.SavePng(("AvFightScene" + std::to_string(flown)).c_str());
    }
    EXPECT_EQ(shot, std::size(shots)) << "the three pictures were taken";
}

} // namespace
