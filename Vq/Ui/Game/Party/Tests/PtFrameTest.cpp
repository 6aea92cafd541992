// PtFrameTest.cpp: the party window (its content by map, title, the target action and its confirmation) and
// the formation panel (the start button's state, what a start sends, the mission choice and refusals), and
// the confirmation dialog the game view shows for the window.
#include "Vq/Ui/Game/Party/PtFrame.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstKey.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/GmPartyContext.h"
#include "Vq/Ui/Game/Party/PtButtons.h"
#include "Vq/Ui/Game/Party/Tests/PtTestWorld.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"

#include <memory>

namespace {

using Requests = std::vector<std::string>;

class PtFrameTest : public PtTest {
protected:
    void SetUp() override {
        PtTest::SetUp();
        // The game dialog class reads the close-key preference.
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"PtFrameTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        // The own party: the local player (agent 10) leads.
        m_world.parties[0].players.push_back({1, 0, 1});
        m_world.playerAgents[1] = 10;
        m_world.agentPlayers[10] = 1;
    }
    uint32_t Formation() { return MakeUnderParent(PtFormationProc, 0); }
    uint32_t Child(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(frame, code); });
        return child;
    }
    bool Shown(uint32_t frame) {
        bool shown = false;
        InContext([&] { shown = frame && FrameIsShown(frame); });
        return shown;
    }
    bool Enabled(uint32_t frame) {
        bool enabled = false;
        InContext([&] { enabled = frame && FrameIsEnabled(frame); });
        return enabled;
    }
    void Click(uint32_t frame) {
        InContext([&] { CtlBtnClick(frame); });
    }
    void Msg(uint32_t frame, unsigned msgId, const void* arg, void* result = nullptr) {
        InContext([&] { FrameSendMsg(frame, msgId, (uintptr_t)arg, result); });
    }
    std::u16string Text(uint32_t textId) {
        std::u16string text;
        InContext([&] { text = TextGet(textId); });
        return text;
    }
    // The frames a UI message reached: a listener under the root subscribed to it.
    unsigned* Listen(unsigned msgId) {
        const uint32_t listener = Create(0, 0, 60);
        auto count = std::make_shared<unsigned>(0);
        m_counts.push_back(count);
        On(listener, msgId, [count](const FrameMsgHdr*, uintptr_t, void*) {
            ++*count;
            return 0;
        });
        InContext([&] { FrameSubscribeMsg(listener, msgId); });
        return count.get();
    }
    void TearDown() override {
        PtTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    std::vector<std::shared_ptr<unsigned>> m_counts;
    PrefSeams m_prefSeams = {};
};

} // namespace

TEST_F(PtFrameTest, StartButtonOnlyForAnIdleLeaderAndOffWhileDisabledOrWaiting) {
    const uint32_t formation = Formation();
    const uint32_t start = Child(formation, PT_FORM_CHILD_START), search = Child(formation, PT_FORM_CHILD_SEARCH);
    ASSERT_TRUE(start && search);
    EXPECT_TRUE(Shown(start));
    EXPECT_TRUE(Enabled(start));
    // The selection dialog owns the decision: the button stays off until it is closed.
    const uint32_t on = 1, off = 0;
    Msg(formation, PT_FORM_MSG_DISABLED, &on);
    EXPECT_FALSE(Enabled(start));
    Msg(formation, PT_FORM_MSG_DISABLED, &off);
    EXPECT_TRUE(Enabled(start));
    // A request out: off until an answer comes.
    Click(start);
    EXPECT_FALSE(Enabled(start));
    const uint32_t code = 5;
    Send(UI_MSG_PARTY_CODE, &code);
    EXPECT_TRUE(Enabled(start));
    // Busy: neither start nor search shows; free again, both back.
    m_world.busy = true;
    Send(UI_MSG_PARTY_LOCK, &on);
    EXPECT_FALSE(Shown(start));
    EXPECT_FALSE(Shown(search));
    m_world.busy = false;
    Send(UI_MSG_PARTY_LOCK, &off);
    EXPECT_TRUE(Shown(start));
    EXPECT_TRUE(Shown(search));
    // Another member leads: no start button.
    m_world.leader = false;
    Send(UI_MSG_PARTY_LEADER, nullptr);
    EXPECT_FALSE(Shown(start));
}

