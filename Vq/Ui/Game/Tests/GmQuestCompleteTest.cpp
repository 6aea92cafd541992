// GmQuestCompleteTest.cpp: the completion display over scripted models, party flag, mission and chat on the
// fake clock: the model chosen for each kind of completion, the rewards' texts, the display closing after
// the animation, a second completion replacing the first, and completions without a model (outside the
// known combinations, or a model without its animation) showing their rewards alone. Then the same display
// over the real model calls and the fixture's completion models: each combination's file carries its
// animation, the sequence found and played, and a file without it (or no file) showing the rewards alone.
#include "Vq/Ui/Game/GmQuestComplete.h"

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Tools/Pack/PackCharacter.h"
#include "Tools/Pack/PackQuest.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/GmCinematicEffects.h"
#include "Vq/Ui/Game/GmViewUiMsgState.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Sends completion messages to a quest completion display and checks the models it plays, the
// texts in its child frames, its chat lines and the moment it closes. The first fixture fakes
// models, lights, mission and chat, with s_world as the state shared between the fakes and the
// test. A derived fixture swaps the model and light calls for the real ones, wrapped to record
// what passes through, over packed files in an archive of its own. Two plain tests check the
// choice of model without any frame. Time moves only by the passes the tests run.
struct CompleteWorld {
    std::map<uintptr_t, uint32_t> live;                // fake model -> file id
    std::vector<std::pair<uint32_t, uint32_t>> played; // file id, animation
    std::vector<std::u16string> chat;
    // Clearing sequences makes each model report that it lacks the animation asked for.
    bool partyFlag = false, inMission = true, sequences = true;
    // Fake model handles count up from 1, because 0 would be a null handle.
    uint32_t world = 0, nextModel = 1;
    unsigned errors = 0, lights = 0;
};
CompleteWorld* s_world;

// Copies coded text up to its terminator without decoding it. Null gives an empty string, so an
// absent text can be compared like any other.
std::u16string QcCoded(const wchar* coded) {
    std::u16string out;
    if (coded)
        for (const wchar* c = coded; *c; ++c) out += (char16_t)*c;
    return out;
}

// Counts only error lines that begin with the display's own prefix, so errors from frames or text
// do not disturb the checks for exactly one.
unsigned CompleteTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR && std::u16string(text).rfind(u"GmQuestComplete", 0) == 0) ++s_world->errors;
    return 0;
}

GmQuestCompleteCalls CompleteTestCalls() {
    GmQuestCompleteCalls calls = {};
    calls.modelCreate = [](uint32_t fileId) {
        const uintptr_t model = s_world->nextModel++;
        s_world->live[model] = fileId;
        return (HModel)model;
    };
    calls.modelPlay = [](HModel model, uint32_t animation) {
        // The lookup throws for a handle that is not live, so playing a released model fails the
        // test.
        s_world->played.push_back({s_world->live.at((uintptr_t)model), animation});
    };
    calls.modelSeconds = [](HModel, uint32_t, float* seconds) {
        *seconds = 1;
        // The length is set in either case; the return value alone says whether the sequence
        // exists.
        return s_world->sequences;
    };
    // Each release must remove exactly one live entry, so releasing a model twice fails here.
    calls.modelRelease = [](HModel model) { EXPECT_EQ(1u, s_world->live.erase((uintptr_t)model)); };
    calls.lightCreate = [] {
        // A balance, not a total: creation adds one and release takes one away, so it must be back
        // at 0 once the display is gone.
        ++s_world->lights;
        return (HGrLight)(uintptr_t)0x1000;
    };
    calls.lightRelease = [](HGrLight) { --s_world->lights; };
    calls.render = [](HModel, HGrLight, float) {};
    calls.partyFlag = [] { return s_world->partyFlag; };
    calls.mission = [](uint32_t* world, uint32_t* nameText) {
        *world = s_world->world;
        *nameText = 8;
        // The world and name are filled in even when the result says there is no mission, so a
        // display that ignored the result would still find a world to choose by.
        return s_world->inMission;
    };
    calls.chat = [](const wchar* coded) { s_world->chat.push_back(QcCoded(coded)); };
    return calls;
}

class GmQuestCompleteTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1024, 768);
        s_world = &m_world;
        m_calls = CompleteTestCalls();
        GmQuestCompleteSetCallsForTest(&m_calls);
        LogAddHandler(CompleteTestLog);
        InContext([this] {
            m_display = FrameCreate(0, 0x80, 8, GmQuestCompleteProc, 0, nullptr);
            FrameSetRect(m_display, {0, 0}, {1024, 768});
        });
    }
    void TearDown() override {
        // A display may have closed itself during the test, so it is destroyed only if it is still
        // valid.
        InContext([this] {
            if (FrameIsValid(m_display)) FrameDestroy(m_display);
        });
        // Checked after the display is gone: by then it must have released each model and light,
        // whichever way it ended.
        EXPECT_TRUE(m_world.live.empty());
        EXPECT_EQ(0u, m_world.lights);
        LogRemoveHandler(CompleteTestLog);
        GmQuestCompleteSetCallsForTest(nullptr);
        s_world = nullptr;
        FrameTest::TearDown();
    }
    // Broadcasts the message and runs one short pass, so the checks that follow see the display
    // after a frame.
    void Send(uint32_t msgId, const void* record) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr); });
        RunPass(16);
    }
    // Advances in steps of 100 ms, as running frames would, and rounds up to a whole pass:
    // Wait(0.75f) runs eight.
    void Wait(float seconds) {
        for (float t = 0; t < seconds; t += 0.1f) RunPass(100);
    }
    // A display whose destruction has begun counts as gone, even while its frame id is still
    // valid.
    bool Alive() {
        bool alive = false;
        InContext([&] { alive = FrameIsValid(m_display) && !FrameIsDestroying(m_display); });
        return alive;
    }
    // Gives an empty string when the display, the child or its text is missing. Where absence
    // itself matters, HasChild tells a missing child from an empty one.
    std::u16string ChildText(uint32_t code) {
        std::u16string text;
        InContext([&] {
            const uint32_t child = FrameIsValid(m_display) ? FrameGetChild(m_display, code) : 0;
            if (!child) return;
            TArray<wchar> coded;
            CtlTextMlGetCodedText(child, &coded);
            text = QcCoded(coded.Count() ? coded.Ptr() : nullptr);
        });
        return text;
    }
    bool HasChild(uint32_t code) {
        bool has = false;
        InContext([&] { has = FrameIsValid(m_display) && FrameGetChild(m_display, code) != 0; });
        return has;
    }
    // Builds the expected text through the same formatter the texts are coded with, so comparisons
    // work on coded text and need no decoding. Arguments come in pairs of parameter and value.
    template <typename... A> std::u16string Text(unsigned id, A... args) {
        std::u16string text;
        InContext([&] { text = QcCoded(TextFormat(id, args...)); });
        return text;
    }

    CompleteWorld m_world;
    GmQuestCompleteCalls m_calls;
    uint32_t m_display = 0;
};

} // namespace

