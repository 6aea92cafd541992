// GuildDialogTest.cpp: the guild dialog made by the game view's registry row over the scripted guild module:
// the invitations page alone without a guild and the navigation pane at once on joining, an empty dialog
// until the module has its data, the page kept across reopening, the travel button's visibility and what it
// broadcasts, the status text, outcomes reaching the transactions, and the roster's member list frames
// following the member messages (order, header counts, categories made and dropped); the member tooltip's
// lines by type and its refresh by its member's updates and its timer.
#include "Vq/Ui/Game/Guild/GuildDialog.h"

#include "Base/Os/Win32/OsTime.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Const/ConstTime.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Controls/UiCtlTabard.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/Guild/GuildContext.h"
#include "Vq/Ui/Game/Guild/GuildInvites.h"
#include "Vq/Ui/Game/Guild/Tests/GuildTestWorld.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Opens the real dialog over the scripted world. Tests change m_world first and then call Open or
// Broadcast, since the frames read the world when they are built or told of a change. Frames are
// looked up anew through the helpers, because a rebuild can replace them.
class GuildDialogTest : public GuildTest {
protected:
    void SetUp() override {
        GuildTest::SetUp();
        InContext([] { GuildContextCreate(); });
        // With ready false the dialog stays empty, so the usual case is set here; tests that need
        // more rights raise the rank before Open.
        m_world.ready = true;
        m_world.rank = 3;
    }
    void TearDown() override {
        InContext([this] {
            // Tests may end with the dialog open. It is destroyed before the context, which holds
            // its last page and collapsed categories; after Close the id is 0 and this step is
            // skipped.
            if (m_dialog && FrameIsValid(m_dialog)) FrameDestroy(m_dialog);
            GuildContextDestroy();
        });
        GuildTest::TearDown();
    }
    // As the game view's registry makes a dialog: the row's procedure, style, child code and name.
    void Open() {
        InContext([this] {
            const GmDialogRow& row = GmDialogGetRow(GUILD_UI_DIALOG_ROW);
            ASSERT_EQ(std::u16string(row.name), u"Guild");
            m_dialog = FrameCreate(0, row.frameStyle, GM_DIALOG_CHILD_FIRST + GUILD_UI_DIALOG_ROW, row.frameProc, 0,
                                   row.name);
            // The fixed size gives the layout something to work with; tests that read geometry
            // depend on it.
            FrameSetRect(m_dialog, {0, 0}, {500, 600});
        });
    }
    void Close() {
        InContext([this] { FrameDestroy(m_dialog); });
        // Cleared so that TearDown does not destroy the frame a second time.
        m_dialog = 0;
    }
    // Delivers a notice to the subscribed frames. The record must live until the call returns;
    // leaving it out sends a null record.
    void Broadcast(uint32_t msgId, const void* record = nullptr) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr); });
    }
    uint32_t Content() { return FrameGetChild(m_dialog, GUILD_DIALOG_CHILD_CONTENT); }
    // Gives 0 when there is no content, so a test can ask for a child of an empty dialog. The
    // codes fit only while the content is the navigation pane, not the invitations page.
    uint32_t NavChild(uint32_t code) { return Content() ? FrameGetChild(Content(), code) : 0; }
    uint32_t Page(int32_t page) {
        uint32_t frame = 0;
        InContext([&] { frame = CtlPageGetPageFrame(NavChild(GUILD_NAV_CHILD_PAGES), page); });
        return frame;
    }
    uint32_t Members() {
        // The page is a view; the roster frame is its content.
        uint32_t found = 0;
        InContext([&] { found = FindByProc(Page(GUILD_PAGE_ROSTER), GuildMembersProc); });
        return found;
    }
    // Searches depth first from frame and gives the first match or 0. It must run in the context,
    // as it does from Members.
    static uint32_t FindByProc(uint32_t frame, FrameProc proc) {
        if (!frame) return 0;
        // A roster frame is recognised by having a member list, so the search finds something only
        // for GuildMembersProc.
        if (GuildMembersGetList(frame) && proc == GuildMembersProc) return frame;
        for (uint32_t child = FrameGetRelated(frame, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(frame, FRAME_REL_CHILD_NEXT, child))
            if (const uint32_t found = FindByProc(child, proc)) return found;
        return 0;
    }
    std::u16string Text(uint32_t frame) {
        TArray<wchar> coded;
        InContext([&] { CtlTextGetCodedText(frame, &coded); });
        // The count is checked first because a string cannot be built from a null pointer.
        return coded.Count() ? std::u16string((const wchar*)coded.Ptr()) : std::u16string();
    }
    // The header text the member list gives category type (empty while it has no such category).
    std::u16string HeaderOf(uint32_t type) {
        std::u16string text;
        InContext([&] {
            const CGuildMemberList* list = GuildMembersGetList(Members());
            const GuildMemberCategory* category = list ? list->Find(type) : nullptr;
            if (category) text = GuildMemberHeaderText(*category);
        });
        return text;
    }
    // Same as Text for the multi-line controls, which have a getter of their own.
    std::u16string MlText(uint32_t frame) {
        TArray<wchar> coded;
        InContext([&] { CtlTextMlGetCodedText(frame, &coded); });
        return coded.Count() ? std::u16string((const wchar*)coded.Ptr()) : std::u16string();
    }
    // Changes the world only; an open dialog learns of the member through a later broadcast.
    void AddMember(uint32_t slot, const char16_t* name, uint32_t rank, uint32_t online, uint32_t minutes = 0) {
        // The old entry is erased first, so no note, inviter or other field of an earlier member
        // in this slot survives.
        m_world.members.erase(slot);
        GuildMemberEntry& entry = m_world.members[slot];
        // Both names start equal, which matters to the tooltip: it shows the member name only when
        // the two differ. The loop stops one short of the array to leave room for the terminator.
        for (unsigned i = 0; name[i] && i + 1 < GUILD_PLAYER_CHARS; ++i) entry.name[i] = entry.charName[i] = name[i];
        entry.rank = rank, entry.online = online, entry.valueA = minutes, entry.slot = slot;
    }
    // The member indexes of the rows of the category of type, top to bottom as laid out.
    std::vector<uint32_t> RowsOf(uint32_t type) {
        std::vector<uint32_t> out;
        // Positions are valid only after a layout pass, so one runs before the geometry is read.
        RunPass(16);
        InContext([&] {
            const CGuildMemberList* list = GuildMembersGetList(Members());
            const GuildMemberCategory* category = list ? list->Find(type) : nullptr;
            // Frame codes carry the meaning here: a category's code is its type and a row's code
            // is its member index.
            const uint32_t frame = FrameGetChild(Members(), type);
            const uint32_t rows = frame ? FrameGetChild(frame, GUILD_CATEGORY_CHILD_ROWS) : 0;
            if (!category || !rows) return;
            // Top to bottom: positions count from the parent's bottom edge.
            std::vector<std::pair<float, uint32_t>> placed;
            for (const GuildMemberRow& row : category->rows)
                if (const uint32_t f = FrameGetChild(rows, row.index)) {
                    MathVec2 position = {};
                    FrameGetGeometry(f, &position, nullptr, nullptr, nullptr);
                    // Negated so that an ascending sort puts the top row first: rows at y 40 and
                    // 20 become -40 and -20, and the one at 40 leads.
                    placed.push_back({-position.y, row.index});
                }
            std::sort(placed.begin(), placed.end());
            for (auto& [y, index] : placed) out.push_back(index);
        });
        return out;
    }

    uint32_t m_dialog = 0;
};

} // namespace