TEST_F(PtFrameTest, StartSendsByOutpostAndMissionList) {
    struct Case {
        const char* name;
        uint32_t type, flags;
        bool flag40, list;
        Requests sent;
    };
    const Case cases[] = {
        {"plain mission", 0, 0, false, false, {"165 1"}},
        {"plain with a kept list", 0, 0, false, true, {"163"}},
        {"chosen from a list", 0, 0x100000, false, false, {"154"}},
        {"list with a kept list", 0, 0x100000, false, true, {"163"}},
        {"special outpost, not entered", 4, 0, false, false, {"152"}},
        {"special outpost, entered", 15, 0, true, false, {"153"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_world.missionType = c.type, m_world.missionFlags = c.flags, m_world.flag40 = c.flag40, m_world.missionList = c.list;
        m_world.requests.clear();
        const uint32_t formation = Formation();
        Click(Child(formation, PT_FORM_CHILD_START));
        EXPECT_EQ(m_world.requests, c.sent);
        InContext([&] { FrameDestroy(formation); });
    }
}

TEST_F(PtFrameTest, StartCaptionsByMissionFlagsAndOutpostType) {
    struct Case {
        uint32_t type, flags, caption;
    };
    const Case cases[] = {{0, 0x100000, 1214}, {9, 0, 36701}, {0, 0, 31437}, {0, 0x40000, 31436}, {15, 0, 61768}, {4, 0, 61767}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        m_world.missionType = c.type, m_world.missionFlags = c.flags;
        uint32_t caption = 1;
        InContext([&] { caption = PtFormationStartCaption(); });
        EXPECT_EQ(caption, c.caption);
    }
}

TEST_F(PtFrameTest, ShortPartyIsAskedFirstOnlyUnderItsFlags) {
    m_world.minParty = 4;
    struct Case {
        uint32_t flags;
        bool asked;
    };
    for (const Case& c : {Case{0x100, true}, Case{0x80100, false}, Case{0, false}}) {
        SCOPED_TRACE(c.flags);
        m_world.missionFlags = c.flags;
        m_world.requests.clear();
        const uint32_t formation = Formation();
        Click(Child(formation, PT_FORM_CHILD_START));
        const uint32_t box = Child(formation, 11);
        EXPECT_EQ(box != 0, c.asked);
        EXPECT_EQ(m_world.requests, c.asked ? Requests{} : Requests{"165 1"});
        if (box) {
            InContext([&] { FrameNotify(box, DLG_MSG_RESULT_YES, 0, 0); });
            EXPECT_EQ(m_world.requests, Requests{"165 1"});
        }
        InContext([&] { FrameDestroy(formation); });
    }
}

TEST_F(PtFrameTest, MissionChoiceGoesOutAndAnOutOfRangeOneIsDropped) {
    const uint32_t formation = Formation();
    const uint32_t start = Child(formation, PT_FORM_CHILD_START);
    const uint32_t on = 1;
    Msg(formation, PT_FORM_MSG_DISABLED, &on);
    const uint32_t bad[2] = {880, 1};
    Msg(formation, PT_FORM_MSG_MISSION_CHOSEN, bad);
    EXPECT_TRUE(m_world.requests.empty());
    EXPECT_EQ(m_world.errors.size(), 1u);
    EXPECT_FALSE(Enabled(start));
    const uint32_t choice[2] = {77, 2};
    Msg(formation, PT_FORM_MSG_MISSION_CHOSEN, choice);
    EXPECT_EQ(m_world.requests, Requests{"166 77 2 0"});
    EXPECT_FALSE(Enabled(start)); // waiting for the answer
}

TEST_F(PtFrameTest, MissionFromOutsideWaitsForTheLockUnlessFlag40) {
    unsigned* joined = Listen(UI_MSG_GAME_1AB);
    const uint32_t formation = Formation();
    const uint32_t mission = 31;
    Send(UI_MSG_GAME_1AA, &mission);
    // Flag 40 clear: the start button is clicked, the mission kept until the lock.
    EXPECT_EQ(m_world.requests, Requests{"165 1"});
    const uint32_t entered = 1;
    Send(UI_MSG_PARTY_ENTERED, &entered);
    EXPECT_EQ(m_world.requests, (Requests{"165 1", "166 31 0 0"}));
    EXPECT_EQ(*joined, 0u);
    // The kept mission went: a later lock only announces the entry.
    Send(UI_MSG_PARTY_ENTERED, &entered);
    EXPECT_EQ(m_world.requests.size(), 2u);
    EXPECT_EQ(*joined, 1u);
    m_world.flag40 = true;
    Send(UI_MSG_GAME_1AA, &mission);
    EXPECT_EQ(m_world.requests.back(), "166 31 0 0");
    EXPECT_EQ(*joined, 2u);
    (void)formation;
}

TEST_F(PtFrameTest, RefusalsShowTheirTextToTheLeaderOnly) {
    struct Case {
        const char* name;
        bool leader;
        uint32_t kind;
        const wchar* text;
        bool box;
        size_t errors;
    };
    const Case cases[] = {
        {"leader, server refusal", true, 81, u"\x0108\x0107R\x0001", true, 0},
        {"own refusal", true, 8, u"\x0108\x0107R\x0001", false, 0},
        {"not the leader", false, 81, u"\x0108\x0107R\x0001", false, 0},
        {"empty text", true, 81, u"", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_world.leader = c.leader;
        m_world.errors.clear();
        const uint32_t formation = Formation();
        const uint32_t start = Child(formation, PT_FORM_CHILD_START);
        if (c.leader) Click(start);
        const PartyUiResult result = {3, c.kind, c.text};
        Send(UI_MSG_PARTY_REQUEST_RESULT, &result);
        EXPECT_EQ(Child(formation, 10) != 0, c.box);
        EXPECT_EQ(m_world.errors.size(), c.errors);
        if (c.leader) EXPECT_TRUE(Enabled(start));
        InContext([&] { FrameDestroy(formation); });
    }
}

TEST_F(PtFrameTest, MissionListIsHandedToTheWindowsParentAndDisablesStart) {
    m_world.missionFlags = 0x100000;
    const uint32_t window = MakeUnderParent(PtFrameProc, 0);
    const uint32_t formation = Child(window, PT_FRAME_CHILD_FORMATION);
    const uint32_t start = Child(formation, PT_FORM_CHILD_START);
    Click(start);
    EXPECT_EQ(m_world.requests, Requests{"154"});
    m_notes.clear();
    const int list = 0;
    Send(UI_MSG_PARTY_MISSION_CHOICES, &list);
    ASSERT_FALSE(m_notes.empty());
    EXPECT_EQ(m_notes.back().first, (unsigned)PT_FRAME_NOTIFY_MISSIONS);
    EXPECT_EQ(m_notes.back().second, (uintptr_t)&list);
    EXPECT_FALSE(Enabled(start));
    // The dialog closed without a choice: the game view's 92 {0} gives the button back.
    const uint32_t off = 0;
    Msg(window, PT_FRAME_MSG_DISABLED, &off);
    EXPECT_TRUE(Enabled(start));
}

TEST_F(PtFrameTest, WindowContentAndTitleByMap) {
    const uint32_t outpost = MakeUnderParent(PtFrameProc, 0);
    EXPECT_TRUE(Child(outpost, PT_FRAME_CHILD_FORMATION));
    std::u16string title;
    InContext([&] { title = PtFrameGetTitle(outpost); });
    std::u16string sized;
    InContext([&] { sized = TextFormat(52068, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_NUM1 + 1, 8u); });
    EXPECT_EQ(title, sized);
    // A member arrives: the size in the title follows.
    AddPlayer(0, 2);
    InContext([&] { title = PtFrameGetTitle(outpost); });
    InContext([&] { sized = TextFormat(52068, TEXT_PARAM_NUM1, 2u, TEXT_PARAM_NUM1 + 1, 8u); });
    EXPECT_EQ(title, sized);
    uint32_t placement = 9;
    Msg(outpost, PT_FRAME_MSG_PLACEMENT, nullptr, &placement);
    EXPECT_EQ(placement, 2u);

    m_world.mapKind = 1;
    const uint32_t game = MakeUnderParent(PtFrameProc, 0);
    EXPECT_TRUE(Child(game, PT_FRAME_CHILD_ROSTER_VIEW));
    EXPECT_FALSE(Child(game, PT_FRAME_CHILD_FORMATION));
    InContext([&] { title = PtFrameGetTitle(game); });
    EXPECT_EQ(title, Text(1207));
    // The title's key: the first OS key standing for key action 191, none while unbound; not in an outpost.
    std::u16string key;
    InContext([&] { key = PtFrameGetHotkey(game); });
    EXPECT_EQ(key, u"");
    InContext([&] {
        uint32_t table[117];
        for (uint32_t k = 0; k < 117; ++k) table[k] = k;
        table[20] = 191;
        FrameSetKeyRemapTable(117, table);
    });
    const uint32_t bound = MakeUnderParent(PtFrameProc, 0);
    std::u16string named;
    InContext([&] {
        key = PtFrameGetHotkey(bound);
        named = ConstKeyGetName(20);
        EXPECT_EQ(std::u16string(PtFrameGetHotkey(outpost)), u"");
    });
    EXPECT_EQ(key, named);
    InContext([&] {
        uint32_t table[117];
        for (uint32_t k = 0; k < 117; ++k) table[k] = k;
        FrameSetKeyRemapTable(117, table);
    });
    // No own party id on a game map: an Error line, no tint, the window still made.
    m_world.ownPartyId = 0;
    m_world.errors.clear();
    EXPECT_TRUE(Child(MakeUnderParent(PtFrameProc, 0), PT_FRAME_CHILD_ROSTER_VIEW));
    EXPECT_EQ(m_world.errors.size(), 1u);
}

// No key closes the party window: in an outpost, where the party is formed, it has no close box at all; in a
// game map it has one, and the party window's key shows it again once it was closed there.
TEST_F(PtFrameTest, NeitherEscapeNorTheGamepadsCloseKeyClosesThePartyWindow) {
    constexpr uint32_t escape = 9, gamepadClose = 302;
    for (const uint32_t mapKind : {0u, 1u}) {
        m_world.mapKind = mapKind;
        const uint32_t window = MakeUnderParent(PtFrameProc, 0);
        for (const uint32_t key : {escape, gamepadClose}) {
            bool valid = false;
            InContext([&] {
                FrameSetKeyFocus(window);
                FrameKeyPress(key, 0);
                FrameKeyReleaseKey(key);
                valid = FrameIsValid(window);
            });
            EXPECT_TRUE(valid) << "map kind " << mapKind << ", key " << key;
        }
    }
}

TEST_F(PtFrameTest, TargetActionAsksInviteOrRemovalAndWithoutTargetOpensTheSearch) {
    unsigned* search = Listen(PT_UI_OPEN_PARTY_SEARCH);
    const uint32_t window = MakeUnderParent(PtFrameProc, 0);
    std::vector<PtConfirmRecord> asked;
    std::vector<std::u16string> questions;
    On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
        if (n.notifyId == PT_FRAME_NOTIFY_CONFIRM) {
            asked.push_back(*(const PtConfirmRecord*)n.wparam);
            questions.push_back(asked.back().question);
        }
        return 0;
    });
    // No target: the search opens, nothing is asked.
    Msg(window, PT_FRAME_MSG_TARGET_ACTION, nullptr);
    EXPECT_EQ(*search, 1u);
    EXPECT_TRUE(asked.empty());
    // A player outside the party: an invitation by agent, then confirmed as 160 with his player id.
    m_world.agentPlayers[20] = 2;
    m_world.target = 20;
    Msg(window, PT_FRAME_MSG_TARGET_ACTION, nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].action, (uint32_t)PT_ACTION_INVITE);
    EXPECT_EQ(asked[0].memberType, 9u);
    EXPECT_EQ(asked[0].id, 20u);
    EXPECT_EQ(asked[0].acceptText, 68602u);
    const uint32_t invite[3] = {asked[0].action, asked[0].memberType, asked[0].id};
    Msg(window, PT_FRAME_MSG_CONFIRMED, invite);
    EXPECT_EQ(m_world.requests, Requests{"160 2"});
    // He joined: the target action asks his removal (79599), sent as 169.
    AddPlayer(0, 2);
    Msg(window, PT_FRAME_MSG_TARGET_ACTION, nullptr);
    ASSERT_EQ(asked.size(), 2u);
    std::u16string removal;
    InContext([&] { removal = TextFormat(79599, TEXT_PARAM_SEGMENT1, TextGet(704)); });
    EXPECT_EQ(questions[1], removal);
    EXPECT_EQ(asked[1].action, (uint32_t)PT_ACTION_REMOVE);
    // The old invitation confirmed after he joined does nothing.
    Msg(window, PT_FRAME_MSG_CONFIRMED, invite);
    EXPECT_EQ(m_world.requests, Requests{"160 2"});
    const uint32_t remove[3] = {asked[1].action, asked[1].memberType, asked[1].id};
    Msg(window, PT_FRAME_MSG_CONFIRMED, remove);
    EXPECT_EQ(m_world.requests, (Requests{"160 2", "169 2"}));
    // A henchman in the party: 79600. A non-leader is asked nothing.
    m_world.classFlags[30] = 1;
    m_world.parties[0].npcs.push_back({});
    m_world.parties[0].npcs.back().agentId = 30;
    m_world.target = 30;
    Msg(window, PT_FRAME_MSG_TARGET_ACTION, nullptr);
    ASSERT_EQ(asked.size(), 3u);
    InContext([&] { removal = TextFormat(79600, TEXT_PARAM_SEGMENT1, TextGet(704)); });
    EXPECT_EQ(questions[2], removal);
    m_world.leader = false;
    Msg(window, PT_FRAME_MSG_TARGET_ACTION, nullptr);
    EXPECT_EQ(asked.size(), 3u);
    // A target that is neither a player nor invitable: the search.
    m_world.target = 40;
    Msg(window, PT_FRAME_MSG_TARGET_ACTION, nullptr);
    EXPECT_EQ(*search, 2u);
    // In a game map nothing happens.
    m_world.mapKind = 1;
    m_world.target = 0;
    Msg(window, PT_FRAME_MSG_TARGET_ACTION, nullptr);
    EXPECT_EQ(*search, 2u);
}

