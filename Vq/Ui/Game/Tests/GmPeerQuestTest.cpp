// GmPeerQuestTest.cpp: what the game peer plays of a mission's HUD and quests, handed to the client's own
// message handlers: the redirect text and entry state reaching the mission status panel through the party
// module, the completion notices 108, 151 (with its 152 records) and 251 reaching the completion display through
// the character module, and the peer's answers to the quest requests 17 to 20 changing the character's quests.
#include "Net/Peers/PeerQuest.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/Msg.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Party/Cli/PartyCliMsg.h"
#include "Vq/Ui/Game/GmMissionStatus.h"
#include "Vq/Ui/Game/GmQuestComplete.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::u16string PqCoded(const wchar* coded) {
    std::u16string out;
    if (coded)
        for (const wchar* c = coded; *c; ++c) out += (char16_t)*c;
    return out;
}

// The completion display's models stand in: each file is a model with a one-second animation.
GmQuestCompleteCalls PqCompleteCalls() {
    GmQuestCompleteCalls calls = {};
    calls.modelCreate = [](uint32_t) { return (HModel)(uintptr_t)1; };
    calls.modelPlay = [](HModel, uint32_t) {};
    calls.modelSeconds = [](HModel, uint32_t, float* seconds) {
        *seconds = 1;
        return true;
    };
    calls.modelRelease = [](HModel) {};
    calls.lightCreate = [] { return (HGrLight) nullptr; };
    calls.lightRelease = [](HGrLight) {};
    calls.render = [](HModel, HGrLight, float) {};
    calls.partyFlag = [] { return false; };
    calls.mission = [](uint32_t*, uint32_t*) { return false; };
    calls.chat = [](const wchar*) {};
    return calls;
}

class GmPeerQuestTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1024, 768);
        MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, PARTY_CLI_MSGS, PARTY_CLI_MSG_COUNT, PARTY_SRV_RECV,
                           PARTY_SRV_RECV_COUNT);
        CharMsgRegister();
        m_complete = PqCompleteCalls();
        GmQuestCompleteSetCallsForTest(&m_complete);
    }
    void TearDown() override {
        InContext([this] {
            for (uint32_t frame : {m_status, m_display})
                if (frame && FrameIsValid(frame)) FrameDestroy(frame);
        });
        GmQuestCompleteSetCallsForTest(nullptr);
        PeerQuestKeep({});
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        FrameTest::TearDown();
    }

    // The records handed to the client's own handlers, as the connection hands them over.
    void Feed(const std::vector<PeerGameStep>& steps) {
        InContext([&] {
            unsigned maxBytes = 0;
            MsgChannel* channel = MsgChannelAcquire(MSG_CHANNEL_GAME, nullptr, &maxBytes);
            ASSERT_NE(channel, nullptr);
            for (const PeerGameStep& step : steps) {
                ASSERT_GE(step.record.size(), 4u) << "a record its description carries";
                uint32_t id = 0;
                memcpy(&id, step.record.data(), 4);
                const MsgRecvDesc* row = MsgChannelGetRecvMsg(channel, id);
                EXPECT_NE(row, nullptr) << "message " << id;
                if (!row) continue;
                // Why a buffer of the channel's worst case: a handler may read its record's full decoded size.
                std::vector<uint32_t> record((std::max<size_t>(maxBytes, step.record.size()) + 3) / 4, 0);
                memcpy(record.data(), step.record.data(), step.record.size());
                row->dispatch(record.data(), nullptr);
            }
            MsgChannelRelease(channel);
        });
        RunPass(16);
        RunPass(16);
    }
    void Feed(const PeerGameStep& step) { Feed(std::vector<PeerGameStep>{step}); }

    std::u16string Lit(const char16_t* text) {
        std::u16string coded;
        InContext([&] { coded = PqCoded(TextFormat(8, TEXT_PARAM_STR1, text)); });
        return coded;
    }
    template <typename... A> std::u16string Text(unsigned id, A... args) {
        std::u16string text;
        InContext([&] { text = PqCoded(TextFormat(id, args...)); });
        return text;
    }
    uint32_t Child(uint32_t parent, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameIsValid(parent) ? FrameGetChild(parent, code) : 0; });
        return child;
    }
    std::u16string LabelText(uint32_t frame) {
        std::u16string text;
        InContext([&] {
            TArray<wchar> coded;
            CtlTextGetCodedText(frame, &coded);
            text = PqCoded(coded.Count() ? coded.Ptr() : nullptr);
        });
        return text;
    }
    std::u16string MlText(uint32_t frame) {
        std::u16string text;
        InContext([&] {
            TArray<wchar> coded;
            CtlTextMlGetCodedText(frame, &coded);
            text = PqCoded(coded.Count() ? coded.Ptr() : nullptr);
        });
        return text;
    }
    static std::string Request(std::vector<uint32_t> words) {
        return std::string((const char*)words.data(), words.size() * 4);
    }

    GmQuestCompleteCalls m_complete;
    uint32_t m_status = 0, m_display = 0;
};

} // namespace