TEST_F(GuildDialogTest, WithoutAGuildTheInvitationsPageAloneAndTheNavigationPaneAtOnceOnJoining) {
    // Index 0 means no own guild.
    m_world.ownIndex = 0;
    GuildInviteEntry invite = {};
    // Byte counts, terminator included: 5 letters and a zero make 12 bytes, 3 letters and a zero
    // make 8.
    std::memcpy(invite.guildName, u"Asked", 12), std::memcpy(invite.tag, u"ASK", 8);
    invite.slot = 5, invite.kind = GUILD_INVITE_MEMBER;
    m_world.invites[5] = invite;
    Open();
    ASSERT_NE(Content(), 0u);
    EXPECT_TRUE(FrameHasClass(Content(), GuildInvitesPageProc)) << "the invitations page, no tabs";
    EXPECT_FALSE(FrameHasClass(Content(), GuildNavProc));
    uint32_t row = 0;
    InContext([&] {
        // Without a guild the content is the invitations page itself, so its list is a direct
        // child; the row's code is the invitation's slot, 5.
        const uint32_t list = FrameGetChild(Content(), GUILD_INVITES_CHILD_MEMBER);
        row = FrameGetChild(FrameGetChild(list, GUILD_INVITE_LIST_CHILD_ROWS), 5);
    });
    EXPECT_EQ(Text(FrameGetChild(row, GUILD_INVITE_ROW_CHILD_GUILD)),
              Coded(510, TEXT_PARAM_STR1, u"Asked", TEXT_PARAM_STR1 + 1, u"ASK"));

    m_world.ownIndex = 1;
    // The open dialog swaps its content on this notice; it is not reopened.
    Broadcast(UI_MSG_GUILD_OWN);
    ASSERT_NE(NavChild(GUILD_NAV_CHILD_PAGES), 0u);
    EXPECT_EQ(Text(NavChild(GUILD_NAV_CHILD_GUILD)),
              Coded(510, TEXT_PARAM_STR1, u"Own Guild", TEXT_PARAM_STR1 + 1, u"OWN"));
    // Every page must have its frame at once, not only the one in front.
    for (int32_t page = 0; page < (int32_t)GUILD_PAGES; ++page) EXPECT_NE(Page(page), 0u) << page;
}

TEST_F(GuildDialogTest, EmptyUntilTheModuleHasItsDataThenBuiltByTheNextNotice) {
    m_world.ready = false;
    Open();
    EXPECT_EQ(Content(), 0u);
    m_world.ready = true;
    // Setting ready alone does nothing; the dialog builds its content when the next notice
    // arrives.
    Broadcast(UI_MSG_GUILD_HISTORY_READY);
    EXPECT_NE(NavChild(GUILD_NAV_CHILD_STATUS), 0u);
    // Losing the guild works the other way round: after the reset notice the navigation pane gives
    // way to the invitations page.
    m_world.ownIndex = 0;
    Broadcast(UI_MSG_GUILD_RESET);
    EXPECT_TRUE(FrameHasClass(Content(), GuildInvitesPageProc));
}

TEST_F(GuildDialogTest, ReopeningReturnsToThePageLastSelected) {
    Open();
    InContext([this] {
        const uint32_t pages = NavChild(GUILD_NAV_CHILD_PAGES);
        EXPECT_EQ(CtlPageGetCurrentPage(pages), GUILD_PAGE_ROSTER);
        // A page's tab button has the complement of the page number as its child code, so page 1
        // would be 0xFFFFFFFE. Clicking it takes the same path as a user's choice.
        FrameSendMsg(FrameGetChild(pages, (uint32_t)~GUILD_PAGE_INVITES), CTL_BTN_MSG_CLICK, 0, nullptr);
        EXPECT_EQ(CtlPageGetCurrentPage(pages), GUILD_PAGE_INVITES);
    });
    Close();
    Open();
    InContext([this] { EXPECT_EQ(CtlPageGetCurrentPage(NavChild(GUILD_NAV_CHILD_PAGES)), GUILD_PAGE_INVITES); });
    // A rebuilt pane keeps it too; a reset of the game UI's context forgets it.
    Broadcast(UI_MSG_GUILD_OWN);
    InContext([this] { EXPECT_EQ(CtlPageGetCurrentPage(NavChild(GUILD_NAV_CHILD_PAGES)), GUILD_PAGE_INVITES); });
    Close();
    // Reset while the dialog is closed, so the next Open finds no remembered page and falls back
    // to the roster.
    InContext([] { GuildContextReset(); });
    Open();
    InContext([this] { EXPECT_EQ(CtlPageGetCurrentPage(NavChild(GUILD_NAV_CHILD_PAGES)), GUILD_PAGE_ROSTER); });
}

TEST_F(GuildDialogTest, TravelButtonShownOutsideWorld1FromStatus40AndFollowsTheStatusMessage) {
    const struct {
        uint32_t world, status;
        bool shown;
    } cases[] = {{1, 100, false}, {2, 39, false}, {2, 40, true}, {5, 41, true}, {1, 40, false}};
    // A new dialog for each case, so the visibility comes from building the pane and not from a
    // message. The rows test 39 against 40, and world 1 with even status 100.
    for (const auto& c : cases) {
        m_world.world = c.world, m_world.guilds[1].status = c.status;
        Open();
        EXPECT_EQ(FrameIsShown(NavChild(GUILD_NAV_CHILD_TRAVEL)) != 0, c.shown) << c.world << " " << c.status;
        Close();
    }
    m_world.world = 2, m_world.guilds[1].status = 10;
    Open();
    EXPECT_FALSE(FrameIsShown(NavChild(GUILD_NAV_CHILD_TRAVEL)));
    // The record holds guild index and status. The world's own status stays at 10 throughout, so
    // the button can only appear by taking 40 from the message.
    const GuildUiWords2 other = {7, 40}, own = {1, 40};
    Broadcast(UI_MSG_GUILD_STATUS, &other);
    EXPECT_FALSE(FrameIsShown(NavChild(GUILD_NAV_CHILD_TRAVEL))) << "another guild's status";
    Broadcast(UI_MSG_GUILD_STATUS, &own);
    EXPECT_TRUE(FrameIsShown(NavChild(GUILD_NAV_CHILD_TRAVEL)));
}

namespace {
// A frame procedure cannot capture anything, so the listener reaches the test's vector through
// this pointer. It is set before the listener is created and cleared after its destruction.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>>* s_travel;
int32_t TravelListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The message carries a pointer to the 16 bytes of the guild id; they are copied so that the
    // test does not depend on the sender's memory afterwards.
    if (hdr->msgId == GUILD_UI_MSG_TRAVEL_GUILD)
        s_travel->push_back({hdr->msgId, std::vector<uint8_t>((const uint8_t*)msg, (const uint8_t*)msg + 16)});
    if (hdr->msgId == GUILD_UI_MSG_TRAVEL_HALL) s_travel->push_back({hdr->msgId, {}});
    return FrameCallBaseProc(hdr, msg, result);
}
} // namespace

