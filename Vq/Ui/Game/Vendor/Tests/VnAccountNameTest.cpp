// VnAccountNameTest.cpp: the account display-name page: the list from the character list (deleted entries
// left out, the playing character added when missing, the current name marked), Set against the current
// name, the confirmation's exact match, game message 78 and the answers.
#include "Vq/Ui/Game/Vendor/VnAccountName.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Vq/Ui/Game/Vendor/Tests/VnUnlockTestWorld.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"

namespace {

struct VnAcctWorld {
    std::vector<std::pair<uint32_t, std::u16string>> characters; // {status, name}
    std::u16string display, playing;
    std::vector<std::u16string> sent, chat;
    static VnAcctWorld*& Current() {
        static VnAcctWorld* s_world;
        return s_world;
    }
};

class VnAccountNameTest : public VnUnlockTest {
protected:
    void SetUp() override {
        VnUnlockTest::SetUp();
        VnAcctWorld::Current() = &m_acct;
        m_unlockCalls.character = [](unsigned index, uint32_t* status, wchar* name) {
            const auto& list = VnAcctWorld::Current()->characters;
            if (index >= list.size()) return false;
            *status = list[index].first;
            std::u16string copy = list[index].second.substr(0, 19);
            std::copy(copy.c_str(), copy.c_str() + copy.size() + 1, name);
            return true;
        };
        m_unlockCalls.displayName = []() -> const wchar* { return VnAcctWorld::Current()->display.c_str(); };
        m_unlockCalls.playingName = []() -> const wchar* { return VnAcctWorld::Current()->playing.c_str(); };
        m_unlockCalls.setAccountName = [](const wchar* name) {
            if (VnTestWorld::Current()->blocked) return false;
            VnAcctWorld::Current()->sent.push_back(name);
            return true;
        };
        m_unlockCalls.chatLine = [](const wchar* coded) { VnAcctWorld::Current()->chat.push_back(coded); };
        m_acct.characters = {{0, u"Bera"}, {3600, u"Gone"}, {0, u"Ansel"}};
        m_acct.display = u"Bera";
        m_acct.playing = u"Corrin";
    }
    void TearDown() override {
        VnUnlockTest::TearDown();
        VnAcctWorld::Current() = nullptr;
    }
    void Open() {
        InContext([&] {
            m_page = FrameCreate(m_parent, 0, 10, VnServicePageProc(VN_SERVICE_ACCOUNT_NAME), 0, nullptr);
            FrameSetRect(m_page, {0, 0}, {600, 500});
        });
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_page, code); }
    uint32_t List() { return CtlViewGetPage(Child(VN_ACCT_NAME_CHILD_LIST)); }
    uint32_t Entry(uint32_t code) { return CtlFrameListGetItemFrameId(List(), code); }
    void Select(uint32_t code) {
        InContext([&] { CtlFrameListSelectItem(List(), code); });
    }
    bool Settable() { return FrameIsEnabled(Child(VN_ACCT_NAME_CHILD_SET)) != 0; }
    void Type(const wchar* text) {
        InContext([&] {
            const uint32_t edit = FrameGetChild(Child(VN_ACCT_NAME_CHILD_CONFIRM), VN_ACCT_CONFIRM_CHILD_EDIT);
            CtlEditSetText(edit, text);
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        });
    }
    uint32_t Ok() { return FrameGetChild(Child(VN_ACCT_NAME_CHILD_CONFIRM), VN_ACCT_CONFIRM_CHILD_OK); }

    VnAcctWorld m_acct;
    uint32_t m_page = 0;
};

} // namespace

