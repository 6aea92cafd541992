// UiChDialogTest.cpp: the delete and rename dialogs over real frames on the character select screen, logged
// in to the account peer on the fake clock: the typed name that enables delete, cancel and a confirmed
// deletion; the forced rename with the character then played; the paid rename's icons and texts, its count of
// renames left, a cancelled and a refused request, replies that are not the dialog's, and a request sent
// again after the re-authentication an error box asked for.
#include "Vq/Ui/Char/UiChDelete.h"
#include "Vq/Ui/Char/UiChRename.h"
#include "Vq/Ui/Char/UiChSelect.h"

#include "Vq/Net/Cli/Tests/GcTestSupport.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Controls/UiNameCreator.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Text/Text.h"

#include <string>
#include <vector>

namespace {

// One notification of the select screen as the parent received it. The names are copies, since the
// pointers in the message belong to the sender.
struct UiChDialogNote {
    uint32_t id;
    std::u16string first, second; // 11, 16: the name; 14: old and new
};
// Notifications in order of arrival, emptied by SetUp. Last searches it from the end.
std::vector<UiChDialogNote> s_dlgNotes;
std::vector<std::u16string> s_dlgErrors;

// Keeps the text of errors and lets lower severities pass, so that Logged can look for a message
// the dialogs report.
unsigned UiChDialogTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) s_dlgErrors.push_back(text);
    return 0;
}