TEST_F(GuildDialogTest, TravelBroadcastsTheGuildIdOrTheHallInAType4MissionAndIsThenDisabled) {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> travel;
    s_travel = &travel;
    uint32_t listener = 0;
    InContext([&] {
        listener = FrameCreate(0, 0, 900, TravelListener, 0, nullptr);
        FrameSubscribeMsg(listener, GUILD_UI_MSG_TRAVEL_GUILD);
        FrameSubscribeMsg(listener, GUILD_UI_MSG_TRAVEL_HALL);
    });
    // Bytes 0xA0 to 0xAF, all different, so checking that byte 5 is 0xA5 also shows that the id
    // was not shifted.
    for (uint8_t i = 0; i < 16; ++i) m_world.guilds[1].guid[i] = (uint8_t)(0xA0 + i);
    // Mission type 4 leads to the hall only while the own guild is not flagged; a flagged one
    // travels by guild id as elsewhere.
    const struct {
        uint32_t missionType;
        bool flagged;
        uint32_t message, caption;
    } cases[] = {{0, false, GUILD_UI_MSG_TRAVEL_GUILD, 511},
                 {4, true, GUILD_UI_MSG_TRAVEL_GUILD, 511},
                 {4, false, GUILD_UI_MSG_TRAVEL_HALL, 512}};
    for (const auto& c : cases) {
        travel.clear();
        m_world.missionType = c.missionType, m_world.guilds[1].flagged = c.flagged;
        Open();
        InContext([&] {
            const uint32_t button = NavChild(GUILD_NAV_CHILD_TRAVEL);
            FrameSendMsg(button, CTL_BTN_MSG_CLICK, 0, nullptr);
            // The click disables the button, so every case needs a newly opened dialog.
            EXPECT_FALSE(FrameIsEnabled(button));
        });
        // Exactly one message: the two kinds exclude each other, and none is sent twice.
        ASSERT_EQ(travel.size(), 1u);
        EXPECT_EQ(travel[0].first, c.message);
        if (c.message == GUILD_UI_MSG_TRAVEL_GUILD) {
            EXPECT_EQ(travel[0].second[5], 0xA5);
        }
        Close();
    }
    // The listener goes before its pointer is cleared; a broadcast in between would write through
    // null.
    InContext([&] { FrameDestroy(listener); });
    s_travel = nullptr;
}

TEST_F(GuildDialogTest, StatusTextPlacesTheGuildNumbersAndFollowsTheirNotices) {
    m_world.valueA = 0, m_world.valueB = 12, m_world.valueC = 7, m_world.alliancePoints = 300;
    Open();
    std::u16string before;
    InContext([&] { before = GuildNavStatusText(); });
    EXPECT_EQ(MlText(NavChild(GUILD_NAV_CHILD_STATUS)), before);
    // Value A of 0 and faction 4 (none) both show text 537.
    EXPECT_NE(before.find(Coded(537)), std::u16string::npos);
    // Both values change in the world before the notice, whose record has only faction and points.
    // That 9 still appears shows the whole text being composed again.
    m_world.alliancePoints = 301, m_world.valueA = 9;
    const GuildUiWords2 faction = {GUILD_UI_FACTION_NONE, 301};
    Broadcast(UI_MSG_GUILD_FACTION, &faction);
    const std::u16string after = MlText(NavChild(GUILD_NAV_CHILD_STATUS));
    EXPECT_NE(after, before);
    EXPECT_NE(after.find(Coded(4, TEXT_PARAM_NUM1, 9u)), std::u16string::npos);
}

TEST_F(GuildDialogTest, AnOutcomeReachesTheTransactionsAndItsTextGoesToTheChat) {
    m_world.rank = 5;
    Open();
    uint32_t id = 0;
    // Begun directly, without any page, so the outcome has to find its way through the dialog to
    // the transactions by id alone.
    InContext([&] { id = GuildTransactionBegin(1, GuildOperandText(u"Someone"), u"Someone"); });
    ASSERT_NE(id, 0u);
    const GuildUiWords2 outcome = {id, 0};
    Broadcast(UI_MSG_GUILD_RESULT, &outcome);
    EXPECT_EQ(m_world.chat.size(), 1u);
    // Besides the chat line, the outcome must end the transaction.
    InContext([&] { EXPECT_FALSE(GuildTransactionIsPending(id)); });
    Broadcast(UI_MSG_GUILD_RESULT, nullptr);
    EXPECT_EQ(m_world.errors.size(), 1u) << "an outcome without its record";
}

TEST_F(GuildDialogTest, RosterRowsFollowTheMemberMessages) {
    // Rank 4 manages members, which is what keeps the empty categories 1 and 2 in the list.
    m_world.rank = 4;
    AddMember(1, u"Anna", 4, 1);
    AddMember(2, u"Bert", 4, 1);
    AddMember(3, u"Carl", 3, 0, 30);
    Open();
    ASSERT_NE(Members(), 0u);
    EXPECT_EQ(RowsOf(4), (std::vector<uint32_t>{1, 2}));
    uint32_t header4 = 0;
    InContext([&] { header4 = FrameGetChild(FrameGetChild(Members(), 4), GUILD_CATEGORY_CHILD_HEADER); });
    const std::u16string caption4 = Coded(36699);
    EXPECT_NE(header4, 0u);
    // The header is built from the category's caption and two numbers, online and total: 2 and 2
    // here, 1 and 2 once Anna is offline.
    EXPECT_EQ(HeaderOf(4), Coded(35880, TEXT_PARAM_SEGMENT1, caption4.c_str(), TEXT_PARAM_NUM1, 2u,
                                 TEXT_PARAM_NUM1 + 1, 2u));
    // Managing: categories 1 and 2 exist though empty.
    InContext([&] {
        EXPECT_NE(FrameGetChild(Members(), 1), 0u);
        EXPECT_NE(FrameGetChild(Members(), 2), 0u);
    });

    // Anna goes offline: below Bert, one online fewer.
    m_world.members[1].online = 0;
    // The world already has the new state when the message goes out; the record points at the name
    // inside the world's entry.
    const GuildUiMemberUpdated updated = {m_world.members[1].name, 0, 1};
    Broadcast(UI_MSG_GUILD_MEMBER_UPDATED, &updated);
    EXPECT_EQ(RowsOf(4), (std::vector<uint32_t>{2, 1}));
    InContext([&] { header4 = FrameGetChild(FrameGetChild(Members(), 4), GUILD_CATEGORY_CHILD_HEADER); });
    EXPECT_EQ(HeaderOf(4), Coded(35880, TEXT_PARAM_SEGMENT1, caption4.c_str(), TEXT_PARAM_NUM1, 1u,
                                 TEXT_PARAM_NUM1 + 1, 2u));
    uint32_t status = 0;
    InContext([&] {
        // The path down to a cell: category by type, its rows, the row by member index, then the
        // status text.
        status = FrameGetChild(FrameGetChild(FrameGetChild(FrameGetChild(Members(), 4), GUILD_CATEGORY_CHILD_ROWS), 1),
                               GUILD_ROW_CHILD_STATUS);
        EXPECT_EQ(CtlTextGetColor(status), GUILD_UI_COLOUR_OFFLINE);
    });
    EXPECT_EQ(Text(status), Coded(493));

    // Carl becomes type 5: category 5 is made, category 3 goes.
    m_world.members[3].rank = 5;
    const GuildUiMemberUpdated promoted = {m_world.members[3].name, 0, 0};
    Broadcast(UI_MSG_GUILD_MEMBER_UPDATED, &promoted);
    InContext([&] {
        // Category 3 lost its last member and, unlike 1 and 2, is not kept while empty.
        EXPECT_EQ(FrameGetChild(Members(), 3), 0u);
        EXPECT_NE(FrameGetChild(Members(), 5), 0u);
    });
    // The last members of category 4 leave: it goes; 1 and 2 stay while managing, go without it.
    for (uint32_t slot : {1u, 2u}) {
        // The record has just the slot, and the world still holds both members, so the rows must
        // go because of the message itself.
        const GuildUiWord removed = {slot};
        Broadcast(UI_MSG_GUILD_MEMBER_REMOVED, &removed);
    }
    InContext([&] { EXPECT_EQ(FrameGetChild(Members(), 4), 0u); });
    // Rank 3 does not manage, so the empty categories 1 and 2 lose their reason to exist.
    m_world.rank = 3;
    const GuildUiWord rank = {3};
    Broadcast(UI_MSG_GUILD_RANK, &rank);
    InContext([&] {
        EXPECT_EQ(FrameGetChild(Members(), 1), 0u);
        EXPECT_EQ(FrameGetChild(Members(), 2), 0u);
    });
    // A member message without its member is dropped with an Error line.
    const GuildUiMemberName missing = {nullptr};
    Broadcast(UI_MSG_GUILD_MEMBER_ADDED, &missing);
    EXPECT_EQ(m_world.errors.size(), 1u);
}

