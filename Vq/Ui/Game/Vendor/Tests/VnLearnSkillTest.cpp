// VnLearnSkillTest.cpp: the skill trainer's page over the real skill list: the price tables, the accept
// button's conditions and the cost's warnings, the request and the skill's arrival, failures, and the
// alternate-skill mode's related skills.
#include "Vq/Ui/Game/Vendor/VnLearnSkill.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListLocal.h"
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"
#include "Vq/Ui/Game/Vendor/Tests/VnTestWorld.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

// The price is looked up by stat 14 minus stat 13. A difference of 5 costs 100, and 38 (40 less 2)
// lies past the table and costs the last entry, 1000. The pair 1 and 3 gives -2 and lands on that
// last entry as well. In these cases the reduced table asks half the price.
TEST(VnLearnSkillPrice, TablesAndTheirLastEntry) {
    struct Case {
        uint32_t stat14, stat13;
        bool reduced;
        uint32_t price;
    };
    const Case cases[] = {
        {0, 0, false, 50},    {5, 0, false, 100},  {20, 0, false, 1000}, {40, 2, false, 1000},
        {1, 3, false, 1000}, // a negative difference costs the last entry
        {0, 0, true, 25},     {5, 0, true, 50},    {20, 0, true, 500},   {1, 3, true, 500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VnLearnSkillPrice(c.stat14, c.stat13, c.reduced), c.price) << c.stat14 << " " << c.stat13 << " " << c.reduced;
}

namespace {

// The trainer's world beside the vendor world: stats, flags, the skill table's related skills and flags,
// the skills already known and the requests sent.
struct VnLearnWorld {
    uint32_t stats[16] = {};
    uint32_t playerFlags = 0, missionType = 0;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> table; // skill -> {related, flags}
    std::vector<uint32_t> unlocked, sent;
    // The call tables below are filled with lambdas that capture nothing, so they reach the
    // running test's world through this pointer. It is null until SetUp sets it, and the lambdas
    // dereference it unchecked, so it has to be set before the page makes any call.
    static VnLearnWorld*& Current() {
        static VnLearnWorld* s_world;
        return s_world;
    }
};

class VnLearnSkillTest : public FrameTest {
protected:
    // Starts from the vendor world's calls and replaces those the trainer's page needs, then does
    // the same for the skill list and its helpers. All three tables are in place before a test
    // opens the page, and they are members because they are installed by address.
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        VnLearnWorld::Current() = &m_learn;
        m_calls = VnTestWorld::Calls();
        m_calls.secondaryProfession = [] { return 0u; };
        // Agent 9 is the controlled one here and in the list's table below. The two must agree,
        // and the profession-change broadcasts in the first test rely on the same number.
        m_calls.controlledAgent = [] { return 9u; };
        m_calls.stat = [](uint32_t stat) { return stat < 16 ? VnLearnWorld::Current()->stats[stat] : 0u; };
        m_calls.playerFlags = [] { return VnLearnWorld::Current()->playerFlags; };
        m_calls.missionFlags = [] { return 0u; };
        m_calls.missionType = [] { return VnLearnWorld::Current()->missionType; };
        // Skill 0 and ids from 3436 up are refused and leave the outputs unwritten. A valid skill
        // without a table entry gets 3436 as its related skill, an id that this same function
        // refuses, so it stands for no related skill.
        m_calls.skillInfo = [](uint32_t skill, uint32_t* related, uint32_t* flags) {
            if (!skill || skill >= 3436) return false;
            auto it = VnLearnWorld::Current()->table.find(skill);
            *related = it == VnLearnWorld::Current()->table.end() ? 3436u : it->second.first;
            *flags = it == VnLearnWorld::Current()->table.end() ? 0u : it->second.second;
            return true;
        };
        m_calls.skillUnlocked = [](uint32_t skill) {
            const std::vector<uint32_t>& known = VnLearnWorld::Current()->unlocked;
            return std::find(known.begin(), known.end(), skill) != known.end();
        };
        // A blocked world refuses before anything is recorded, so the sent list holds accepted
        // requests only.
        m_calls.learnSkill = [](uint32_t value) {
            if (VnTestWorld::Current()->blocked) return false;
            VnLearnWorld::Current()->sent.push_back(value);
            return true;
        };
        VnSetCallsForTest(&m_calls);
        m_list = {};
        m_list.primaryProfession = [](uint32_t) { return 3u; };
        m_list.secondaryProfession = [](uint32_t) { return 0u; };
        m_list.controlledAgent = [] { return 9u; };
        m_list.heroIndexOf = [](uint32_t) { return GM_CTL_SKILL_LIST_NO_HERO; };
        m_list.attributePresent = [](uint32_t, uint32_t) { return false; };
        m_list.heroAgentNext = [](unsigned*) { return 0u; };
        m_list.localPlayerId = [] { return 1u; };
        m_list.prefValue = [](uint32_t) { return 0u; };
        m_list.prefFlag = [](uint32_t) { return 0u; };
        m_list.prefSetValue = [](uint32_t, uint32_t) {};
        m_list.missionIsSealedDeck = [] { return false; };
        GmCtlSkListSetCallsForTest(&m_list);
        m_helpers = GmSkHelpersDefaultCalls();
        // The preference calls are replaced with constants, so the default helpers do not depend
        // on stored preferences.
        m_helpers.prefFlag = [](uint32_t) { return 0u; };
        m_helpers.prefValue = [](uint32_t) { return 0u; };
        GmSkHelpersSetCallsForTest(&m_helpers);
        m_parent = Create(0, 0, 50);
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            // The parent only counts the close requests and does not destroy the page, so a test
            // can go on using the page after one.
            if (((const FrameNotifyRecord*)msg)->notifyId == VN_PAGE_NOTIFY_CLOSE) ++m_closes;
            return 0;
        });
        m_world.goldCarried = 1000;
        m_learn.stats[VN_LEARN_STAT_POINTS] = 2;
        m_learn.stats[VN_LEARN_STAT_LEVEL] = 7; // index 5: 100 gold
    }
    // The frames go first, while the tables and the world pointer are still valid, because a frame
    // being destroyed may still call them. The pointer is cleared only after that.
    void TearDown() override {
        InContext([this] {
            if (FrameIsValid(m_parent)) FrameDestroy(m_parent);
        });
        GmSkHelpersSetCallsForTest(nullptr);
        GmCtlSkListSetCallsForTest(nullptr);
        VnLearnWorld::Current() = nullptr;
        FrameTest::TearDown();
    }
    // The record and the offers it points to live only for this call, so the page must take what
    // it needs while it is being created. Each offer is a skill id and a flag, and the count in
    // the record has to match the array.
    void Open(std::vector<CharUiDialogueFlagged> offers) {
        const CharUiDialogueChoices record = {{CHAR_TRANSACTION_LEARN_SKILL, 5, 0, 1}, (uint32_t)offers.size(), offers.data()};
        InContext([&] {
            m_page = FrameCreate(m_parent, 0, 10, VnLearnSkillProc, (uintptr_t)&record, nullptr);
            FrameSetRect(m_page, {0, 0}, {700, 500});
        });
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_page, code); }
    void Select(uint32_t skill) {
        InContext([&] { FrameSendMsg(Child(VN_LEARN_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_SELECT, skill, nullptr); });
    }
    // Counts the list's entries for one skill. The result starts at 0, so a skill that is not
    // listed reads as 0.
    uint32_t Copies(uint32_t skill) {
        uint32_t copies = 0;
        InContext([&] { FrameSendMsg(Child(VN_LEARN_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_COPY_COUNT, skill, &copies); });
        return copies;
    }
    SkillListSelection Selection() {
        SkillListSelection selection = {0, 0};
        InContext([&] { FrameSendMsg(Child(VN_LEARN_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, 0, &selection); });
        return selection;
    }
    bool Accepts() { return FrameIsEnabled(Child(VN_LEARN_CHILD_ACCEPT)) != 0; }
    void Broadcast(uint32_t msgId, std::vector<uint32_t> words) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)words.data(), nullptr); });
    }
    void Accept() {
        InContext([&] { CtlBtnClick(Child(VN_LEARN_CHILD_ACCEPT)); });
    }
    // Counts the warning tags in the cost's coded text. The search starts again one character
    // after each match, so two warnings count as two.
    unsigned Warnings() {
        TArray<wchar> coded;
        InContext([&] { CtlTextMlGetCodedText(Child(VN_LEARN_CHILD_COST), &coded); });
        const std::u16string text = coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
        unsigned count = 0;
        for (size_t at = text.find(u"<c=@Warning>"); at != std::u16string::npos; at = text.find(u"<c=@Warning>", at + 1))
            ++count;
        return count;
    }

    VnTestWorld m_world;
    VnTestWorldScope m_scope{&m_world};
    VnLearnWorld m_learn;
    VnCalls m_calls;
    GmCtlSkListLocalCalls m_list;
    GmSkHelpersCalls m_helpers;
    uint32_t m_parent = 0, m_page = 0;
    unsigned m_closes = 0;
};

} // namespace

