// UiChSelectTest.cpp: the character select screen over real frames, logged in to the account peer on the fake
// clock: what it tells its parent at creation (an account without characters asks for creation in slot 0,
// more characters than slots), Play with and without a request, a character that must be renamed first,
// deletion down to the last character with the saved slot order kept, an unlock update adding a slot, the
// buttons' states, server replies it drops, and the fixture form placing the buttons.
#include "Vq/Ui/Char/UiChSelect.h"

#include "Vq/Ui/Char/UiChSelectList.h"

#include "Vq/Net/Cli/Tests/GcTestSupport.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Text/Text.h"
#include "Tools/Pack/PackUi.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

// What the parent was told, the payloads copied while they were valid.
struct UiChSelectNote {
    // Has no default, so a note is always built from the notification's id; the fields below stay
    // at their defaults unless the id's case in the parent proc fills them.
    uint32_t id;
    std::u16string name;      // 8: the slot's character ("" empty); 11, 16: the name ("" for null)
    uintptr_t value = 0;      // 9: the slot
    UiChSelectPlay play = {}; // 15
};
// File-level because the frame proc and the log handler are plain functions without access to the
// fixture; SetUp clears these lists so that no test sees another's records.
std::vector<UiChSelectNote> s_chNotes;
std::vector<std::u16string> s_chErrors;
std::vector<std::u16string> s_chDebug;

// Keeps error and debug lines in separate lists, so a test can ask for a line at the severity it
// expects; other severities are ignored.
unsigned UiChSelectTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) s_chErrors.push_back(text);
    if (severity == LOG_DEBUG) s_chDebug.push_back(text);
    return 0;
}