namespace {
// Collects the names for the test below through a file-scope pointer, as the travel listener does.
std::vector<std::u16string>* s_whispers;
int32_t WhisperListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == GUILD_UI_MSG_WHISPER && msg) s_whispers->push_back((const wchar*)msg);
    return FrameCallBaseProc(hdr, msg, result);
}
} // namespace

// Checks when a row's action button can be used and whom a double-click whispers to. Row 3 is the
// player's own because its name equals memberName.
TEST_F(GuildDialogTest, RowActionButtonByOnlineRankAndOwnRowAndADoubleClickWhispersToTheOnline) {
    m_world.rank = 3, m_world.memberName = u"Own Name";
    AddMember(1, u"Anna", 4, 1);
    AddMember(2, u"Bert", 4, 0, 10);
    AddMember(3, u"Own Name", 3, 0, 10);
    AddMember(4, u"Dora", 2, 0, 10);
    Open();
    std::vector<std::u16string> whispers;
    s_whispers = &whispers;
    uint32_t listener = 0;
    InContext([&] {
        listener = FrameCreate(0, 0, 901, WhisperListener, 0, nullptr);
        FrameSubscribeMsg(listener, GUILD_UI_MSG_WHISPER);
    });
    auto row = [&](uint32_t type, uint32_t index) {
        return FrameGetChild(FrameGetChild(FrameGetChild(Members(), type), GUILD_CATEGORY_CHILD_ROWS), index);
    };
    // With own rank 3, being online is enough for Anna, and the own row is enabled although
    // offline. Offline Dora of type 2 is refused, as rank 3 does not suffice to manage her.
    const struct {
        uint32_t type, index;
        bool enabled;
    } cases[] = {{4, 1, true}, {4, 2, false}, {3, 3, true}, {2, 4, false}};
    for (const auto& c : cases)
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(row(c.type, c.index), GUILD_ROW_CHILD_ACTION)) != 0, c.enabled)
            << c.index;
    // An officer outranks type 2, not type 4.
    m_world.rank = 4;
    const GuildUiWord rank = {4};
    Broadcast(UI_MSG_GUILD_RANK, &rank);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(row(2, 4), GUILD_ROW_CHILD_ACTION)));
    // Equal rank is not enough: rank 4 may act on type 2 but not on an offline member of type 4.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(row(4, 2), GUILD_ROW_CHILD_ACTION)));

    for (uint32_t index : {1u, 2u})
        InContext([&] {
            FrameMsgMouse mouse = {};
            // The double-click arrives as a mouse-down message with this flag set.
            mouse.flags = FRAME_MOUSE_DOUBLE_CLICK;
            FrameMsgSend(FrameFromId(row(4, index)), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
        });
    EXPECT_EQ(whispers, (std::vector<std::u16string>{u"Anna"})) << "offline Bert gets none";
    InContext([&] { FrameDestroy(listener); });
    s_whispers = nullptr;
}

TEST_F(GuildDialogTest, TheActionButtonDrawsImage0Or2AtItsSizeAndAPressOpensTheMenu) {
    // The art is a plain image whose colour is its own art id, so a drawn model can be traced back
    // to its art by reading one texel.
    m_files.Put(CGrTestFiles::IdPath(UI_ART_TOGGLE), CGrTestFiles::Image(64, 32, 0xff000000 | UI_ART_TOGGLE));
    m_world.rank = 3;
    AddMember(1, u"Anna", 4, 1);
    AddMember(2, u"Bert", 4, 0, 10);
    Open();
    ASSERT_NE(Members(), 0u);
    auto button = [&](uint32_t index) {
        uint32_t found = 0;
        InContext([&] {
            const uint32_t rows = FrameGetChild(FrameGetChild(Members(), 4), GUILD_CATEGORY_CHILD_ROWS);
            // The action cell is a drop menu; the button that draws the image is inside it and is
            // asked for by message.
            FrameSendMsg(FrameGetChild(FrameGetChild(rows, index), GUILD_ROW_CHILD_ACTION),
                         UI_CTL_DROP_MENU_MSG_GET_BUTTON, (uintptr_t)&found, nullptr);
        });
        return found;
    };
    // The image a button shows: its cell of the 64 x 32 art (two across), -1 for none or another art;
    // nothing else is drawn.
    auto image = [&](uint32_t frame) {
        const CFrameContent& content = FrameFromId(frame)->content;
        int cell = -1, models = 0;
        // Every model in every layer is counted, so a stray second one makes the result -1 even
        // when the right cell was found.
        for (unsigned layer = 0; layer < content.m_layers.Count(); ++layer)
            for (unsigned i = 0; i < content.m_layers[layer].Count(); ++i, ++models) {
                const HGrModel model = content.m_layers[layer][i];
                if ((GrNullModelTexel(model, 0, 0, 0) & 0xffffff) != UI_ART_TOGGLE) continue;
                // Called first without a buffer to learn the vertex count, then again to fill it
                // with five floats for each vertex.
                const unsigned count = GrNullModelGetVertices(model, 0, nullptr, 0);
                std::vector<float> v(count * 5);
                GrNullModelGetVertices(model, 0, v.data(), count);
                float u = 1, t = 1;
                // The fourth and fifth floats of a vertex are its texture coordinates; the
                // smallest of each give the cell's top left corner.
                for (size_t k = 3; k < v.size(); k += 5) u = std::min(u, v[k]), t = std::min(t, v[k + 1]);
                // Two cells across and two down: a corner at u 0, t 0.5 gives 1 * 2 + 0 = 2, and a
                // corner at 0, 0 gives cell 0.
                cell = (int)std::floor(t * 2) * 2 + (int)std::floor(u * 2);
            }
        return models == 1 ? cell : -1;
    };
    const struct {
        uint32_t index;
        int image;
    } cases[] = {{1, 0}, {2, 2}}; // online Anna's can be pressed, offline Bert's not
    RunPass(16);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const uint32_t frame = button(c.index);
        ASSERT_NE(frame, 0u);
        EXPECT_EQ(image(frame), c.image);
        MathVec2 size = {};
        InContext([&] { FrameMeasure(&size, frame, {0, 0}); });
        // One cell of the 64 x 32 art is 32 x 16, and that is the size the button must ask for.
        EXPECT_FLOAT_EQ(size.x, 32);
        EXPECT_FLOAT_EQ(size.y, 16);
    }
    // A leader may act on offline Bert: his rebuilt row's button is drawn enabled.
    m_world.rank = 5;
    const GuildUiWord rank = {5};
    Broadcast(UI_MSG_GUILD_RANK, &rank);
    RunPass(16);
    // The button is looked up again, because the rank message rebuilt the rows and the earlier
    // frame id may be gone.
    EXPECT_EQ(image(button(2)), 0);

    // A left press on the button opens the member's menu.
    const uint32_t menu = FrameGetParent(button(1));
    // The entry list does not exist until the menu opens, so its appearance below proves that the
    // press opened it.
    EXPECT_EQ(FrameGetChild(menu, CTL_LIST_ENTRIES), 0u);
    InContext([&] {
        FrameMsgMouse mouse = {};
        mouse.over = 1;
        FrameMsgSend(FrameFromId(button(1)), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
    });
    const uint32_t list = FrameGetChild(menu, CTL_LIST_ENTRIES);
    ASSERT_NE(list, 0u);
    EXPECT_NE(FrameGetRelated(list, FRAME_REL_CHILD_FIRST, 0), 0u);
}