TEST_F(VnLearnSkillTest, AcceptFollowsTheSelectionTheGoldAndTheSkillPoints) {
    m_learn.unlocked = {6};
    Open({{5, 1}, {6, 0}, {7, 0}, {4000, 0}}); // 4000 lies outside the skill table
    EXPECT_EQ(m_world.errors.size(), 1u);
    // Three offers are listed out of four. The lookup refuses 4000 because it is not below 3436,
    // which gives the one error line and no entry.
    EXPECT_EQ(Copies(5) + Copies(6) + Copies(7), 3u);
    EXPECT_EQ(Selection().skillId, 5u); // the list selects its first entry
    EXPECT_TRUE(Accepts());
    Select(6);
    EXPECT_NE(Selection().flags & 1, 0u); // known already
    EXPECT_FALSE(Accepts());
    Select(5);
    // Exactly 4: the offer's own flag of 1 shows up as this bit, and the bit for a known skill is
    // clear.
    EXPECT_EQ(Selection().flags, 4u);
    EXPECT_TRUE(Accepts());
    EXPECT_EQ(Warnings(), 0u);
    // Too little gold: a warning on the gold; gold arriving enables accept again.
    m_world.goldCarried = 99;
    // The price is 100 (7 less 2 is index 5), so 99 is one short and 100 is just enough. The
    // world's gold is changed before the broadcast, so the message and the world agree when the
    // page reacts.
    Broadcast(UI_MSG_ITEM_0EC, {1, 99});
    EXPECT_FALSE(Accepts());
    EXPECT_EQ(Warnings(), 1u);
    m_world.goldCarried = 100;
    Broadcast(UI_MSG_ITEM_0EC, {1, 100});
    EXPECT_TRUE(Accepts());
    // Stat 13 at 0: the skill-point part warns and accept is off whatever the gold (index 7: 150 here).
    m_learn.stats[VN_LEARN_STAT_POINTS] = 0;
    m_world.goldCarried = 100000;
    Broadcast(UI_MSG_CHAR_066, {VN_LEARN_STAT_POINTS});
    EXPECT_FALSE(Accepts());
    // The gold covers the price many times over, so the single warning can only come from the
    // skill points.
    EXPECT_EQ(Warnings(), 1u);
    InContext([&] { CtlBtnClick(Child(VN_LEARN_CHILD_CANCEL)); });
    EXPECT_EQ(m_closes, 1u);
    // A profession change of the controlled agent closes the page too; another agent's does not.
    Broadcast(UI_MSG_CHAR_04E, {8, 1, 0});
    Broadcast(UI_MSG_CHAR_04E, {9, 1, 0});
    // One close from the cancel button and one from agent 9. The broadcast for agent 8 adds
    // nothing.
    EXPECT_EQ(m_closes, 2u);
}