TEST_F(VnAccountNameTest, ListMarksTheCurrentNameAndAddsThePlayingCharacter) {
    Open();
    EXPECT_NE(Entry(0), 0u);
    EXPECT_EQ(Entry(1), 0u); // deleted
    EXPECT_NE(Entry(2), 0u);
    EXPECT_NE(Entry(3), 0u); // the playing character, missing from the list
    EXPECT_NE(FrameGetChild(Entry(0), VN_ACCT_NAME_ENTRY_CHILD_CURRENT), 0u);
    EXPECT_EQ(FrameGetChild(Entry(2), VN_ACCT_NAME_ENTRY_CHILD_CURRENT), 0u);
    // Sorted by name: Ansel first, and selected.
    uint32_t first = 0, selected = 0;
    InContext([&] {
        CtlFrameListGetRelatedItem(List(), CTL_FRAMELIST_REL_FIRST, 0, nullptr, &first);
        CtlFrameListGetSelection(List(), &selected);
    });
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(selected, 2u);
    EXPECT_TRUE(Settable());
    Select(0);
    EXPECT_FALSE(Settable()); // the current name
    Select(3);
    EXPECT_TRUE(Settable());
    // Listed already, the playing character is not added again.
    InContext([&] { FrameDestroy(m_page); });
    m_acct.characters.push_back({0, u"Corrin"});
    m_acct.display.clear();
    Open();
    EXPECT_EQ(Entry(4), 0u);
    Select(0);
    EXPECT_TRUE(Settable()); // no display name: any name
}

TEST_F(VnAccountNameTest, ConfirmationNeedsTheExactNameThenSendsIt) {
    m_acct.characters.push_back({0, u"DeVane"});
    Open();
    // The edit capitalises words: "Devane" is a different case of "DeVane" and matches nothing.
    Select(3);
    InContext([&] { CtlBtnClick(Child(VN_ACCT_NAME_CHILD_SET)); });
    ASSERT_NE(Child(VN_ACCT_NAME_CHILD_CONFIRM), 0u);
    EXPECT_FALSE(Settable());
    EXPECT_FALSE(FrameIsEnabled(Ok()));
    Type(u"Devane");
    EXPECT_FALSE(FrameIsEnabled(Ok()));
    InContext([&] { CtlBtnClick(FrameGetChild(Child(VN_ACCT_NAME_CHILD_CONFIRM), VN_ACCT_CONFIRM_CHILD_CANCEL)); });
    Select(4); // the playing character, added after the list's four
    InContext([&] { CtlBtnClick(Child(VN_ACCT_NAME_CHILD_SET)); });
    Type(u"Corri");
    EXPECT_FALSE(FrameIsEnabled(Ok()));
    Type(u"Corrin");
    EXPECT_TRUE(FrameIsEnabled(Ok()));
    InContext([&] { CtlBtnClick(Ok()); });
    EXPECT_EQ(Child(VN_ACCT_NAME_CHILD_CONFIRM), 0u);
    EXPECT_EQ(m_acct.sent, (std::vector<std::u16string>{u"Corrin"}));
    EXPECT_FALSE(Settable());
    // A failure of another kind is ignored; of this kind it shows its box and Set comes back.
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_BUY, 1});
    EXPECT_EQ(Child(VN_ACCT_NAME_CHILD_MESSAGE), 0u);
    Broadcast(VN_UI_TRANSACTION_FAILED, {VN_SERVICE_ACCOUNT_NAME, 1});
    EXPECT_NE(Child(VN_ACCT_NAME_CHILD_MESSAGE), 0u);
    EXPECT_TRUE(Settable());
    // Again, answered: a chat line and the window closes.
    InContext([&] { CtlBtnClick(Child(VN_ACCT_NAME_CHILD_SET)); });
    Type(u"Corrin");
    InContext([&] { CtlBtnClick(Ok()); });
    Broadcast(VN_UI_TRANSACTION_DONE, {VN_SERVICE_ACCOUNT_NAME});
    EXPECT_EQ(m_acct.chat.size(), 1u);
    EXPECT_EQ(m_closes, 1u);
}

TEST_F(VnAccountNameTest, CancelReturnsToIdle) {
    Open();
    InContext([&] { CtlBtnClick(Child(VN_ACCT_NAME_CHILD_SET)); });
    InContext([&] { CtlBtnClick(FrameGetChild(Child(VN_ACCT_NAME_CHILD_CONFIRM), VN_ACCT_CONFIRM_CHILD_CANCEL)); });
    EXPECT_EQ(Child(VN_ACCT_NAME_CHILD_CONFIRM), 0u);
    EXPECT_TRUE(Settable());
    EXPECT_TRUE(m_acct.sent.empty());
}