// Collapsing is stored as one bit for each category type in the context, not in the frames, which
// is how it outlasts rebuilt rows and a closed dialog.
TEST_F(GuildDialogTest, CategoryHeadersCollapseTheirRowsAndTheContextKeepsIt) {
    AddMember(1, u"Anna", 4, 1);
    AddMember(2, u"Carl", 3, 1);
    Open();
    ASSERT_NE(Members(), 0u);
    auto header = [&](uint32_t type) {
        uint32_t frame = 0;
        InContext([&] { frame = FrameGetChild(FrameGetChild(Members(), type), GUILD_CATEGORY_CHILD_HEADER); });
        return frame;
    };
    auto open = [&](uint32_t type) {
        // Starts at 2, neither open nor closed, so a header that does not answer cannot pass for
        // either.
        uint32_t state = 2;
        InContext([&] { FrameSendMsg(header(type), UI_CTL_GROUP_HEADER_MSG_IS_OPEN, (uintptr_t)&state, nullptr); });
        return state;
    };
    auto rowsShown = [&](uint32_t type) {
        RunPass(16);
        bool shown = false;
        InContext([&] {
            shown = FrameIsShown(FrameGetChild(FrameGetChild(Members(), type), GUILD_CATEGORY_CHILD_ROWS)) != 0;
        });
        return shown;
    };
    auto turn = [&](uint32_t type) {
        // Clicks the header's expand button, so the state changes along the same path as for a
        // user.
        InContext([&] { CtlBtnClick(UiCtlGroupHeaderGetExpandButton(header(type))); });
    };
    EXPECT_EQ(open(4), 1u);
    EXPECT_TRUE(rowsShown(4));

    // Category 4 closed from its header: its bit in the context, its rows hidden, category 3 untouched.
    turn(4);
    // Category 4 is bit 4, a mask of 16; no other bit may be set.
    InContext([&] { EXPECT_EQ(GuildContextGet()->collapsedMembers, 1u << 4); });
    EXPECT_FALSE(rowsShown(4));
    EXPECT_TRUE(rowsShown(3));

    // A member message rebuilding the rows and a reopened dialog keep it closed.
    AddMember(3, u"Bert", 4, 0, 30);
    const GuildUiMemberName added = {m_world.members[3].name};
    Broadcast(UI_MSG_GUILD_MEMBER_ADDED, &added);
    EXPECT_FALSE(rowsShown(4));
    Close();
    Open();
    // The new header reads its state from the context: 4 is closed and 3 open, though both frames
    // were just made.
    EXPECT_EQ(open(4), 0u);
    EXPECT_EQ(open(3), 1u);
    EXPECT_FALSE(rowsShown(4));

    // Opened again.
    turn(4);
    InContext([&] { EXPECT_EQ(GuildContextGet()->collapsedMembers, 0u); });
    EXPECT_TRUE(rowsShown(4));
}

// Follows a menu pick through its confirmation to the request. The pending question lives in the
// roster frame, so an answer acts on the last pick, if that one still waits.
TEST_F(GuildDialogTest, ActionMenuEntriesAskTheirConfirmationAndOnlyAConfirmedOneStartsItsTransaction) {
    m_world.rank = 5;
    AddMember(1, u"Anna", 4, 1);
    AddMember(2, u"Bert", 3, 0, 30);
    AddMember(3, u"Own Name", 5, 1);
    Open();
    ASSERT_NE(Members(), 0u);
    auto action = [&](uint32_t type, uint32_t index) {
        uint32_t frame = 0;
        InContext([&] {
            frame = FrameGetChild(
                FrameGetChild(FrameGetChild(FrameGetChild(Members(), type), GUILD_CATEGORY_CHILD_ROWS), index),
                GUILD_ROW_CHILD_ACTION);
        });
        return frame;
    };
    auto pick = [&](uint32_t type, uint32_t index, uint32_t code) {
        const uint32_t menu = action(type, index);
        ASSERT_NE(menu, 0u);
        // Tells the menu that an entry was picked without opening it; the code is what identifies
        // the action.
        InContext([&] { FrameNotify(menu, UI_CTL_DROP_MENU_NOTIFY_PICKED, code, 0); });
    };
    auto answer = [&](unsigned notifyId) {
        // By their use here, 7 confirms and 8 cancels; both come from the confirmation child of
        // the roster frame.
        InContext([&] { FrameNotify(FrameGetChild(Members(), GUILD_MEMBERS_CHILD_CONFIRM), notifyId, 0, 0); });
    };
    // Compares the beginning alone, so the part of a request after the name is left open.
    auto startsWith = [](const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; };

    // Anna demoted: the box with her name first, the request only once confirmed.
    pick(4, 1, 2);
    ASSERT_EQ(m_world.confirms.size(), 1u);
    EXPECT_EQ(m_world.confirms[0], Coded(609, TEXT_PARAM_STR1, u"Anna"));
    EXPECT_TRUE(m_world.requests.empty()) << "nothing before the confirmation";
    answer(7);
    ASSERT_EQ(m_world.requests.size(), 1u);
    EXPECT_TRUE(startsWith(m_world.requests[0], "180 Anna ")) << m_world.requests[0];

    // The own guild's entry: the text without a name; cancelled, nothing is sent, a late answer neither.
    pick(5, 3, 3);
    ASSERT_EQ(m_world.confirms.size(), 2u);
    EXPECT_EQ(m_world.confirms[1], Coded(640));
    answer(8);
    // The cancel dropped the question, so a confirmation arriving afterwards has nothing left to
    // start.
    answer(7);
    EXPECT_EQ(m_world.requests.size(), 1u);

    // An offline member's rank entry goes out under his member name.
    pick(3, 2, 11);
    EXPECT_EQ(m_world.confirms.back(), Coded(611, TEXT_PARAM_STR1, u"Bert"));
    answer(7);
    ASSERT_EQ(m_world.requests.size(), 2u);
    EXPECT_TRUE(startsWith(m_world.requests[1], "184 Bert ")) << m_world.requests[1];

    // The whisper entry asks nothing and sends nothing to the guild.
    pick(4, 1, GUILD_MEMBER_MENU_WHISPER);
    // Still three boxes and two requests: the whisper entry bypasses both the confirmation and the
    // transactions.
    EXPECT_EQ(m_world.confirms.size(), 3u);
    EXPECT_EQ(m_world.requests.size(), 2u);
}