TEST_F(VnLearnSkillTest, TheRequestWaitsForItsSkillAndOnlyThatOnePlaysTheSound) {
    Open({{5, 0}, {7, 0}});
    Select(5);
    Accept();
    // The request is the skill id with the tag ORed in, not the bare id.
    EXPECT_EQ(m_learn.sent, (std::vector<uint32_t>{5 | VN_LEARN_REQUEST_TAG}));
    EXPECT_FALSE(Accepts());
    Select(7);
    // The pending request blocks accept for the whole page, not just for the skill that was asked
    // for.
    EXPECT_FALSE(Accepts()); // a request is pending
    // Skill 7 learned elsewhere: a learned entry, no sound.
    Broadcast(UI_MSG_CHAR_051, {7, 0, 0xFFFFFFFF});
    // Still one entry: the learned skill takes the place of the offer and is not listed beside it.
    EXPECT_EQ(Copies(7), 1u);
    EXPECT_TRUE(m_world.sounds.empty());
    // The pending skill arrives: the sound, and accept may be used again.
    Broadcast(UI_MSG_CHAR_051, {5, 0, 0xFFFFFFFF});
    // Two skills have arrived but only one sound is recorded, because the page compares the
    // arriving skill with the one it asked for.
    EXPECT_EQ(m_world.sounds, (std::vector<uint32_t>{VN_LEARN_SOUND}));
    EXPECT_EQ(Copies(5), 1u);
    Select(5);
    EXPECT_NE(Selection().flags & 1, 0u);
    // Accept is off now because skill 5 is known; the request itself ended with its arrival.
    EXPECT_FALSE(Accepts());
}