TEST_F(PtFrameTest, ConfirmationDialogAcceptsWithTheRecordAndCancelSendsNothing) {
    std::u16string question = u"\x0108\x0107Q\x0001";
    const PtConfirmRecord record = {question.c_str(), 68602, 24, PT_ACTION_INVITE, 9, 20};
    const uint32_t dialog = MakeUnderParent(GmPartyContextProc, (uintptr_t)&record);
    m_notes.clear();
    Click(Child(dialog, GM_PARTY_CONTEXT_CHILD_ACCEPT));
    ASSERT_EQ(m_notes.size(), 1u);
    const uint32_t* words = (const uint32_t*)m_notes[0].second;
    EXPECT_EQ(m_notes[0].first, (unsigned)GM_PARTY_CONTEXT_NOTIFY_ACCEPTED);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 9u);
    EXPECT_EQ(words[2], 20u);
    m_notes.clear();
    Click(Child(dialog, GM_PARTY_CONTEXT_CHILD_CANCEL));
    EXPECT_TRUE(m_notes.empty());
    // Without a question: an Error line and an empty dialog, no crash.
    m_world.errors.clear();
    const PtConfirmRecord empty = {nullptr, 0, 0, 0, 0, 0};
    const uint32_t none = MakeUnderParent(GmPartyContextProc, (uintptr_t)&empty);
    EXPECT_FALSE(Child(none, GM_PARTY_CONTEXT_CHILD_ACCEPT));
}