TEST_F(GuildDialogTest, ActionMenuOpensWithTheMemberEntriesAndTheLeadersOwnEntry) {
    m_world.rank = 5;
    m_world.members3To5 = 1;
    AddMember(1, u"Anna", 4, 1);
    AddMember(3, u"Own Name", 5, 1);
    Open();
    ASSERT_NE(Members(), 0u);
    // Opens the row's menu as its button does and gives the entries: code and label.
    auto entries = [&](uint32_t type, uint32_t index) {
        std::vector<std::pair<uint32_t, std::u16string>> found;
        InContext([&] {
            const uint32_t menu = FrameGetChild(
                FrameGetChild(FrameGetChild(FrameGetChild(Members(), type), GUILD_CATEGORY_CHILD_ROWS), index),
                GUILD_ROW_CHILD_ACTION);
            uint32_t button = 0;
            FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, (uintptr_t)&button, nullptr);
            // Switching the button on makes the menu build its list, as a press would; switching
            // it off at the end closes it before the next row is opened.
            FrameNotify(button, UI_CTL_TOGGLE_ICON_NOTIFY_ON, 0, 0);
            const uint32_t list = FrameGetChild(menu, CTL_LIST_ENTRIES);
            for (uint32_t child = FrameGetRelated(list, FRAME_REL_CHILD_FIRST, 0); child;
                 child = FrameGetRelated(list, FRAME_REL_CHILD_NEXT, child))
                if (const uint32_t label = FrameGetChild(child, UI_CTL_DROP_MENU_ENTRY_LABEL)) {
                    TArray<wchar> coded;
                    CtlTextGetCodedText(label, &coded);
                    found.emplace_back(FrameGetUserData(child), (const wchar*)coded.Ptr());
                }
            FrameNotify(button, UI_CTL_TOGGLE_ICON_NOTIFY_OFF, 0, 0);
        });
        // Sorted by code, so the comparison does not depend on the order in the menu.
        std::sort(found.begin(), found.end());
        return found;
    };
    using Entries = std::vector<std::pair<uint32_t, std::u16string>>;
    // Fewer than 2 members of types 3 to 5: the leader's own row offers entry 3 with 567.
    EXPECT_EQ(entries(5, 3), (Entries{{3, Coded(567)}}));
    // An online type-4 member under the leader: whisper, the rank entries 13, 2 and 1, each with his name.
    EXPECT_EQ(entries(4, 1), (Entries{{1, Coded(560, TEXT_PARAM_STR1, u"Anna")},
                                      {2, Coded(561, TEXT_PARAM_STR1, u"Anna")},
                                      {13, Coded(562, TEXT_PARAM_STR1, u"Anna")},
                                      {19, Coded(443, TEXT_PARAM_STR1, u"Anna")}}));
}

// Takes one open dialog through rank, status and observer changes and checks that help text and
// invite edit are replaced together on each notice.
TEST_F(GuildDialogTest, Categories1And2HelpTextAndInviteEditFollowTheRankAndTheGuildStatus) {
    m_world.rank = 4;
    // Below the 40 that guest invitations need, while an officer may already invite members.
    m_world.guilds[1].status = 30;
    AddMember(1, u"Anna", 1, 1);
    AddMember(2, u"Bert", 2, 1);
    Open();
    ASSERT_NE(Members(), 0u);
    auto child = [&](uint32_t type, uint32_t code) {
        uint32_t frame = 0;
        InContext([&] { frame = FrameGetChild(FrameGetChild(Members(), type), code); });
        return frame;
    };
    auto help = [&](uint32_t type) {
        const uint32_t text = child(type, GUILD_CATEGORY_CHILD_HELP);
        // A missing help frame gives an empty string, as no text would; the observer case
        // therefore checks the frames themselves.
        return text ? MlText(text) : std::u16string();
    };
    auto inviteButton = [&](uint32_t type) {
        const uint32_t edit = child(type, GUILD_CATEGORY_CHILD_INVITE);
        return edit ? FrameGetChild(edit, GUILD_INVITE_EDIT_CHILD_BUTTON) : 0u;
    };
    // An officer: members may be invited (category 1); guests not while the status is below 40.
    EXPECT_EQ(help(1), Coded(516));
    EXPECT_NE(inviteButton(1), 0u);
    EXPECT_EQ(help(2), Coded(36695));
    EXPECT_EQ(inviteButton(2), 0u);

    m_world.guilds[1].status = 40;
    const GuildUiWords2 status = {1, 40};
    Broadcast(UI_MSG_GUILD_STATUS, &status);
    EXPECT_EQ(help(2), Coded(515));
    EXPECT_NE(inviteButton(2), 0u);

    // Rank 3: the help texts for a member, no invite edit.
    m_world.rank = 3;
    const GuildUiWord rank = {3};
    Broadcast(UI_MSG_GUILD_RANK, &rank);
    EXPECT_EQ(help(1), Coded(36693));
    EXPECT_EQ(help(2), Coded(36694));
    EXPECT_EQ(inviteButton(1), 0u);
    EXPECT_EQ(inviteButton(2), 0u);

    // An observer gets neither.
    m_world.observer = true;
    // The rank is unchanged; the message is sent again only to make the roster read the observer
    // flag.
    Broadcast(UI_MSG_GUILD_RANK, &rank);
    EXPECT_EQ(child(1, GUILD_CATEGORY_CHILD_HELP), 0u);
    EXPECT_EQ(child(2, GUILD_CATEGORY_CHILD_HELP), 0u);
}