TEST_F(VnLearnSkillTest, FailuresOpenTheirBoxAndEndTheRequest) {
    Open({{5, 0}});
    // Unlike the other pages, a failure opens its box with nothing pending.
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_LEARN_SKILL, 3});
    const uint32_t first = Child(VN_LEARN_CHILD_MESSAGE);
    EXPECT_NE(first, 0u);
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_SELL, 3});
    // The same frame id shows that a failure of another transaction type is ignored and does not
    // open a new box.
    EXPECT_EQ(Child(VN_LEARN_CHILD_MESSAGE), first);
    Select(5);
    Accept();
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_LEARN_SKILL, 3});
    // A new frame id under the same child code means that the old box was replaced. Accept is on
    // again since the failure ended the request.
    EXPECT_NE(Child(VN_LEARN_CHILD_MESSAGE), first);
    EXPECT_TRUE(Accepts());
    // A refused request (no controlled character) shows its box and leaves nothing pending.
    m_world.blocked = true;
    const uint32_t box = Child(VN_LEARN_CHILD_MESSAGE);
    Accept();
    EXPECT_NE(Child(VN_LEARN_CHILD_MESSAGE), box);
    EXPECT_TRUE(Accepts());
    // Still the one request from before: the blocked call was refused without being recorded.
    EXPECT_EQ(m_learn.sent.size(), 1u);
}

TEST_F(VnLearnSkillTest, AlternateModeListsRelatedSkillsAndUseRelatedLearnsTheRelatedOne) {
    // The mission type and the related skills are set before Open, because the list is filled from
    // them while the page is created.
    m_learn.missionType = 4;
    m_learn.table[8] = {9, 0};          // listed as 9
    m_learn.table[10] = {11, 0x400000}; // listed as 10, learning 11
    Open({{8, 0}, {10, 0}});
    EXPECT_EQ(Copies(8), 0u);
    EXPECT_EQ(Copies(9), 1u);
    EXPECT_EQ(Copies(10), 1u);
    Select(10);
    Accept();
    // The entry shows 10 but the request names 11, so the skill sent can differ from the skill
    // selected.
    EXPECT_EQ(m_learn.sent, (std::vector<uint32_t>{11 | VN_LEARN_REQUEST_TAG}));
    // The arrival names the learned skill, 11. The pending request has to be matched against that
    // id and not against the listed 10, or the sound would not play.
    Broadcast(UI_MSG_CHAR_051, {11, 0, 0xFFFFFFFF});
    EXPECT_EQ(m_world.sounds, (std::vector<uint32_t>{VN_LEARN_SOUND}));
    // Skill 8 learned: its entry (9) turns learned.
    Broadcast(UI_MSG_CHAR_051, {8, 0, 0xFFFFFFFF});
    // The broadcast named 8, which has no entry of its own, so the page has to map it to 9 in the
    // same way as when it filled the list.
    Select(9);
    EXPECT_NE(Selection().flags & 1, 0u);
}