// Stands in for the select screen's owner. It notes what the screen reports, picked out by child
// code and by ids from FRAME_NOTIFY_EX up, and passes the message on to the base procedure in any
// case.
int32_t UiChDialogTestParentProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)msg;
        if (note.childCode == UI_CH_SELECT_CHILD_CODE && note.notifyId >= FRAME_NOTIFY_EX) {
            UiChDialogNote kept = {note.notifyId, u"", u""};
            // What wparam points to depends on the id: plain text for a deletion or a selection,
            // where it may also be null, and a structure for a rename or a play. Other ids are
            // kept with empty names.
            if ((note.notifyId == CHAR_SELECT_NOTIFY_DELETED ||
                 note.notifyId == CHAR_SELECT_NOTIFY_SELECTED) &&
                note.wparam)
                kept.first = (const wchar*)note.wparam;
            if (note.notifyId == CHAR_SELECT_NOTIFY_NAME_CHANGED) {
                const UiChSelectRename& names = *(const UiChSelectRename*)note.wparam;
                kept.first = names.oldName;
                kept.second = names.newName;
            }
            if (note.notifyId == CHAR_SELECT_NOTIFY_PLAY)
                kept.first = ((const UiChSelectPlay*)note.wparam)->name;
            s_dlgNotes.push_back(kept);
        }
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// A test calls Start once, then drives the real select screen through clicks, typed text and
// notifications. Frames belong to the game thread, so the helpers do their work there and hand
// back plain values.
class UiChDialogTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        s_dlgNotes.clear();
        s_dlgErrors.clear();
        LogAddHandler(UiChDialogTestLog);
        PrefResetForTest();
        m_seams = PrefQuietSeams();
        m_seams.localCopyPath = u"UiChDialogTestMissing.dat";
        PrefSetSeams(&m_seams);
    }
    void TearDown() override {
        if (m_context) {
            // The frame system shuts down on the game thread before the client that runs this
            // thread stops, and the device is closed after both. Without a client there were no
            // frames, and the step is skipped.
            OnGameThread([] { FrameSystemShutdown(); });
            StopClient();
        }
        HandleClose(m_device);
        LogRemoveHandler(UiChDialogTestLog);
        PrefResetForTest();
        PrefSetSeams(nullptr);
        GcTest::TearDown();
    }
    // Logged in with the characters (the first current), renames bought (unlock 89) and used; the select
    // screen open on the first character.
    void Start(const std::vector<PeerAuthCharacter>& characters, uint32_t bought, uint32_t used,
               const PeerAuthOptions& options = PeerAuthOptions{7, 99}) {
        m_account.characters = characters;
        // The first character is the current one; an empty list gives an empty name here and a
        // null name at the login.
        m_account.currentCharacter = characters.empty() ? u"" : characters[0].name;
        // The count bought sits in the high half and the unlock id in the low half: 5 renames give
        // 5 * 65536 + 89 = 327769. The renames left are this count less the used ones.
        m_account.features = {bought << 16 | 89};
        m_account.paidRenames = used;
        StartPeer(options);
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn(characters.empty() ? nullptr : characters[0].name.c_str()));
        m_device = GrNullDeviceCreate();
        OnGameThread([&] {
            FrameSystemInit(m_device);
            PrInitialize();
            // Set before the screen is created, so that the screen opens with a known sort order
            // and the slot checks do not hang on a default.
            PrSetEnum(PREF_ENUM_CHAR_SORT_ORDER, 0);
            m_parent = FrameCreate(0, 0, 5, UiChDialogTestParentProc, 0, nullptr);
            FrameSetRect(m_parent, {0, 0}, {1024, 768});
            // The parent procedure recognises the screen by this child code; with another one the
            // notes would stay empty.
            m_screen = FrameCreate(m_parent, UI_CH_SELECT_STYLE, UI_CH_SELECT_CHILD_CODE, UiCharSelectProc, 0,
                                   nullptr);
        });
        // Lets the screen handle what its creation left pending before a test touches it.
        Pump(2);
    }
    // The 16 id bytes are all set to one value, so characters given different numbers have
    // different ids. The value can carry a status such as UI_CH_SELECT_STATUS_RENAME.
    static PeerAuthCharacter Character(const std::u16string& name, uint8_t id, uint32_t value = 0) {
        PeerAuthCharacter character = {name, {}, value, {0}};
        memset(character.id, id, 16);
        return character;
    }
    // Looked up anew at each call. A dialog that has closed gives 0, and the tests check in this
    // way whether it is open.
    uint32_t Screen(uint32_t code) {
        uint32_t child = 0;
        OnGameThread([&] { child = FrameGetChild(m_screen, code); });
        return child;
    }
    uint32_t Child(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        OnGameThread([&] { child = FrameGetChild(frame, code); });
        return child;
    }
    bool Enabled(uint32_t frame) {
        unsigned enabled = 0;
        OnGameThread([&] { enabled = FrameIsEnabled(frame); });
        return enabled != 0;
    }
    // The click is sent and not queued, so its effects, such as a closed dialog, can be checked on
    // return without pumping.
    void Click(uint32_t button) {
        OnGameThread([&] { FrameSendMsg(button, CTL_BTN_MSG_CLICK, 0, nullptr); });
    }
    void ClickScreen(uint32_t code) { Click(Screen(code)); }
    // Text in an edit as the player's typing leaves it: the text, then the edit's change notification.
    void Type(uint32_t edit, const std::u16string& text) {
        OnGameThread([&] {
            CtlEditSetText(edit, text.c_str());
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        });
    }
    // The new name typed into a name entry.
    void TypeName(uint32_t entry, const std::u16string& text) {
        // The name entry is a frame made of several parts; text and change notification have to go
        // to the edit inside it.
        Type(Child(entry, UI_NAME_CREATOR_CHILD_EDIT), text);
    }
    // Reads a control's text in its coded form, which can be compared with what TextFormat and
    // TextGet return.
    std::u16string CodedText(uint32_t text) {
        std::u16string coded;
        OnGameThread([&] {
            // The buffer's count can include the terminating zero, which would make the string
            // differ from one built from a C string, so zeros at the end are dropped below.
            TArray<wchar> buffer;
            CtlTextGetCodedText(text, &buffer);
            coded.assign(buffer.Ptr(), buffer.Count());
        });
        while (!coded.empty() && !coded.back()) coded.pop_back();
        return coded;
    }
    // The expected text is looked up by id, so the tests check which text is shown and do not
    // depend on its wording.
    std::u16string Expected(unsigned textId) {
        std::u16string text;
        OnGameThread([&] { text = TextGet(textId); });
        return text;
    }
    int32_t Image(uint32_t icon) {
        int32_t index = -2;
        OnGameThread([&] { index = CtlImageListGetIndex(icon); });
        return index;
    }
    // The newest notification with this id, or null if none came. The pointer leads into
    // s_dlgNotes, which may move its elements when another one arrives, so read it before pumping
    // again.
    const UiChDialogNote* Last(uint32_t id) const {
        for (size_t i = s_dlgNotes.size(); i-- > 0;)
            if (s_dlgNotes[i].id == id) return &s_dlgNotes[i];
        return nullptr;
    }
    // Counts the messages with this id over the whole life of the peer, so a repeated request
    // shows as 2 and not as 1 again.
    unsigned Sent(uint32_t id) const {
        unsigned count = 0;
        for (uint32_t received : PeerAuthReceived(m_peer)) count += received == id;
        return count;
    }
    bool Logged(const std::u16string& part) const {
        for (const std::u16string& line : s_dlgErrors)
            if (line.find(part) != std::u16string::npos) return true;
        return false;
    }
    // Opens the dialog as the player does, through the screen's button. The result is 0 if the
    // dialog did not open.
    uint32_t OpenPaid() {
        ClickScreen(UI_CH_SELECT_CHILD_RENAME);
        return Screen(UI_CH_SELECT_CHILD_PAID_RENAME_DLG);
    }
    // The paid dialog filled in: the old name typed again as the player may, a new name, and the last
    // confirmation answered yes.
    void ConfirmPaid(uint32_t dialog, const std::u16string& typedOld, const std::u16string& newName) {
        // Both fields have to be filled before the click, since the button is disabled until the
        // old name matches and the new one is valid. The click merely opens the question;
        // answering yes is what sends the request.
        Type(Child(dialog, UI_CH_PAID_RENAME_CHILD_CONFIRM_EDIT), typedOld);
        TypeName(Child(dialog, UI_CH_PAID_RENAME_CHILD_NAME), newName);
        Click(Child(dialog, UI_CH_RENAME_CHILD_RENAME));
        const uint32_t question = Child(dialog, UI_CH_PAID_RENAME_CHILD_QUESTION);
        // A failed ASSERT returns from this helper alone, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_NE(question, 0u);
        OnGameThread([&] { FrameNotify(question, DLG_MSG_RESULT_YES, 0, 0); });
    }

    PrefSeams m_seams;
    HGrDevice m_device = nullptr;
    uint32_t m_parent = 0, m_screen = 0;
};

} // namespace