// Frame proc of the screen's parent. It records the screen's own notifications in arrival order,
// filtered by child code and by ids from FRAME_NOTIFY_EX up, and passes every message on to the
// base proc whether recorded or not. One test also uses it as the proc of a dialog frame, where it
// adds no behaviour of its own.
int32_t UiChSelectTestParentProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)msg;
        if (note.childCode == UI_CH_SELECT_CHILD_CODE && note.notifyId >= FRAME_NOTIFY_EX) {
            UiChSelectNote kept = {note.notifyId, u""};
            switch (note.notifyId) {
            case CHAR_SELECT_NOTIFY_SLOT_ADDED: {
                const UiChSelectSlotAdded* slot = (const UiChSelectSlotAdded*)note.wparam;
                // A null entry marks an empty slot, which leaves the name as "" and so shows up as
                // "" in Slots().
                if (slot->entry) kept.name = slot->entry->name;
                break;
            }
            case CHAR_SELECT_NOTIFY_DELETED:
            case CHAR_SELECT_NOTIFY_SELECTED:
                if (note.wparam) kept.name = (const wchar*)note.wparam;
                break;
            case CHAR_SELECT_NOTIFY_PLAY:
                kept.play = *(const UiChSelectPlay*)note.wparam;
                break;
            default:
                // The raw wparam. The tests read it for CHAR_SELECT_NOTIFY_CREATE, where it is the
                // slot; for other ids that end up here it may be a pointer and must not be
                // followed later.
                kept.value = note.wparam;
                break;
            }
            s_chNotes.push_back(kept);
        }
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Fixture for the select screen. A test calls Start, which logs in and creates the parent, then
// Open, which creates the screen; the helpers that look up children need m_screen from Open. Start
// and OpenWindow use ASSERT, which leaves just the function it stands in, so tests wrap them in
// ASSERT_NO_FATAL_FAILURE to stop there too.
class UiChSelectTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        s_chNotes.clear();
        s_chErrors.clear();
        s_chDebug.clear();
        LogAddHandler(UiChSelectTestLog);
        // Preferences are process-wide, so they are reset here and again in TearDown; otherwise a
        // slot order or sort mode saved by one test would rearrange the next one's list.
        PrefResetForTest();
        m_seams = PrefQuietSeams();
        m_seams.localCopyPath = u"UiChSelectTestMissing.dat";
        // The seams are a member and not a local because their address is handed over here;
        // TearDown passes null before the fixture goes away.
        PrefSetSeams(&m_seams);
    }
    void TearDown() override {
        if (m_context) {
            // The frame system is shut down on the game thread, so this has to happen before
            // StopClient.
            OnGameThread([] { FrameSystemShutdown(); });
            StopClient();
        }
        // Closed after the frame system, which was initialised with this device, has been shut
        // down.
        HandleClose(m_device);
        LogRemoveHandler(UiChSelectTestLog);
        PrefResetForTest();
        PrefSetSeams(nullptr);
        GcTest::TearDown();
    }
    // The peer with the account's characters and extra slots, logged in with current as the character (none:
    // the client takes the first listed), the frame toolkit and the preferences up, the saved slot order
    // given.
    void Start(const std::vector<PeerAuthCharacter>& characters, uint32_t extraSlots,
               const std::u16string& current, const std::vector<uint8_t>& slotOrder = {},
               EPeerAuthSwitch mode = PEER_AUTH_NORMAL) {
        m_account.characters = characters;
        m_account.currentCharacter = current;
        // Each word holds a count in its upper 16 bits and the unlock's id in the lower 16: two
        // extra slots give 0x00020001, four bought renames 0x00040059. With no extra slots the
        // screen has two, so extraSlots 2 makes four.
        m_account.features = {(uint32_t)(extraSlots << 16 | 1), m_renamesBought << 16 | 89};
        PeerAuthOptions options = {7, 99};
        options.mode = mode;
        StartPeer(options);
        UseFixedServer();
        StartClient();
        // An empty name becomes null, which leaves the choice of character to the client. If the
        // login fails, Start ends here with no parent created.
        ASSERT_TRUE(LogIn(current.empty() ? nullptr : current.c_str()));
        m_device = GrNullDeviceCreate();
        OnGameThread([&] {
            FrameSystemInit(m_device);
            PrInitialize();
            std::u16string order;
            // Packs two order bytes into each character, low byte first, with a zero high byte
            // after an odd count: {4, 1, 2} becomes 0x0104, 0x0002. Byte i is the slot, counted
            // from 1, of the i-th character by name. The bytes must not be zero, since the string
            // is stored up to its first zero character.
            for (size_t i = 0; i < slotOrder.size(); i += 2)
                order += (char16_t)(slotOrder[i] | (i + 1 < slotOrder.size() ? slotOrder[i + 1] << 8 : 0));
            PrSetString(PREF_STRING_SLOT_ORDER, order.c_str());
            // Sort mode 0 is the one in which the saved slot order decides the places; the tests
            // of that order depend on it.
            PrSetEnum(PREF_ENUM_CHAR_SORT_ORDER, 0);
            m_parent = FrameCreate(0, 0, 5, UiChSelectTestParentProc, 0, nullptr);
            FrameSetRect(m_parent, {0, 0}, {1024, 768});
        });
    }
    void Open() {
        OnGameThread([&] {
            // The child code must be the one the parent proc filters on, or nothing the screen
            // reports would be recorded. What it reports while being created is already in
            // s_chNotes when Open returns.
            m_screen = FrameCreate(m_parent, UI_CH_SELECT_STYLE, UI_CH_SELECT_CHILD_CODE, UiCharSelectProc, 0,
                                   nullptr);
        });
        Pump(2);
    }
    // The window the frames are laid out in, as the input layer reports it (handled in the next pass).
    void OpenWindow() {
        const uint32_t window[2] = {1280, 800}, dpi[2] = {96, 96};
        // A successful push only means the event is queued; the caller has to pump before the new
        // size counts.
        ASSERT_EQ(m_context->postQueue.Push(EVENT_SIZE, sizeof(window), window, 0, nullptr), EVT_PUSH_DONE);
        ASSERT_EQ(m_context->postQueue.Push(EVENT_DPI, sizeof(dpi), dpi, 0, nullptr), EVT_PUSH_DONE);
    }
    static PeerAuthCharacter Character(const std::u16string& name, uint8_t id, uint32_t value = 0) {
        PeerAuthCharacter character = {name, {}, value, {0}};
        // The whole id is filled with one byte, so checking a single byte of it is enough to tell
        // which character came back.
        memset(character.id, id, 16);
        return character;
    }
    // Gives 0 when the screen has no such child, which is how tests check that a dialog, wait
    // frame or error box is closed.
    uint32_t Child(uint32_t code) {
        uint32_t child = 0;
        OnGameThread([&] { child = FrameGetChild(m_screen, code); });
        return child;
    }
    bool Enabled(uint32_t code) {
        unsigned enabled = 0;
        OnGameThread([&] { enabled = FrameIsEnabled(FrameGetChild(m_screen, code)); });
        return enabled != 0;
    }
    // Sends the click message straight to the button, so no window, layout or mouse position is
    // needed. What the screen does in direct response is done when this returns; a server's answer
    // still needs pumping. The message is sent to a disabled button as well.
    void Click(uint32_t code) {
        OnGameThread([&] { FrameSendMsg(FrameGetChild(m_screen, code), CTL_BTN_MSG_CLICK, 0, nullptr); });
    }
    void SelectCharacter(const wchar* name) {
        OnGameThread(
            [&] { FrameSendMsg(m_screen, CHAR_SELECT_MSG_SELECT_CHARACTER, (uintptr_t)name, nullptr); });
    }
    std::vector<uint32_t> NoteIds() const {
        std::vector<uint32_t> ids;
        for (const UiChSelectNote& note : s_chNotes) ids.push_back(note.id);
        return ids;
    }
    // The slots the parent was last given, in order ("" for an empty slot).
    std::vector<std::u16string> Slots() const {
        std::vector<std::u16string> slots;
        for (const UiChSelectNote& note : s_chNotes) {
            // A reset starts the list over, while a slot added without one is appended, so the
            // result matches what a parent following the notifications would show.
            if (note.id == CHAR_SELECT_NOTIFY_LIST_RESET) slots.clear();
            if (note.id == CHAR_SELECT_NOTIFY_SLOT_ADDED) slots.push_back(note.name);
        }
        return slots;
    }
    // Searches from the newest note back and gives null if the id was not recorded since the last
    // clear. The pointer leads into s_chNotes, so the next recorded note can invalidate it: use it
    // before pumping again.
    const UiChSelectNote* Last(uint32_t id) const {
        for (size_t i = s_chNotes.size(); i-- > 0;)
            if (s_chNotes[i].id == id) return &s_chNotes[i];
        return nullptr;
    }
    // Counts the messages with this id that have reached the peer. A check for zero means little
    // unless the client was pumped first, to give a wrongly sent request time to arrive.
    unsigned Sent(uint32_t id) const {
        unsigned count = 0;
        for (uint32_t received : PeerAuthReceived(m_peer)) count += received == id;
        return count;
    }
    // The reverse of the packing in Start: low byte first, then the high byte unless it is zero.
    // The characters 0x0104, 0x0002 give {4, 1, 2}, without a trailing zero for the odd count.
    std::vector<uint8_t> SavedOrder() {
        std::vector<uint8_t> bytes;
        OnGameThread([&] {
            for (const wchar* c = PrGetString(PREF_STRING_SLOT_ORDER); *c; ++c) {
                bytes.push_back((uint8_t)(*c & 0xFF));
                if (*c >> 8) bytes.push_back((uint8_t)(*c >> 8));
            }
        });
        return bytes;
    }
    // Matches part of a line, so a test can leave out text that varies, such as a character's
    // name.
    bool Logged(const std::vector<std::u16string>& lines, const std::u16string& part) const {
        for (const std::u16string& line : lines)
            if (line.find(part) != std::u16string::npos) return true;
        return false;
    }

    PrefSeams m_seams;
    // Has to be set before Start, which packs it into the account's unlocks.
    uint32_t m_renamesBought = 0; // the account's paid renames (unlock 89); it has used 3
    HGrDevice m_device = nullptr;
    uint32_t m_parent = 0, m_screen = 0;
};

} // namespace

