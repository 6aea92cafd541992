// AvGadgetTest.cpp: the gadget view on a running agent view: its kind's model and scale, the open, closed and
// launch animations with the triggers they time, the projectiles and callback points queued on it, its tint,
// team, hidden switch, filter and name tag, the API's handling of agents without a gadget view, and the
// music states handed to the sound engine.
#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/MdlSkeletonExpand.h"
#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Engine/Model/Tests/MdlWriter.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Text/Text.h"
#include "Tools/Pack/PackItemArt.h"
#include "Vq/AgentView/AvCharAction.h"
#include "Vq/AgentView/AvItem.h"
#include "Vq/AgentView/Tests/AvTestScene.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstText.h"

#include <string>
#include <utility>
#include <vector>

using IAgentView::CGadget;

namespace {

constexpr uint32_t GADGET_TEST_MODEL = 700300;
constexpr int32_t NO_EVENT = -1;

class AvGadgetTest : public AvTestScene {
protected:
    // A gadget model file: sequences {id, tick of its execute event or NO_EVENT}, each 0.5 s long, and the
    // launch point 50 units up.
    static void StoreModel(uint32_t fileId, const std::vector<std::pair<uint32_t, int32_t>>& sequences) {
        MdlPackDesc pack;
        pack.sectionFlags |= 0x100 | 0x8;
        pack.points = {{AV_GADGET_LAUNCH_POINT, {0, 0, -50}}};
        pack.sequences.clear();
        for (const auto& [id, tick] : sequences) {
            const uint8_t first = (uint8_t)pack.events.size();
            if (tick != NO_EVENT) pack.events.push_back({(uint32_t)tick, (uint8_t)AV_GADGET_EVENT_EXECUTE});
            pack.sequences.push_back({id, {0, 50000}, first, (uint8_t)pack.events.size()});
        }
        const std::vector<uint8_t> packed = MdlWritePackedSkeleton(pack);
        MdlDesc desc;
        uint32_t classFlags = 0, cylinderCount = 0;
        unsigned files = 0;
        std::vector<uint8_t> cylinders;
        std::vector<std::u16string> names;
        ASSERT_EQ(MdlDecompSkeleton(packed.data(), packed.data() + packed.size(), &desc.skeletonChunk, u"gadget",
                                    &classFlags, &cylinderCount, nullptr, &cylinders, &files, &names),
                  1u);
        const std::vector<uint8_t> file = MdlWriteFile(desc);
        HFile out = FileOpenId(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        FileWrite(out, file.data(), (unsigned)file.size());
        HandleClose(out);
    }
    // A gadget agent at (x, 0) of kind with its view.
    static CGadget* Make(uint32_t agent, uint32_t kind, float x = 0) {
        CreateAgent(agent, x, 0);
        AvGadgetCreate(agent, kind);
        return static_cast<CGadget*>(AvManagerFindGadget(agent));
    }
    static void SetKind(uint32_t kind, uint32_t model, uint32_t value = 0x2, uint32_t percent = 100) {
        g_avTestModules.gadgetKinds[kind] = {model, value, percent};
    }
    static unsigned Count(const TList<IAgentView::ActionChar>& list) {
        unsigned count = 0;
        for (const IAgentView::ActionChar* a = list.Head(); a; a = list.Next(a)) ++count;
        return count;
    }
    static unsigned Triggers(const CGadget* gadget, int32_t type) {
        unsigned count = 0;
        for (const IAgentView::CTrigger* t = gadget->m_triggerList.Head(); t; t = gadget->m_triggerList.Next(t))
            count += t->GetType() == type;
        return count;
    }
};

TEST_F(AvGadgetTest, TheKindGivesModelScaleAndFilter) {
    StoreModel(GADGET_TEST_MODEL, {{AV_GADGET_SEQ_CLOSED, NO_EVENT}});
    const struct {
        uint32_t percent, value;
        float scale;
        uint32_t passes; // the filter with AV_VIEW_GADGET
    } cases[] = {
        {100, 0x2, 1.0f, AV_VIEW_GADGET}, // 100 % keeps the model's own scale
        {50, 0x4, 0.5f, AV_VIEW_GADGET},
        {250, 0x1, 2.5f, 0}, // neither 0x2 nor 0x4: never found
        {100, 0x0, 1.0f, 0},
    };
    uint32_t agent = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        SetKind(agent, GADGET_TEST_MODEL, c.value, c.percent);
        CGadget* gadget = Make(agent, agent);
        ASSERT_NE(gadget, nullptr);
        ASSERT_NE(gadget->m_model, nullptr);
        EXPECT_FLOAT_EQ(gadget->m_scale, c.scale);
        EXPECT_EQ(AvGadgetGetValue(agent), c.value);
        unsigned priority = 7;
        EXPECT_EQ(gadget->Filter(AV_VIEW_GADGET | AV_VIEW_ITEM, &priority), c.passes);
        EXPECT_EQ(priority, 0u);
        EXPECT_EQ(gadget->Filter(AV_VIEW_ITEM, &priority), 0u);
        ++agent;
    }
    // The hidden switch keeps filters away and takes the highlight off; off again it is found.
    CGadget* gadget = static_cast<CGadget*>(AvManagerFindGadget(5));
    unsigned priority = 0;
    gadget->SetHighlighted(true);
    AvGadgetSetMarked(5, 1);
    EXPECT_EQ(gadget->Filter(AV_VIEW_GADGET, &priority), 0u);
    EXPECT_EQ(gadget->m_flags & AV_FLAG_HIGHLIGHTED, 0u);
    AvGadgetSetMarked(5, 0);
    EXPECT_EQ(gadget->Filter(AV_VIEW_GADGET, &priority), AV_VIEW_GADGET);

