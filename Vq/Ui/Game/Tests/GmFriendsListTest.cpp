// GmFriendsListTest.cpp: the friends list on real frames over the friend module, fed account records as the
// account client posts them: the add edits' limits, rows moving between groups, a typed name that moves an
// entry, empty groups hidden, the rename dialog's refusal, the re-authentication prompt while logged out,
// and names the list refuses.
#include "Vq/Ui/Game/GmFriendsList.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Friend/Friend.h"
#include "Vq/Ui/Dialog/UiReauth.h"
#include "Vq/Ui/Game/GmCharAction.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the friends dialog on toolkit frames with the account side scripted: what the friend module
// asks of the server is written down as a line in s_friendsCalls, logged errors go to
// s_friendsErrors, and s_friendsReady answers whether the account is ready. Records come in by two
// ways: Post hands them straight to the friend module, PostEvent hands them to the toolkit for the
// frames. A test adds entries, opens the dialog, posts the server's answers, settles, and then
// reads rows, edits and dialogs back out of the frame tree. The lists are shared by the whole
// file, so the fixture empties them before a test starts.
std::vector<std::string> s_friendsCalls;
std::vector<std::string> s_friendsErrors;
int s_friendsReady = 1;

// Cuts a UTF-16 unit down to a char, which is enough for the ASCII names used here; a null pointer
// gives an empty string.
std::string FlNarrow(const wchar* text) {
    std::string out;
    for (; text && *text; ++text) out += (char)*text;
    return out;
}

// A call becomes one line, its kind first and then its arguments, so a test compares whole
// requests as text. Only the first byte of the 16-byte id is written, the one FlRecord::Id sets:
// moving Bo (id 1) to category 2 reads "guid 1 Bo 2".
const FriendGcCalls s_flGcCalls = {
    [](const wchar* character, const wchar* name, uint32_t category) {
        s_friendsCalls.push_back("name " + FlNarrow(character) + " " + FlNarrow(name) + " " + std::to_string(category));
    },
    [](const uint8_t* id, const wchar* name, uint32_t category) {
        s_friendsCalls.push_back("guid " + std::to_string(id[0]) + " " + FlNarrow(name) + " " + std::to_string(category));
    },
    [](const uint8_t* id, const wchar* name) { s_friendsCalls.push_back("rename " + std::to_string(id[0]) + " " + FlNarrow(name)); },
    [](uint32_t status) { s_friendsCalls.push_back("status " + std::to_string(status)); },
};

// Keeps errors whose text begins with "GmFriends" (rfind from position 0 matches at the start
// alone), so errors of other modules do not upset the counts the tests compare.
unsigned FlLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR && FlNarrow(text).rfind("GmFriends", 0) == 0) s_friendsErrors.push_back(FlNarrow(text));
    return 0;
}

// Account records as the account client posts them.
struct FlRecord {
    // The fields lie back to back without padding, so the order of the chained calls is the
    // record's layout.
    std::string bytes;
    FlRecord& Word(uint32_t value) {
        bytes.append((const char*)&value, 4);
        return *this;
    }
    // The 15 bytes after the first are zero.
    FlRecord& Id(uint8_t first) {
        const uint8_t id[16] = {first};
        bytes.append((const char*)id, sizeof(id));
        return *this;
    }
    // A name field is 20 UTF-16 units (40 bytes). At most 19 are copied, so a longer name is cut
    // and the field still ends in a zero.
    FlRecord& Name(const std::u16string& text) {
        char16_t field[20] = {};
        memcpy(field, text.data(), 2 * std::min<size_t>(text.size(), 19));
        bytes.append((const char*)field, sizeof(field));
        return *this;
    }
};

class GmFriendsListTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1000, 800);
        s_friendsCalls.clear();
        s_friendsErrors.clear();
        s_friendsReady = 1;
        LogAddHandler(FlLog);
        FriendTestSetGcCalls(&s_flGcCalls);
        FriendClear();
        GmFriendsCalls calls = {};
        // Read at the moment of the call, so a test that wants the logged-out dialog sets
        // s_friendsReady before Open.
        calls.accountReady = [] { return s_friendsReady; };
        calls.playerName = []() -> const wchar* { return u"Me Myself"; };
        calls.territory = [] { return 0u; };
        calls.mapNameText = [](uint32_t) { return 0u; };
        GmFriendsSetCallsForTest(&calls);
    }
    void TearDown() override {
        // The dialog goes first, while the scripted calls it was made over are still in place.
        // m_dialog is 0 when a test opened none or has destroyed it itself.
        if (m_dialog) InContext([&] { FrameDestroy(m_dialog); });
        FriendClear();
        FriendTestSetGcCalls(nullptr);
        GmFriendsSetCallsForTest(nullptr);
        LogRemoveHandler(FlLog);
        FrameTest::TearDown();
    }

    void Open() {
        InContext([&] {
            m_dialog = FrameCreate(0, 0x20, 20, GmFriendsDialogProc, 0, u"Friends");
            FrameSetRect(m_dialog, {100, 100}, {400, 600});
        });
        Settle();
    }
    void Settle() {
        for (int i = 0; i < 3; ++i) RunPass(16);
    }
    // Puts the head (type, 0, byte count) before the record and calls the friend module directly.
    // No pass runs here: a caller that reads rows or groups afterwards calls Settle first.
    void Post(uint32_t type, const FlRecord& record) {
        InContext([&] {
            const EventPostHead head = {type, 0, (uint32_t)record.bytes.size()};
            std::string data((const char*)&head, sizeof(head));
            data += record.bytes;
            uint32_t handled = 0;
            const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)data.size(), &handled, nullptr};
            FriendOnAccountRecord(&hdr, data.data());
        });
    }
    // A server entry added (38), then its status (44) when given.
    void Entry(uint8_t id, uint32_t category, const std::u16string& name, uint32_t status = FRIEND_STATUSES) {
        // The words are the result (0 is success) and the category, then the id, the character's
        // name and the entry's name. For Bo the character is "Bo C".
        Post(38, FlRecord().Word(0).Word(category).Id(id).Name(name + u" C").Name(name));
        // Left at its default, status sends no second record, and the new entry counts as offline.
        if (status < FRIEND_STATUSES) Status(id, name, status);
    }
    // Here the entry's name comes before the character's, the other way round from the record in
    // Entry.
    void Status(uint8_t id, const std::u16string& name, uint32_t status) {
        Post(44, FlRecord().Id(id).Name(name).Name(name + u" C").Word(status));
    }
    // An account record as the account client posts it: the event the toolkit hands on as FRAME_MSG_POSTED.
    void PostEvent(uint32_t type, const void* data, uint32_t bytes) {
        // The toolkit takes head and body as one block, so both are copied into a single buffer
        // that lives until the call returns.
        std::vector<uint8_t> event(sizeof(EventPostHead) + bytes);
        const EventPostHead head = {type, 0, bytes};
        memcpy(event.data(), &head, sizeof(head));
        memcpy(event.data() + sizeof(head), data, bytes);
        InContext([&] {
            uint32_t handled = 0;
            const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)event.size(), &handled, nullptr};
            FrameOnPosted(&hdr, event.data());
        });
        Settle();
    }
    // Sends the ready word without touching s_friendsReady, so what the dialog does next comes
    // from the record and not from asking accountReady again.
    void Login(uint32_t ready) { PostEvent(43, &ready, 4); }

    // The groups hang on the page inside the list's view. Answers 0 while the dialog has no list,
    // as when logged out.
    uint32_t Page() {
        uint32_t page = 0;
        InContext([&] {
            const uint32_t list = FrameGetChild(m_dialog, GM_FRIENDS_CHILD_LIST);
            if (list) FrameSendMsg(FrameGetChild(list, GM_FRIENDS_LIST_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, 0, &page);
        });
        return page;
    }
    // Groups are items of the page under consecutive codes: 0 online friends, 1 offline friends, 2
    // ignored, then 3 and 4 for the categories of those numbers.
    uint32_t Group(uint32_t group) {
        uint32_t frame = 0;
        const uint32_t page = Page();
        InContext([&] { frame = page ? CtlFrameListGetItemFrameId(page, GM_FRIENDS_ITEM_GROUP_FIRST + group) : 0; });
        return frame;
    }
    // A parent that is 0 or already destroyed gives 0, so lookups can be nested without testing
    // the steps between.
    uint32_t Child(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = frame && FrameIsValid(frame) ? FrameGetChild(frame, code) : 0; });
        return child;
    }
    bool GroupShown(uint32_t group) {
        unsigned shown = 0;
        const uint32_t page = Page();
        InContext([&] { shown = CtlFrameListIsItemShown(page, GM_FRIENDS_ITEM_GROUP_FIRST + group); });
        return shown != 0;
    }
    // Frame 0 reads as disabled, so a false answer does not by itself show that the frame is
    // there.
    bool Enabled(uint32_t frame) {
        unsigned enabled = 0;
        InContext([&] { enabled = frame && FrameIsEnabled(frame); });
        return enabled != 0;
    }
    bool Shown(uint32_t frame) {
        unsigned shown = 0;
        InContext([&] { shown = frame && FrameIsShown(frame); });
        return shown != 0;
    }
    // The entry ids of a group's rows, in their order.
    std::vector<uint32_t> Rows(uint32_t group) {
        std::vector<uint32_t> rows;
        const uint32_t list = Child(Group(group), GM_FRIENDS_GROUP_CHILD_ROWS);
        InContext([&] {
            // code goes in as the row to continue from and comes back as the row found; the walk
            // ends when no frame is returned. A row's code is its entry's id in the friend module.
            uint32_t code = 0, frame = 0;
            CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &frame, &code);
            while (frame) {
                rows.push_back(code);
                CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, &frame, &code);
            }
        });
        return rows;
    }
    // Types name into a group's add edit and presses Enter.
    void Type(uint32_t group, uint32_t editCode, const char16_t* name) {
        // The assertion leaves this helper only, so the calling test runs on after a failure here.
        const uint32_t edit = Child(Group(group), editCode);
        ASSERT_NE(edit, 0u);
        InContext([&] {
            CtlEditSetText(edit, name);
            FrameNotify(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
        });
        Settle();
    }
    // The friend module's own id for a name, 0 when it holds none. It is not the 16-byte id of the
    // records; rows are coded by this one.
    uint32_t Id(const char16_t* name) {
        uint32_t id = 0;
        InContext([&] {
            const FriendRecord* record = FriendFindByName(name);
            id = record ? record->id : 0;
        });
        return id;
    }

    uint32_t m_dialog = 0;
};