TEST_F(PtFrameTest, RedirectOffersTheButtonToTheLeaderOnlyAndItsClickSends167) {
    const uint32_t redirect = MakeUnderParent(PtRedirectProc, 0);
    const uint32_t button = Child(redirect, PT_REDIRECT_CHILD_BUTTON), text = Child(redirect, PT_REDIRECT_CHILD_TEXT);
    ASSERT_TRUE(button && text);
    auto textOf = [&] {
        TArray<wchar> coded;
        InContext([&] { CtlTextGetCodedText(text, &coded); });
        return std::u16string(coded.Count() ? coded.Ptr() : u"");
    };
    EXPECT_TRUE(Shown(redirect));
    EXPECT_TRUE(Shown(button));
    EXPECT_EQ(textOf(), Text(1224));
    Click(button);
    EXPECT_EQ(m_world.requests, Requests{"167"});
    m_world.leader = false;
    Send(UI_MSG_PARTY_LEADER, nullptr);
    EXPECT_FALSE(Shown(button));
    EXPECT_EQ(textOf(), Text(1225));
}

TEST_F(PtFrameTest, MobileHostShowsTheHeaderOnlyWithAModeOrJoinPanel) {
    const uint32_t host = MakeUnderParent(PtFrameHostProc, 0);
    const uint32_t window = Child(host, PT_HOST_CHILD_WINDOW), header = Child(host, PT_HOST_CHILD_HEADER);
    ASSERT_TRUE(window && header);
    bool compact = false;
    InContext([&] { compact = FrameTestStyles(window, PT_FRAME_STYLE_COMPACT) != 0; });
    EXPECT_TRUE(compact);
    EXPECT_FALSE(Shown(header)) << "no mode, no invitation";
    EXPECT_EQ(Child(header, PT_HEADER_CHILD_MODE), 0u);

    // The party mode comes: the mode panel, enabled for the idle leader, and the header shows.
    m_world.partyMode = true;
    const uint32_t mode = 1;
    Send(UI_MSG_PARTY_MODE, &mode);
    const uint32_t panel = Child(header, PT_HEADER_CHILD_MODE);
    ASSERT_NE(panel, 0u);
    EXPECT_TRUE(Shown(header));
    EXPECT_TRUE(Enabled(panel));
    m_world.busy = true;
    Send(UI_MSG_PARTY_LEADER, nullptr);
    EXPECT_FALSE(Enabled(Child(header, PT_HEADER_CHILD_MODE)));
    m_world.busy = false;

    // An invitation: the join panel covers the header instead of the mode panel; it goes, the mode is back.
    InviteIn(7);
    EXPECT_TRUE(Shown(Child(header, PT_HEADER_CHILD_JOIN)));
    EXPECT_EQ(Child(header, PT_HEADER_CHILD_MODE), 0u);
    EXPECT_TRUE(Shown(header));
    m_world.partyMode = false;
    InviteEnded(7, 0);
    EXPECT_FALSE(Shown(Child(header, PT_HEADER_CHILD_JOIN)));
    EXPECT_EQ(Child(header, PT_HEADER_CHILD_MODE), 0u);
    EXPECT_FALSE(Shown(header));

    // Messages 85 to 92 reach the window: its placement, and its confirmation notified up through the host.
    uint32_t placement = 9;
    Msg(host, PT_FRAME_MSG_PLACEMENT, nullptr, &placement);
    EXPECT_EQ(placement, 2u);
    m_world.agentPlayers[20] = 2;
    m_world.target = 20;
    m_notes.clear();
    Msg(host, PT_FRAME_MSG_TARGET_ACTION, nullptr);
    ASSERT_FALSE(m_notes.empty());
    EXPECT_EQ(m_notes.back().first, (unsigned)PT_FRAME_NOTIFY_CONFIRM);

    // Measure: the window's preferred height (plus a shown header) unless expanded, then all it is given.
    MathVec2 preferred = {}, folded = {}, expanded = {};
    InContext([&] {
        FrameSendMsg(window, PT_FRAME_MSG_PREFERRED_SIZE, 0, &preferred);
        FrameMeasure(&folded, host, {1000, 900});
        const uint32_t on = 1;
        FrameSendMsg(host, PT_HOST_MSG_EXPANDED, (uintptr_t)&on, nullptr);
        FrameMeasure(&expanded, host, {1000, 900});
    });
    EXPECT_FLOAT_EQ(folded.x, preferred.x);
    EXPECT_FLOAT_EQ(folded.y, preferred.y);
    EXPECT_FLOAT_EQ(expanded.y, 900);
}