    // A kind the gadget module lacks: the view exists without a model, and says so.
    GrLogCapture log;
    CGadget* bare = Make(20, 99);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->m_model, nullptr);
    EXPECT_EQ(log.Count(LOG_ERROR, "kind 99"), 1u);
    EXPECT_EQ(bare->Render(false, 0.1f, nullptr), 0u);
}

TEST_F(AvGadgetTest, LaunchFiresTriggerFifteenAtTheExecuteEvent) {
    const struct {
        const char* name;
        std::vector<std::pair<uint32_t, int32_t>> sequences;
        unsigned lacksAnimation, lacksTrigger;
        float launchAt; // seconds until trigger 15 fires
    } cases[] = {
        {"launch sequence", {{AV_GADGET_SEQ_CLOSED, NO_EVENT}, {AV_GADGET_SEQ_LAUNCH, 20000}}, 0, 0, 0.2f},
        {"first sequence instead", {{0x1234, 30000}, {AV_GADGET_SEQ_CLOSED, NO_EVENT}}, 1, 0, 0.3f},
        {"first sequence without event", {{0x1234, NO_EVENT}}, 1, 1, 0},
    };
    uint32_t agent = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreModel(GADGET_TEST_MODEL + agent, c.sequences);
        SetKind(agent, GADGET_TEST_MODEL + agent);
        CGadget* gadget = Make(agent, agent);
        ASSERT_NE(gadget, nullptr);
        GrLogCapture log;
        AvGadgetLaunch(agent);
        EXPECT_EQ(log.Count(LOG_ERROR, "Gadget lacks launch animation"), c.lacksAnimation);
        EXPECT_EQ(log.Count(LOG_ERROR, "Gadget launch animation lacks execute trigger"), c.lacksTrigger);
        AvGadgetQueueProjectile(agent, {400, 0, 0}, 0.5f, 0, 77);
        // The projectile joined the launch's trigger: nothing leaves before the event.
        EXPECT_EQ(Triggers(gadget, AV_GADGET_TRIGGER_LAUNCH), 1u);
        if (c.launchAt > 0) {
            Frame(c.launchAt - 0.05f);
            EXPECT_EQ(Count(gadget->m_actionQueue), 1u);
        }
        Frame(0.1f);
        EXPECT_EQ(Triggers(gadget, AV_GADGET_TRIGGER_LAUNCH), 0u);
        EXPECT_EQ(Count(gadget->m_actionQueue), 0u) << "the projectile left";
        EXPECT_EQ(Triggers(gadget, AV_GADGET_TRIGGER_CALLBACK), 1u) << "its landing waits";
        ++agent;
    }
}