TEST(QuestPeerNotices, RedirectEntryStateAndCompletionRecordsCarryTheirFieldsInOrder) {
    const auto words = [](const PeerGameStep& step, size_t count) {
        std::vector<uint32_t> w(std::min(count, step.record.size() / 4));
        if (!w.empty()) memcpy(w.data(), step.record.data(), w.size() * 4);
        return w;
    };
    const struct {
        const char* what;
        PeerGameStep step;
        std::vector<uint32_t> head; // the id and the fields before any text
    } cases[] = {
        {"redirect", PeerQuestRedirect(u"\u0150", 1, 45), {443, 45, 1}},
        {"entry state", PeerQuestEntryState(1, 0, u""), {473, 1, 0}},
        {"listed quest: value 1, value 3, value 2", PeerQuestListedCompleted(1, 2, 3), {108, 1, 3, 2}},
        {"another finish", PeerQuestOtherCompleted(5, 9, 4), {251, 5, 9, 4}},
    };
    for (const auto& c : cases) EXPECT_EQ(words(c.step, c.head.size()), c.head) << c.what;

    const std::vector<PeerGameStep> medal = PeerQuestMedalCompleted(2, u"\u0151", {{1, 5, 6, 7}, {2, 8, 0, 0}}, 40);
    ASSERT_EQ(medal.size(), 3u);
    EXPECT_EQ(words(medal[0], 5), (std::vector<uint32_t>{152, 1, 5, 6, 7}));
    EXPECT_EQ(words(medal[1], 5), (std::vector<uint32_t>{152, 2, 8, 0, 0}));
    EXPECT_EQ(words(medal[2], 2), (std::vector<uint32_t>{151, 2}));
    EXPECT_EQ(std::u16string((const char16_t*)(medal[2].record.data() + 8)), u"\u0151");
    for (const PeerGameStep& step : medal) EXPECT_EQ(step.timeMs, 40u);
}

TEST_F(GmPeerQuestTest, TheRedirectTextAndEntryStateReachTheStatusPanelThroughThePartyModule) {
    InContext([this] {
        m_status = FrameCreate(0, 0, 91, GmMissionStatusProc, 0, nullptr);
        FrameSetRect(m_status, {12, 300}, {1000, 400});
    });
    RunPass(16);
    const std::u16string wait = Lit(u"Waiting for the next district");
    Feed(PeerQuestRedirect(wait, 1, 45));
    uint32_t redirect = Child(m_status, GM_MISSION_STATUS_CHILD_REDIRECT);
    ASSERT_NE(redirect, 0u) << "443 with a text shows the redirect message";
    EXPECT_EQ(LabelText(Child(redirect, MISSION_TIMER_CHILD_TITLE)), wait);
    EXPECT_NE(Child(redirect, MISSION_TIMER_CHILD_BUTTON1), 0u) << "its flag offers the cancel button";
    Feed(PeerQuestRedirect(u"", 0, 0));
    EXPECT_EQ(Child(m_status, GM_MISSION_STATUS_CHILD_REDIRECT), 0u) << "an empty text takes it away";

    // An entry state that starts shows its text as the redirect message; its end takes it away.
    const std::u16string entering = Lit(u"Entering");
    Feed(PeerQuestEntryState(1, 1, entering));
    redirect = Child(m_status, GM_MISSION_STATUS_CHILD_REDIRECT);
    ASSERT_NE(redirect, 0u);
    EXPECT_EQ(LabelText(Child(redirect, MISSION_TIMER_CHILD_TITLE)), entering);
    Feed(PeerQuestEntryState(0, 0, u""));
    EXPECT_EQ(Child(m_status, GM_MISSION_STATUS_CHILD_REDIRECT), 0u);
}