TEST_F(GuildDialogTest, TheRosterListTakesThePageWidthAndGrowsWithItsRows) {
    AddMember(1, u"Anna", 4, 1);
    Open();
    // Gives the list's size and that of its parent, both after a layout pass, so each call
    // reflects the latest broadcast.
    const auto size = [this] {
        RunPass(16);
        MathVec2 at = {}, size = {}, parent = {};
        InContext([&] { FrameGetGeometry(Members(), &at, &size, &parent, nullptr); });
        return std::pair<MathVec2, MathVec2>(size, parent);
    };
    const auto [one, page] = size();
    // The page's width, and room for the header and the one row.
    EXPECT_GT(one.x, 0.f);
    EXPECT_EQ(one.x, page.x);
    EXPECT_GT(one.y, 0.f);
    AddMember(2, u"Bert", 4, 1);
    const GuildUiMemberName bert = {m_world.members[2].name};
    Broadcast(UI_MSG_GUILD_MEMBER_ADDED, &bert);
    // The growth by one member is taken as the height of a row and serves as the measure for the
    // next step.
    const float row = size().first.y - one.y;
    EXPECT_GT(row, 0.f) << "a second row";
    // A member of another type brings a category: its header and row, and a gap.
    AddMember(3, u"Carl", 3, 1);
    const GuildUiMemberName carl = {m_world.members[3].name};
    Broadcast(UI_MSG_GUILD_MEMBER_ADDED, &carl);
    // With two rows the height is one.y + row, so the new category must add more than two rows. At
    // one.y 50 and row 20 that means going from 70 to above 110: its row, plus a header and gap
    // taller than a row together.
    EXPECT_GT(size().first.y, one.y + 3 * row);
}

// Tests the tooltip in two stages: first the lines computed from a member entry, then the frames
// that show them and when they read the member again.
TEST_F(GuildDialogTest, TheMemberTooltipShowsItsLinesByTypeAndFollowsItsMember) {
    AddMember(1, u"Anna", 3, 0, 90);
    // Now different from the member name, so the second line has something to show.
    StrCopy(m_world.members[1].charName, u"Anna Alt", GUILD_PLAYER_CHARS);
    StrCopy(m_world.members[1].inviter, u"Bert", GUILD_PLAYER_CHARS);
    // Markup in the note must come through as plain characters, not be interpreted.
    StrCopy(m_world.members[1].text, u"<b>maps</b>", GUILD_TEXT_CHARS);
    AddMember(2, u"Cael", 1, 0);
    AddMember(3, u"Dora", 4, 2);
    // The lines by type: all six for a member, four for an invited one; the member name only when it differs;
    // the status with the time since last online when one is known.
    std::u16string date, offline, away, elapsed;
    GuildMemberTip member, invited, online;
    InContext([&] {
        date = ConstTimeFormatDate(OsTimeFromPacked(0));
        offline = TextGet(493), away = TextGet(492);
        // The expected elapsed time is computed from the same entry, 90 minutes offline, so the
        // test does not repeat the wording.
        const GuildMemberRow row = GuildMemberRowFrom(m_world.members[1]);
        elapsed = ConstTimeFormatElapsed(GuildMemberSecondsOffline(row, TimeGetMs()));
        member = GuildMemberTipOf(m_world.members[1], TimeGetMs());
        invited = GuildMemberTipOf(m_world.members[2], TimeGetMs());
        online = GuildMemberTipOf(m_world.members[3], TimeGetMs());
    });
    EXPECT_EQ(member.count, 6u);
    EXPECT_EQ(member.lines[0], Coded(8, TEXT_PARAM_STR1, u"Anna Alt"));
    EXPECT_EQ(member.lines[1], Coded(559, TEXT_PARAM_STR1, u"Anna"));
    EXPECT_EQ(member.lines[2], Coded(554, TEXT_PARAM_SEGMENT1, date.c_str()));
    EXPECT_EQ(member.lines[3], Coded(555, TEXT_PARAM_STR1, u"Bert"));
    EXPECT_EQ(member.lines[4], u"<b>maps</b>") << "the note as written";
    EXPECT_EQ(member.lines[5],
              Coded(38395, TEXT_PARAM_SEGMENT1, offline.c_str(), TEXT_PARAM_SEGMENT1 + 1, elapsed.c_str()));
    EXPECT_EQ(invited.count, 4u);
    // The line is empty but still counts: Cael's two names are equal, and the line keeps its place
    // among the four.
    EXPECT_TRUE(invited.lines[1].empty());
    EXPECT_EQ(invited.lines[2], Coded(553, TEXT_PARAM_SEGMENT1, date.c_str()));
    EXPECT_TRUE(online.lines[4].empty()) << "no note";
    // Online value 2 shows the away text in a form without an elapsed time, since she is not
    // offline.
    EXPECT_EQ(online.lines[5], Coded(557, TEXT_PARAM_SEGMENT1, away.c_str()));

    // The tooltip frames: hidden lines, no note and status for an invited member; an update of its own
    // member reads it again, another member's does not; then the 30 seconds read it again too.
    uint32_t tipAnna = 0, tipCael = 0;
    InContext([&] {
        const GuildMemberTipCreate anna = {1}, cael = {2};
        tipAnna = FrameCreate(0, 0, 1, GuildMemberTipProc, (uintptr_t)&anna, nullptr);
        tipCael = FrameCreate(0, 0, 2, GuildMemberTipProc, (uintptr_t)&cael, nullptr);
    });
    const auto shown = [&](uint32_t tip, uint32_t line) {
        bool is = false;
        // A line that was never made and one that is hidden both count as not shown; the checks
        // for 0 below tell the two apart.
        InContext([&] { is = FrameGetChild(tip, line) && FrameIsShown(FrameGetChild(tip, line)); });
        return is;
    };
    for (uint32_t line = 0; line < GUILD_TIP_LINES; ++line) EXPECT_TRUE(shown(tipAnna, line)) << line;
    EXPECT_EQ(Text(FrameGetChild(tipAnna, 0)), member.lines[0]);
    EXPECT_FALSE(shown(tipCael, 1));
    InContext([&] {
        EXPECT_EQ(FrameGetChild(tipCael, GUILD_TIP_LINE_NOTE), 0u);
        EXPECT_EQ(FrameGetChild(tipCael, GUILD_TIP_LINE_STATUS), 0u);
    });
    // The note is already gone from the world here, so the line staying visible after Cael's
    // update shows that Anna's tooltip did not read again.
    m_world.members[1].text[0] = 0;
    const GuildUiMemberUpdated other = {m_world.members[2].name, 0, 0};
    Broadcast(UI_MSG_GUILD_MEMBER_UPDATED, &other);
    EXPECT_TRUE(shown(tipAnna, GUILD_TIP_LINE_NOTE)) << "another member's update";
    const GuildUiMemberUpdated own = {m_world.members[1].name, 0, 0};
    Broadcast(UI_MSG_GUILD_MEMBER_UPDATED, &own);
    EXPECT_FALSE(shown(tipAnna, GUILD_TIP_LINE_NOTE));
    StrCopy(m_world.members[1].charName, u"Anna", GUILD_PLAYER_CHARS);
    // No message follows the change of name, so only the timer can bring it in; 31000 ms is just
    // past its 30 seconds.
    RunPass(31000);
    EXPECT_FALSE(shown(tipAnna, 1)) << "read again after 30 seconds";
    InContext([&] {
        // Created without a parent, so destroying the dialog in TearDown would not remove them.
        FrameDestroy(tipAnna);
        FrameDestroy(tipCael);
    });
}