TEST_F(UiChSelectTest, AnAccountWithoutCharactersAsksForCreationInSlotZero) {
    ASSERT_NO_FATAL_FAILURE(Start({}, 0, u""));
    Open();
    // The order matters as well as the set: the parent gets the list and the selection first, and
    // is asked for creation last, when it already knows the slots.
    EXPECT_EQ(NoteIds(), std::vector<uint32_t>({CHAR_SELECT_NOTIFY_LIST_RESET, CHAR_SELECT_NOTIFY_SLOT_ADDED,
                                                CHAR_SELECT_NOTIFY_SLOT_ADDED, CHAR_SELECT_NOTIFY_SELECTED,
                                                CHAR_SELECT_NOTIFY_CREATE}));
    EXPECT_EQ(Slots(), std::vector<std::u16string>({u"", u""}));
    EXPECT_EQ(Last(CHAR_SELECT_NOTIFY_SELECTED)->name, u"");
    EXPECT_EQ(Last(CHAR_SELECT_NOTIFY_CREATE)->value, 0u);
    EXPECT_TRUE(Logged(s_chDebug, u"UiCharSelect: 0 characters in 2 slots"));
    // The no-selection layout: its Create is the one to press, Play stays off.
    OnGameThread([&] {
        // The layout without a character has its own Create and Play buttons, with child codes
        // apart from those of the normal layout; looking up the normal ones would test the wrong
        // buttons.
        EXPECT_TRUE(FrameIsShown(FrameGetChild(m_screen, UI_CH_SELECT_CHILD_CREATE_NO_CHAR)));
        EXPECT_FALSE(FrameIsShown(FrameGetChild(m_screen, UI_CH_SELECT_CHILD_PLAY)));
    });
    EXPECT_TRUE(Enabled(UI_CH_SELECT_CHILD_CREATE_NO_CHAR));
    EXPECT_FALSE(Enabled(UI_CH_SELECT_CHILD_PLAY_NO_CHAR));
    EXPECT_FALSE(Enabled(UI_CH_SELECT_CHILD_DELETE));
}

TEST_F(UiChSelectTest, MoreCharactersThanSlotsShowsThemAllWithCreateDisabled) {
    ASSERT_NO_FATAL_FAILURE(
        Start({Character(u"Cid", 3), Character(u"Ann", 1), Character(u"Bob", 2)}, 0, u"Bob"));
    Open();
    // The account lists them as Cid, Ann, Bob; without a saved order they are placed by name. The
    // third character gets a place although the account has two slots.
    EXPECT_EQ(Slots(), std::vector<std::u16string>({u"Ann", u"Bob", u"Cid"}));
    EXPECT_EQ(Last(CHAR_SELECT_NOTIFY_SELECTED)->name, u"Bob"); // the account's current character
    EXPECT_FALSE(Last(CHAR_SELECT_NOTIFY_CREATE));
    EXPECT_TRUE(Logged(s_chDebug, u"UiCharSelect: 3 characters in 2 slots"));
    // Create needs a free slot, and three characters in two slots leave none.
    EXPECT_FALSE(Enabled(UI_CH_SELECT_CHILD_CREATE));
    EXPECT_TRUE(Enabled(UI_CH_SELECT_CHILD_PLAY));
    EXPECT_TRUE(Enabled(UI_CH_SELECT_CHILD_DELETE));
    // "SlotCount": text 41843 with the slots as parameter 1 and the characters as parameter 2.
    std::u16string shown, expected;
    OnGameThread([&] {
        TArray<wchar> text;
        CtlTextGetCodedText(FrameGetChild(m_screen, UI_CH_SELECT_CHILD_SLOT_COUNT), &text);
        shown.assign(text.Ptr(), text.Count());
        // The expected text is formatted from the same text id, so the check holds whatever the
        // wording is. The first number stays 2, the account's slots, although three places are
        // shown.
        expected = TextFormat(41843, TEXT_PARAM_NUM1, 2u, TEXT_PARAM_NUM1 + 1, 3u);
    });
    while (!shown.empty() && !shown.back()) shown.pop_back();
    EXPECT_EQ(shown, expected);
}

TEST_F(UiChSelectTest, TheSavedSlotOrderPlacesTheCharacters) {
    // The saved order {2, 2} puts Ann and Bob both in slot 2 and says nothing of Cid. Ann keeps
    // slot 2, Bob moves to the free slot 1 and Cid takes slot 3, which leaves slot 4 empty.
    ASSERT_NO_FATAL_FAILURE(
        Start({Character(u"Ann", 1), Character(u"Bob", 2), Character(u"Cid", 3)}, 2, u"", {2, 2}));
    Open();
    EXPECT_EQ(Slots(), std::vector<std::u16string>({u"Bob", u"Ann", u"Cid", u""}));
    EXPECT_EQ(SavedOrder(), std::vector<uint8_t>({2, 1, 3})); // corrected and written back
}