TEST_F(GmPeerQuestTest, TheCompletionNoticesReachTheDisplayThroughTheCharacterModule) {
    InContext([this] {
        m_display = FrameCreate(0, 0x80, 8, GmQuestCompleteProc, 0, nullptr);
        FrameSetRect(m_display, {0, 0}, {1024, 768});
    });
    RunPass(16);

    // 108: a plain reward of values 1 and 3.
    Feed(PeerQuestListedCompleted(1, 0, 3));
    EXPECT_EQ(MlText(Child(m_display, QUEST_COMPLETE_CHILD_REWARDS)),
              Text(64899, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM1 + 1, 3));

    // 152 records then 151: the medal's rewards with the notes.
    const std::u16string notes = Lit(u"The gate held");
    Feed(PeerQuestMedalCompleted(2, notes, {{2, 5, 6, 7}}));
    EXPECT_EQ(MlText(Child(m_display, QUEST_COMPLETE_CHILD_NOTES)), notes);
    std::u16string medal;
    InContext([&] {
        // The record as the display reads it: {kind, value 1, value 3, value 2}.
        const CharUiQuestNotifyEntry reward = {2, 5, 6, 7};
        TArray<wchar> text;
        ASSERT_TRUE(GmQuestCompleteRewardsText(&reward, 1, &text));
        medal = PqCoded(text.Ptr());
    });
    EXPECT_EQ(MlText(Child(m_display, QUEST_COMPLETE_CHILD_REWARDS)), medal);

    // 251: another finish, values 1 and 3.
    Feed(PeerQuestOtherCompleted(5, 9, 4));
    EXPECT_EQ(MlText(Child(m_display, QUEST_COMPLETE_CHILD_REWARDS)),
              Text(64899, TEXT_PARAM_NUM1, 9, TEXT_PARAM_NUM1 + 1, 4));
}

TEST_F(GmPeerQuestTest, TheQuestRequestsAreAnsweredAsTheServerWouldAndChangeTheCharactersQuests) {
    const std::u16string relic = Lit(u"Relic"), shore = Lit(u"Shore"), steps = Lit(u"{s}Find it");
    Feed({PeerQuestAdd({7, 0, relic, shore, u""}), PeerQuestAdd({8, 0, Lit(u"Boat"), shore, u""})});
    PeerQuestKeep({{7, shore, steps}, {8, shore, steps}});
    const auto quests = [&] {
        std::vector<uint32_t> ids;
        InContext([&] {
            unsigned it = 0;
            for (uint32_t id = CharCliEnumQuests(&it); id != (uint32_t)-1; id = CharCliEnumQuests(&it))
                ids.push_back(id);
        });
        return ids;
    };
    ASSERT_EQ(quests(), (std::vector<uint32_t>{7, 8}));

    // 20: the chosen quest becomes the active one.
    Feed(PeerQuestAnswer(Request({CHAR_CLI_CHALLENGE_SELECT, 8, 1})));
    uint32_t active = 0;
    InContext([&] { CharCliGetActiveQuest(&active, nullptr, nullptr); });
    EXPECT_EQ(active, 8u);

    // 18: the log texts arrive.
    Feed(PeerQuestAnswer(Request({CHAR_CLI_CHALLENGE_REQUEST, 7})));
    InContext([&] {
        CharQuestDetails details = {};
        ASSERT_EQ(CharCliGetQuestDetails(7, &details), 1);
        EXPECT_EQ(PqCoded(details.logText1), shore);
        EXPECT_EQ(PqCoded(details.logText2), steps);
    });

    // 84: the steps told again replace the second log text of a quest whose log texts came, and give none to
    // a quest without them.
    const std::u16string later = Lit(u"{sc}Found");
    Feed({PeerQuestStepsUpdate(7, later), PeerQuestStepsUpdate(8, later)});
    InContext([&] {
        CharQuestDetails details = {};
        ASSERT_EQ(CharCliGetQuestDetails(7, &details), 1);
        EXPECT_EQ(PqCoded(details.logText2), later);
        EXPECT_EQ(CharCliGetQuestDetails(8, &details), 0);
    });

    // 17: the abandoned quest goes, the active one with it; a second abandon has no answer.
    Feed(PeerQuestAnswer(Request({CHAR_CLI_CHALLENGE_COMMAND, 8})));
    EXPECT_EQ(quests(), (std::vector<uint32_t>{7}));
    InContext([&] { CharCliGetActiveQuest(&active, nullptr, nullptr); });
    EXPECT_EQ(active, 0u);
    EXPECT_TRUE(PeerQuestAnswer(Request({CHAR_CLI_CHALLENGE_COMMAND, 8})).empty());

    // No answer to clearing the active quest, to a quest the peer does not keep or to a short record.
    EXPECT_TRUE(PeerQuestAnswer(Request({CHAR_CLI_CHALLENGE_CLEAR})).empty());
    EXPECT_TRUE(PeerQuestAnswer(Request({CHAR_CLI_CHALLENGE_SELECT, 9, 1})).empty());
    EXPECT_TRUE(PeerQuestAnswer(std::string(3, '\0')).empty());
}