TEST_F(GuildDialogTest, TheRosterShowsTheOwnGuildsTabardOnceItHasACape) {
    AddMember(1, u"Anna", 3, 1);
    Open();
    ASSERT_NE(Members(), 0u);
    uint32_t tabard = 0;
    // The tabard is a sibling of the member list, on the roster frame around it.
    InContext([&] { tabard = FrameGetChild(FrameGetParent(Members()), GUILD_ROSTER_CHILD_TABARD); });
    ASSERT_NE(tabard, 0u);
    EXPECT_FALSE(FrameIsShown(tabard)) << "no cape yet";
    // The own guild's record brings a cape; another guild's record changes nothing.
    m_world.guilds[1].hasCape = true;
    m_world.guilds[1].cape[0] = 5;
    // The record pointers are null, so the roster has to go by the guild index and fetch the cape
    // from the module. The cape is in the world before either message, which leaves the index as
    // the only reason to ignore the first.
    const GuildUiRecord other = {2, nullptr}, own = {1, nullptr};
    Broadcast(UI_MSG_GUILD_RECORD_SET, &other);
    EXPECT_FALSE(FrameIsShown(tabard));
    unsigned entries = 0;
    InContext([&] { entries = UiTabardGetCache().EntryCount(); });
    Broadcast(UI_MSG_GUILD_RECORD_SET, &own);
    EXPECT_TRUE(FrameIsShown(tabard));
    // Showing the cape must add exactly one tabard to the shared cache.
    InContext([&] { EXPECT_EQ(UiTabardGetCache().EntryCount(), entries + 1) << "the cape's tabard"; });
}

TEST_F(GuildDialogTest, TheStatusInvitationsAndAlliancePagesTakeTheirViewsRoom) {
    // Each page lies in a scrolling view that sizes it by its measure: each takes the view's width and room
    // for what it shows, so that nothing lies outside the page.
    m_world.message = u"Meet at dusk";
    m_world.author = u"Anna";
    for (int32_t page : {GUILD_PAGE_STATUS, GUILD_PAGE_INVITES, GUILD_PAGE_ALLIANCE}) {
        SCOPED_TRACE(page);
        Open();
        InContext([&] {
            const uint32_t pages = NavChild(GUILD_NAV_CHILD_PAGES);
            FrameSendMsg(FrameGetChild(pages, (uint32_t)~page), CTL_BTN_MSG_CLICK, 0, nullptr);
        });
        RunPass(16);
        MathVec2 at = {}, size = {}, view = {};
        InContext([&] {
            const uint32_t content = CtlViewGetPage(Page(page));
            // If this fails, the lambda ends with the sizes still zero, and the checks below fail
            // as well instead of reading a missing frame.
            ASSERT_NE(content, 0u);
            FrameGetGeometry(content, &at, &size, &view, nullptr);
        });
        EXPECT_GT(size.x, 0.f);
        // The width is taken over from the view exactly, while the height comes from what the page
        // shows.
        EXPECT_EQ(size.x, view.x);
        EXPECT_GT(size.y, 0.f);
        Close();
    }
    // The status page grows with a history event; its panes wear the window skin (a body with insets).
    Open();
    InContext([&] {
        FrameSendMsg(FrameGetChild(NavChild(GUILD_NAV_CHILD_PAGES), (uint32_t)~GUILD_PAGE_STATUS), CTL_BTN_MSG_CLICK,
                     0, nullptr);
    });
    const auto statusHeight = [&] {
        RunPass(16);
        MathVec2 size = {};
        InContext([&] { FrameGetGeometry(CtlViewGetPage(Page(GUILD_PAGE_STATUS)), nullptr, &size, nullptr, nullptr); });
        return size.y;
    };
    const float before = statusHeight();
    GuildEventEntry event = {};
    InContext([&] {
        const std::u16string coded = TextGet(700);
        // Stops one short of the array, so the zero from the initialisation stays as terminator.
        for (unsigned i = 0; i < coded.size() && i < GUILD_TEXT_CHARS - 1; ++i) event.text[i] = coded[i];
    });
    const GuildUiEvent record = {&event};
    Broadcast(UI_MSG_GUILD_HISTORY_EVENT, &record);
    EXPECT_GT(statusHeight(), before);
    InContext([&] {
        const uint32_t status = CtlViewGetPage(Page(GUILD_PAGE_STATUS));
        for (uint32_t code : {GUILD_STATUS_CHILD_MOTD, GUILD_STATUS_CHILD_HISTORY}) {
            MathRect insets = {};
            FrameGetInsets(&insets, FrameGetChild(status, code));
            // A left inset above zero shows that the pane has a skin with a border around its
            // body.
            EXPECT_GT(insets.x0, 0.f) << code;
        }
    });
}

TEST_F(GuildDialogTest, HelpTextAndInviteEditTakeTheHeightOfTheirTextAboveTheRows) {
    // Category 1 of an officer: the help text, the invite edit (as high as its line) and the rows, top to
    // bottom without overlap, at a wide and at a narrow width.
    m_world.rank = 4;
    AddMember(1, u"Anna", 1, 1);
    // At 120 the help text has far less room for each line than at 500, which tests that its
    // height follows the width.
    for (float width : {500.f, 120.f}) {
        SCOPED_TRACE(width);
        Open();
        // Replaces the size set by Open; the pass after it lays the roster out at the new width.
        InContext([&] { FrameSetRect(m_dialog, {0, 0}, {width, 600}); });
        RunPass(16);
        InContext([&] {
            const uint32_t category = FrameGetChild(Members(), 1);
            ASSERT_NE(category, 0u);
            MathVec2 parent = {};
            // The category's own size, called parent because the boxes below are its children.
            FrameGetGeometry(category, nullptr, &parent, nullptr, nullptr);
            // Top and bottom from the category's top.
            const auto box = [&](uint32_t code) {
                MathVec2 at = {}, size = {};
                FrameGetGeometry(FrameGetChild(category, code), &at, &size, nullptr, nullptr);
                // Geometry counts from the bottom edge, so it is turned over here: in a category
                // 200 high, a child at y 150 with height 30 runs from 20 to 50 below the top.
                return std::pair<float, float>(parent.y - at.y - size.y, parent.y - at.y);
            };
            const auto help = box(GUILD_CATEGORY_CHILD_HELP), invite = box(GUILD_CATEGORY_CHILD_INVITE),
                       rows = box(GUILD_CATEGORY_CHILD_ROWS);
            MathVec2 line = {};
            // The edit's preferred size gives the height of one line, which the whole invite edit
            // must at least reach.
            FrameGetPreferredSize(&line, FrameGetChild(FrameGetChild(category, GUILD_CATEGORY_CHILD_INVITE),
                                                       GUILD_INVITE_EDIT_CHILD_EDIT));
            EXPECT_GT(line.y, 0.f);
            EXPECT_GE(invite.second - invite.first, line.y) << "the invite edit's line";
            EXPECT_LE(help.second, invite.first);
            // Help text and invite edit may touch, but a real gap is required above the rows.
            EXPECT_LT(invite.second, rows.first);
            EXPECT_GT(rows.second - rows.first, 0.f);
            EXPECT_LE(rows.second, parent.y) << "the rows inside the category";
        });
        Close();
    }
}
