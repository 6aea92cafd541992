// AvGadgetTest.cpp: the gadget view's operations on a running agent view: what a gadget view keeps of its
// gadget, agents without a gadget view left alone, the launch of a view without its animation, and the music
// states handed to the sound engine.
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Sound/Snd.h"
#include "Vq/AgentView/AvItem.h"
#include "Vq/AgentView/Tests/AvTestScene.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstText.h"

#include <vector>

using IAgentView::CGadget;

namespace {

using AvGadgetTest = AvTestScene;

// A gadget agent with its view.
CGadget* AvGadgetTestMake(uint32_t agent, uint32_t kind) {
    AgTestAgentCreate(AgTestAgentInit(agent, 0, 0));
    AvGadgetCreate(agent, kind);
    return static_cast<CGadget*>(AvManagerFindGadget(agent));
}

TEST_F(AvGadgetTest, OperationsReachTheGadgetViewOnly) {
    CGadget* gadget = AvGadgetTestMake(5, 12);
    ASSERT_NE(gadget, nullptr);
    EXPECT_EQ(gadget->m_value, 12u);
    MakeChar(6);
    // Each operation on the gadget, on a character's agent and on an agent without a view.
    for (uint32_t agent : {5u, 6u, 40u}) {
        AvGadgetSetColor(agent, 3);
        AvGadgetSetTeam(agent, 0x1234);
        AvGadgetSetActive(agent, 0x21);
        AvGadgetSetMarked(agent, 1);
    }
    EXPECT_EQ(gadget->m_color, 3u);
    EXPECT_EQ(gadget->m_teamToken, 0x1234u);
    EXPECT_TRUE(gadget->m_active);
    EXPECT_EQ(gadget->m_animFlags, 0x21u);
    EXPECT_EQ(gadget->m_marked, 1u);
    EXPECT_EQ(AvGetType(6), AV_VIEW_CHAR);
    EXPECT_EQ(AvGetType(40), 0u);

    AvGadgetSetIdle(5, 0x20);
    AvGadgetSetMarked(5, 0);
    AvGadgetSetColor(5, 0);
    EXPECT_FALSE(gadget->m_active);
    EXPECT_EQ(gadget->m_animFlags, 0x20u);
    EXPECT_EQ(gadget->m_marked, 0u);
    EXPECT_EQ(gadget->m_color, 0u);
    AvGadgetRemove(5);
    EXPECT_EQ(AvGetType(5), 0u);
}

TEST_F(AvGadgetTest, LaunchWithoutTheAnimationIsLogged) {
    ASSERT_NE(AvGadgetTestMake(5, 1), nullptr);
    MakeChar(6);
    GrLogCapture log;
    AvGadgetLaunch(5); // the view has no model yet, so no launch sequence
    AvGadgetLaunch(6);
    AvGadgetLaunch(40);
    EXPECT_EQ(log.Count(LOG_ERROR, "Gadget lacks launch animation"), 1u);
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