TEST_F(UiChDialogTest, DeleteIsEnabledOnlyByTheCharactersNameTypedAsTheNameRulesWriteIt) {
    ASSERT_NO_FATAL_FAILURE(Start({Character(u"Ann Bee", 1), Character(u"Cid Dee", 2)}, 0, 0));
    ClickScreen(UI_CH_SELECT_CHILD_DELETE);
    const uint32_t dialog = Screen(UI_CH_SELECT_CHILD_DELETE_DLG);
    ASSERT_NE(dialog, 0u);
    EXPECT_FALSE(Enabled(Screen(UI_CH_SELECT_CHILD_LOGOUT))); // the dialog keeps the screen disabled
    const uint32_t edit = Child(dialog, UI_CH_DELETE_CHILD_EDIT),
                   remove = Child(dialog, UI_CH_DELETE_CHILD_DELETE);
    EXPECT_FALSE(Enabled(remove));
    struct TypedCase {
        const char16_t* typed;
        bool enables;
    };
    const TypedCase cases[] = {
        {u"ann  bee", true},  // runs of blanks and lower case are normalised first
        {u"Ann", false},      // a prefix
        {u"Ann Be", false},   // a longer prefix
        {u"Cid Dee", false},  // another character
        {u" Ann Bee ", true}, // blanks at the ends
        {u"Ann Beex", false}, // one character more
        {u"", false},
    };
    // The cases share one edit and run in order, so the button is also seen going off again: " Ann
    // Bee " enables it and "Ann Beex" right after disables it.
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        Type(edit, c.typed);
        EXPECT_EQ(Enabled(remove), c.enables);
    }
    // Cancel: the character stays, the screen is usable again.
    Click(Child(dialog, UI_CH_DELETE_CHILD_CANCEL));
    EXPECT_EQ(Screen(UI_CH_SELECT_CHILD_DELETE_DLG), 0u);
    EXPECT_TRUE(Enabled(Screen(UI_CH_SELECT_CHILD_LOGOUT)));
    // Gives a message sent by mistake time to reach the peer; without the wait, a count of 0 for
    // message 7 would prove nothing.
    Pump(5);
    EXPECT_EQ(Sent(7), 0u);
    EXPECT_EQ(PeerAuthCharacters(m_peer).size(), 2u);
}