TEST_F(PtFrameTest, FormationOffersTheModePanelWhileTheCharacterHasThePartyMode) {
    const uint32_t formation = Formation();
    EXPECT_EQ(Child(formation, PT_FORM_CHILD_MODE), 0u);
    m_world.partyMode = true;
    const uint32_t on = 1;
    Send(UI_MSG_PARTY_MODE, &on);
    const uint32_t mode = Child(formation, PT_FORM_CHILD_MODE);
    ASSERT_NE(mode, 0u);
    EXPECT_TRUE(Enabled(mode));
    // Laid out at the top, the roster holder below it.
    RunPass(16);
    MathVec2 modeAt = {}, modeSize = {}, holderAt = {}, holderSize = {};
    InContext([&] {
        FrameGetGeometry(mode, &modeAt, &modeSize, nullptr, nullptr);
        FrameGetGeometry(Child(formation, PT_FORM_CHILD_HOLDER), &holderAt, &holderSize, nullptr, nullptr);
    });
    EXPECT_GT(modeSize.y, 0);
    EXPECT_LE(holderAt.y + holderSize.y, modeAt.y);
    // Another member leads: the panel stays, disabled; the mode goes, so does the panel.
    m_world.leader = false;
    Send(UI_MSG_PARTY_LEADER, nullptr);
    EXPECT_FALSE(Enabled(Child(formation, PT_FORM_CHILD_MODE)));
    m_world.partyMode = false;
    Send(UI_MSG_CHAR_035, nullptr);
    EXPECT_EQ(Child(formation, PT_FORM_CHILD_MODE), 0u);
    // A compact formation never has it.
    m_world.partyMode = true;
    EXPECT_EQ(Child(MakeUnderParent(PtFormationProc, 0, 0x300 | PT_FORM_STYLE_COMPACT), PT_FORM_CHILD_MODE), 0u);
}