TEST_F(AvGadgetTest, CallbackPointsLandWithTheProjectileQueuedBeforeThem) {
    StoreModel(GADGET_TEST_MODEL, {{AV_GADGET_SEQ_CLOSED, NO_EVENT}});
    SetKind(1, GADGET_TEST_MODEL);
    CGadget* gadget = Make(5, 1);
    ASSERT_NE(gadget, nullptr);
    const unsigned liveBefore = AvCharRecordLiveCount();
    AvGadgetQueueProjectile(5, {300, 0, 0}, 0.5f, 0, 40);
    AvGadgetQueueCallbackPoint(5, 40, 1);
    AvGadgetQueueProjectile(5, {300, 100, 0}, 1.0f, 0, 41);
    AvGadgetQueueCallbackPoint(5, 41, 1);
    AvGadgetQueueCallbackPoint(5, 42, 1);
    EXPECT_EQ(Count(gadget->m_actionQueue), 5u);
    Frame(0.05f); // trigger 15 (due at once) launches both; the callback points wait for their landing
    EXPECT_EQ(Count(gadget->m_actionQueue), 3u);
    EXPECT_EQ(Triggers(gadget, AV_GADGET_TRIGGER_CALLBACK), 2u);
    Frame(0.4f);
    EXPECT_EQ(Count(gadget->m_actionQueue), 3u) << "nothing lands before its projectile";
    Frame(0.1f);
    EXPECT_EQ(Count(gadget->m_actionQueue), 2u) << "the first landed with its callback point";
    Frame(0.5f);
    EXPECT_EQ(Count(gadget->m_actionQueue), 0u) << "the second landed with both of its";
    EXPECT_EQ(gadget->m_triggerList.Head(), nullptr);

    // A callback point alone lands at the next frame.
    AvGadgetQueueCallbackPoint(5, 50, 1);
    EXPECT_EQ(Count(gadget->m_actionQueue), 1u);
    Frame(0.01f);
    EXPECT_EQ(Count(gadget->m_actionQueue), 0u);
    // A flight time from the server that is no number launches nothing and lands at once.
    GrLogCapture log;
    AvGadgetQueueProjectile(5, {300, 0, 0}, NAN, 0, 51);
    AvGadgetQueueCallbackPoint(5, 51, 1);
    Frame(0.01f);
    EXPECT_EQ(log.Count(LOG_ERROR, "CGadget::LaunchProjectile"), 1u);
    Frame(0.01f);
    EXPECT_EQ(Count(gadget->m_actionQueue), 0u);

    // Whatever is queued when the view goes is freed with it (the world character's own copies stay).
    AvGadgetLaunch(5);
    AvGadgetQueueProjectile(5, {300, 0, 0}, 2.0f, 0, 60);
    AvGadgetQueueCallbackPoint(5, 60, 1);
    AvGadgetRemove(5);
    // The world character completes its own copies of the callback points by itself.
    Frame(0.01f);
    Frame(0.01f);
    EXPECT_EQ(AvCharRecordLiveCount(), liveBefore);
}

TEST_F(AvGadgetTest, OpenAndCloseSetTheOpenFlagAndTheOpeningRevealsDrops) {
    StoreModel(GADGET_TEST_MODEL, {{AV_GADGET_SEQ_OPEN, 10000}, {AV_GADGET_SEQ_CLOSED, NO_EVENT}});
    StoreModel(GADGET_TEST_MODEL + 1, {{0x1234, NO_EVENT}}); // neither closed nor id 0
    SetKind(1, GADGET_TEST_MODEL);
    SetKind(2, GADGET_TEST_MODEL + 1);
    CGadget* chest = Make(5, 1);
    CGadget* bare = Make(6, 2);
    ASSERT_NE(chest, nullptr);
    ASSERT_NE(bare, nullptr);
    // An item the chest drops stays hidden until the open trigger (the sequence's event at 0.1 s).
    g_avTestModules.items[300] = {AV_TEST_MODEL_FILE, 0, 0, 0, 0, AV_ITEM_DATA_NO_GLOW};
    CreateAgent(7, 20, 0);
    AvItemDrop(7, 5);
    AvItemCreate(7, 300);
    auto* item = static_cast<IAgentView::CItem*>(AvManagerFindItem(7));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_flags & AV_ITEM_SHOWN, 0u);
    AvGadgetSetActive(5, 0);
    EXPECT_TRUE(chest->IsOpen());
    Frame(0.05f);
    EXPECT_EQ(item->m_flags & AV_ITEM_SHOWN, 0u);
    Frame(0.1f);
    EXPECT_NE(item->m_flags & AV_ITEM_SHOWN, 0u);

    AvGadgetSetIdle(5, 0x8);
    EXPECT_FALSE(chest->IsOpen());
    EXPECT_EQ(chest->m_animFlags, 0x8u);
    // Without an open sequence the opening still times its trigger (at once); without a closed sequence and
    // a sequence of id 0 the closing only clears the flag.
    AvGadgetSetActive(6, 0);
    EXPECT_TRUE(bare->IsOpen());
    AvGadgetSetIdle(6, 0);
    EXPECT_FALSE(bare->IsOpen());
}