TEST_F(UiChDialogTest, AConfirmedDeletionDeletesAtTheServerAndLeavesTheSlotEmpty) {
    ASSERT_NO_FATAL_FAILURE(Start({Character(u"Ann Bee", 1), Character(u"Cid Dee", 2)}, 0, 0));
    ClickScreen(UI_CH_SELECT_CHILD_DELETE);
    const uint32_t dialog = Screen(UI_CH_SELECT_CHILD_DELETE_DLG);
    ASSERT_NE(dialog, 0u);
    // Typed in lower case: the deletion goes by the character's real name, as the notification
    // below shows.
    Type(Child(dialog, UI_CH_DELETE_CHILD_EDIT), u"ann bee");
    Click(Child(dialog, UI_CH_DELETE_CHILD_DELETE));
    EXPECT_EQ(Screen(UI_CH_SELECT_CHILD_DELETE_DLG), 0u); // the dialog is gone, the wait shows
    EXPECT_NE(Screen(UI_CH_SELECT_CHILD_DELETE_WAIT), 0u);
    EXPECT_FALSE(Enabled(Screen(UI_CH_SELECT_CHILD_LOGOUT))); // the dialog's end keeps the screen waiting
    ASSERT_TRUE(PumpUntil([&] { return Last(CHAR_SELECT_NOTIFY_DELETED) != nullptr; }));
    EXPECT_EQ(Last(CHAR_SELECT_NOTIFY_DELETED)->first, u"Ann Bee");
    // The peer's own list, so the deletion is confirmed on the server's side and not just on the
    // screen.
    const std::vector<PeerAuthCharacter> left = PeerAuthCharacters(m_peer);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, u"Cid Dee");
    // Ann's slot stays in the list, empty: Cid keeps slot 1.
    std::vector<uint8_t> order;
    OnGameThread([&] {
        // Takes the low byte of each unit, which is enough for the single slot expected: 0x0002
        // reads as {2}, Cid's slot 1 counted from 1. Had Ann's byte stayed, the unit would be
        // 0x0201 and read as {1}.
        for (const wchar* c = PrGetString(PREF_STRING_SLOT_ORDER); *c; ++c) order.push_back((uint8_t)*c);
    });
    EXPECT_EQ(order, std::vector<uint8_t>({2}));
    EXPECT_TRUE(Enabled(Screen(UI_CH_SELECT_CHILD_LOGOUT)));
}

TEST_F(UiChDialogTest, AForcedRenameRenamesAtTheServerAndTheCharacterThenPlays) {
    // Ann carries the rename status, so asking to play her opens the rename dialog in place of
    // starting the game. Cid has no such status.
    ASSERT_NO_FATAL_FAILURE(
        Start({Character(u"Ann Bee", 1, UI_CH_SELECT_STATUS_RENAME), Character(u"Cid Dee", 2)}, 0, 0));
    OnGameThread(
        [&] { FrameSendMsg(m_screen, CHAR_SELECT_MSG_PLAY_CHARACTER, (uintptr_t)u"Ann Bee", nullptr); });
    const uint32_t dialog = Screen(UI_CH_SELECT_CHILD_RENAME_DLG);
    ASSERT_NE(dialog, 0u);
    std::u16string asked;
    OnGameThread([&] { asked = TextFormat(446, TEXT_PARAM_STR1, u"Ann Bee"); });
    EXPECT_EQ(CodedText(Child(dialog, UI_CH_RENAME_CHILD_TEXT)), asked); // text 446 with the old name
    const uint32_t entry = Child(dialog, UI_CH_RENAME_CHILD_NAME),
                   rename = Child(dialog, UI_CH_RENAME_CHILD_RENAME);
    EXPECT_FALSE(Enabled(rename));
    // A name can be valid and still be refused: the button stays off as long as the new name
    // equals the old one.
    TypeName(entry, u"Ann Bee"); // the old name again
    EXPECT_FALSE(Enabled(rename));
    TypeName(entry, u"Dora Lane");
    EXPECT_TRUE(Enabled(rename));
    Click(rename);
    EXPECT_FALSE(Enabled(dialog)); // waiting, with the wait dialog
    EXPECT_NE(Child(dialog, UI_CH_RENAME_CHILD_WAIT), 0u);
    // The notification comes after the server's reply, so by now the dialog has closed and the
    // peer has stored the new name.
    ASSERT_TRUE(PumpUntil([&] { return Last(CHAR_SELECT_NOTIFY_NAME_CHANGED) != nullptr; }));
    EXPECT_EQ(Last(CHAR_SELECT_NOTIFY_NAME_CHANGED)->first, u"Ann Bee");
    EXPECT_EQ(Last(CHAR_SELECT_NOTIFY_NAME_CHANGED)->second, u"Dora Lane");
    EXPECT_EQ(Screen(UI_CH_SELECT_CHILD_RENAME_DLG), 0u);
    // The forced rename uses message 42, while the paid one further down uses 55.
    EXPECT_EQ(Sent(42), 1u);
    EXPECT_EQ(PeerAuthCharacters(m_peer)[0].name, u"Dora Lane");
    // The renamed character plays: the server takes the new name.
    OnGameThread(
        [&] { FrameSendMsg(m_screen, CHAR_SELECT_MSG_PLAY_CHARACTER, (uintptr_t)u"Dora Lane", nullptr); });
    // With the rename status still set, the play request would open the dialog again and this wait
    // would run out.
    ASSERT_TRUE(PumpUntil([&] { return Last(CHAR_SELECT_NOTIFY_PLAY) != nullptr; }));
    EXPECT_EQ(Last(CHAR_SELECT_NOTIFY_PLAY)->first, u"Dora Lane");
    EXPECT_EQ(Screen(UI_CH_SELECT_CHILD_RENAME_DLG), 0u);
}