TEST(GmQuestCompleteChooseModel, KindsOfCompletion) {
    constexpr uint32_t MEDAL = QUEST_COMPLETE_MSG_MISSION_MEDAL, NON = QUEST_COMPLETE_MSG_MISSION_NON_MEDAL;
    struct Case {
        const char* name;
        uint32_t msgId, medal, held, gained;
        bool party;
        uint32_t world;
        bool found;
        uint32_t file, animation;
    };
    // In held and gained, 1 stands for the primary and 2 for the secondary objective. Held 2 with
    // gained 1 is a primary won after the secondary: 0x36375250 with the party flag, 0xCB8A2E7F
    // without it. Medals use file 293044 with the party flag; without it the world decides, 175190
    // in world 2, 229493 in world 5 and no model in world 3.
    const Case cases[] = {
        {"quest", QUEST_COMPLETE_MSG_QUEST, 0, 0, 0, false, 0, true, 301094, 0x35E6AE29},
        {"listed quest", QUEST_COMPLETE_MSG_QUEST_LISTED, 0, 0, 0, true, 3, true, 301107, 0x35E6AE29},
        {"other", QUEST_COMPLETE_MSG_OTHER, 0, 0, 0, false, 0, true, 293044, 0xD08981E2},
        {"medal 1 party", MEDAL, 1, 0, 0, true, 4, true, 293044, 0xEED59343},
        {"medal 3 party", MEDAL, 3, 0, 0, true, 2, true, 293044, 0x3000A470},
        {"medal 1 world 2", MEDAL, 1, 0, 0, false, 2, true, 175190, 0x31E4DA33},
        {"medal 2 world 5", MEDAL, 2, 0, 0, false, 5, true, 229493, 0x36375250},
        {"medal 0", MEDAL, 0, 0, 0, false, 2, false, 0, 0},
        {"medal 4", MEDAL, 4, 0, 0, true, 2, false, 0, 0},
        {"medal in world 3", MEDAL, 1, 0, 0, false, 3, false, 0, 0},
        {"party, primary gained, secondary held", NON, 0, 2, 1, true, 0, true, 293044, 0x36375250},
        {"party, primary", NON, 0, 0, 1, true, 1, true, 293044, 0xEED59343},
        {"party, secondary only", NON, 0, 2, 0, true, 0, true, 293044, 0xEFFC3528},
        {"party, no flags", NON, 0, 0, 0, true, 0, false, 0, 0},
        {"solo, primary first", NON, 0, 0, 1, false, 0, true, 9179, 0xEED59343},
        {"solo, primary after secondary", NON, 0, 2, 1, false, 0, true, 9179, 0xCB8A2E7F},
        {"solo, secondary first", NON, 0, 0, 2, false, 1, true, 9179, 0xEFFC3528},
        {"solo, secondary after primary", NON, 0, 1, 2, false, 0, true, 9179, 0xB23844D1},
        {"solo, nothing gained", NON, 0, 3, 0, false, 0, false, 0, 0},
        {"non-medal in world 2", NON, 0, 0, 1, false, 2, false, 0, 0},
        {"another message", 0x10000154, 0, 0, 0, false, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        GmQuestCompleteModel model = {7, 7};
        EXPECT_EQ(c.found,
                  GmQuestCompleteChooseModel(c.msgId, c.medal, c.held, c.gained, c.party, c.world, &model))
            << c.name;
        // A refused combination promises nothing about the output, so file and animation are
        // compared only for a model that was found.
        if (!c.found) continue;
        EXPECT_EQ(c.file, model.fileId) << c.name;
        EXPECT_EQ(c.animation, model.animation) << c.name;
    }
}

TEST_F(GmQuestCompleteTest, PlainRewardTextsByTheValuesSet) {
    struct Case {
        uint32_t v1, v2, v3;
        std::u16string expected;
    };
    // The values that are not zero pick the text. With 1, 0, 3 the third value moves up into the
    // second parameter of text 64899. A first value of 0 gives text 3 without parameters, even
    // though the other two are set.
    const Case cases[] = {
        {1, 2, 3, Text(61803, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM1 + 1, 2, TEXT_PARAM_NUM1 + 2, 3)},
        {1, 2, 0, Text(61802, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM1 + 1, 2)},
        {1, 0, 3, Text(64899, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM1 + 1, 3)},
        {5, 0, 0, Text(1237, TEXT_PARAM_NUM1, 5)},
        {0, 2, 3, Text(3)},
    };
    for (const Case& c : cases) {
        // The record's fields stand as {kind, value 1, value 2, value 3}.
        const CharUiQuestNotifyEntry reward = {QUEST_COMPLETE_REWARD_PLAIN, c.v1, c.v2, c.v3};
        // One reward and the pointer to it. The last field, 0 here, holds the objectives gained
        // and matters for missions without medals.
        const GmQuestCompleteRecord record = {0, 1, &reward, 0, 0};
        // One display serves all the rows, so the chat is emptied to count only this row's line.
        m_world.chat.clear();
        Send(QUEST_COMPLETE_MSG_QUEST_LISTED, &record);
        EXPECT_EQ(c.expected, ChildText(QUEST_COMPLETE_CHILD_REWARDS)) << c.v1 << c.v2 << c.v3;
        ASSERT_EQ(1u, m_world.chat.size());
        EXPECT_EQ(c.expected, m_world.chat[0]);
    }
    EXPECT_EQ(0u, m_world.errors);
}

TEST_F(GmQuestCompleteTest, OnlyTheModelClosesAboutASecondAfterTheAnimation) {
    // No rewards and no notes, so the model is the only thing that keeps the display open.
    const GmQuestCompleteRecord record = {0, 0, nullptr, 0, 0};
    Send(QUEST_COMPLETE_MSG_QUEST, &record);
    ASSERT_EQ(1u, m_world.played.size());
    EXPECT_EQ(301094u, m_world.played[0].first);
    EXPECT_FALSE(HasChild(QUEST_COMPLETE_CHILD_NOTES));
    EXPECT_FALSE(HasChild(QUEST_COMPLETE_CHILD_REWARDS));
    EXPECT_TRUE(m_world.chat.empty()); // the quest message writes no chat line for its (absent) rewards
    // About 0.72 seconds after the message, short of the fake animation's one second.
    Wait(0.7f);
    EXPECT_EQ(1u, m_world.live.size());
    EXPECT_TRUE(Alive());
    Wait(0.5f); // the one-second animation is over
    EXPECT_TRUE(m_world.live.empty());
    EXPECT_EQ(0u, m_world.lights);
    // This brings the time to about 2.2 seconds: the model went at about one second and the
    // display about a second after it.
    Wait(1.0f);
    EXPECT_FALSE(Alive());
    EXPECT_EQ(0u, m_world.errors);
}

TEST_F(GmQuestCompleteTest, ASecondCompletionReplacesTheFirst) {
    const CharUiQuestNotifyEntry first = {QUEST_COMPLETE_REWARD_PLAIN, 1, 0, 0};
    const GmQuestCompleteRecord quest = {0, 1, &first, 0, 0};
    Send(QUEST_COMPLETE_MSG_QUEST, &quest);
    // Half of the first animation is over when the second completion arrives.
    Wait(0.5f);
    const CharUiQuestNotifyEntry second = {QUEST_COMPLETE_REWARD_PLAIN, 1, 2, 0};
    const GmQuestCompleteRecord mission = {0, 1, &second, 0, COMPLETION_FLAG_PRIMARY};
    Send(QUEST_COMPLETE_MSG_MISSION_NON_MEDAL, &mission);
    // One live model, not two: the first was released when the second took its place.
    ASSERT_EQ(1u, m_world.live.size());
    EXPECT_EQ(9179u, m_world.live.begin()->second);
    EXPECT_EQ(Text(61802, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM1 + 1, 2),
              ChildText(QUEST_COMPLETE_CHILD_REWARDS));
    // The first model's end no longer counts: the second runs its own full second.
    Wait(0.7f);
    // About 1.2 seconds after the first message the first model would have ended, but the second
    // is only 0.7 seconds into its own run.
    EXPECT_EQ(1u, m_world.live.size());
    // The rewards stay seven seconds after the second completion, then fade for one.
    Wait(6.5f);
    // At about 7.2 seconds the text is fading but still there. Three seconds more pass the end of
    // the fade and the closing.
    EXPECT_TRUE(HasChild(QUEST_COMPLETE_CHILD_REWARDS));
    Wait(3.0f);
    EXPECT_FALSE(Alive());
}

TEST_F(GmQuestCompleteTest, FirstSecondaryOnlyMissionWithoutThePartyFlag) {
    m_world.world = 1;
    // Gained is the secondary alone and nothing was held before, which is the solo row for file
    // 9179 in the table above.
    const GmQuestCompleteRecord record = {0, 0, nullptr, 0, COMPLETION_FLAG_SECONDARY};
    Send(QUEST_COMPLETE_MSG_MISSION_NON_MEDAL, &record);
    ASSERT_EQ(1u, m_world.played.size());
    EXPECT_EQ(9179u, m_world.played[0].first);
    EXPECT_EQ(0xEFFC3528u, m_world.played[0].second);
    // The record has no rewards, yet this message still writes one chat line.
    ASSERT_EQ(1u, m_world.chat.size());
    EXPECT_EQ(Text(1236), m_world.chat[0]);
}

TEST_F(GmQuestCompleteTest, MedalCompletionShowsNotesAndEachRewardWithChatLines) {
    m_world.world = 2;
    // The character module's pending records: eight words each, the first four read.
    const CharCliPendingRecord rewards[2] = {{{1, 10, 20, 30, 9, 9, 9, 9}}, {{2, 11, 0, 0, 0, 0, 0, 0}}};
    const std::u16string notes = Text(8, TEXT_PARAM_STR1, u"Won");
    // The medal message has a record of its own: the medal, the notes, the number of rewards and
    // the rewards.
    const CharUiPendingRecords record = {1, (const wchar*)notes.c_str(), 2, rewards};
    Send(QUEST_COMPLETE_MSG_MISSION_MEDAL, &record);
    ASSERT_EQ(1u, m_world.played.size());
    EXPECT_EQ(175190u, m_world.played[0].first);
    EXPECT_EQ(0x31E4DA33u, m_world.played[0].second);
    EXPECT_EQ(notes, ChildText(QUEST_COMPLETE_CHILD_NOTES));
    // Both texts wear the tooltip look.
    InContext([&] {
        for (uint32_t code : {QUEST_COMPLETE_CHILD_NOTES, QUEST_COMPLETE_CHILD_REWARDS})
            EXPECT_TRUE(FrameHasClass(FrameGetChild(m_display, code), UiCtlTipProc)) << code;
    });
    // The notes first, then one line per medal reward.
    ASSERT_EQ(3u, m_world.chat.size());
    EXPECT_EQ(notes, m_world.chat[0]);
    // The two rewards differ in kind, 1 and 2, so their lines must differ as well.
    EXPECT_NE(m_world.chat[1], m_world.chat[2]);
    EXPECT_FALSE(ChildText(QUEST_COMPLETE_CHILD_REWARDS).empty());
    EXPECT_EQ(0u, m_world.errors);
    // The notes stay seven seconds, fade out in one and go.
    Wait(7.5f);
    // At 7.5 seconds the notes are halfway through their fade; one second later they are gone.
    EXPECT_TRUE(HasChild(QUEST_COMPLETE_CHILD_NOTES));
    Wait(1.0f);
    EXPECT_FALSE(HasChild(QUEST_COMPLETE_CHILD_NOTES));
}

TEST_F(GmQuestCompleteTest, CompletionsWithoutAModelShowTheirRewardsAlone) {
    struct Case {
        const char* name;
        // The fourth value is the medal in the medal message. In the other record it fills the
        // field of the same position.
        uint32_t msgId, fourth, world;
        bool inMission, sequences;
    };
    // The first three rows are refused when the model is chosen: world 0 has no medal model, 9 is
    // no medal, and the third row is not in a mission although its world and medal would fit. The
    // last row gets a model that then lacks its sequence.
    const Case cases[] = {
        {"medal outside its worlds", QUEST_COMPLETE_MSG_MISSION_MEDAL, 1, 0, true, true},
        {"medal out of range", QUEST_COMPLETE_MSG_MISSION_MEDAL, 9, 2, true, true},
        {"medal outside a mission", QUEST_COMPLETE_MSG_MISSION_MEDAL, 1, 2, false, true},
        {"model without its animation", QUEST_COMPLETE_MSG_QUEST_LISTED, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        m_world.world = c.world;
        m_world.inMission = c.inMission;
        m_world.sequences = c.sequences;
        m_world.errors = 0;
        const CharUiQuestNotifyEntry reward = {QUEST_COMPLETE_REWARD_PLAIN, 1, 0, 3};
        const GmQuestCompleteRecord record = {0, 1, &reward, c.fourth, 0};
        const CharCliPendingRecord pending = {{QUEST_COMPLETE_REWARD_PLAIN, 1, 0, 3}};
        const CharUiPendingRecords medal = {c.fourth, nullptr, 1, &pending};
        // The medal message reads a different record type, so each message must be sent with its
        // own; the wrong one would be read as other fields.
        Send(c.msgId, c.msgId == QUEST_COMPLETE_MSG_MISSION_MEDAL ? (const void*)&medal : &record);
        // Holds for the last row too: a model or light made before the sequence was found missing
        // must be released again.
        EXPECT_TRUE(m_world.live.empty()) << c.name;
        EXPECT_EQ(0u, m_world.lights) << c.name;
        // One error line for each row, neither silence nor one line per frame.
        EXPECT_EQ(1u, m_world.errors) << c.name;
        EXPECT_EQ(Text(64899, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM1 + 1, 3),
                  ChildText(QUEST_COMPLETE_CHILD_REWARDS))
            << c.name;
    }
    // The rewards end as usual and the display closes.
    Wait(10.0f);
    // Ten seconds cover the seven the rewards stay, the one they fade and the closing.
    EXPECT_FALSE(Alive());
}

TEST_F(GmQuestCompleteTest, BadRecordsAreDroppedWithAnErrorLine) {
    const CharUiQuestNotifyEntry plain = {QUEST_COMPLETE_REWARD_PLAIN, 1, 0, 0};
    const GmQuestCompleteRecord shown = {0, 1, &plain, 0, 0};
    Send(QUEST_COMPLETE_MSG_QUEST, &shown);
    const std::u16string before = ChildText(QUEST_COMPLETE_CHILD_REWARDS);
    ASSERT_FALSE(before.empty());
    m_world.errors = 0;
    // A missing record is dropped as a whole: the rewards already on display stay as they were.
    Send(QUEST_COMPLETE_MSG_OTHER, nullptr); // the counters' change carries no record
    EXPECT_EQ(1u, m_world.errors);
    EXPECT_EQ(before, ChildText(QUEST_COMPLETE_CHILD_REWARDS));

    // Kind 7 is not a kind the display accepts.
    const CharUiQuestNotifyEntry bad = {7, 1, 2, 3};
    const GmQuestCompleteRecord badKind = {0, 1, &bad, 0, 0};
    // Claims three rewards but has no pointer to them, so the display must look at the pointer
    // before it reads.
    const GmQuestCompleteRecord noRecords = {0, 3, nullptr, 0, 0};
    for (const GmQuestCompleteRecord* record : {&badKind, &noRecords}) {
        m_world.errors = 0;
        Send(QUEST_COMPLETE_MSG_QUEST, record);
        EXPECT_EQ(1u, m_world.errors);
        // Unlike a missing record, a record with bad rewards still replaces the completion before
        // it, so the earlier text goes and nothing takes its place.
        EXPECT_FALSE(HasChild(QUEST_COMPLETE_CHILD_REWARDS));
    }
    // A plain reward with companions shows its first record.
    const CharUiQuestNotifyEntry pair[2] = {{QUEST_COMPLETE_REWARD_PLAIN, 1, 0, 3},
                                            {QUEST_COMPLETE_REWARD_PLAIN, 9, 9, 9}};
    const GmQuestCompleteRecord companions = {0, 2, pair, 0, 0};
    Send(QUEST_COMPLETE_MSG_QUEST, &companions);
    EXPECT_EQ(Text(64899, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM1 + 1, 3),
              ChildText(QUEST_COMPLETE_CHILD_REWARDS));
}

TEST_F(GmQuestCompleteTest, RewardsStandCentredSixtyUnitsAboveTheBottomBar) {
    const CharUiQuestNotifyEntry reward = {QUEST_COMPLETE_REWARD_PLAIN, 1, 2, 3};
    const GmQuestCompleteRecord record = {0, 1, &reward, 0, 0};
    Send(QUEST_COMPLETE_MSG_QUEST, &record);
    // A few passes for the layout before the geometry is read.
    for (int i = 0; i < 4; ++i) RunPass(16);
    MathRect bars = {0, 0, 0, 0};
    MathVec2 position = {0, 0}, size = {0, 0};
    InContext([&] {
        GmCinematicGetBarInsets(&bars);
        FrameGetGeometry(FrameGetChild(m_display, QUEST_COMPLETE_CHILD_REWARDS), &position, &size, nullptr,
                         nullptr);
    });
    // With a bar of height 0 the last check could not tell whether the bar was counted at all.
    ASSERT_GT(bars.y0, 0); // the letterbox's bottom bar has a height on this window
    // The harness's text measures no width: the centre of the window stands for the centred text.
    EXPECT_FLOAT_EQ((1024 - size.x) / 2, position.x);
    // Positions count upwards from the bottom edge, so the text's lower edge lies 60 units above
    // the top of the bar.
    EXPECT_FLOAT_EQ(bars.y0 + 60, position.y);
}

TEST_F(GmQuestCompleteTest, TheViewMakesTheDisplayOnceAsItsChildEight) {
    uint32_t view = 0, made = 0, again = 0;
    const GmQuestCompleteRecord record = {0, 0, nullptr, 0, 0};
    InContext([&] {
        view = FrameCreate(0, 0, 500, nullptr, 0, nullptr);
        // The view's handler is called directly instead of broadcasting, so the fixture's own
        // display does not get the message and add a second model to the count.
        GmViewUiMsgRow(view, QUEST_COMPLETE_MSG_QUEST, (uintptr_t)&record, nullptr);
        made = FrameGetChild(view, 8);
        // Child 8 exists by now, so the handler must find it and leave it in place. The equal ids
        // below show that no second one was made.
        GmViewUiMsgRow(view, QUEST_COMPLETE_MSG_QUEST_LISTED, (uintptr_t)&record, nullptr);
        again = FrameGetChild(view, 8);
    });
    EXPECT_NE(0u, made);
    EXPECT_EQ(made, again);
    // The display took the first message; the second reached only the view, not a new display.
    ASSERT_EQ(1u, m_world.played.size());
    EXPECT_EQ(301094u, m_world.played[0].first);
    // Takes the view's display along, so its model and light are released before TearDown counts
    // them.
    InContext([&] { FrameDestroy(view); });
}

TEST(GmQuestCompleteChooseModel, TheFixtureModelsCarryEveryAnimationTheDisplayPlays) {
    // Every combination the display knows, against the content's table: a file or animation missing there
    // would leave a completion of the fixture without its model.
    std::vector<GmQuestCompleteModel> chosen;
    GmQuestCompleteModel model = {};
    // These messages are asked with no medal, no flags and world 0.
    for (uint32_t msgId :
         {QUEST_COMPLETE_MSG_QUEST, QUEST_COMPLETE_MSG_QUEST_LISTED, QUEST_COMPLETE_MSG_OTHER})
        if (GmQuestCompleteChooseModel(msgId, 0, 0, 0, false, 0, &model)) chosen.push_back(model);
    // Tries both party settings, worlds 0 to 5, each medal from 1 up and all 16 pairs of held and
    // gained flags. Combinations the display refuses are left out, so the list holds only models
    // it would really play.
    for (bool party : {false, true})
        for (uint32_t world = 0; world < 6; ++world) {
            for (uint32_t medal = 1; medal < CHAR_MISSION_MEDALS; ++medal)
                if (GmQuestCompleteChooseModel(QUEST_COMPLETE_MSG_MISSION_MEDAL, medal, 0, 0, party, world,
                                               &model))
                    chosen.push_back(model);
            for (uint32_t held = 0; held < 4; ++held)
                for (uint32_t gained = 0; gained < 4; ++gained)
                    if (GmQuestCompleteChooseModel(QUEST_COMPLETE_MSG_MISSION_NON_MEDAL, 0, held, gained,
                                                   party, world, &model))
                        chosen.push_back(model);
        }
    // Guards the loop below: with an empty or very short list it would pass without checking much.
    EXPECT_GE(chosen.size(), 20u);
    for (const GmQuestCompleteModel& c : chosen) {
        bool found = false;
        // File and animation must match in the same table row; an animation that belongs to
        // another file does not count.
        for (const PackQuestModel& file : PACK_QUEST_MODELS)
            for (uint32_t animation : file.animations)
                found |= file.fileId == c.fileId && animation == c.animation;
        EXPECT_TRUE(found) << c.fileId << " 0x" << std::hex << c.animation;
    }
}

namespace {

// The display over the real model calls and the fixture's completion models in an archive of its own; the
// party flag, the mission and the chat stay scripted. The real calls are wrapped only to watch them.
struct QcModelPathWatch {
    // A handle alone does not show that the file was found, so each creation also notes whether
    // the model was loaded.
    std::vector<std::pair<uint32_t, bool>> created; // file id, loaded
    std::vector<float> seconds;                     // of each sequence found
    unsigned released = 0;
};
QcModelPathWatch* s_qcWatch;
// The real calls, kept apart from m_calls because the wrappers in m_calls call through to them.
// They must be filled in before the display creates its first model.
GmQuestCompleteCalls s_qcRealCalls;

// Builds on the scripted fixture and then changes m_calls in place. The display goes through the
// installed pointer, so the real model and light calls take effect without installing them again.
// Party flag, mission and chat keep their fakes.
class GmQuestCompleteModelPathTest : public GmQuestCompleteTest {
protected:
    void SetUp() override {
        // Leaves SetUp at once if the archive does not open, since the steps after it need one.
        ASSERT_NO_FATAL_FAILURE(m_archive.Open("GmQuestCompleteModelPath"));
        ArchiveSetDefault(m_archive.Archive());
        GmQuestCompleteTest::SetUp();
        s_qcWatch = &m_watch;
        s_qcRealCalls = GmQuestCompleteDefaultCalls();
        m_calls.modelCreate = [](uint32_t fileId) {
            const HModel model = s_qcRealCalls.modelCreate(fileId);
            s_qcWatch->created.push_back({fileId, model && ModelIsLoaded(model) != 0});
            return model;
        };
        m_calls.modelPlay = s_qcRealCalls.modelPlay;
        m_calls.modelSeconds = [](HModel model, uint32_t animation, float* seconds) {
            const bool found = s_qcRealCalls.modelSeconds(model, animation, seconds);
            // Recorded only when the sequence was found, so the size of the list is also the
            // number of sequences found.
            if (found) s_qcWatch->seconds.push_back(*seconds);
            return found;
        };
        m_calls.modelRelease = [](HModel model) {
            ++s_qcWatch->released;
            s_qcRealCalls.modelRelease(model);
        };
        m_calls.lightCreate = s_qcRealCalls.lightCreate;
        m_calls.lightRelease = s_qcRealCalls.lightRelease;
        m_calls.render = s_qcRealCalls.render;
        std::string error;
        // Packs the models last, when the archive is the default one and the frame context exists.
        // The error text is printed if packing fails.
        InContext([&] { EXPECT_TRUE(PackQuestContent(&error)) << error; });
    }
    void TearDown() override {
        // The order matters. The base destroys the display first, and its releases still go
        // through the wrappers and s_qcWatch. Only then may the model system shut down, the watch
        // be cleared, and the archive be detached and closed.
        GmQuestCompleteTest::TearDown();
        ModelShutdown();
        s_qcWatch = nullptr;
        ArchiveSetDefault(nullptr);
        m_archive.Close();
    }
    // A model file's delivered and expanded streams replaced by one whose only sequence is animation.
    void Replace(uint32_t fileId, uint32_t animation) {
        // Only the first entry is given, so the remaining ones are 0.
        const uint32_t animations[PACK_QUEST_MODEL_ANIMATIONS] = {animation};
        InContext([&] { EXPECT_TRUE(PackModelFile(fileId, PackQuestModelFile(animations))); });
    }

    CExeScratchArchive m_archive;
    QcModelPathWatch m_watch;
};

} // namespace

TEST_F(GmQuestCompleteModelPathTest, TheFixtureModelPlaysItsSequenceAndTheDisplayClosesASecondAfter) {
    // World 1 with the secondary gained chooses file 9179, the same combination the scripted test
    // uses, now read from the archive.
    m_world.world = 1;
    const GmQuestCompleteRecord record = {0, 0, nullptr, 0, COMPLETION_FLAG_SECONDARY};
    Send(QUEST_COMPLETE_MSG_MISSION_NON_MEDAL, &record);
    ASSERT_EQ(1u, m_watch.created.size());
    EXPECT_EQ(9179u, m_watch.created[0].first);
    EXPECT_TRUE(m_watch.created[0].second) << "the file was found and loaded";
    ASSERT_EQ(1u, m_watch.seconds.size());
    EXPECT_FLOAT_EQ(PACK_QUEST_SEQUENCE_SECONDS, m_watch.seconds[0]);
    EXPECT_EQ(0u, m_world.errors);
    // The frames draw it while it plays.
    for (int i = 0; i < 3; ++i) RunPass(100);
    // About 0.3 seconds in, the sequence is still running and the model must still be held.
    EXPECT_EQ(0u, m_watch.released);
    EXPECT_TRUE(Alive());
    Wait(0.8f); // the sequence is over
    // About 1.1 seconds after the message the model has been released, and exactly once.
    EXPECT_EQ(1u, m_watch.released);
    Wait(1.1f);
    // A further 1.1 seconds take the display past the second it waits after the model.
    EXPECT_FALSE(Alive());
}

TEST_F(GmQuestCompleteModelPathTest, AFileWithoutTheSequenceShowsTheRewardsAlone) {
    struct Case {
        const char* name;
        uint32_t msgId, fileId;
        bool written;
    };
    // The two rows fail at different points: the first file loads but lacks the animation asked
    // for, the second cannot be loaded at all. Both must end the same way for the player.
    const Case cases[] = {
        {"another sequence only", QUEST_COMPLETE_MSG_QUEST, 301094, true},
        {"no such file", QUEST_COMPLETE_MSG_QUEST_LISTED, 301107, false},
    };
    for (const Case& c : cases) {
        // The replacement has a single sequence, 0x12345678, which is not the one the quest
        // message asks for.
        if (c.written)
            Replace(c.fileId, 0x12345678);
        else
            InContext([&] { FileDelete(m_archive.Archive(), c.fileId); });
        m_world.errors = 0;
        // Clears the record in place. s_qcWatch points to this member, so the wrappers go on
        // writing to it.
        m_watch = {};
        const CharUiQuestNotifyEntry reward = {QUEST_COMPLETE_REWARD_PLAIN, 1, 0, 3};
        const GmQuestCompleteRecord record = {0, 1, &reward, 0, 0};
        Send(c.msgId, &record);
        ASSERT_EQ(1u, m_watch.created.size()) << c.name;
        EXPECT_EQ(c.fileId, m_watch.created[0].first) << c.name;
        EXPECT_TRUE(m_watch.seconds.empty()) << c.name;
        // The release runs once in both rows, so the display gives back what it asked for even
        // when nothing can be played.
        EXPECT_EQ(1u, m_watch.released) << c.name;
        EXPECT_EQ(1u, m_world.errors) << c.name;
        EXPECT_EQ(Text(64899, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM1 + 1, 3),
                  ChildText(QUEST_COMPLETE_CHILD_REWARDS))
            << c.name;
    }
    // Counted from the second row's message, this is longer than the rewards' seven seconds and
    // their fade, so the display closes without ever having played a model.
    Wait(10.0f);
    EXPECT_FALSE(Alive());
}