TEST_F(GmFriendsListTest, TheAddEditsCloseAtTheirCategorysLimit) {
    struct Case {
        uint32_t category, group, editCode, limit;
    };
    const Case cases[] = {
        {FRIEND_CATEGORY_FRIEND, 0, GM_FRIENDS_GROUP_CHILD_EDIT_FRIEND, GM_FRIENDS_FRIEND_LIMIT},
        {FRIEND_CATEGORY_IGNORED, 2, GM_FRIENDS_GROUP_CHILD_EDIT_IGNORED, GM_FRIENDS_IGNORED_LIMIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        InContext([] { FriendClear(); });
        // Adds limit - 1 entries with distinct names: the first letter turns with each entry and
        // the second after 26, so "Pal Aa", "Pal Ba" and, for i = 26, "Pal Ab". The ids run from 1
        // to limit - 1, which keeps id 200 free for the last entry while the limit is at most 200.
        for (uint32_t i = 0; i + 1 < c.limit; ++i) Entry((uint8_t)(i + 1), c.category, u"Pal " + std::u16string(1, (char16_t)(u'A' + i % 26)) + std::u16string(1, (char16_t)(u'a' + i / 26)));
        Open();
        const uint32_t edit = Child(Group(c.group), c.editCode);
        EXPECT_TRUE(Enabled(edit)) << c.limit - 1 << " entries leave room";
        Entry(200, c.category, u"Last One");
        Settle();
        EXPECT_FALSE(Enabled(edit)) << c.limit << " entries fill the category";
        // The friend edit sits in group 0, but the limit counts the whole category: these friends
        // have no status yet, so group 0 has no rows although the category is full.
        EXPECT_EQ(Rows(c.group).size(), c.category == FRIEND_CATEGORY_FRIEND ? 0u : c.limit)
            << "new friends are offline until their status comes";
        // The removal is asked for by the module's own id; the record that follows, with category
        // 0, is the server's consent that frees the place.
        InContext([&] { FriendRemove(FriendFindByName(u"Last One")->id); });
        // A server entry goes when the server says so.
        Post(38, FlRecord().Word(0).Word(0).Id(200).Name(u"").Name(u"Last One"));
        Settle();
        EXPECT_TRUE(Enabled(edit)) << "one removed opens it again";
        // The next case opens its own dialog, and the zeroed member keeps TearDown from destroying
        // this one a second time.
        InContext([&] { FrameDestroy(m_dialog); });
        m_dialog = 0;
    }
}

TEST_F(GmFriendsListTest, RowsFollowStatusAndCategoryAndEmptyGroupsHide) {
    // The entries are there before the dialog opens, so it has to build its rows from what the
    // module already holds.
    Entry(1, FRIEND_CATEGORY_FRIEND, u"Bo", 1);
    Entry(2, FRIEND_CATEGORY_FRIEND, u"al", 1);
    Entry(3, FRIEND_CATEGORY_IGNORED, u"Foe");
    Open();
    EXPECT_EQ(Rows(0), (std::vector<uint32_t>{Id(u"al"), Id(u"Bo")})) << "sorted by name, case ignored";
    EXPECT_TRUE(Rows(1).empty());
    EXPECT_EQ(Rows(2), std::vector<uint32_t>{Id(u"Foe")});
    EXPECT_TRUE(GroupShown(0));
    EXPECT_FALSE(GroupShown(1)) << "no entries and no add edit";
    EXPECT_TRUE(GroupShown(2));
    EXPECT_FALSE(GroupShown(3));
    EXPECT_FALSE(GroupShown(4));

    Status(1, u"Bo", 0); // goes offline
    Settle();
    EXPECT_EQ(Rows(0), std::vector<uint32_t>{Id(u"al")});
    EXPECT_EQ(Rows(1), std::vector<uint32_t>{Id(u"Bo")});
    EXPECT_TRUE(GroupShown(1));

    // A name typed into the ignore list's edit that names a friend moves that entry instead of adding one.
    Type(2, GM_FRIENDS_GROUP_CHILD_EDIT_IGNORED, u"  bo ");
    // "  bo " loses its blanks and gains its capital, which finds the friend Bo; the request
    // carries his id, the name and the new category 2.
    EXPECT_EQ(s_friendsCalls, std::vector<std::string>{"guid 1 Bo 2"}) << "normalised, asked by id";
    const uint32_t edit = Child(Group(2), GM_FRIENDS_GROUP_CHILD_EDIT_IGNORED);
    EXPECT_FALSE(Enabled(edit)) << "until the module answers";
    // The server's answer names the same id with category 2, which takes the row from group 1 to
    // group 2.
    Post(38, FlRecord().Word(0).Word(2).Id(1).Name(u"Bo C").Name(u"Bo"));
    Settle();
    EXPECT_TRUE(Rows(1).empty());
    EXPECT_FALSE(GroupShown(1));
    EXPECT_EQ(Rows(2), (std::vector<uint32_t>{Id(u"Bo"), Id(u"Foe")}));
    EXPECT_TRUE(Enabled(edit));
    std::vector<wchar> text(20);
    InContext([&] { CtlEditGetText(edit, 20, text.data()); });
    EXPECT_EQ(text[0], 0) << "emptied on success";

    // A new name is added with the name as both names; a refusal keeps the typed name.
    s_friendsCalls.clear();
    Type(0, GM_FRIENDS_GROUP_CHILD_EDIT_FRIEND, u"new pal");
    // The line holds the character's name, the entry's name and category 1; both names are the
    // normalised "New Pal".
    EXPECT_EQ(s_friendsCalls, std::vector<std::string>{"name New Pal New Pal 1"});
    // A first word other than 0 is a refusal; no entry came of it, so the id is 0 and the
    // character's name blank.
    Post(38, FlRecord().Word(7).Word(1).Id(0).Name(u"").Name(u"New Pal"));
    Settle();
    const uint32_t friendEdit = Child(Group(0), GM_FRIENDS_GROUP_CHILD_EDIT_FRIEND);
    EXPECT_TRUE(Enabled(friendEdit));
    InContext([&] { CtlEditGetText(friendEdit, 20, text.data()); });
    EXPECT_EQ(std::u16string(text.data()), u"new pal") << "a refusal keeps what was typed";
}

TEST_F(GmFriendsListTest, NamesTheListRefuses) {
    Open();
    // Blanks alone normalise to nothing, which the friend module would refuse to add.
    Type(0, GM_FRIENDS_GROUP_CHILD_EDIT_FRIEND, u"   ");
    EXPECT_TRUE(s_friendsCalls.empty()) << "nothing asked of the server";
    EXPECT_EQ(s_friendsErrors.size(), 1u);
    // No request went out, so there is no answer to wait for and the edit stays open.
    EXPECT_TRUE(Enabled(Child(Group(0), GM_FRIENDS_GROUP_CHILD_EDIT_FRIEND)));
}

TEST_F(GmFriendsListTest, ARenameWithCharactersTheRulesRefuseShowsItsErrorAndKeepsOkDisabled) {
    Entry(1, FRIEND_CATEGORY_FRIEND, u"Bo", 1);
    Open();
    const uint32_t group = Group(0);
    // A row is a child of the group's list under its entry's id, so the module's id leads straight
    // to it.
    const uint32_t row = Child(Child(group, GM_FRIENDS_GROUP_CHILD_ROWS), Id(u"Bo"));
    ASSERT_NE(row, 0u);
    // The row's action 5 opens the rename dialog.
    InContext([&] { FrameNotify(Child(row, GM_FRIENDS_ROW_CHILD_ACTION), CHAR_ACTION_NOTIFY_CHOSEN, 5, 0); });
    Settle();
    const uint32_t rename = Child(group, GM_FRIENDS_GROUP_CHILD_RENAME);
    ASSERT_NE(rename, 0u);
    const uint32_t ok = Child(rename, GM_FRIENDS_RENAME_CHILD_OK), edit = Child(rename, GM_FRIENDS_RENAME_CHILD_NEW);
    const uint32_t error = Child(rename, GM_FRIENDS_RENAME_CHILD_ERROR);
    EXPECT_FALSE(Enabled(ok));
    EXPECT_FALSE(Shown(error));
    // Setting the text is followed by the change notification an edit gives while typing; the
    // dialog judges the name at once, with no pass between.
    const auto typed = [&](const char16_t* text) {
        InContext([&] {
            CtlEditSetText(edit, text);
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        });
    };
    typed(u"Bad\u00A0Name"); // a character outside every supported range
    EXPECT_FALSE(Enabled(ok));
    EXPECT_TRUE(Shown(error));
    std::u16string shown, expected;
    InContext([&] {
        TArray<wchar> coded;
        CtlTextGetCodedText(error, &coded);
        // The coded text can carry closing zeros within its count; they are dropped below, or the
        // comparison with the formatted string would fail.
        shown.assign(coded.Ptr(), coded.Count());
        while (!shown.empty() && shown.back() == 0) shown.pop_back();
        // Formatted from the same text id and name as the dialog's, so the test does not depend on
        // the wording.
        expected = TextFormat(GM_FRIENDS_TEXT_RENAME_REFUSED, TEXT_PARAM_STR1, u"Bad\u00A0Name");
    });
    EXPECT_EQ(shown, expected);
    typed(u"Good Name");
    EXPECT_TRUE(Enabled(ok));
    EXPECT_FALSE(Shown(error));
    InContext([&] { FrameNotify(ok, CTL_BTN_NOTIFY_CLICKED, 0, 0); });
    EXPECT_EQ(s_friendsCalls, std::vector<std::string>{"rename 1 Good Name"});
    // OK is closed while the request is under way, so one name is not sent twice.
    EXPECT_FALSE(Enabled(ok));
    // The server refuses: the dialog stays with the code's text; then it accepts and the dialog goes.
    Post(39, FlRecord().Word(30).Id(1).Name(u"Good Name"));
    // Result 30 is a refusal: the error shows and the edit is open for another try.
    EXPECT_TRUE(Shown(error));
    EXPECT_TRUE(Enabled(edit));
    Post(39, FlRecord().Word(0).Id(1).Name(u"Good Name"));
    Settle();
    EXPECT_EQ(Child(group, GM_FRIENDS_GROUP_CHILD_RENAME), 0u);
}

TEST_F(GmFriendsListTest, LoggedOutTheListGivesWayToTheReauthenticationPrompt) {
    s_friendsReady = 0;
    Open();
    EXPECT_EQ(Child(m_dialog, GM_FRIENDS_CHILD_LIST), 0u);
    EXPECT_NE(Child(m_dialog, GM_FRIENDS_CHILD_REAUTH), 0u);
    // accountReady still answers 0 here, so it is the record's 1 that brings the list back.
    Login(1);
    EXPECT_NE(Child(m_dialog, GM_FRIENDS_CHILD_LIST), 0u);
    EXPECT_EQ(Child(m_dialog, GM_FRIENDS_CHILD_REAUTH), 0u);
    Login(0);
    EXPECT_EQ(Child(m_dialog, GM_FRIENDS_CHILD_LIST), 0u);
    EXPECT_NE(Child(Child(m_dialog, GM_FRIENDS_CHILD_REAUTH), UI_REAUTH_CHILD_BUTTON), 0u);
    // A cut record changes nothing.
    PostEvent(43, u"x", 2);
    // The record held 2 bytes where the ready word needs 4: the prompt stays and one error is
    // logged.
    EXPECT_NE(Child(m_dialog, GM_FRIENDS_CHILD_REAUTH), 0u);
    EXPECT_EQ(s_friendsErrors.size(), 1u);
}

TEST(GmFriendsTables, GroupsAndStatusItems) {
    struct Case {
        uint32_t category, status, group;
    };
    // Category 1 is split by status: 1 and 3 go to group 0, 0 and 4 to group 1. Categories 2 to 4
    // go to the group of their own number whatever the status, and an unknown category (0 or 9)
    // gives 5, past the last group.
    const Case cases[] = {{1, 1, 0}, {1, 3, 0}, {1, 0, 1}, {1, 4, 1}, {2, 1, 2}, {3, 0, 3}, {4, 2, 4}, {0, 1, 5}, {9, 1, 5}};
    for (const Case& c : cases) EXPECT_EQ(GmFriendsGroupOf(c.category, c.status), c.group) << c.category << " " << c.status;
    for (uint32_t status = 0; status < FRIEND_STATUSES; ++status)
        EXPECT_EQ(GmFriendsItemToStatus(GmFriendsStatusToItem(status)), status);
    // The round trip above would also hold if item and status were the same number; these two fix
    // the actual order, status 1 first and status 0 at item 3.
    EXPECT_EQ(GmFriendsStatusToItem(1), 0u);
    EXPECT_EQ(GmFriendsStatusToItem(0), 3u);
}

} // namespace