TEST_F(UiChDialogTest, ThePaidConfirmationIconAndTextFollowTheNormalisedTypedName) {
    // Five bought and three used leave two, hence the positive icon and text for the renames left.
    ASSERT_NO_FATAL_FAILURE(Start({Character(u"Ann Bee", 1)}, 5, 3));
    const uint32_t dialog = OpenPaid();
    ASSERT_NE(dialog, 0u);
    const uint32_t icon = Child(dialog, UI_CH_PAID_RENAME_CHILD_MATCH_ICON);
    const uint32_t text = Child(dialog, UI_CH_PAID_RENAME_CHILD_MATCH_TEXT);
    const uint32_t edit = Child(dialog, UI_CH_PAID_RENAME_CHILD_CONFIRM_EDIT);
    const uint32_t rename = Child(dialog, UI_CH_RENAME_CHILD_RENAME);
    EXPECT_EQ(Image(icon), UI_CH_PAID_RENAME_IMAGE_NO);
    EXPECT_EQ(CodedText(text), Expected(87532)); // before anything was typed
    EXPECT_EQ(Image(Child(dialog, UI_CH_PAID_RENAME_CHILD_LEFT_ICON)), UI_CH_PAID_RENAME_IMAGE_YES);
    EXPECT_EQ(CodedText(Child(dialog, UI_CH_PAID_RENAME_CHILD_LEFT_TEXT)), Expected(87734));
    // A part of the name keeps the negative icon but changes the text: 87532 stands for an empty
    // field, 87735 for a wrong name and 87736 for a match.
    Type(edit, u"ann");
    EXPECT_EQ(Image(icon), UI_CH_PAID_RENAME_IMAGE_NO);
    EXPECT_EQ(CodedText(text), Expected(87735));
    Type(edit, u"ann   bee");
    EXPECT_EQ(Image(icon), UI_CH_PAID_RENAME_IMAGE_YES);
    EXPECT_EQ(CodedText(text), Expected(87736));
    // Confirm wants a valid new name that is not the old one as well.
    EXPECT_FALSE(Enabled(rename));
    TypeName(Child(dialog, UI_CH_PAID_RENAME_CHILD_NAME), u"Ann Bee");
    EXPECT_FALSE(Enabled(rename));
    TypeName(Child(dialog, UI_CH_PAID_RENAME_CHILD_NAME), u"Dora Lane");
    EXPECT_TRUE(Enabled(rename));
    // Going back to a wrong old name disables the button again, although the new name is still
    // valid.
    Type(edit, u"ann bees");
    EXPECT_FALSE(Enabled(rename));
}

TEST_F(UiChDialogTest, WithAsManyRenamesUsedAsBoughtThePaidDialogShowsNoneLeftAndStaysOff) {
    // The screen hides its button without renames left; the dialog, opened all the same, refuses too.
    ASSERT_NO_FATAL_FAILURE(Start({Character(u"Ann Bee", 1)}, 3, 3));
    uint32_t dialog = 0;
    OnGameThread([&] {
        // Created directly under the screen with the code the screen itself uses; the old name
        // travels as the creation parameter.
        dialog = FrameCreate(m_screen, 0x30, UI_CH_SELECT_CHILD_PAID_RENAME_DLG, UiChPaidRenameProc,
                             (uintptr_t)u"Ann Bee", nullptr);
    });
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(Image(Child(dialog, UI_CH_PAID_RENAME_CHILD_LEFT_ICON)), UI_CH_PAID_RENAME_IMAGE_NO);
    EXPECT_EQ(CodedText(Child(dialog, UI_CH_PAID_RENAME_CHILD_LEFT_TEXT)), Expected(87733));
    // Both names are filled in correctly, and the match icon confirms it, so the lack of renames
    // is the one reason left for the disabled button.
    Type(Child(dialog, UI_CH_PAID_RENAME_CHILD_CONFIRM_EDIT), u"Ann Bee");
    TypeName(Child(dialog, UI_CH_PAID_RENAME_CHILD_NAME), u"Dora Lane");
    EXPECT_EQ(Image(Child(dialog, UI_CH_PAID_RENAME_CHILD_MATCH_ICON)), UI_CH_PAID_RENAME_IMAGE_YES);
    EXPECT_FALSE(Enabled(Child(dialog, UI_CH_RENAME_CHILD_RENAME)));
}