TEST_F(UiChSelectTest, PlayAsksTheServerAndHandsThePlayRecordOn) {
    PeerAuthCharacter ann = Character(u"Ann", 0xA1);
    ann.summary = {0};
    // Bob is the current character, so playing Ann cannot be done at once and needs a request to
    // the server.
    ASSERT_NO_FATAL_FAILURE(Start({ann, Character(u"Bob", 0xB2)}, 0, u"Bob"));
    Open();
    SelectCharacter(u"Ann");
    Click(UI_CH_SELECT_CHILD_PLAY);
    const uint32_t wait = Child(UI_CH_SELECT_CHILD_PLAY_WAIT);
    ASSERT_NE(wait, 0u);
    EXPECT_FALSE(Enabled(UI_CH_SELECT_CHILD_PLAY)); // the screen waits ...
    unsigned cancellable = 0;
    OnGameThread([&] { cancellable = FrameIsEnabledInTree(wait); });
    EXPECT_TRUE(cancellable); // ... and its wait can still be cancelled
    ASSERT_TRUE(PumpUntil([&] { return Last(CHAR_SELECT_NOTIFY_PLAY) != nullptr; }));
    EXPECT_EQ(Sent(10), 1u);
    const UiChSelectPlay& play = Last(CHAR_SELECT_NOTIFY_PLAY)->play;
    EXPECT_EQ(std::u16string(play.name), u"Ann");
    EXPECT_EQ(play.id[0], 0xA1);
    // The one zero byte set as Ann's summary above: it has to arrive counted as one byte, not be
    // taken for an empty summary.
    EXPECT_EQ(play.summaryBytes, 1u);
    EXPECT_EQ(play.friendStatus, 1u); // the first status item
    // The reply must also undo the waiting state: the wait frame is gone and the buttons work
    // again.
    EXPECT_EQ(Child(UI_CH_SELECT_CHILD_PLAY_WAIT), 0u);
    EXPECT_TRUE(Enabled(UI_CH_SELECT_CHILD_PLAY));
}

TEST_F(UiChSelectTest, TheCurrentCharacterPlaysWithoutARequest) {
    ASSERT_NO_FATAL_FAILURE(Start({Character(u"Ann", 1), Character(u"Bob", 2)}, 0, u"Bob"));
    Open();
    Click(UI_CH_SELECT_CHILD_PLAY);
    // Checked without pumping first: the play record for the current character is handed over
    // during the click itself.
    ASSERT_NE(Last(CHAR_SELECT_NOTIFY_PLAY), nullptr);
    EXPECT_EQ(std::u16string(Last(CHAR_SELECT_NOTIFY_PLAY)->play.name), u"Bob");
    // Gives a request time to reach the peer, so that the zero count below proves none was sent.
    Pump(5);
    EXPECT_EQ(Sent(10), 0u);
    EXPECT_EQ(Child(UI_CH_SELECT_CHILD_PLAY_WAIT), 0u);
}

TEST_F(UiChSelectTest, ACharacterThatMustTakeANewNameOpensTheRenameDialog) {
    ASSERT_NO_FATAL_FAILURE(Start({Character(u"Ann", 1, UI_CH_SELECT_STATUS_RENAME)}, 0, u""));
    Open();
    OnGameThread([&] { FrameSendMsg(m_screen, CHAR_SELECT_MSG_PLAY_CHARACTER, (uintptr_t)u"Ann", nullptr); });
    const uint32_t dialog = Child(UI_CH_SELECT_CHILD_RENAME_DLG);
    EXPECT_NE(dialog, 0u);
    EXPECT_FALSE(Enabled(UI_CH_SELECT_CHILD_LOGOUT)); // the dialog keeps the screen disabled
    EXPECT_FALSE(Last(CHAR_SELECT_NOTIFY_PLAY));
    // Its new name: the screen selects it and tells the parent.
    UiChSelectRename rename = {u"Ann", u"Annabel"};
    // Plays the dialog's part: it reports success with the old and new name, then closes. The
    // record is a local of the test, which stays alive because OnGameThread returns after the call
    // has run.
    OnGameThread([&] {
        FrameNotify(dialog, UI_CH_SELECT_DLG_NOTIFY_DONE, (uintptr_t)&rename, 0);
        FrameDestroy(dialog);
    });
    EXPECT_TRUE(Enabled(UI_CH_SELECT_CHILD_LOGOUT));
    EXPECT_NE(Last(CHAR_SELECT_NOTIFY_NAME_CHANGED), nullptr);
    Pump(5);
    // A finished rename does not go on to play the character by itself.
    EXPECT_EQ(Sent(10), 0u);
}