TEST_F(AvGadgetTest, TheContentPacksGadgetOpensAndLaunchesFromItsPoint) {
    SetKind(1, PACK_GADGET_MODEL_ID);
    CGadget* gadget = Make(5, 1, 100);
    ASSERT_NE(gadget, nullptr);
    MathVec3 point;
    Frame(0.01f); // placed and animated once
    ASSERT_EQ(gadget->GetActionPoint(AV_GADGET_LAUNCH_POINT, &point), 1u);
    EXPECT_NEAR(point.x, 100, 0.5f);
    EXPECT_LT(point.z, gadget->m_position.z) << "above the ground";
    GrLogCapture log;
    AvGadgetLaunch(5);
    AvGadgetQueueProjectile(5, {400, 0, 0}, 0.5f, 0, 1);
    Frame(PACK_GADGET_LAUNCH_EVENT_TICKS / 100000.0f - 0.05f);
    EXPECT_EQ(Count(gadget->m_actionQueue), 1u);
    Frame(0.1f);
    EXPECT_EQ(Count(gadget->m_actionQueue), 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "Gadget"), 0u);
}

TEST_F(AvGadgetTest, TintTeamAndNameTag) {
    StoreModel(GADGET_TEST_MODEL, {{AV_GADGET_SEQ_CLOSED, NO_EVENT}});
    SetKind(1, GADGET_TEST_MODEL);
    CGadget* gadget = Make(5, 1);
    ASSERT_NE(gadget, nullptr);
    AvGadgetSetColor(5, 3);
    EXPECT_EQ(gadget->m_color, 3u);
    AvGadgetSetColor(5, 0);
    EXPECT_EQ(gadget->m_color, 0u);

    // A team the match lacks, or any team off a game map, changes nothing.
    g_avTestModules.teamParties[0x77] = 4;
    g_avTestModules.teamValues[4] = 2;
    GrLogCapture log;
    AvGadgetSetTeam(5, 0x78);
    g_avTestModules.mapKind = MISSION_MAP_OUTPOST;
    AvGadgetSetTeam(5, 0x77);
    EXPECT_EQ(log.Count(LOG_ERROR, "CGadget::ApplyTeamEmblem"), 2u);
    EXPECT_EQ(gadget->m_teamToken, 0u);
    g_avTestModules.mapKind = MISSION_MAP_GAME;
    AvGadgetSetTeam(5, 0x77);
    EXPECT_EQ(gadget->m_teamToken, 0x77u);
    EXPECT_EQ(gadget->m_color, 2u) << "without an emblem texture the team's colour tints it";

    // The server's name enters the tag as a literal only (control words are dropped), the parameter of a text
    // that shows it, so that the tag is a whole coded text, which the label shows.
    g_avTestModules.gadgetNames[5] = std::u16string(u"Ga") + char16_t(2) + u"te";
    AvNameTag first, second;
    gadget->GetNameTag(&first, &second);
    ASSERT_NE(first.text, nullptr);
    const std::u16string expected = {WORD_VALUE_BASE + 1, WORD_VALUE_BASE + TEXT_PARAM_STR1, u'G', u'a', u't', u'e',
                                     TERM_INTERMEDIATE};
    EXPECT_EQ(std::u16string(first.text), expected);
    EXPECT_TRUE(TextValidateCoded(first.text));
    EXPECT_EQ(first.alwaysShow, 0u);
    EXPECT_EQ(first.color, 0xFFFFFF00u);
    EXPECT_EQ(first.proximityColor, 0xC0FFFF00u);
    EXPECT_EQ(second.text, nullptr);
    g_avTestModules.gadgetNames.erase(5);
    gadget->GetNameTag(&first, nullptr);
    EXPECT_EQ(first.text, nullptr);
}