TEST_F(UiChDialogTest, APaidRenameSpendsOneAndTheNextDialogShowsOneFewer) {
    ASSERT_NO_FATAL_FAILURE(Start({Character(u"Ann Bee", 1)}, 5, 3));
    uint32_t dialog = OpenPaid();
    ASSERT_NE(dialog, 0u);
    // Builds the introduction expected for a name and a number of renames left, to compare with
    // what the dialog shows.
    auto introFor = [&](uint32_t left, const std::u16string& name) {
        std::u16string coded;
        OnGameThread([&] {
            // The quote tag carries the length of the name in code units: "Ann Bee" has 7 and
            // becomes <quote=7>Ann Bee, "Dora Lane" gets a 9.
            const std::string count = std::to_string(name.size());
            const std::u16string quoted =
                u"<quote=" + std::u16string(count.begin(), count.end()) + u">" + name;
            coded = TextFormat(87530, TEXT_PARAM_STR1, (const wchar*)quoted.c_str(), TEXT_PARAM_NUM1, left);
        });
        return coded;
    };
    // The introduction is a multi-line control with a getter of its own, so CodedText cannot read
    // it.
    auto intro = [&](uint32_t d) {
        std::u16string coded;
        OnGameThread([&] {
            TArray<wchar> buffer;
            CtlTextMlGetCodedText(Child(d, UI_CH_PAID_RENAME_CHILD_INTRO), &buffer);
            coded.assign(buffer.Ptr(), buffer.Count());
        });
        while (!coded.empty() && !coded.back()) coded.pop_back();
        return coded;
    };
    EXPECT_EQ(intro(dialog), introFor(2, u"Ann Bee")); // the old name quoted, two left
    ASSERT_NO_FATAL_FAILURE(ConfirmPaid(dialog, u"ann bee", u"Dora Lane"));
    ASSERT_TRUE(PumpUntil([&] { return Last(CHAR_SELECT_NOTIFY_NAME_CHANGED) != nullptr; }));
    EXPECT_EQ(Sent(55), 1u);
    EXPECT_EQ(PeerAuthCharacters(m_peer)[0].name, u"Dora Lane");
    EXPECT_EQ(Screen(UI_CH_SELECT_CHILD_PAID_RENAME_DLG), 0u);
    // A new dialog has to count again: four of five are used now, so it shows one left, and it
    // names the character by the new name.
    dialog = OpenPaid();
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(intro(dialog), introFor(1, u"Dora Lane"));
}