TEST_F(UiChSelectTest, DeletingKeepsTheOthersSlotsAndTheLastAsksForSlotZero) {
    // One extra slot makes three. {3, 1} puts Ann in the third slot and Bob in the first, so the
    // middle one is empty.
    ASSERT_NO_FATAL_FAILURE(Start({Character(u"Ann", 1), Character(u"Bob", 2)}, 1, u"", {3, 1}));
    Open();
    EXPECT_EQ(Slots(), std::vector<std::u16string>({u"Bob", u"", u"Ann"}));
    for (const wchar* name : {u"Bob", u"Ann"}) {
        SCOPED_TRACE(std::string(name[0] == u'B' ? "Bob" : "Ann"));
        SelectCharacter(name);
        Click(UI_CH_SELECT_CHILD_DELETE);
        const uint32_t dialog = Child(UI_CH_SELECT_CHILD_DELETE_DLG);
        ASSERT_NE(dialog, 0u);
        OnGameThread([&] {
            // The dialog's answer carries the name to delete; the screen sends the request and
            // puts up its wait frame before this call returns.
            FrameNotify(dialog, UI_CH_SELECT_DLG_NOTIFY_DONE, (uintptr_t)name, 0);
            FrameDestroy(dialog);
        });
        EXPECT_NE(Child(UI_CH_SELECT_CHILD_DELETE_WAIT), 0u);
        ASSERT_TRUE(PumpUntil([&] {
            // The name is compared too, because in the second round Bob's note is still in the
            // list and would end the wait too early.
            return Last(CHAR_SELECT_NOTIFY_DELETED) && Last(CHAR_SELECT_NOTIFY_DELETED)->name == name;
        }));
        EXPECT_EQ(Child(UI_CH_SELECT_CHILD_DELETE_WAIT), 0u);
    }
    // After Bob: Ann kept slot 2; after Ann, nothing saved and creation asked for slot 0.
    EXPECT_EQ(SavedOrder(), std::vector<uint8_t>());
    EXPECT_EQ(Last(CHAR_SELECT_NOTIFY_CREATE)->value, 0u);
    EXPECT_EQ(Slots(), std::vector<std::u16string>({u"", u"", u""}));
    EXPECT_TRUE(PeerAuthCharacters(m_peer).empty());
    EXPECT_EQ(Sent(7), 2u);
}

TEST_F(UiChSelectTest, DeletingOneOfThreeKeepsTheSlotsOfTheRest) {
    // Four slots, with Ann in 4, Bob in 1 and Cid in 2, so the third stays empty.
    ASSERT_NO_FATAL_FAILURE(
        Start({Character(u"Ann", 1), Character(u"Bob", 2), Character(u"Cid", 3)}, 2, u"", {4, 1, 2}));
    Open();
    EXPECT_EQ(Slots(), std::vector<std::u16string>({u"Bob", u"Cid", u"", u"Ann"}));
    SelectCharacter(u"Bob");
    Click(UI_CH_SELECT_CHILD_DELETE);
    const uint32_t dialog = Child(UI_CH_SELECT_CHILD_DELETE_DLG);
    OnGameThread([&] {
        FrameNotify(dialog, UI_CH_SELECT_DLG_NOTIFY_DONE, (uintptr_t)u"Bob", 0);
        FrameDestroy(dialog);
    });
    ASSERT_TRUE(PumpUntil([&] { return Last(CHAR_SELECT_NOTIFY_DELETED) != nullptr; }));
    // Bob's entry is taken out and the others keep their values: {4, 1, 2} becomes {4, 2}, which
    // now reads as Ann in 4 and Cid in 2.
    EXPECT_EQ(SavedOrder(), std::vector<uint8_t>({4, 2}));
    EXPECT_EQ(Slots(), std::vector<std::u16string>({u"", u"Cid", u"", u"Ann"}));
    // Creation is asked for when the last character goes, not for each slot that becomes free.
    EXPECT_FALSE(Last(CHAR_SELECT_NOTIFY_CREATE));
}

TEST_F(UiChSelectTest, OneMoreSlotUnlockAddsOneEmptySlot) {
    ASSERT_NO_FATAL_FAILURE(Start({Character(u"Ann", 1), Character(u"Bob", 2)}, 0, u"Ann"));
    Open();
    EXPECT_FALSE(Enabled(UI_CH_SELECT_CHILD_CREATE));
    // Drops the notes from opening, so that what follows shows just what the update caused.
    s_chNotes.clear();
    const uint64_t rights = 0;
    // A count of one for unlock 1, where the account started with zero: two slots become three.
    const uint32_t features[1] = {(1u << 16) | 1};
    ASSERT_TRUE(PeerAuthSendArray(
        m_peer, {24, 0, (unsigned_ptr)&rights, (unsigned_ptr)&rights, 4, (unsigned_ptr)features}));
    ASSERT_TRUE(PumpUntil([&] { return !s_chNotes.empty(); }));
    // Extra passes after the first note, so that a second, unwanted one would be recorded before
    // the ids are compared.
    Pump(2);
    // There is no list reset and no new selection: the slot is appended and the parent keeps what
    // it has.
    EXPECT_EQ(NoteIds(), std::vector<uint32_t>({CHAR_SELECT_NOTIFY_SLOT_ADDED}));
    EXPECT_EQ(s_chNotes[0].name, u"");
    EXPECT_TRUE(Enabled(UI_CH_SELECT_CHILD_CREATE));
    // Refreshes with the count unchanged (the scene's 88, the chapter masks) add nothing.
    OnGameThread([&] {
        FrameSendMsg(m_screen, CHAR_SELECT_MSG_REFRESH, 0, nullptr);
        FrameBroadcastMsg(UI_MSG_CHAPTER_MASKS, 0, nullptr);
    });
    EXPECT_EQ(s_chNotes.size(), 1u);
}