TEST_F(AvGadgetTest, TheApiReplacesAndIgnoresViewsAsTheServerMayName) {
    SetKind(1, 0);
    ASSERT_NE(Make(5, 1), nullptr);
    MakeChar(6);
    GrLogCapture log;
    // A second gadget view replaces the first; a gadget on a character's agent replaces it too.
    AvGadgetCreate(5, 1);
    AvGadgetCreate(6, 1);
    EXPECT_EQ(log.Count(LOG_ERROR, "Agentview type 512 replaced by gadget"), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "Agentview type 219 replaced by gadget"), 1u);
    EXPECT_EQ(AvGetType(6), (uint32_t)AV_VIEW_GADGET);
    // Operations on agents without a gadget view: logged where the server addressed a view, else ignored.
    for (uint32_t agent : {40u, 41u}) {
        AvGadgetSetColor(agent, 1);
        AvGadgetSetTeam(agent, 1);
        AvGadgetSetActive(agent, 0);
        AvGadgetSetIdle(agent, 0);
        AvGadgetSetMarked(agent, 1);
        AvGadgetLaunch(agent);
        AvGadgetQueueProjectile(agent, {1, 2, 3}, 1, 0, 0);
        AvGadgetQueueCallbackPoint(agent, 1, 1);
    }
    EXPECT_EQ(log.Count(LOG_ERROR, "has no gadget view"), 8u);
    EXPECT_EQ(log.Count(LOG_ERROR, "Gadget lacks launch animation"), 0u);
}

// The music table with a distinct pair per state, for the test's life; the placeholder rows again at the end.
class AvGadgetTestMusic {
public:
    AvGadgetTestMusic() { Load(true); }
    ~AvGadgetTestMusic() { Load(false); }
    static uint32_t Key(unsigned state) { return 0x100 + state; }
    static uint32_t Value(unsigned state) { return 0x200 + state; }

private:
    static void Load(bool pairs) {
        const ConstTableList list = ConstTextTables();
        for (unsigned i = 0; i < list.count; ++i) {
            const ConstTable& table = list.tables[i];
            if (table.chunkId != CONST_CHUNK_TEXT + 14) continue; // 23 x {key, value}
            TArray<uint8_t> bytes;
            ConstWriter writer(&bytes);
            if (pairs) {
                for (unsigned state = 0; state < CONST_MUSIC_PARAMS; ++state) {
                    writer.U32(Key(state));
                    writer.U32(Value(state));
                }
            } else {
                table.writePlaceholder(writer);
            }
            ConstReader reader(bytes.Ptr(), bytes.Count());
            ASSERT_TRUE(table.read(reader));
            table.commit();
            return;
        }
        FAIL() << "no music table";
    }
};

TEST_F(AvGadgetTest, MusicStatesSetTheirPairAndLargerOnesAreIgnored) {
    AvGadgetTestMusic music;
    for (unsigned state : {0u, 7u, CONST_MUSIC_PARAMS - 1}) {
        SCOPED_TRACE(state);
        AvSetMusicState(state);
        EXPECT_EQ((uint32_t)SndGetValue(SND_VALUE_MUSIC_A), AvGadgetTestMusic::Key(state));
        EXPECT_EQ((uint32_t)SndGetValue(SND_VALUE_MUSIC_B), AvGadgetTestMusic::Value(state));
    }
    GrLogCapture log;
    for (unsigned state : {CONST_MUSIC_PARAMS, 0xFFFFu}) AvSetMusicState(state);
    EXPECT_EQ(log.Count(LOG_ERROR, "AvSetMusicState"), 2u);
    EXPECT_EQ((uint32_t)SndGetValue(SND_VALUE_MUSIC_A), AvGadgetTestMusic::Key(CONST_MUSIC_PARAMS - 1));
    EXPECT_EQ((uint32_t)SndGetValue(SND_VALUE_MUSIC_B), AvGadgetTestMusic::Value(CONST_MUSIC_PARAMS - 1));
}

} // namespace
