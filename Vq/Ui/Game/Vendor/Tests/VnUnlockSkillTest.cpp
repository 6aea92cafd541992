// VnUnlockSkillTest.cpp: the skill unlock page over the real skill list: the profession filter and its stock
// request, the two stock lists, the price by the skill table's elite bit, the unlock request with related
// skills, the skill-unlocked broadcast and the outcomes.
#include "Vq/Ui/Game/Vendor/VnUnlockSkill.h"

#include "Engine/Controls/CtlBtn.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListLocal.h"
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"
#include "Vq/Ui/Game/Vendor/Tests/VnUnlockTestWorld.h"
#include "Vq/Ui/Game/Vendor/VnCredit.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/Game/Vendor/VnProfession.h"

namespace {

class VnUnlockSkillTest : public VnUnlockTest {
protected:
    void SetUp() override {
        VnUnlockTest::SetUp();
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
        m_helpers.prefFlag = [](uint32_t) { return 0u; };
        m_helpers.prefValue = [](uint32_t) { return 0u; };
        GmSkHelpersSetCallsForTest(&m_helpers);
        m_world.primaryProfession = 3;
        m_unlock.skills[20] = {3436, 0x4};       // elite: 3000
        m_unlock.skills[22] = {23, 0};           // listed as 23
        m_unlock.skills[24] = {25, 0x400000};    // listed as 24, unlocking 25
    }
    void TearDown() override {
        InContext([this] {
            if (FrameIsValid(m_parent)) FrameDestroy(m_parent);
        });
        GmSkHelpersSetCallsForTest(nullptr);
        GmCtlSkListSetCallsForTest(nullptr);
        VnUnlockTest::TearDown();
    }
    void Open() {
        const VnServiceRecord record = {CHAR_TRANSACTION_UNLOCK_SKILL, {}, 0, 0, nullptr};
        InContext([&] {
            m_page = FrameCreate(m_parent, 0, 10, VnServicePageProc(CHAR_TRANSACTION_UNLOCK_SKILL), (uintptr_t)&record, nullptr);
            FrameSetRect(m_page, {0, 0}, {700, 600});
        });
    }
    void Stock(std::vector<uint32_t> a, std::vector<uint32_t> b) {
        const CharUiListsValue stock = {CHAR_TRANSACTION_UNLOCK_SKILL, (uint32_t)a.size(), a.data(), (uint32_t)b.size(), b.data()};
        InContext([&] { FrameBroadcastMsg(UI_MSG_CHAR_0BA, (uintptr_t)&stock, nullptr); });
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_page, code); }
    uint32_t ProfessionButton(uint32_t profession) {
        for (uint32_t n = 0; n < VN_UNLOCK_SKILL_PROFESSIONS; ++n)
            if (VnProfessionButtonGet(Child(VN_UNLOCK_SKILL_CHILD_PROFESSION + n)) == profession)
                return Child(VN_UNLOCK_SKILL_CHILD_PROFESSION + n);
        return 0;
    }
    void Click(uint32_t button) {
        InContext([&] { CtlBtnClick(button); });
    }
    void Select(uint32_t skill) {
        InContext([&] { FrameSendMsg(Child(VN_UNLOCK_SKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_SELECT, skill, nullptr); });
    }
    SkillListSelection Selection() {
        SkillListSelection selection = {0, 0};
        InContext([&] { FrameSendMsg(Child(VN_UNLOCK_SKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, 0, &selection); });
        return selection;
    }
    uint32_t Copies(uint32_t skill) {
        uint32_t copies = 0;
        InContext([&] { FrameSendMsg(Child(VN_UNLOCK_SKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_COPY_COUNT, skill, &copies); });
        return copies;
    }
    bool Unlockable() { return FrameIsEnabled(Child(VN_UNLOCK_SKILL_CHILD_UNLOCK)) != 0; }

    GmCtlSkListLocalCalls m_list;
    GmSkHelpersCalls m_helpers;
    uint32_t m_page = 0;
};

} // namespace

TEST_F(VnUnlockSkillTest, OwnProfessionStartsCheckedAndOnlyANewFilterAsksForStock) {
    Open();
    EXPECT_TRUE(CtlBtnIsChecked(ProfessionButton(3)));
    EXPECT_FALSE(CtlBtnIsChecked(ProfessionButton(4)));
    EXPECT_TRUE(m_unlock.sent.empty());
    Click(ProfessionButton(3));
    EXPECT_TRUE(m_unlock.sent.empty());
    Click(ProfessionButton(9));
    EXPECT_EQ(m_unlock.sent, (std::vector<uint32_t>{0x10000000u | (9u << 16)}));
    EXPECT_TRUE(CtlBtnIsChecked(ProfessionButton(9)));
    EXPECT_FALSE(CtlBtnIsChecked(ProfessionButton(3)));
    // Another kind's stock leaves the list alone.
    const uint32_t none[] = {21};
    const CharUiListsValue other = {CHAR_TRANSACTION_UNLOCK_ITEM, 1, none, 0, nullptr};
    InContext([&] { FrameBroadcastMsg(UI_MSG_CHAR_0BA, (uintptr_t)&other, nullptr); });
    EXPECT_EQ(Copies(21), 0u);
}

TEST_F(VnUnlockSkillTest, ListAIsUnlockedListBIsPricedAndUnlocksTurnBIntoA) {
    m_unlock.stats[11] = 1000;
    Open();
    Stock({21}, {20, 22, 24, 5000}); // 5000 lies outside the skill table
    EXPECT_EQ(m_world.errors.size(), 1u);
    EXPECT_EQ(Copies(23), 1u);
    EXPECT_EQ(Copies(22), 0u);
    EXPECT_EQ(Copies(24), 1u);
    Select(21);
    EXPECT_EQ(Selection().flags, 5u);
    EXPECT_FALSE(Unlockable());
    EXPECT_FALSE(FrameIsShown(Child(VN_UNLOCK_SKILL_CHILD_PRICE)));
    // An elite skill costs 3000: not with 1000 points, yes with an elite credit.
    Select(20);
    EXPECT_TRUE(FrameIsShown(Child(VN_UNLOCK_SKILL_CHILD_PRICE)));
    EXPECT_FALSE(Unlockable());
    m_unlock.credits[4] = 1;
    SetPoints(1000);
    EXPECT_TRUE(Unlockable());
    m_unlock.credits[4] = 0;
    Select(23);
    EXPECT_TRUE(Unlockable()); // 1000 for a plain skill
    // The listed 23 unlocks 23; the listed 24 (use-related) unlocks 25.
    InContext([&] { CtlBtnClick(Child(VN_UNLOCK_SKILL_CHILD_UNLOCK)); });
    EXPECT_EQ(m_unlock.sent, (std::vector<uint32_t>{0x10000000u + 23}));
    EXPECT_FALSE(Unlockable());
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_UNLOCK_ITEM, 1});
    EXPECT_EQ(Child(VN_UNLOCK_SKILL_CHILD_MESSAGE), 0u);
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_UNLOCK_SKILL, 1});
    EXPECT_NE(Child(VN_UNLOCK_SKILL_CHILD_MESSAGE), 0u);
    Select(24);
    InContext([&] { CtlBtnClick(Child(VN_UNLOCK_SKILL_CHILD_UNLOCK)); });
    EXPECT_EQ(m_unlock.sent.back(), 0x10000000u + 25);
    Broadcast(VN_UI_TRANSACTION_DONE, {CHAR_TRANSACTION_UNLOCK_SKILL});
    EXPECT_EQ(m_world.sounds, (std::vector<uint32_t>{VN_UNLOCK_SKILL_SOUND}));
    // Skill 22 unlocked (listed as 23): its entry turns like those of list A.
    Broadcast(UI_MSG_SKILL_UNLOCK_SET, {22});
    Select(23);
    EXPECT_EQ(Selection().flags, 5u);
    EXPECT_FALSE(Unlockable());
}