TEST_F(PtFrameTest, TheDividerShowsWithTheJoinPanelBetweenItAndTheButtons) {
    const uint32_t formation = Make(PtFormationProc, 0);
    const uint32_t join = Child(formation, PT_FORM_CHILD_JOIN), divider = Child(formation, PT_FORM_CHILD_DIVIDER);
    ASSERT_NE(join, 0u);
    ASSERT_NE(divider, 0u);
    EXPECT_FALSE(Shown(divider));
    auto rect = [&](uint32_t frame) {
        MathVec2 at = {}, size = {};
        InContext([&] { FrameGetGeometry(frame, &at, &size, nullptr, nullptr); });
        return MathRect{at.x, at.y, at.x + size.x, at.y + size.y};
    };
    // An invitation shows the join panel at the bottom, the divider across the width above it, the buttons
    // (the start button among them) above the divider.
    InContext([&] { FrameNotify(join, 7, 1, 0); });
    EXPECT_TRUE(Shown(join));
    EXPECT_TRUE(Shown(divider));
    RunPass(16);
    const uint32_t start = Child(formation, PT_FORM_CHILD_START);
    ASSERT_TRUE(Shown(start)) << "the idle leader's";
    const MathRect joinAt = rect(join), dividerAt = rect(divider), startAt = rect(start);
    EXPECT_FLOAT_EQ(joinAt.y0, 0);
    EXPECT_GT(joinAt.y1, joinAt.y0) << "the join panel takes the height of its buttons and invitations";
    EXPECT_GT(dividerAt.y1, dividerAt.y0);
    EXPECT_GE(dividerAt.y0, joinAt.y1);
    EXPECT_FLOAT_EQ(dividerAt.x1 - dividerAt.x0, 300) << "across the formation's width";
    EXPECT_GE(startAt.y0, dividerAt.y1);
    // No invitation left: both go.
    InContext([&] { FrameNotify(join, 7, 0, 0); });
    EXPECT_FALSE(Shown(join));
    EXPECT_FALSE(Shown(divider));
    // A compact formation has neither.
    EXPECT_EQ(Child(Make(PtFormationProc, 0, 0x300 | PT_FORM_STYLE_COMPACT, 2), PT_FORM_CHILD_DIVIDER), 0u);
}