TEST_F(UiChSelectTest, RepliesToRequestsOfOthersAreDropped) {
    ASSERT_NO_FATAL_FAILURE(Start({Character(u"Ann", 1)}, 0, u"Ann"));
    Open();
    s_chNotes.clear();
    // A selection another screen asked for: no play.
    OnGameThread([] { GcCharacterSelect(u"Ann"); });
    // Waits until the reply has really reached the client; without this the check that nothing was
    // played would pass too early.
    ASSERT_TRUE(PumpUntil([&] { return Has(35); }));
    Pump(2);
    EXPECT_FALSE(Last(CHAR_SELECT_NOTIFY_PLAY));
    // A delete reply naming nobody the screen asked for is not taken as this screen's.
    OnGameThread([] { GcCharacterDelete(u"Ann"); });
    ASSERT_TRUE(PumpUntil([&] { return Has(33); }));
    Pump(2);
    EXPECT_FALSE(Last(CHAR_SELECT_NOTIFY_DELETED));
}

TEST_F(UiChSelectTest, TheFormPlacesPlayAtTheBottomRightAndLogoutAtTheBottomLeft) {
    ASSERT_NO_FATAL_FAILURE(Start({Character(u"Ann", 1)}, 0, u"Ann"));
    const std::string path = m_folder + "/UiCharSelectForms.ini";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded.
    std::ofstream(path, std::ios::binary) << PackUiFormText();
    const std::u16string wide(path.begin(), path.end());
    unsigned loaded = 0;
    // The form is loaded before Open, so that it is known when the screen creates its children.
    OnGameThread([&] { loaded = FrameLoadFormFile(wide.c_str()); });
    ASSERT_EQ(loaded, 1u);
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    Open();
    Pump(3, 16);
    // Says for each button which half of the screen its centre must lie in, across and down; exact
    // positions are left to the form.
    struct Placed {
        uint32_t code;
        bool right, bottom;
    };
    const Placed placed[] = {{UI_CH_SELECT_CHILD_PLAY, true, true},
                             {UI_CH_SELECT_CHILD_LOGOUT, false, true},
                             {UI_CH_SELECT_CHILD_SORT, false, false},
                             {UI_CH_SELECT_CHILD_SLOT_COUNT, true, false}};
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.code);
        MathVec2 position = {}, size = {}, parent = {};
        OnGameThread(
            [&] { FrameGetGeometry(FrameGetChild(m_screen, p.code), &position, &size, &parent, nullptr); });
        // Proves that a layout pass has run. With every size still zero, the comparisons below
        // would be between zeros, and some would pass for nothing.
        ASSERT_GT(parent.x, 0.0f);
        EXPECT_GT(size.x, 0.0f);
        const float centreX = position.x + size.x / 2, centreY = position.y + size.y / 2;
        EXPECT_EQ(centreX > parent.x / 2, p.right);
        // With y growing upward, the lower half has the smaller values: in a parent 800 high, a
        // centre at 40 is below 400 and counts as bottom.
        EXPECT_EQ(centreY < parent.y / 2, p.bottom); // y grows upward
    }
}

TEST_F(UiChSelectTest, TheSelectorsChoiceSelectsAndItsDoubleClickCreatesOrPlays) {
    ASSERT_NO_FATAL_FAILURE(Start({Character(u"Ann", 1)}, 0, u"Ann"));
    Open();
    const uint32_t selector = Child(UI_CH_SELECT_CHILD_SELECTOR);
    // Sends the selector's notification in its place. The activated flag is 0 for a plain choice
    // and 1 for a double click; slots count from 0.
    auto choose = [&](const wchar* name, uint32_t activated, int32_t slot) {
        const UiChSelectorChoice choice = {name, activated, slot};
        OnGameThread([&] { FrameNotify(selector, UI_CH_SELECTOR_NOTIFY_CHOSEN, (uintptr_t)&choice, 0); });
    };
    // The info's opacity changes over several passes, hence the 30 passes before each reading
    // below; fewer might catch it halfway.
    ASSERT_NO_FATAL_FAILURE(OpenWindow()); // passes render and fades advance
    auto infoOpacity = [&] {
        float opacity = -1;
        OnGameThread([&] { opacity = FrameGetOpacity(FrameGetChild(m_screen, UI_CH_SELECT_CHILD_INFO)); });
        return opacity;
    };
    Pump(30, 10);
    EXPECT_EQ(infoOpacity(), 1.0f); // Ann, the current character, is shown
    choose(nullptr, 0, 1);          // an empty slot: no name, no info, Play, Delete and Rename off
    // Read before pumping: the parent learns of the new selection at once, while the info is still
    // fading.
    EXPECT_EQ(Last(CHAR_SELECT_NOTIFY_SELECTED)->name, u"");
    Pump(30, 10);
    EXPECT_EQ(infoOpacity(), 0.0f);
    for (uint32_t code :
         {UI_CH_SELECT_CHILD_PLAY_NO_CHAR, UI_CH_SELECT_CHILD_DELETE, UI_CH_SELECT_CHILD_RENAME})
        EXPECT_FALSE(Enabled(code)) << code;
    EXPECT_TRUE(Enabled(UI_CH_SELECT_CHILD_CREATE_NO_CHAR));
    int32_t slot = -1;
    // The screen answers through the result pointer; the start value of -1 shows whether it wrote
    // anything.
    OnGameThread([&] { FrameSendMsg(m_screen, CHAR_SELECT_MSG_GET_SLOT, 0, &slot); });
    EXPECT_EQ(slot, 1);
    choose(nullptr, 1, 1); // double click on it: creation there
    ASSERT_NE(Last(CHAR_SELECT_NOTIFY_CREATE), nullptr);
    EXPECT_EQ(Last(CHAR_SELECT_NOTIFY_CREATE)->value, 1u);
    choose(u"Ann", 1, 0); // double click on the current character: plays at once
    ASSERT_NE(Last(CHAR_SELECT_NOTIFY_PLAY), nullptr);
    EXPECT_EQ(std::u16string(Last(CHAR_SELECT_NOTIFY_PLAY)->play.name), u"Ann");
}