TEST_F(UiChDialogTest, ACancelledRequestLeavesTheDialogOpenAndARefusedOneShowsItsError) {
    // In this mode the peer leaves the rename unanswered, so the wait lasts until the test cancels
    // it or sends a reply.
    PeerAuthOptions options = {7, 99};
    options.mode = PEER_AUTH_TEST_REPLIES; // the test answers the renames itself
    ASSERT_NO_FATAL_FAILURE(Start({Character(u"Ann Bee", 1)}, 5, 3, options));
    const uint32_t dialog = OpenPaid();
    ASSERT_NE(dialog, 0u);
    ASSERT_NO_FATAL_FAILURE(ConfirmPaid(dialog, u"Ann Bee", u"Dora Lane"));
    ASSERT_TRUE(PumpUntil([&] { return Sent(55) == 1; }));
    const uint32_t wait = Child(dialog, UI_CH_RENAME_CHILD_WAIT);
    ASSERT_NE(wait, 0u);
    // Cancels from the wait box. No reply has been sent, so the record that follows comes from the
    // client itself, with 1 in its first word.
    OnGameThread([&] { FrameNotify(wait, DLG_MSG_RESULT_CANCEL, 0, 0); });
    ASSERT_TRUE(PumpUntil([&] { return Has(203); }));
    // The record has arrived, but the dialog still has to handle it before its state can be
    // checked.
    Pump(2);
    EXPECT_EQ(Records(203).back().Word(0), 1u);
    EXPECT_EQ(Screen(UI_CH_SELECT_CHILD_PAID_RENAME_DLG), dialog); // still open ...
    EXPECT_TRUE(Enabled(dialog));                                  // ... and usable
    EXPECT_EQ(Child(dialog, UI_CH_RENAME_CHILD_WAIT), 0u);
    EXPECT_EQ(Child(dialog, UI_CH_RENAME_CHILD_ERROR), 0u);
    // Sent again, refused by the server: the error box, the dialog stays.
    Click(Child(dialog, UI_CH_RENAME_CHILD_RENAME));
    // The names typed before are still in the fields, so the click leads straight to the question
    // again.
    OnGameThread(
        [&] { FrameNotify(Child(dialog, UI_CH_PAID_RENAME_CHILD_QUESTION), DLG_MSG_RESULT_YES, 0, 0); });
    ASSERT_TRUE(PumpUntil([&] { return Sent(55) == 2; }));
    uint32_t transId = 0;
    // Bytes 4 to 7 of the request hold its transaction id. The reply has to repeat it, and the
    // second request's id is the one read here, not the cancelled one's.
    memcpy(&transId, PeerAuthLast(m_peer, 55).data() + 4, 4);
    ASSERT_TRUE(PeerAuthSendArray(m_peer, {3, transId, PEER_AUTH_ERROR_NO_PAID_RENAME}));
    // The first record 203 came from the cancellation, so the refusal is the second one.
    ASSERT_TRUE(PumpUntil([&] { return Records(203).size() == 2; }));
    Pump(2);
    EXPECT_NE(Child(dialog, UI_CH_RENAME_CHILD_ERROR), 0u);
    EXPECT_EQ(Screen(UI_CH_SELECT_CHILD_PAID_RENAME_DLG), dialog);
    EXPECT_FALSE(Last(CHAR_SELECT_NOTIFY_NAME_CHANGED));
    OnGameThread([] { EXPECT_EQ(GcGetPaidRenamesUsed(), 3u); }); // nothing spent
}

TEST_F(UiChDialogTest, RepliesThatAreNotTheDialogsOwnAreIgnored) {
    PeerAuthOptions options = {7, 99};
    options.mode = PEER_AUTH_TEST_REPLIES;
    ASSERT_NO_FATAL_FAILURE(Start(
        {Character(u"Ann Bee", 1, UI_CH_SELECT_STATUS_RENAME), Character(u"Cid Dee", 2)}, 0, 0, options));
    OnGameThread(
        [&] { FrameSendMsg(m_screen, CHAR_SELECT_MSG_PLAY_CHARACTER, (uintptr_t)u"Ann Bee", nullptr); });
    const uint32_t dialog = Screen(UI_CH_SELECT_CHILD_RENAME_DLG);
    ASSERT_NE(dialog, 0u);
    // Before any request: a reply is not this dialog's.
    auto post = [&](uint32_t result, const std::u16string& newName, const std::u16string& oldName,
                    uint32_t bytes) {
        // The record has the result at 0, the new name at 4 and the old name at 44: 4 + 40 + 40 =
        // 84 bytes. It is zeroed first, so the copied names end with a zero.
        uint8_t record[84] = {};
        memcpy(record, &result, 4);
        memcpy(record + 4, newName.data(), 2 * newName.size());
        memcpy(record + 44, oldName.data(), 2 * oldName.size());
        // As the account client posts it: the event the frame toolkit hands on as FRAME_MSG_POSTED.
        std::vector<uint8_t> event(sizeof(EventPostHead) + bytes);
        // The event is this head followed by the given number of record bytes, so passing 83 makes
        // a record one byte short. Posting it directly allows replies a real exchange would not
        // give.
        const EventPostHead head = {UI_CH_RENAME_REC, 0, bytes};
        memcpy(event.data(), &head, sizeof(head));
        memcpy(event.data() + sizeof(head), record, bytes);
        OnGameThread([&] {
            uint32_t handled = 0;
            const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)event.size(), &handled, nullptr};
            FrameOnPosted(&hdr, event.data());
        });
    };
    // Result and names are right, but no rename has been asked for yet, so the dialog must not
    // take this for its answer.
    post(0, u"Dora Lane", u"Ann Bee", 84);
    EXPECT_EQ(Screen(UI_CH_SELECT_CHILD_RENAME_DLG), dialog);
    TypeName(Child(dialog, UI_CH_RENAME_CHILD_NAME), u"Dora Lane");
    Click(Child(dialog, UI_CH_RENAME_CHILD_RENAME));
    ASSERT_NE(Child(dialog, UI_CH_RENAME_CHILD_WAIT), 0u);
    struct ReplyCase {
        const char* what;
        std::u16string newName, oldName;
        uint32_t bytes;
        const char16_t* logged;
    };
    // All three are posted with result 0, so taking one of them by mistake would close the dialog
    // as a success.
    const ReplyCase cases[] = {
        {"other old name", u"Dora Lane", u"Cid Dee", 84, u"UiChRenameDlg::Reply: a reply for other names"},
        {"other new name", u"Eve Fox", u"Ann Bee", 84, u"UiChRenameDlg::Reply: a reply for other names"},
        {"cut short", u"Dora Lane", u"Ann Bee", 83, u"UiChRenameDlg::Reply: a reply of 83 bytes"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Two cases expect the same message, so the lines of the case before must not count for
        // the next one.
        s_dlgErrors.clear();
        post(0, c.newName, c.oldName, c.bytes);
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_EQ(Screen(UI_CH_SELECT_CHILD_RENAME_DLG), dialog); // still waiting for its own
        EXPECT_NE(Child(dialog, UI_CH_RENAME_CHILD_WAIT), 0u);
        EXPECT_FALSE(Last(CHAR_SELECT_NOTIFY_NAME_CHANGED));
    }
    // Its own reply ends the wait.
    post(0, u"Dora Lane", u"Ann Bee", 84);
    ASSERT_NE(Last(CHAR_SELECT_NOTIFY_NAME_CHANGED), nullptr);
    EXPECT_EQ(Screen(UI_CH_SELECT_CHILD_RENAME_DLG), 0u);
}