// The window, sized by its form as the game view places it, grows with what it shows (its roster's players and
// sent invitations, the join panel), so that nothing lies outside it or is squeezed, and shrinks back.
TEST_F(PtFrameTest, TheWindowGrowsWithItsRosterAndTheJoinPanelAndShrinksBack) {
    const uint32_t window = MakeUnderParent(PtFrameProc, 0);
    const uint32_t join = Child(Child(window, PT_FRAME_CHILD_FORMATION), PT_FORM_CHILD_JOIN);
    ASSERT_NE(join, 0u);
    auto height = [&] {
        MathVec2 size = {};
        InContext([&] { FrameGetGeometry(window, nullptr, &size, nullptr, nullptr); });
        return size.y;
    };
    auto measured = [&] {
        MathVec2 size = {};
        InContext([&] { FrameMeasure(&size, window, {200, 0}); });
        return size.y;
    };
    InContext([&] { FrameSetRect(window, {100, 100}, {200, 150}); });
    RunPass(16);
    const float before = height();
    AddPlayer(0, 2);
    AddPlayer(0, 3);
    for (uint32_t invited : {31u, 32u, 33u}) {
        m_world.invitesOut.push_back(invited);
        const PartyUiWord sent = {invited};
        Send(UI_MSG_PARTY_INVITE_SENT, &sent);
    }
    RunPass(16);
    EXPECT_GT(height(), before);
    EXPECT_GE(height(), measured()) << "every row fits";
    InContext([&] { FrameNotify(join, 7, 1, 0); });
    RunPass(16);
    const float withJoin = height();
    EXPECT_GE(withJoin, measured()) << "the join panel fits";
    InContext([&] { FrameNotify(join, 7, 0, 0); });
    RunPass(16);
    EXPECT_LT(height(), withJoin);
}

TEST_F(PtFrameTest, RosterHolderJoinPanelAndMobileHeaderWearThePanelBackdrop) {
    const uint32_t formation = Formation();
    const uint32_t host = MakeUnderParent(PtFrameHostProc, 0);
    const uint32_t framed[] = {Child(formation, PT_FORM_CHILD_HOLDER), Child(formation, PT_FORM_CHILD_JOIN),
                               Child(host, PT_HOST_CHILD_HEADER)};
    for (const uint32_t frame : framed) {
        ASSERT_NE(frame, 0u);
        InContext([&] { EXPECT_TRUE(FrameHasClass(frame, UiCtlBackdropProc)); });
    }
}