TEST_F(UiChSelectTest, TheSortBoxsChoiceIsStoredAndReordersTheList) {
    ASSERT_NO_FATAL_FAILURE(
        Start({Character(u"Ann", 1), Character(u"Bob", 2), Character(u"Cid", 3)}, 2, u"", {3, 1, 2}));
    Open();
    EXPECT_EQ(Slots(), std::vector<std::u16string>({u"Bob", u"Cid", u"Ann", u""}));
    OnGameThread([&] {
        // The choice has to come from the list inside the sort box, its child 0, and not from the
        // box itself.
        const uint32_t list = FrameGetChild(FrameGetChild(m_screen, UI_CH_SELECT_CHILD_SORT), 0);
        FrameNotify(list, UI_CH_SELECT_SORT_NOTIFY_CHOSEN, UI_CH_SELECT_SORT_NAME, 0);
    });
    // The screen sends its list again, beginning with a reset, so Slots() shows the new order
    // alone.
    EXPECT_EQ(Slots(), std::vector<std::u16string>({u"Ann", u"Bob", u"Cid", u""}));
    int32_t mode = -1;
    OnGameThread([&] { mode = PrGetEnum(PREF_ENUM_CHAR_SORT_ORDER); });
    EXPECT_EQ(mode, UI_CH_SELECT_SORT_NAME);
    EXPECT_EQ(SavedOrder(), std::vector<uint8_t>({3, 1, 2})); // the saved order is left as it was
}

TEST_F(UiChSelectTest, ACancelledPlayRestoresTheScreenAndAnAccountStatusShowsItsBox) {
    ASSERT_NO_FATAL_FAILURE(Start({Character(u"Ann", 1), Character(u"Bob", 2, 58)}, 0, u"Ann"));
    Open();
    // Bob's status is an account error: its box, no request.
    SelectCharacter(u"Bob");
    Click(UI_CH_SELECT_CHILD_PLAY);
    EXPECT_NE(Child(UI_CH_SELECT_CHILD_ERROR), 0u);
    // Closed here so that the check at the end can tell whether the cancelled request opened a box
    // of its own.
    OnGameThread([&] { FrameDestroy(FrameGetChild(m_screen, UI_CH_SELECT_CHILD_ERROR)); });
    // Ann is not the current one once Bob was asked for: the request waits, and the player cancels it.
    OnGameThread([&] {
        // Ann is the account's current character and would play without a request, so the current
        // one is cleared to force one.
        GcLoginSetCurrent(u"", nullptr);
        FrameSendMsg(m_screen, CHAR_SELECT_MSG_PLAY_CHARACTER, (uintptr_t)u"Ann", nullptr);
        // The cancel runs in the same game thread call as the request, so no reply can be handled
        // between the two.
        FrameNotify(FrameGetChild(m_screen, UI_CH_SELECT_CHILD_PLAY_WAIT), UI_CH_SELECT_DLG_NOTIFY_CANCEL, 0,
                    0);
    });
    ASSERT_TRUE(PumpUntil([&] { return Has(35); }));
    Pump(2);
    // The cancelled request still ends in a record, with 1 in its first word. The screen has to
    // take it quietly, with neither a play nor an error box.
    EXPECT_EQ(Records(35).back().Word(0), 1u);
    EXPECT_FALSE(Last(CHAR_SELECT_NOTIFY_PLAY));
    EXPECT_EQ(Child(UI_CH_SELECT_CHILD_PLAY_WAIT), 0u);
    EXPECT_EQ(Child(UI_CH_SELECT_CHILD_ERROR), 0u);
    EXPECT_TRUE(Enabled(UI_CH_SELECT_CHILD_PLAY));
}

TEST_F(UiChSelectTest, ServerDataTheScreenCannotUseIsLoggedAndDropped) {
    // The peer leaves deletions to the test, which answers one the screen's list cannot hold.
    ASSERT_NO_FATAL_FAILURE(Start({}, 0, u"", {}, PEER_AUTH_TEST_REPLIES));
    Open();
    s_chNotes.clear();
    // A name the account does not list: nothing played, nothing asked.
    OnGameThread(
        [&] { FrameSendMsg(m_screen, CHAR_SELECT_MSG_PLAY_CHARACTER, (uintptr_t)u"Ghost", nullptr); });
    EXPECT_TRUE(Logged(s_chErrors, u"UiCharSelect::Play: the account lists no character"));
    EXPECT_FALSE(Last(CHAR_SELECT_NOTIFY_PLAY));
    EXPECT_EQ(Child(UI_CH_SELECT_CHILD_PLAY_WAIT), 0u);
    // A successful deletion while the list holds no character.
    uint32_t dialog = 0;
    OnGameThread([&] {
        // With no characters the Delete button is off and cannot open its dialog, so a plain frame
        // is created under the dialog's child code, from which the screen accepts the answer.
        dialog =
            FrameCreate(m_screen, 0x30, UI_CH_SELECT_CHILD_DELETE_DLG, UiChSelectTestParentProc, 0, nullptr);
        FrameNotify(dialog, UI_CH_SELECT_DLG_NOTIFY_DONE, (uintptr_t)u"Ghost", 0);
        FrameDestroy(dialog);
    });
    ASSERT_TRUE(PumpUntil([&] { return Sent(7) == 1; }));
    uint32_t transId = 0;
    const std::string request = PeerAuthLast(m_peer, 7);
    ASSERT_GE(request.size(), 8u);
    // The transaction id is in bytes 4 to 7 of the request. The reply has to carry the same id to
    // be matched with it.
    memcpy(&transId, request.data() + 4, 4);
    // The last value is the result, with 0 for success.
    ASSERT_TRUE(PeerAuthSendArray(m_peer, {3, transId, 0}));
    ASSERT_TRUE(PumpUntil([&] { return Has(33); }));
    Pump(2);
    EXPECT_TRUE(
        Logged(s_chErrors, u"UiCharSelect::OnDeleteRecord: a deletion reply for a list without characters"));
    EXPECT_FALSE(Last(CHAR_SELECT_NOTIFY_DELETED));
    // Dropping the reply must still end the wait; otherwise the screen would stay disabled for
    // good.
    EXPECT_EQ(Child(UI_CH_SELECT_CHILD_DELETE_WAIT), 0u);
    EXPECT_TRUE(Enabled(UI_CH_SELECT_CHILD_LOGOUT)); // the screen is usable again
}