TEST_F(UiChDialogTest, ARenameRefusedForAuthenticationIsSentAgainOnceReauthenticated) {
    PeerAuthOptions options = {7, 99};
    options.mode = PEER_AUTH_TEST_REPLIES;
    ASSERT_NO_FATAL_FAILURE(Start(
        {Character(u"Ann Bee", 1, UI_CH_SELECT_STATUS_RENAME), Character(u"Cid Dee", 2)}, 0, 0, options));
    OnGameThread(
        [&] { FrameSendMsg(m_screen, CHAR_SELECT_MSG_PLAY_CHARACTER, (uintptr_t)u"Ann Bee", nullptr); });
    const uint32_t dialog = Screen(UI_CH_SELECT_CHILD_RENAME_DLG);
    ASSERT_NE(dialog, 0u);
    TypeName(Child(dialog, UI_CH_RENAME_CHILD_NAME), u"Dora Lane");
    Click(Child(dialog, UI_CH_RENAME_CHILD_RENAME));
    ASSERT_TRUE(PumpUntil([&] { return Sent(42) == 1; }));
    // The reply must carry the transaction id of the request it refuses, which is at byte 4.
    uint32_t transId = 0;
    memcpy(&transId, PeerAuthLast(m_peer, 42).data() + 4, 4);
    ASSERT_TRUE(PeerAuthSendArray(m_peer, {3, transId, 14})); // the session must authenticate again
    // Record 37 reports the result of the forced rename, as 203 does for the paid one.
    ASSERT_TRUE(PumpUntil([&] { return Has(37); }));
    Pump(2);
    const uint32_t box = Child(dialog, UI_CH_RENAME_CHILD_ERROR);
    ASSERT_NE(box, 0u);
    // While the error box is open the dialog no longer waits; the repeated request disables it
    // again below.
    EXPECT_TRUE(Enabled(dialog));
    // The box reports the re-authentication's success: the same rename goes out again, waiting again.
    OnGameThread([&] { FrameNotify(box, 8, 0, 0); });
    ASSERT_TRUE(PumpUntil([&] { return Sent(42) == 2; }));
    EXPECT_NE(Child(dialog, UI_CH_RENAME_CHILD_WAIT), 0u);
    EXPECT_FALSE(Enabled(dialog));
    const std::string again = PeerAuthLast(m_peer, 42);
    // An 8-byte head and two names of 40 bytes make 88. Here the old name comes first, at 8, and
    // the new one follows at 48, the reverse of the record the client posts.
    ASSERT_GE(again.size(), 8u + 80u);
    EXPECT_EQ(std::u16string((const char16_t*)(again.data() + 8)), u"Ann Bee");
    EXPECT_EQ(std::u16string((const char16_t*)(again.data() + 48)), u"Dora Lane");
}