// Paid renames: the account has used 3; bought is its unlock 89.
TEST_F(UiChSelectTest, PaidRenameIsOfferedWhileRenamesAreLeft) {
    // Four bought less three used leaves one rename.
    m_renamesBought = 4;
    ASSERT_NO_FATAL_FAILURE(Start({Character(u"Ann", 1)}, 0, u"Ann"));
    Open();
    float opacity = -1;
    OnGameThread([&] { opacity = FrameGetOpacity(FrameGetChild(m_screen, UI_CH_SELECT_CHILD_RENAME)); });
    EXPECT_EQ(opacity, 1.0f);
    EXPECT_TRUE(Enabled(UI_CH_SELECT_CHILD_RENAME));
    Click(UI_CH_SELECT_CHILD_RENAME);
    EXPECT_NE(Child(UI_CH_SELECT_CHILD_PAID_RENAME_DLG), 0u);
}

TEST_F(UiChSelectTest, PaidRenameIsHiddenAndOffWithNoneLeftEvenWithACharacterSelected) {
    // Three bought and three used leaves none.
    m_renamesBought = 3;
    ASSERT_NO_FATAL_FAILURE(Start({Character(u"Ann", 1)}, 0, u"Ann"));
    Open();
    float opacity = -1;
    OnGameThread([&] { opacity = FrameGetOpacity(FrameGetChild(m_screen, UI_CH_SELECT_CHILD_RENAME)); });
    // The button is hidden by its opacity; the frame itself still exists and can be sent messages.
    EXPECT_EQ(opacity, 0.0f);
    // Shows that a character is selected, so the button is off because of the rename count and not
    // for want of a selection.
    EXPECT_EQ(Last(CHAR_SELECT_NOTIFY_SELECTED)->name, u"Ann");
    EXPECT_FALSE(Enabled(UI_CH_SELECT_CHILD_RENAME));
    // The message reaches the button even though it is off, and must not open the dialog.
    Click(UI_CH_SELECT_CHILD_RENAME);
    EXPECT_EQ(Child(UI_CH_SELECT_CHILD_PAID_RENAME_DLG), 0u);
}

TEST_F(UiChSelectTest, ADeletionRefusedForAuthenticationIsSentAgainOnceReauthenticated) {
    ASSERT_NO_FATAL_FAILURE(Start({Character(u"Ann", 1)}, 0, u"Ann", {}, PEER_AUTH_TEST_REPLIES));
    Open();
    // Ann is the current character and so already selected when the screen opens; no selection is
    // needed first.
    Click(UI_CH_SELECT_CHILD_DELETE);
    const uint32_t dialog = Child(UI_CH_SELECT_CHILD_DELETE_DLG);
    ASSERT_NE(dialog, 0u);
    OnGameThread([&] {
        FrameNotify(dialog, UI_CH_SELECT_DLG_NOTIFY_DONE, (uintptr_t)u"Ann", 0);
        FrameDestroy(dialog);
    });
    ASSERT_TRUE(PumpUntil([&] { return Sent(7) == 1; }));
    uint32_t transId = 0;
    memcpy(&transId, PeerAuthLast(m_peer, 7).data() + 4, 4);
    ASSERT_TRUE(PeerAuthSendArray(m_peer, {3, transId, 14})); // the session must authenticate again
    ASSERT_TRUE(PumpUntil([&] { return Has(33); }));
    Pump(2);
    const uint32_t box = Child(UI_CH_SELECT_CHILD_ERROR);
    ASSERT_NE(box, 0u);
    // A refused deletion must not reach the parent, which would drop a character that still
    // exists.
    EXPECT_FALSE(Last(CHAR_SELECT_NOTIFY_DELETED));
    // The box reports the re-authentication's success: the same deletion goes out again.
    OnGameThread([&] { FrameNotify(box, 8, 0, 0); });
    // The name is not entered again: the screen has to have kept it from the refused request.
    ASSERT_TRUE(PumpUntil([&] { return Sent(7) == 2; }));
    EXPECT_NE(Child(UI_CH_SELECT_CHILD_DELETE_WAIT), 0u);
    const std::string again = PeerAuthLast(m_peer, 7);
    // Eight bytes before the name and three characters of two bytes each make 14, the least that
    // must be there to read "Ann" below.
    ASSERT_GE(again.size(), 14u);
    EXPECT_EQ(std::u16string((const char16_t*)(again.data() + 8), 3), u"Ann");
}
