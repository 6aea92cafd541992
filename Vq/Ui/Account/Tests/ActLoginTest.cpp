// ActLoginTest.cpp: the login frame, dialog and control on real frames in the client context, against the
// account and portal peers with the in-memory credential store: the account-name suffix, the validity rules,
// the remember boxes, the saved password, and the login road's outcomes (boxes, cancel, logout, the saved
// credentials, e-mail validation, the rating notice).
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Vq/Ui/Account/ActDlgEmail.h"
#include "Vq/Ui/Account/ActDlgEula.h"
#include "Vq/Ui/Account/UiAccountReauth.h"
#include "Vq/Ui/Account/UiAccountScreens.h"
#include "Vq/Ui/Account/ActLoginLocal.h"
#include "Vq/Ui/Account/ActMotd.h"

#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/Install/InLocal.h"
#include "Base/Os/Win32/OsCredLocal.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"
#include "Base/Services/Riff.h"
#include "Platform/Cred/PlatCredMemory.h"
#include "Platform/Locale/PlatLocaleFake.h"
#include "Platform/Registry/PlatRegistryLocal.h"
#include "Vq/Const/ConstLoad.h"
#include "Vq/Const/ConstText.h"
#include "Vq/Param/Param.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/UiError.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The array has IN_TEXTS elements, so an initialiser with too many texts does not compile, while
// one with too few leaves null pointers at its end. Unused places therefore hold empty strings.
const char* const ACT_IN_TEXTS[IN_TEXTS] = {"Tarnholm", "", "", "", "", "", "OK", "Cancel", "", "", "", "", "", "", ""};

// Children of the dialog and the control the tests reach.
enum : uint32_t {
    // A dialog's child code under the login frame is its row number plus ACT_FR_LOGIN_DLG_CODE.
    // The portal, account choice, validation, change and licence dialogs are found with the same
    // sum.
    DLG_CODE = DLG_LOGIN + ACT_FR_LOGIN_DLG_CODE,
    DLG_CONTAINER = 1,
    DLG_BTN_LOGIN = 2,
    DLG_WAIT = 11,
    // The CTL_ codes count from the page inside the container, which Control() fetches, not from
    // the container itself. That is why 1 and 2 can appear twice in this enum.
    CTL_EDIT_ACCOUNT = 1,
    CTL_BTN_REMEMBER = 2,
    CTL_EDIT_PASSWORD = 4,
    CTL_BTN_REMEMBER_PASS = 5,
    // Child of the account edit. It exists only while a suffix is appended, so a lookup that gives
    // 0 means the name is handed over as typed.
    EDIT_SUFFIX = 0,
};

// One call that would have opened a box. A message box fills coded and leaves source and error at
// 0; an error box fills those two and leaves coded empty.
struct ActBox {
    uint32_t parent, code;
    std::u16string coded; // message boxes
    uint32_t source, error; // error boxes
};

// One notification the login frame sent to the test's parent frame, kept in order of arrival.
struct ActNotice {
    uint32_t notifyId;
    // Compared with positions in g_gcRecords to prove that something was posted before the
    // notification: a record at index i came first if i + 1 <= recordsBefore.
    size_t recordsBefore; // how many records the client had posted when it came
    int32_t territory;    // notification 8: the territory it points to
};

// The fixture runs the client's frames without showing boxes: ParentProc collects notifications
// and the two Record functions collect boxes, all into vectors the tests read. Work on controls
// and preferences goes through OnGameThread, whose lambdas write to locals by reference that are
// read straight afterwards, so the helpers depend on the lambda having run when the call returns.
class ActLoginTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        // A failed ASSERT in the base class returns from that function alone, so the failure has
        // to be asked for here before building on a half-made fixture.
        if (HasFatalFailure()) return;
        // The callbacks below are static and get no pointer to the test, so this must be set
        // before the first of them can run.
        s_test = this;
        // The installation's registry (no territory in it) in the test's folder.
        for (const char* hive : {"/machine", "/user"}) std::filesystem::create_directories(m_folder + hive);
        // Both stores are redirected before the installation is initialised and the licence
        // acceptance is written, so that this work lands in the folder of this test and not in
        // state shared with other tests.
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, (m_folder + "/machine/").c_str());
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, (m_folder + "/user/").c_str());
        InResetForTests();
        InInit(ACT_IN_TEXTS, Guid{});
        // The test account accepted the current licence already; the licence tests take that back.
        ActEulaSetAccepted(m_account.loginName.c_str(), CONST_EULA_VALUE);
        // The store is a member of the fixture and is handed over by address, so TearDown has to
        // take the pointer back before the fixture is destroyed.
        OsCredSetStore(&m_store);
        PlatLocaleSetFake("en_US.UTF-8");
        // The recording driver is installed before a device is created on the GR_INTERFACE_RECORD
        // interface, and is uninstalled only after that device is closed.
        DdiRecordInstall();
        m_device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
        // If this fails, the seams below are never set, yet googletest still calls TearDown. The
        // clean-up there copes with that: it checks the device for null before closing it.
        ASSERT_NE(m_device, nullptr);
        PrefResetForTest();
        // The seams are passed by address, so they live in the fixture and not on the stack of
        // SetUp. TearDown clears the pointer again.
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"ActLoginTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        // Static, so that the table is still there after SetUp returns, when a login later needs
        // to show a box.
        static const ActLoginCalls calls = {RecordMessageBox, RecordErrorBox};
        ActLoginSetCallsForTest(&calls);
    }
    void TearDown() override {
        // Without a client there is no game thread to run the lambda on, as when SetUp failed
        // early. m_frames adds that Start got as far as initialising the frame system, so it is
        // not shut down without having been set up.
        if (m_context) {
            OnGameThread([this] {
                if (m_frames) FrameSystemShutdown();
            });
        }
        // The order matters: the frame system was given m_device, so it goes first, then the
        // client, and the device is closed after both.
        GcTest::TearDown();
        if (m_device) HandleClose(m_device);
        DdiRecordUninstall();
        // From here on every process-wide setting is put back, because the next test runs in the
        // same process and would otherwise see pointers into this fixture.
        ActLoginSetCallsForTest(nullptr);
        PrefResetForTest();
        PrefSetSeams(nullptr);
        OsCredSetStore(nullptr);
        InResetForTests();
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, nullptr);
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, nullptr);
        PlatLocaleSetFake(nullptr);
        // A test may have set these two parameters. An autologin flag left standing would let the
        // next test's login frame start a login by itself.
        ParamSetFlag(PARAM_AUTOLOGIN, 0);
        ParamSetString(PARAM_EMAIL, u"");
        // Cleared late, after the client is gone. ParentProc checks it for null, the two box
        // recorders do not.
        s_test = nullptr;
    }

    // The peers and the client; the preferences and the frame system on the game thread. With connect, the
    // account connection is up (its hello value known) before the test goes on.
    void Start(const PeerAuthOptions& options = PeerAuthOptions{7, 99}, bool connect = true) {
        // The second number of the options is the territory the server announces, so the default
        // announces 99 and tests that need a known one pass 0.
        StartPeer(options);
        UseFixedServer();
        StartClient();
        StartPortal();
        // The preferences are initialised before the frame system, and the parent frame comes last
        // because it needs both the frame system and ParentProc to receive what its children
        // report.
        OnGameThread([this] {
            PrInitialize();
            FrameSystemInit(m_device);
            m_frames = true;
            m_parent = FrameCreate(0, 0, 5, ParentProc, 0, nullptr);
        });
        // Record 10 is the server's hello. Tests that want to look at the login frame before the
        // territory is known pass connect = false and wait for the record themselves.
        if (connect) {
            ASSERT_TRUE(PumpUntil([this] { return Has(10); }));
        }
    }
    void CreateFrame() {
        // The frame gets child code 0, which ParentProc uses to tell its notifications from those
        // of other dialogs. A second call replaces the id in m_login, so a test that wants a new
        // frame destroys the old one first.
        OnGameThread([this] { m_login = FrameCreate(m_parent, 128, 0, ActFrLoginProc, 0, u"ActFrLogin"); });
        ASSERT_NE(m_login, 0u);
    }

    // This and the helpers below look the frame up on each call instead of keeping the id, because
    // dialogs and edits are destroyed and made again during a test.
    uint32_t Dialog() const { return FrameGetChild(m_login, DLG_CODE); }
    uint32_t Container() const { return FrameGetChild(Dialog(), DLG_CONTAINER); }
    uint32_t Control() {
        uint32_t page = 0;
        // The container scrolls or hosts a page, and the control's children hang from that page,
        // so its id has to be asked for.
        OnGameThread([&] { page = ActCtlLoginGetPage(Container()); });
        return page;
    }
    uint32_t Account() { return FrameGetChild(Control(), CTL_EDIT_ACCOUNT); }
    uint32_t Password() { return FrameGetChild(Control(), CTL_EDIT_PASSWORD); }

    // Text put into an edit as the player's typing: the edit's text, then its change notification.
    void Type(uint32_t edit, const wchar* text) {
        // The message sets the text and the notification reports the change, in that order, so
        // that whoever handles the change already reads the new text.
        OnGameThread([&] {
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)text, nullptr);
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        });
    }
    uint32_t EditLength(uint32_t edit) {
        uint32_t length = 0;
        // Password checks use the length, which tells whether the edit is empty without needing
        // its text.
        OnGameThread([&] { FrameSendMsg(edit, CTL_EDIT_MSG_GET_TEXT_LENGTH, 0, &length); });
        return length;
    }
    // The name and the password the control hands over.
    std::pair<std::u16string, std::u16string> Credentials() {
        // One buffer holds both strings: the name starts at 0 and the password at
        // ACT_CTL_LOGIN_NAME_CHARS. Each is read up to its own terminator.
        wchar buffer[ACT_CTL_LOGIN_CREDENTIAL_CHARS];
        OnGameThread([&] {
            FrameSendMsg(Container(), ACT_CTL_LOGIN_MSG_GET_CREDENTIALS, (uintptr_t)buffer, nullptr);
        });
        return {buffer, buffer + ACT_CTL_LOGIN_NAME_CHARS};
    }
    uint32_t Valid() {
        uint32_t valid = 0;
        // The control's own verdict on what is entered, a saved password included, so it can be 1
        // while the password edit is empty.
        OnGameThread([&] { FrameSendMsg(Container(), ACT_CTL_LOGIN_MSG_IS_VALID, 0, &valid); });
        return valid;
    }
    void Click(uint32_t button) {
        OnGameThread([&] { CtlBtnClick(button); });
    }
    uint32_t Checked(uint32_t button) {
        uint32_t checked = 0;
        OnGameThread([&] { checked = CtlBtnIsChecked(button); });
        return checked;
    }
    uint32_t Flag(uint32_t pref) {
        uint32_t value = 0;
        OnGameThread([&] { value = PrGetFlag(pref); });
        return value;
    }
    void SetFlag(uint32_t pref, uint32_t value) {
        OnGameThread([&] { PrSetFlag(pref, value); });
    }
    // Saves a login in the store the way the client does.
    void Save(const wchar* name, const wchar* password) {
        // The count is taken before the write is requested, so the wait below ends on the record
        // of this write and not on an earlier one.
        const size_t before = Records(ACT_REC_CRED_WRITE).size();
        OnGameThread([&] { GcCredentialsWrite(name, password); });
        ASSERT_TRUE(PumpUntil([&] { return Records(ACT_REC_CRED_WRITE).size() > before; }));
        // Word 0 of a write record is its result: 0 when the store took the login, 255 when it
        // refused.
        ASSERT_EQ(Records(ACT_REC_CRED_WRITE).back().Word(0), 0u);
    }
    // Name and password typed, then the login button.
    void LogInAs(const wchar* name, const wchar* password) {
        // Both edits are filled before the click because the login button is disabled while the
        // control finds the entries invalid.
        Type(Account(), name);
        Type(Password(), password);
        Click(FrameGetChild(Dialog(), DLG_BTN_LOGIN));
    }
    bool Notified(uint32_t notifyId) {
        // Notices are never removed from the vector, so an earlier one with the same id also
        // satisfies this. It returns false if pumping ends without one.
        return PumpUntil([&] {
            for (const ActNotice& notice : m_notices)
                if (notice.notifyId == notifyId) return true;
            return false;
        });
    }
    bool Boxed() {
        // True for any box recorded so far. A test that waits for a second box has to clear
        // m_boxes first.
        return PumpUntil([&] { return !m_boxes.empty(); });
    }
    void PostRecord(uint32_t type, int32_t value) {
        // Posts a record with a 4-byte payload as if the client had produced it, then pumps so
        // that the frames have handled it when the helper returns.
        OnGameThread([&] { GcPost(type, &value, sizeof(value)); });
        Pump(2);
    }

    static uint32_t RecordMessageBox(uint32_t parent, uint32_t code, const wchar* coded, bool, bool) {
        // Returning 0 means no box frame is made. A test that needs the box's answer creates a
        // frame with BoxProc under the same child code and sends the notification from it.
        s_test->m_boxes.push_back({parent, code, coded, 0, 0});
        return 0;
    }
    static uint32_t RecordErrorBox(uint32_t parent, uint32_t code, uint32_t source, const UiErrorRecord* record) {
        // Of the error record only the code is kept. The text list gets an empty string, which
        // tells the two kinds of box apart.
        s_test->m_boxes.push_back({parent, code, {}, source, record->code});
        return 0;
    }
    static int32_t BoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        // Adds no behaviour of its own: the frame exists so that its notifications reach the
        // dialog under the code of the box.
        return FrameCallBaseProc(hdr, msg, result);
    }
    static int32_t ParentProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        // Notifications can still arrive while frames are being taken down, hence the check for a
        // null s_test.
        if (hdr->msgId == FRAME_MSG_NOTIFY && s_test) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            // Child 3 is the code under which the re-authentication and account edit tests put
            // their dialog. Ids below FRAME_NOTIFY_EX are left out, so the vector holds the
            // dialog's answers alone.
            if (record->childCode == 3 && record->notifyId >= FRAME_NOTIFY_EX)
                s_test->m_dialogAnswers.push_back(record->notifyId);
            // Child 0 is the login frame. Its wparam is read as a pointer to a territory only for
            // the create notification and only when it is not null; in other cases the territory
            // is recorded as 0.
            if (record->childCode == 0 && record->notifyId >= ACT_FR_LOGIN_NOTIFY_DONE)
                s_test->m_notices.push_back(
                    {record->notifyId, g_gcRecords.size(),
                     record->notifyId == ACT_FR_LOGIN_NOTIFY_CREATE && record->wparam ? *(const int32_t*)record->wparam
                                                                                       : 0});
        }
        // Recording changes nothing in the handling: every message, recorded or not, still goes to
        // the base procedure.
        return FrameCallBaseProc(hdr, msg, result);
    }

    static inline ActLoginTest* s_test = nullptr;
    // Tests read its write and delete counters, and clear its available flag to make it refuse.
    CPlatCredMemoryStore m_store;
    PrefSeams m_prefSeams{};
    HGrDevice m_device = nullptr;
    // Set once FrameSystemInit has run. TearDown shuts the frame system down only then.
    bool m_frames = false;
    uint32_t m_parent = 0, m_login = 0;
    std::vector<ActBox> m_boxes;
    std::vector<ActNotice> m_notices;
    std::vector<uint32_t> m_dialogAnswers; // the notifications of the parent's child 3
};

} // namespace

// ---- The control ----

TEST_F(ActLoginTest, TheSuffixFollowsTheLanguageTheAtSignAndTheTerritory) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The language is set before the frame is created, so that the control is built under it.
    OnGameThread([] { TextSetLanguage(1); }); // Korean
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    Type(Account(), u"player");
    const uint32_t suffix = FrameGetChild(Account(), EDIT_SUFFIX);
    ASSERT_NE(suffix, 0u);
    // The user data of the suffix frame says which suffix it stands for: 1 goes with @pelmora
    // here, 6 with @china-cnc further down.
    EXPECT_EQ(FrameGetUserData(suffix), 1u);
    EXPECT_EQ(Credentials().first, u"player@pelmora");

    // An at sign makes the name complete, so the suffix frame goes away and nothing is appended.
    Type(Account(), u"player@example.org");
    EXPECT_EQ(FrameGetChild(Account(), EDIT_SUFFIX), 0u);
    EXPECT_EQ(Credentials().first, u"player@example.org");

    // Back to a bare name, so a suffix is due again. Setting territory 2 then changes which one,
    // without the name being typed anew.
    Type(Account(), u"player");
    OnGameThread([&] { FrameSendMsg(Container(), ACT_CTL_LOGIN_MSG_SET_TERRITORY, 2, nullptr); });
    ASSERT_NE(FrameGetChild(Account(), EDIT_SUFFIX), 0u);
    EXPECT_EQ(FrameGetUserData(FrameGetChild(Account(), EDIT_SUFFIX)), 6u);
    EXPECT_EQ(Credentials().first, u"player@china-cnc");
}

TEST_F(ActLoginTest, ValidityNeedsANameAndAPasswordUnlessTheNameIsADomainAccount) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    // The cases run one after another on the same frame. Each one overwrites both edits, so no
    // case depends on what the one before it left.
    struct ValidCase {
        const char16_t* name;
        const char16_t* password;
        uint32_t valid;
    };
    const ValidCase cases[] = {
        {u"", u"secret", 0},
        {u"player@example.org", u"", 0},
        {u"player@example.org", u"secret", 1},
        {u"dom\\user", u"", 1},
    };
    for (const ValidCase& c : cases) {
        // Narrows each character to a char for the trace, which works because the names in the
        // table are plain ASCII.
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        Type(Account(), c.name);
        Type(Password(), c.password);
        EXPECT_EQ(Valid(), c.valid);
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(Dialog(), DLG_BTN_LOGIN)), c.valid);
    }
}

TEST_F(ActLoginTest, TheRememberBoxesCoupleBothWays) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Both flags are cleared before the frame is created because the boxes take their first state
    // from the preferences.
    SetFlag(ACT_PREF_EMAIL_ADDRESS, 0);
    SetFlag(ACT_PREF_SAVE_PASSWORD, 0);
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    const uint32_t account = FrameGetChild(Control(), CTL_BTN_REMEMBER);
    const uint32_t password = FrameGetChild(Control(), CTL_BTN_REMEMBER_PASS);
    ASSERT_EQ(Checked(account), 0u);
    Click(password); // remembering the password remembers the account too
    EXPECT_EQ(Checked(password), 1u);
    EXPECT_EQ(Checked(account), 1u);
    EXPECT_EQ(Flag(ACT_PREF_SAVE_PASSWORD), 1u);
    EXPECT_EQ(Flag(ACT_PREF_EMAIL_ADDRESS), 1u);
    Click(account); // forgetting the account forgets the password
    EXPECT_EQ(Checked(account), 0u);
    EXPECT_EQ(Checked(password), 0u);
    EXPECT_EQ(Flag(ACT_PREF_SAVE_PASSWORD), 0u);
    EXPECT_EQ(Flag(ACT_PREF_EMAIL_ADDRESS), 0u);
}

TEST_F(ActLoginTest, ASavedPasswordIsUsedOnlyForTheExactNameAndAutologinLogsInAtOnce) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The login is written through the client, so this has to come after Start. The account name
    // has capitals in it, which the differing name below relies on.
    ASSERT_NO_FATAL_FAILURE(Save(m_account.loginName.c_str(), m_account.password.c_str()));
    SetFlag(ACT_PREF_SAVE_PASSWORD, 1);
    SetFlag(ACT_PREF_EMAIL_ADDRESS, 1);

    // The name given differs in case: the password must be typed.
    ParamSetString(PARAM_EMAIL, u"player@example.org");
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    // The password edit is not enabled straight away after creation, so the test waits for that
    // before it judges the validity.
    ASSERT_TRUE(PumpUntil([&] { return FrameIsEnabled(Password()) != 0; }));
    // The name is filled in, but no password stands behind it: the saved one belongs to a name
    // spelled in another case.
    EXPECT_EQ(Valid(), 0u);
    EXPECT_EQ(Credentials().second, u"");
    // Removes the first frame so that the next CreateFrame can use child code 0 again and start
    // from the new parameters.
    OnGameThread([&] { FrameDestroy(m_login); });

    // The exact name: the saved password stands in until the player types; with "autologin" the login runs.
    ParamSetFlag(PARAM_AUTOLOGIN, 1);
    ParamSetString(PARAM_EMAIL, m_account.loginName.c_str());
    // The first frame may have read the store already, so the wait below looks for one read more
    // than there were up to here.
    const size_t reads = Records(ACT_REC_CRED_READ).size();
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    ASSERT_TRUE(PumpUntil([&] { return Records(ACT_REC_CRED_READ).size() > reads; }));
    // The password comes from the store: nothing was typed into this frame.
    EXPECT_EQ(Credentials().second, m_account.password);
    EXPECT_NE(FrameGetChild(Dialog(), DLG_WAIT), 0u) << "control 8 started the login";
    ASSERT_TRUE(Notified(ACT_FR_LOGIN_NOTIFY_DONE));
}

TEST_F(ActLoginTest, TypingDropsTheSavedPassword) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Save(m_account.loginName.c_str(), m_account.password.c_str()));
    // Both remember flags are set and the exact account name is given, which are the conditions
    // under which the saved password stands in.
    SetFlag(ACT_PREF_SAVE_PASSWORD, 1);
    SetFlag(ACT_PREF_EMAIL_ADDRESS, 1);
    ParamSetString(PARAM_EMAIL, m_account.loginName.c_str());
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    ASSERT_TRUE(PumpUntil([&] { return FrameIsEnabled(Password()) != 0; }));
    // Valid with an empty password edit: the saved password counts although its length is not
    // given away.
    EXPECT_EQ(Valid(), 1u);
    EXPECT_EQ(EditLength(Password()), 0u) << "a saved password is never shown";
    // Changing the name alone is enough. The saved password belonged to the old name, so the
    // control has neither a saved nor a typed one left.
    Type(Account(), u"other@example.org");
    EXPECT_EQ(Valid(), 0u);
    EXPECT_EQ(Credentials().second, u"");
}

// ---- The login road against the peers ----

TEST_F(ActLoginTest, ABareNameShowsBox1276AndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    LogInAs(u"Player", u"secret");
    // No pumping is needed: the name is judged during the click itself, before anything goes to a
    // server.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].parent, Dialog());
    EXPECT_EQ(m_boxes[0].code, 12u);
    std::u16string expected;
    // The name typed was "Player", the box is expected to show "player": the text is built from
    // the lower-case form.
    OnGameThread([&] { expected = TextFormat(1276, 7, u"player"); });
    EXPECT_EQ(m_boxes[0].coded, expected);
    EXPECT_EQ(FrameGetChild(Dialog(), DLG_WAIT), 0u);
    EXPECT_FALSE(FrameIsEnabled(Dialog())) << "disabled until the box is closed";
    Pump(5);
    // The pumping before this gives a request the chance to show up, so the empty list means that
    // none was made.
    EXPECT_TRUE(PeerPortalRequests(m_portal).empty());
    EXPECT_FALSE(Has(ACT_REC_LOGIN));

    // The box closed (7, or 8 after a re-authentication): enabled again, the password to be typed afresh.
    uint32_t box = 0;
    // The recorded box left no frame behind, so a plain one under code 12 is created to send the
    // answers from.
    OnGameThread([&] { box = FrameCreate(Dialog(), 0, 12, BoxProc, 0, nullptr); });
    for (unsigned answer : {7u, 8u}) {
        SCOPED_TRACE(answer);
        // The first answer enables the dialog again. Disabling it in each pass makes sure that the
        // second answer is tested too and does not profit from the first.
        OnGameThread([&] { FrameEnable(Dialog(), 0); });
        OnGameThread([&] { FrameNotify(box, answer, 0, 0); });
        EXPECT_TRUE(FrameIsEnabled(Dialog()));
        EXPECT_EQ(EditLength(Password()), 0u);
    }
}

TEST_F(ActLoginTest, CancelShowsNoBoxAndClearsThePassword) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    LogInAs(m_account.loginName.c_str(), m_account.password.c_str());
    const uint32_t wait = FrameGetChild(Dialog(), DLG_WAIT);
    ASSERT_NE(wait, 0u);
    // Notification 8 from the wait dialog is the cancel. It has to arrive while the login is still
    // under way, so nothing is pumped between the click and this line.
    OnGameThread([&] { FrameNotify(wait, 8, 0, 0); });
    ASSERT_TRUE(PumpUntil([&] { return Has(ACT_REC_LOGIN); }));
    // A cancelled login still ends in a login record. Its first word is 1 here, where a login that
    // succeeded has 0.
    EXPECT_EQ(Records(ACT_REC_LOGIN).back().Word(0), 1u);
    Pump(2);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(FrameGetChild(Dialog(), DLG_WAIT), 0u);
    EXPECT_TRUE(FrameIsEnabled(Dialog()));
    EXPECT_EQ(EditLength(Password()), 0u);
    // Cancelling clears the password alone; the name stays so that the player can try again.
    EXPECT_EQ(Credentials().first, m_account.loginName);
}

// One server error and what the player should see of it. The members are in the order the table at
// the end of the test fills them.
struct ActErrorCase {
    uint32_t loginError;
    // Chooses the way the peer reports the error: by its message 3 if true.
    bool byMessage3;
    // The child code of the expected error box, then the error number it carries, which can differ
    // from the one the server sent.
    uint32_t boxCode, shown;
    bool enabled;
    // How many log-out messages (id 13) the peer should have received from the client.
    unsigned logouts;
};

class ActLoginErrorTest : public ActLoginTest, public ::testing::WithParamInterface<ActErrorCase> {};

TEST_P(ActLoginErrorTest, ServerErrorsBecomeBoxes) {
    const ActErrorCase& c = GetParam();
    PeerAuthOptions options = {7, 99};
    // The options are completed before Start because the peer is started with them.
    options.loginError = c.loginError;
    options.errorByMessage3 = c.byMessage3;
    ASSERT_NO_FATAL_FAILURE(Start(options));
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    LogInAs(m_account.loginName.c_str(), m_account.password.c_str());
    ASSERT_TRUE(Boxed());
    EXPECT_EQ(m_boxes[0].code, c.boxCode);
    EXPECT_EQ(m_boxes[0].source, UI_ERROR_SOURCE_LOGIN);
    EXPECT_EQ(m_boxes[0].error, c.shown);
    EXPECT_EQ(FrameIsEnabled(Dialog()) != 0, c.enabled);
    // The box can be up before the log-out has reached the peer, so the count is repeated while
    // pumping. Each comparison adds 1 for a message 13 and 0 for any other.
    EXPECT_TRUE(PumpUntil([&] {
        unsigned count = 0;
        for (uint32_t id : PeerAuthReceived(m_peer)) count += id == 13;
        return count == c.logouts;
    }));
    // A failed login must not be reported to the parent frame, neither as done nor as anything
    // else.
    EXPECT_TRUE(m_notices.empty());
}

// The first case traced: the server answers 3039, the player gets box 10 with error 247, the
// dialog is usable again and no log-out is sent. The second comes through message 3, keeps its
// number 8 in box 12 and costs one log-out.
INSTANTIATE_TEST_SUITE_P(Errors, ActLoginErrorTest,
                         ::testing::Values(ActErrorCase{3039, false, 10, 247, true, 0}, // shown as 247, enabled
                                           ActErrorCase{8, true, 12, 8, false, 1},      // logged out first
                                           ActErrorCase{45, false, 12, 45, false, 0}));

// The parameter is the value of the remember-address flag, so the test runs once with 0 and once
// with 1.
class ActLoginSuccessTest : public ActLoginTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ActLoginSuccessTest, StoresTheEmailByTheRememberFlagAndDeletesUnsavedCredentials) {
    const uint32_t remember = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Save(u"old@example.org", u"old secret"));
    // An old address is stored first. With the flag at 0 the test can then show that a login
    // empties it, which an address that was never set could not prove.
    OnGameThread([&] {
        PrSetString(PREF_STRING_EMAIL, u"old@example.org");
        PrSetFlag(ACT_PREF_EMAIL_ADDRESS, remember);
    });
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    LogInAs(m_account.loginName.c_str(), m_account.password.c_str());
    ASSERT_TRUE(Notified(ACT_FR_LOGIN_NOTIFY_DONE));
    std::u16string email;
    uint32_t method = 0;
    OnGameThread([&] {
        email = PrGetString(PREF_STRING_EMAIL);
        method = PrGetValue(PREF_VALUE_LAST_LOGIN_METHOD);
    });
    // With the flag set the old address is replaced by the one logged in with; without it the
    // preference ends up empty.
    EXPECT_EQ(email, remember ? m_account.loginName : u"");
    EXPECT_EQ(method, 1u);
    // "SavePassword" is clear: the saved login is deleted, and only then is the login complete.
    ASSERT_TRUE(Has(ACT_REC_CRED_DELETE));
    EXPECT_EQ(Records(ACT_REC_CRED_DELETE).back().Word(0), 0u);
    EXPECT_EQ(m_store.deletes, 1u);
    // Holds one more than the index of the last delete record, so 0 means none. If that record is
    // at index 4 this becomes 5, and the notification must have seen at least 5 records when it
    // came.
    size_t deletedAt = 0;
    for (size_t i = 0; i < g_gcRecords.size(); ++i)
        if (g_gcRecords[i].type == ACT_REC_CRED_DELETE) deletedAt = i + 1;
    EXPECT_LE(deletedAt, m_notices.back().recordsBefore);
    // After a completed login the whole login frame is disabled, not just the dialog, so that no
    // second login can be started from it.
    EXPECT_FALSE(FrameIsEnabled(m_login));
}

INSTANTIATE_TEST_SUITE_P(Remember, ActLoginSuccessTest, ::testing::Values(0u, 1u));

TEST_F(ActLoginTest, ARefusedSaveIsLoggedAndTheLoginGoesOn) {
    ASSERT_NO_FATAL_FAILURE(Start());
    SetFlag(ACT_PREF_SAVE_PASSWORD, 1);
    SetFlag(ACT_PREF_EMAIL_ADDRESS, 1);
    // The store refuses from before the frame exists, so reading fails as well as writing. The
    // password edit must become enabled all the same.
    m_store.available = false;
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    ASSERT_TRUE(PumpUntil([&] { return FrameIsEnabled(Password()) != 0; }));
    // Recording starts after the frame is up, so the counts below cover the login and not the
    // failed read before it.
    CLogRecorder log;
    LogInAs(m_account.loginName.c_str(), m_account.password.c_str());
    ASSERT_TRUE(Notified(ACT_FR_LOGIN_NOTIFY_DONE));
    // The refusal reaches the client as result 255, and yet the login above was completed.
    EXPECT_EQ(Records(ACT_REC_CRED_WRITE).back().Word(0), 255u);
    EXPECT_EQ(log.Count(LOG_ERROR, "Failed to store credentials, resetting save password flag"), 1u);
    // The flag is cleared so that the preference does not promise a saved password that the store
    // does not hold.
    EXPECT_EQ(Flag(ACT_PREF_SAVE_PASSWORD), 0u);
    // No line carries the password or the name.
    EXPECT_EQ(log.Count(LOG_ERROR, "correct horse") + log.Count(LOG_DEBUG, "correct horse"), 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "Player@Example") + log.Count(LOG_DEBUG, "Player@Example"), 0u);
}

TEST_F(ActLoginTest, ASavedLoginIsKeptWhenTheStoreTakesIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    SetFlag(ACT_PREF_SAVE_PASSWORD, 1);
    SetFlag(ACT_PREF_EMAIL_ADDRESS, 1);
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    ASSERT_TRUE(PumpUntil([&] { return FrameIsEnabled(Password()) != 0; }));
    LogInAs(m_account.loginName.c_str(), m_account.password.c_str());
    ASSERT_TRUE(Notified(ACT_FR_LOGIN_NOTIFY_DONE));
    EXPECT_EQ(Records(ACT_REC_CRED_WRITE).back().Word(0), 0u);
    EXPECT_EQ(m_store.writes, 1u);
    EXPECT_EQ(Flag(ACT_PREF_SAVE_PASSWORD), 1u);
    // The stored login is read back through the client, and the count before the request singles
    // out this read among earlier ones.
    const size_t reads = Records(ACT_REC_CRED_READ).size();
    OnGameThread([] { GcCredentialsRead(); });
    ASSERT_TRUE(PumpUntil([&] { return Records(ACT_REC_CRED_READ).size() > reads; }));
    const GcRecord read = Records(ACT_REC_CRED_READ).back();
    // The payload is a 4-byte word, then the name in 64 two-byte characters, then the password at
    // 4 + 64 * 2 = 132. The minimum of 334 bytes leaves 202 for it, which is 101 characters.
    ASSERT_GE(read.data.size(), 334u);
    // Cut to 64 characters because a name that fills its field need not be followed by a
    // terminator, and the string would run on into the password.
    EXPECT_EQ(std::u16string((const char16_t*)(read.data.data() + 4)).substr(0, 64), m_account.loginName);
    EXPECT_EQ(std::u16string((const char16_t*)(read.data.data() + 132)), m_account.password);
}

TEST_F(ActLoginTest, Kind3OpensTheValidationDialogAndLeavesTheCredentials) {
    // The account is changed before the peer starts. The value 3 is what makes the client ask for
    // e-mail validation instead of finishing the login.
    m_account.value20 = 3;
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    LogInAs(m_account.loginName.c_str(), m_account.password.c_str());
    const uint32_t validation = DLG_VALIDATION_ERROR + ACT_FR_LOGIN_DLG_CODE;
    ASSERT_TRUE(PumpUntil([&] { return FrameGetChild(m_login, validation) != 0; }));
    // The login dialog is hidden, not destroyed, so that it can be shown again if the validation
    // is declined.
    EXPECT_FALSE(FrameIsShown(Dialog()));
    Pump(5);
    // The store is neither written nor cleared while the validation is open, since the login is
    // not complete yet.
    EXPECT_FALSE(Has(ACT_REC_CRED_WRITE));
    EXPECT_FALSE(Has(ACT_REC_CRED_DELETE));
    EXPECT_TRUE(m_notices.empty());

    // Declining the validation logs out and shows the login dialog again.
    OnGameThread([&] { FrameNotify(FrameGetChild(m_login, validation), 8, 0, 0); });
    EXPECT_EQ(FrameGetChild(m_login, validation), 0u);
    EXPECT_TRUE(FrameIsShown(Dialog()));
    // Message 13 is the log-out. It travels to the peer, so it is looked for while pumping.
    EXPECT_TRUE(PumpUntil([&] {
        for (uint32_t id : PeerAuthReceived(m_peer))
            if (id == 13) return true;
        return false;
    }));
}

TEST_F(ActLoginTest, ARepeatedPortalRequestOrDialogIsDroppedWithAnErrorLine) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    CLogRecorder log;
    const uint32_t portal = DLG_PORTAL + ACT_FR_LOGIN_DLG_CODE;
    // The notification is sent in the dialog's name, so the login frame sees the request without a
    // login having to lead up to it.
    OnGameThread([&] { FrameNotify(Dialog(), ACT_DLG_LOGIN_NOTIFY_PORTAL, 5, 0); });
    const uint32_t first = FrameGetChild(m_login, portal);
    ASSERT_NE(first, 0u);
    EXPECT_FALSE(FrameIsShown(Dialog()));
    OnGameThread([&] { FrameNotify(Dialog(), ACT_DLG_LOGIN_NOTIFY_PORTAL, 5, 0); });
    // The same id shows that the first portal dialog was left in place and not replaced.
    EXPECT_EQ(FrameGetChild(m_login, portal), first);
    EXPECT_EQ(log.Count(LOG_ERROR, "FrOnLoginDialog"), 1u);

    // A second dialog of one row is dropped too.
    const uint32_t choose = DLG_CHOOSE_ACCOUNT + ACT_FR_LOGIN_DLG_CODE;
    // Notification 10 from the login dialog opens the account choice.
    OnGameThread([&] { FrameNotify(Dialog(), 10, 0, 0); });
    const uint32_t chooser = FrameGetChild(m_login, choose);
    ASSERT_NE(chooser, 0u);
    EXPECT_EQ(FrameGetChild(m_login, portal), 0u) << "the account choice replaces the portal dialog";
    OnGameThread([&] { FrameNotify(Dialog(), 10, 0, 0); });
    EXPECT_EQ(FrameGetChild(m_login, choose), chooser);
    // The two refusals come from different places: a repeated portal request is logged by
    // FrOnLoginDialog, a repeated dialog row by FrOpenDialog.
    EXPECT_EQ(log.Count(LOG_ERROR, "FrOpenDialog"), 1u);
    // The account choice closed the portal dialog, so this request is no repetition and opens a
    // new one.
    OnGameThread([&] { FrameNotify(Dialog(), ACT_DLG_LOGIN_NOTIFY_PORTAL, 5, 0); });
    const uint32_t again = FrameGetChild(m_login, portal);
    ASSERT_NE(again, 0u);

    // Its close cancels the pending login and shows the login dialog again.
    OnGameThread([&] { FrameNotify(again, 7, 0, 0); });
    EXPECT_EQ(FrameGetChild(m_login, portal), 0u);
    EXPECT_TRUE(FrameIsShown(Dialog()));
}

TEST_F(ActLoginTest, TheRatingNoticeFollowsTheTerritory) {
    PlatLocaleSetFake("ko_KR.UTF-8");
    PeerAuthOptions options = {7, 0}; // the server announces territory 0
    // Started without waiting for the connection: the point is to see the frame while the locale
    // alone decides the territory.
    ASSERT_NO_FATAL_FAILURE(Start(options, false));
    ASSERT_NO_FATAL_FAILURE(CreateFrame()); // before the server's hello: the locale's territory 1
    const uint32_t codes[] = {ACT_FR_LOGIN_CHILD_RATING, ACT_FR_LOGIN_CHILD_RATING_REASON,
                              ACT_FR_LOGIN_CHILD_RATING_TEXT};
    for (uint32_t code : codes) EXPECT_NE(FrameGetChild(m_login, code), 0u) << code;

    ASSERT_TRUE(PumpUntil([&] { return Has(ACT_REC_SERVER_HELLO); }));
    // The record has been posted, but the login frame still has to handle it; these turns give it
    // the time.
    Pump(2);
    // The server's territory 0 overrides the locale's 1, so all three parts of the notice are
    // removed.
    for (uint32_t code : codes) EXPECT_EQ(FrameGetChild(m_login, code), 0u) << code;

    // Territory 1 from the server now brings the notice back, this time by the record and not by
    // the locale.
    PostRecord(ACT_REC_SERVER_HELLO, 1);
    const uint32_t rebuilt = FrameGetChild(m_login, ACT_FR_LOGIN_CHILD_RATING);
    ASSERT_NE(rebuilt, 0u);
    // The same territory announced again must leave the frames alone; an unchanged id shows that
    // nothing was torn down and rebuilt.
    PostRecord(ACT_REC_SERVER_HELLO, 1);
    EXPECT_EQ(FrameGetChild(m_login, ACT_FR_LOGIN_CHILD_RATING), rebuilt) << "built once";
}

TEST_F(ActLoginTest, AShortRecordIsDroppedWithAnErrorLine) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    CLogRecorder log;
    // The login has to be under way before the short records are posted, so that the dialog is
    // waiting for a login record when a wrong one comes.
    LogInAs(m_account.loginName.c_str(), m_account.password.c_str());
    OnGameThread([] {
        // Two bytes are half of the 4-byte word that the handlers read from these records, so
        // reading it would go past the end of the payload.
        const uint16_t half = 0;
        GcPost(ACT_REC_LOGIN, &half, sizeof(half));
        GcPost(ACT_REC_SERVER_HELLO, &half, sizeof(half));
    });
    ASSERT_TRUE(Notified(ACT_FR_LOGIN_NOTIFY_DONE)) << "the real result still completes the login";
    // Each record is refused by a different handler, the login record in the dialog and the hello
    // in the frame, so each name is expected in one line.
    EXPECT_EQ(log.Count(LOG_ERROR, "DlgOnLogin"), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "FrOnPosted"), 1u);
}

TEST_F(ActLoginTest, CreateAndResetReachTheSceneWithTheEffectiveTerritory) {
    PlatLocaleSetFake("ko_KR.UTF-8"); // the locale's territory 1 until the server's is known
    PeerAuthOptions options = {7, 0};
    ASSERT_NO_FATAL_FAILURE(Start(options, false));
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    // Child 3 of the dialog is the text button for creating an account. Being a text button, it is
    // clicked by its own message and not by CtlBtnClick.
    const uint32_t create = FrameGetChild(Dialog(), 3);
    OnGameThread([&] { FrameSendMsg(create, CTLTEXTBTN_MSG_CLICK, 0, nullptr); });
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].notifyId, ACT_FR_LOGIN_NOTIFY_CREATE);
    // The notification points at the territory, and ParentProc copied the value when it came. Here
    // it is the locale's, as the server has not spoken.
    EXPECT_EQ(m_notices[0].territory, 1);
    ASSERT_TRUE(PumpUntil([&] { return Has(ACT_REC_SERVER_HELLO); }));
    Pump(2);
    OnGameThread([&] { FrameSendMsg(create, CTLTEXTBTN_MSG_CLICK, 0, nullptr); });
    ASSERT_EQ(m_notices.size(), 2u);
    EXPECT_EQ(m_notices[1].territory, 0) << "the server's territory once announced";
    // Notification 9 from the dialog is the request to reset the password. The frame passes it on
    // to its parent under its own id.
    OnGameThread([&] { FrameNotify(Dialog(), 9, 0, 0); });
    ASSERT_EQ(m_notices.size(), 3u);
    EXPECT_EQ(m_notices[2].notifyId, ACT_FR_LOGIN_NOTIFY_RESET);
}

TEST_F(ActLoginTest, ChineseSimplifiedChoosesTerritory5AndShowsTheChoice) {
    struct TerritoryCase {
        unsigned language;
        int32_t item;
        bool shown;
        const char16_t* suffix; // after a bare name
    };
    // Language 0 selects item 0 and hides the list; language 7 selects item 1, shows the list, and
    // a bare "player" becomes "player@china-ct".
    const TerritoryCase cases[] = {{0, 0, false, u""}, {7, 1, true, u"@china-ct"}};
    ASSERT_NO_FATAL_FAILURE(Start());
    for (const TerritoryCase& c : cases) {
        SCOPED_TRACE(c.language);
        OnGameThread([&] { TextSetLanguage(c.language); });
        // The frame is made anew for each language, after the language is set, because the choice
        // and its visibility are checked as creation leaves them.
        ASSERT_NO_FATAL_FAILURE(CreateFrame());
        const uint32_t list = FrameGetChild(Dialog(), 4);
        // Starts at -1, which no case expects, so a list that does not answer the message fails
        // the test.
        int32_t selected = -1;
        OnGameThread([&] { FrameSendMsg(list, CTL_DROPLIST_MSG_GET_SELECTION, 0, &selected); });
        EXPECT_EQ(selected, c.item);
        EXPECT_EQ(FrameIsShown(list) != 0, c.shown);
        // Child 5 belongs to the list and has to be shown and hidden together with it.
        EXPECT_EQ(FrameIsShown(FrameGetChild(Dialog(), 5)) != 0, c.shown);
        Type(Account(), u"player");
        EXPECT_EQ(Credentials().first, std::u16string(u"player") + c.suffix);
        OnGameThread([&] { FrameDestroy(m_login); });
    }
}

TEST_F(ActLoginTest, HidingTheAccountNameMakesTheEditAgainWithItsText) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    Type(Account(), u"player@example.org");
    // Kept for comparison: the edit is expected to be replaced, so the id has to change while the
    // child code stays.
    const uint32_t before = Account();
    EXPECT_EQ(FrameTestStyles(before, CTL_EDIT_STYLE_PASSWORD), 0u);
    OnGameThread([&] {
        PrSetFlag(ACT_PREF_HIDE_ACCOUNT_NAME, 1);
        const PrefMsg change = {ACT_PREF_HIDE_ACCOUNT_NAME, 1};
        // The test sends the broadcast itself, carrying the flag and its new value, so that the
        // control reacts to the change right away.
        FrameBroadcastMsg(PREF_MSG_FLAG, (uintptr_t)&change, nullptr);
    });
    const uint32_t after = Account();
    ASSERT_NE(after, 0u);
    EXPECT_NE(after, before);
    // Compared with the whole style constant, so that all of its bits have to be set if it has
    // more than one.
    EXPECT_EQ(FrameTestStyles(after, CTL_EDIT_STYLE_PASSWORD), (uint32_t)CTL_EDIT_STYLE_PASSWORD);
    // The text had to be carried over from the old edit to the new one; the style alone would not
    // show a lost name.
    EXPECT_EQ(Credentials().first, u"player@example.org");
}

// ---- The announcement panel ----

namespace {

// The headers of the panel's items, in list order, as their marked-up texts hold them.
std::vector<std::u16string> MotdHeaders(uint32_t login) {
    // Walks from the login frame to the panel, to the page of its list and then item by item. An
    // absent panel or page gives an empty result and no failure. The callers run it on the game
    // thread.
    std::vector<std::u16string> headers;
    const uint32_t motd = FrameGetChild(login, ACT_FR_LOGIN_CHILD_MOTD);
    const uint32_t list = motd ? CtlViewGetPage(FrameGetChild(motd, ACT_MOTD_CHILD_LIST)) : 0;
    if (!list) return headers;
    // The items are numbered from 0 without gaps, so the first code without a frame ends the list.
    for (uint32_t code = 0;; ++code) {
        const uint32_t item = CtlFrameListGetItemFrameId(list, code);
        if (!item) break;
        TArray<wchar> coded;
        CtlTextMlGetCodedText(FrameGetChild(item, ACT_MOTD_ITEM_CHILD_HEADER), &coded);
        // An empty text may come back with a null pointer, from which a string cannot be built.
        headers.emplace_back(coded.Ptr() ? coded.Ptr() : u"");
    }
    return headers;
}

bool MotdHas(const std::vector<std::u16string>& headers, const std::u16string& text) {
    // Searches inside each header instead of comparing it, because the texts still contain their
    // mark-up.
    for (const std::u16string& header : headers)
        if (header.find(text) != std::u16string::npos) return true;
    return false;
}

} // namespace

TEST_F(ActLoginTest, TheAnnouncementsWaitForTheConnectionAndFollowANewFile) {
    ASSERT_NO_FATAL_FAILURE(Start(PeerAuthOptions{7, 0}, false));
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    std::vector<std::u16string> headers;
    OnGameThread([&] { headers = MotdHeaders(m_login); });
    EXPECT_TRUE(headers.empty()); // while connecting nothing shows
    // The panel itself exists from the start; it is kept invisible by its opacity until there is
    // something to show.
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(m_login, ACT_FR_LOGIN_CHILD_MOTD)), 0.0f);

    // The server's territory (record 10) rebuilds it: the rotations' rows at least.
    ASSERT_TRUE(PumpUntil([this] { return Has(ACT_REC_SERVER_HELLO); }));
    Pump(2);
    OnGameThread([&] { headers = MotdHeaders(m_login); });
    // Taken as a base because the number of built-in rows is not fixed by this test. Only the
    // growth by one is checked below.
    const size_t builtIn = headers.size();
    EXPECT_GE(builtIn, 2u);
    EXPECT_FALSE(MotdHas(headers, u"Fresh news"));

    // A new file from the server (record 51) rebuilds it again, the file's sections first.
    ASSERT_TRUE(PeerAuthSendServerFile(m_peer, "[ChatFilter]\nheader = filter words\n"
                                               "[news]\nexact = LangEnglish LocAmerica\nheader = Fresh news\n"
                                               "[other]\nexact = LangKorean\nheader = Korean news\n"));
    ASSERT_TRUE(PumpUntil([this] { return Has(ACT_REC_MOTD); }));
    Pump(2);
    OnGameThread([&] { headers = MotdHeaders(m_login); });
    // Of the three sections just one becomes a row: [news] fits the English language and the
    // American locale, [other] asks for Korean, and [ChatFilter] is no announcement.
    ASSERT_EQ(headers.size(), builtIn + 1);
    // Looks at the first header alone, which proves the position as well as the presence.
    EXPECT_TRUE(MotdHas({headers[0]}, u"Fresh news"));
    EXPECT_FALSE(MotdHas(headers, u"Korean news"));
    EXPECT_FALSE(MotdHas(headers, u"filter words"));
}

// ---- The licence ----

namespace {

// The licence files of every territory's row: English, French, German (an unreadable file), Italian and
// Spanish (absent from the archive).
constexpr uint32_t EULA_ENGLISH = 381419, EULA_FRENCH = 381418, EULA_GERMAN = 381420, EULA_ITALIAN = 381417,
                   EULA_SPANISH = 381421;
// The numbers are also the slots of a licence row. Slot 1 is not named here, and the rows below
// hold 0 in it.
constexpr unsigned LANG_ENGLISH = 0, LANG_FRENCH = 2, LANG_GERMAN = 3, LANG_ITALIAN = 4, LANG_SPANISH = 5;
constexpr uint32_t EULA_DLG = DLG_EULA + ACT_FR_LOGIN_DLG_CODE;

// Loads the placeholder tables with those files in every licence row (rows empty: the placeholder as is).
void EulaLoadRows(bool withFiles) {
    // Takes the placeholder image, replaces the licence chunk in it and loads the result. The
    // tables are shared by the whole process, so a caller that loads rows with files has to load
    // the plain placeholder again afterwards.
    TArray<uint8_t> placeholder, image;
    ConstImageWritePlaceholder(&placeholder);
    if (!withFiles) {
        ASSERT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
        return;
    }
    const ConstTableList tables = ConstTextTables();
    const ConstTable* eulas = nullptr;
    for (unsigned i = 0; i < tables.count; ++i)
        if (!strcmp(tables.tables[i].name, "licence documents")) eulas = &tables.tables[i];
    ASSERT_NE(eulas, nullptr);
    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, placeholder.Count(), placeholder.Ptr());
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, eulas->chunkId);
    // The rows are written from scratch, not patched, so the chunk is emptied before the first
    // word is added.
    chunk->Clear();
    // Adds a value as 4 bytes in the byte order of the machine.
    auto word = [chunk](uint32_t value) { chunk->Add((const uint8_t*)&value, 4); };
    // The layout is the number of rows, then for each row its territory followed by
    // CONST_TXT_EMB_SLOTS file ids. The count has to match the loop below.
    word(CONST_EULAS);
    for (uint32_t territory = 0; territory < CONST_EULAS; ++territory) {
        word(territory);
        for (unsigned slot = 0; slot < CONST_TXT_EMB_SLOTS; ++slot) {
            const uint32_t ids[] = {EULA_ENGLISH, 0, EULA_FRENCH, EULA_GERMAN, EULA_ITALIAN, EULA_SPANISH};
            // Slots past the six listed get 0. The row of territory 2, for example, reads 2,
            // 381419, 0, 381418, 381420, 381417, 381421 and then zeros.
            word(slot < arrsize(ids) ? ids[slot] : 0);
        }
    }
    // The chunk is given back before the image is written out, and the image is complete in its
    // own array when the handle is closed.
    RiffChunkWriteUnlock(riff, eulas->chunkId);
    RiffWrite(riff, &image);
    HandleClose(riff);
    ASSERT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));
}

void EulaWriteFile(uint32_t id, const std::string& bytes) {
    // Writes the bytes as they are, with no conversion, so a test decides about encoding and
    // byte-order mark itself. A second call for the same id is made by a test that wants other
    // contents.
    HFile file = FileOpenId(nullptr, id, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(file, nullptr);
    FileWrite(file, bytes.data(), (unsigned)bytes.size());
    HandleClose(file);
}

// Reverses what ActLoginTest prepares: the account has not accepted any licence, and each row of
// the licence table names the test's files.
class ActEulaTest : public ActLoginTest {
protected:
    void SetUp() override {
        ActLoginTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(EulaLoadRows(true));
        // Deleting fails if there is no such key, which is fine as long as nothing is accepted.
        // The second half is asked only in that case.
        ASSERT_TRUE(RegKeyDelete(RegKeyCurrentUser(), u"Software\\Corvane\\Licences") ||
                    !ActEulaGetAccepted(m_account.loginName.c_str()));
        ASSERT_EQ(ActEulaGetAccepted(m_account.loginName.c_str()), 0u);
    }
    void TearDown() override {
        // Language and font registration outlive a test, so they are put back while the game
        // thread still exists, that is, before the base class ends the client.
        if (m_context) OnGameThread([] {
                TextSetLanguage(0);
                FrameFontTestReset();
            });
        // Loads the placeholder without the licence rows, so that later tests see the table as it
        // was.
        EulaLoadRows(false);
        ActLoginTest::TearDown();
    }
    // The licence files, written into the archive once the client made it.
    void WriteFiles() {
        EulaWriteFile(EULA_ENGLISH, "English licence.\nSecond line.\n");
        // The literal is split after \xA7 because a hex escape takes in as many hex digits as
        // follow, and the "a" of "ais" is one.
        EulaWriteFile(EULA_FRENCH, "Licence en fran\xC3\xA7" "ais.\n");
        EulaWriteFile(EULA_ITALIAN, "\xEF\xBB\xBFLicenza italiana.\n"); // with the byte-order mark
        // A file that exists but is empty is what the dialog treats as unreadable. The Spanish
        // file is not written at all, which is the other case.
        EulaWriteFile(EULA_GERMAN, "");
    }
    // The licence dialog alone under the test's parent, in a language, laid out at width.
    uint32_t OpenDialog(unsigned language, float width = 600) {
        uint32_t dialog = 0;
        OnGameThread([&] {
            // Every character one default advance wide: a font whose glyph file is absent.
            static const wchar* const NAMES[1] = {u"Absent glyphs"};
            static const FrameFontRange RANGES[1] = {{0x20, 0xffff}};
            // Each call registers the font anew, so the registration of the call before is dropped
            // first.
            FrameFontTestReset();
            FrameFontRegister(0, 0, 0, 0, {7, 14}, 1, NAMES, RANGES, 0);
            // The language has to be set before the dialog is created, since it decides which slot
            // of the row is loaded.
            TextSetLanguage(language);
            FrameSetRect(m_parent, {0, 0}, {1024, 768});
            // The 2 handed to the dialog is the territory that its error line names. As the rows
            // hold the same files, the choice does not affect the text.
            dialog = FrameCreate(m_parent, 0, EULA_DLG, ActDlgEulaProc, 2, u"Eula");
            FrameSetRect(dialog, {0, 0}, {width, 400});
            FrameRectLayoutPass(); // no frame is rendered here
        });
        return dialog;
    }
    std::vector<std::u16string> Lines(uint32_t dialog) {
        std::vector<std::u16string> lines;
        OnGameThread([&] {
            const uint32_t list = CtlViewGetPage(FrameGetChild(dialog, ACT_DLG_EULA_CHILD_TEXT));
            // As in the announcement list, the line codes run from 0 without gaps and the first
            // missing one ends the walk.
            for (uint32_t code = 0;; ++code) {
                const uint32_t item = CtlFrameListGetItemFrameId(list, code);
                if (!item) break;
                // Starts as null, so a line that does not answer the message is recorded as an
                // empty string. The text is copied while still on the game thread.
                const wchar* text = nullptr;
                FrameSendMsg(item, ACT_DLG_EULA_LINE_MSG_GET_TEXT, (uintptr_t)&text, nullptr);
                lines.emplace_back(text ? text : u"");
            }
        });
        return lines;
    }
    std::u16string Joined(uint32_t dialog) {
        std::u16string all;
        // Lines are put together without a separator, so the result can be compared at its start
        // however the text was wrapped.
        for (const std::u16string& line : Lines(dialog)) all += line;
        return all;
    }
};

} // namespace

TEST_F(ActEulaTest, TheTextLanguagePicksTheFileAndTheMarkNeverShows) {
    ASSERT_NO_FATAL_FAILURE(Start());
    WriteFiles();
    const struct {
        unsigned language;
        std::u16string text;
    } cases[] = {
        {LANG_FRENCH, u"Licence en fran\u00e7ais."},
        {LANG_ITALIAN, u"Licenza italiana."},
        {LANG_ENGLISH, u"English licence."},
        {12, u"English licence."}, // a language past the table's slots takes the first
    };
    // Each dialog is destroyed at the end of its pass, because the next one is created under the
    // same child code.
    for (const auto& entry : cases) {
        const uint32_t dialog = OpenDialog(entry.language);
        const std::u16string all = Joined(dialog);
        EXPECT_EQ(all.find(u'\xFEFF'), std::u16string::npos) << entry.language;
        // Compares the beginning alone, as the English file has a second line that follows.
        EXPECT_EQ(all.substr(0, entry.text.size()), entry.text) << entry.language;
        EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, ACT_DLG_EULA_CHILD_ACCEPT))) << entry.language;
        OnGameThread([&] { FrameDestroy(dialog); });
    }
}

TEST_F(ActEulaTest, AMissingFileLeavesBothAnswersAnUnreadableOneOnlyDecline) {
    ASSERT_NO_FATAL_FAILURE(Start());
    WriteFiles();
    // Created before the dialogs are opened, since the files are loaded, and failures logged, at
    // that time.
    CLogRecorder log;
    const uint32_t missing = OpenDialog(LANG_SPANISH);
    EXPECT_TRUE(Lines(missing).empty());
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(missing, ACT_DLG_EULA_CHILD_ACCEPT)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(missing, ACT_DLG_EULA_CHILD_DECLINE)));
    EXPECT_EQ(log.Count(LOG_ERROR, "ActDlgEulaDlg::Load: the licence of territory 2 cannot be opened"), 1u);
    OnGameThread([&] { FrameDestroy(missing); });

    // An empty file: the player cannot have read the terms, so accepting is disabled and the way
    // out by declining stays.
    const uint32_t unreadable = OpenDialog(LANG_GERMAN);
    EXPECT_TRUE(Lines(unreadable).empty());
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(unreadable, ACT_DLG_EULA_CHILD_ACCEPT)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(unreadable, ACT_DLG_EULA_CHILD_DECLINE)));
    EXPECT_EQ(log.Count(LOG_ERROR, "cannot be read; only declining is left"), 1u);
}

TEST_F(ActEulaTest, AUiScaleChangeReflowsTheLines) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::string words;
    // Sixty words of seven letters and a blank, 480 characters in all, which need several lines at
    // a width of 300.
    for (int i = 0; i < 60; ++i) words += "licence ";
    EulaWriteFile(EULA_ENGLISH, words);
    const uint32_t dialog = OpenDialog(LANG_ENGLISH, 300);
    const std::vector<std::u16string> before = Lines(dialog);
    // Without a wrapped text to begin with, the comparison of line counts below would say nothing.
    ASSERT_GT(before.size(), 1u);
    // The text reloads on the scale broadcast; a wider dialog then takes fewer lines.
    OnGameThread([&] {
        FrameSetRect(dialog, {0, 0}, {900, 400});
        FrameSetLanguage(0, 1); // the broadcast a UI scale change sends, the font family kept
        FrameRectLayoutPass();
    });
    const std::vector<std::u16string> after = Lines(dialog);
    EXPECT_LT(after.size(), before.size());
    // The same words either way (the blanks where lines break are not drawn).
    std::u16string joinedBefore, joinedAfter;
    // Blanks are taken out of both texts, because one that falls on a line break is missing from
    // the lines, and the breaks differ between the two widths.
    for (const auto& line : before)
        for (char16_t ch : line) joinedBefore += ch == u' ' ? u"" : std::u16string(1, ch);
    for (const auto& line : after)
        for (char16_t ch : line) joinedAfter += ch == u' ' ? u"" : std::u16string(1, ch);
    EXPECT_EQ(joinedAfter, joinedBefore);
    // 60 words of 7 letters are 420 characters, so no word was lost or doubled in either layout.
    EXPECT_EQ(joinedAfter.size(), 60u * 7);
}

TEST_F(ActEulaTest, TheFirstLoginAsksAcceptingStoresTheVersionDecliningLogsOut) {
    ASSERT_NO_FATAL_FAILURE(Start());
    WriteFiles();
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    LogInAs(m_account.loginName.c_str(), m_account.password.c_str());
    ASSERT_TRUE(PumpUntil([&] { return FrameGetChild(m_login, EULA_DLG) != 0; }));
    EXPECT_FALSE(FrameIsShown(Dialog()));
    // Gives a login that does not wait the time to report itself before the vector is checked.
    Pump(3);
    EXPECT_TRUE(m_notices.empty()); // the login waits for the answer

    // Declining logs out and shows the login dialog again; nothing is stored.
    Click(FrameGetChild(FrameGetChild(m_login, EULA_DLG), ACT_DLG_EULA_CHILD_DECLINE));
    EXPECT_EQ(FrameGetChild(m_login, EULA_DLG), 0u);
    EXPECT_TRUE(FrameIsShown(Dialog()));
    EXPECT_TRUE(PumpUntil([&] {
        for (uint32_t id : PeerAuthReceived(m_peer))
            if (id == 13) return true;
        return false;
    }));
    EXPECT_EQ(ActEulaGetAccepted(m_account.loginName.c_str()), 0u);

    // Accepting stores the row's version (25) and the login goes on.
    LogInAs(m_account.loginName.c_str(), m_account.password.c_str());
    // Declining stored nothing, so the second login asks again, with a new dialog whose id has to
    // be looked up afresh.
    ASSERT_TRUE(PumpUntil([&] { return FrameGetChild(m_login, EULA_DLG) != 0; }));
    const uint32_t dialog = FrameGetChild(m_login, EULA_DLG);
    Click(FrameGetChild(dialog, ACT_DLG_EULA_CHILD_ACCEPT));
    ASSERT_TRUE(Notified(ACT_FR_LOGIN_NOTIFY_DONE));
    EXPECT_EQ(FrameGetChild(m_login, EULA_DLG), 0u);
    EXPECT_EQ(ActEulaGetAccepted(m_account.loginName.c_str()), (uint32_t)CONST_EULA_VALUE);
    // The name's case does not make another account.
    std::u16string upper = m_account.loginName;
    // Changes the ASCII letters a to z and leaves digits, dots and the at sign alone: "b" minus
    // "a" is 1, and "A" plus 1 is "B".
    for (char16_t& ch : upper)
        if (ch >= u'a' && ch <= u'z') ch = (char16_t)(ch - u'a' + u'A');
    EXPECT_EQ(ActEulaGetAccepted(upper.c_str()), (uint32_t)CONST_EULA_VALUE);
    EXPECT_EQ(ActEulaGetAccepted(u"someone.else@example.org"), 0u);
}

// The laid-out lines go with the dialog whichever answer closes it: none is left to be drawn over the
// screen that follows.
TEST_F(ActEulaTest, EitherAnswerTakesTheLinesWithTheDialog) {
    ASSERT_NO_FATAL_FAILURE(Start());
    WriteFiles();
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    // Declining has to come first: it stores nothing and returns to the login dialog, so a second
    // login is possible. After accepting, the licence would not be asked for again.
    for (const uint32_t answer : {ACT_DLG_EULA_CHILD_DECLINE, ACT_DLG_EULA_CHILD_ACCEPT}) {
        LogInAs(m_account.loginName.c_str(), m_account.password.c_str());
        ASSERT_TRUE(PumpUntil([&] { return FrameGetChild(m_login, EULA_DLG) != 0; })) << answer;
        const uint32_t dialog = FrameGetChild(m_login, EULA_DLG);
        // No frame is rendered in the test, so the layout that creates the lines is run by hand.
        OnGameThread([&] {
            FrameSetRect(dialog, {0, 0}, {600, 400});
            FrameRectLayoutPass();
        });
        std::vector<uint32_t> frames;
        OnGameThread([&] {
            const uint32_t view = FrameGetChild(dialog, ACT_DLG_EULA_CHILD_TEXT);
            const uint32_t list = CtlViewGetPage(view);
            frames = {view, list};
            // The declaration in the condition ends the loop at the first code without an item,
            // since the id is then 0.
            for (uint32_t code = 0; const uint32_t item = CtlFrameListGetItemFrameId(list, code); ++code)
                frames.push_back(item);
        });
        ASSERT_EQ(frames.size(), 4u) << answer; // the view, its list and the file's two lines
        Click(FrameGetChild(dialog, answer));
        Pump(2);
        ASSERT_EQ(FrameGetChild(m_login, EULA_DLG), 0u) << answer;
        // The ids were collected while the dialog was open. Every one of them has to be invalid
        // now, the lines inside the page included.
        for (const uint32_t frame : frames) EXPECT_FALSE(FrameIsValid(frame)) << answer << " " << frame;
    }
}

TEST_F(ActEulaTest, AnAcceptedVersionSkipsTheStep) {
    // The fixture removed the acceptance, so it is stored again here. The licence files are not
    // written, as no dialog is expected to open them.
    ActEulaSetAccepted(m_account.loginName.c_str(), CONST_EULA_VALUE);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    LogInAs(m_account.loginName.c_str(), m_account.password.c_str());
    ASSERT_TRUE(Notified(ACT_FR_LOGIN_NOTIFY_DONE));
    EXPECT_EQ(FrameGetChild(m_login, EULA_DLG), 0u);
}

TEST_F(ActEulaTest, ATerritoryPastTheTableSkipsTheStep) {
    // The rows run from 0 to CONST_EULAS - 1, and this territory has none, so there is no licence
    // to ask about and no version to store.
    m_account.territory = 7;
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    LogInAs(m_account.loginName.c_str(), m_account.password.c_str());
    ASSERT_TRUE(Notified(ACT_FR_LOGIN_NOTIFY_DONE));
    EXPECT_EQ(ActEulaGetAccepted(m_account.loginName.c_str()), 0u);
}

// ---- E-mail validation and change ----

namespace {

constexpr uint32_t VALIDATION_DLG = DLG_VALIDATION_ERROR + ACT_FR_LOGIN_DLG_CODE;
constexpr uint32_t CHANGE_DLG = DLG_CHANGE_EMAIL + ACT_FR_LOGIN_DLG_CODE;

// Tests for the dialogs behind a login whose address still has to be validated. ToValidation leads
// up to them, and the small helpers work on the dialogs by child code.
class ActEmailTest : public ActLoginTest {
protected:
    // Logs in with a rejected address (kind 3) until the validation dialog is up.
    void ToValidation(PeerAuthOptions options = PeerAuthOptions{7, 99}) {
        m_account.value20 = 3;
        // A test may call this twice. The second time the peer and the frame are already there and
        // only the login is repeated; the options are then not used.
        if (!m_peer) {
            ASSERT_NO_FATAL_FAILURE(Start(options));
        }
        if (!m_login) {
            ASSERT_NO_FATAL_FAILURE(CreateFrame());
        }
        LogInAs(m_account.loginName.c_str(), m_account.password.c_str());
        ASSERT_TRUE(PumpUntil([&] { return FrameGetChild(m_login, VALIDATION_DLG) != 0; }));
    }
    void ChildNotify(uint32_t parent, uint32_t code, uint32_t notifyId) {
        OnGameThread([&] {
            const uint32_t child = FrameGetChild(parent, code);
            // Inside a lambda a failed ASSERT leaves the lambda alone, which is enough to keep the
            // notification from being sent by frame 0.
            ASSERT_NE(child, 0u) << code;
            FrameNotify(child, notifyId, 0, 0);
        });
    }
    unsigned Received(uint32_t id) {
        unsigned count = 0;
        // Counts from the start of the peer, so tests compare with a total and not with the number
        // since the last step.
        for (uint32_t seen : PeerAuthReceived(m_peer)) count += seen == id;
        return count;
    }
    uint32_t Change() const { return FrameGetChild(m_login, CHANGE_DLG); }
    void FillChange(const wchar* first, const wchar* second, const wchar* password) {
        // The dialog is looked up for each edit, and each entry is reported as typed, so the
        // submit button has judged all three when this returns.
        Type(FrameGetChild(Change(), ACT_CHANGE_EMAIL_CHILD_EDIT1), first);
        Type(FrameGetChild(Change(), ACT_CHANGE_EMAIL_CHILD_EDIT2), second);
        Type(FrameGetChild(Change(), ACT_CHANGE_EMAIL_CHILD_PASSWORD), password);
    }
    std::u16string Coded(unsigned textId) {
        std::u16string coded;
        OnGameThread([&] { coded = TextGet(textId); });
        return coded;
    }
};

} // namespace

TEST_F(ActEmailTest, AResendThenAChangeRunToTheEndAgainstThePeer) {
    ASSERT_NO_FATAL_FAILURE(ToValidation());
    // Send the mail again: request 23, then the login dialog with box 338 naming the address.
    ChildNotify(FrameGetChild(m_login, VALIDATION_DLG), ACT_VALIDATION_CHILD_RESEND, 8);
    // The dialog is disabled as soon as the request is sent, so it cannot be sent twice while the
    // answer is outstanding.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_login, VALIDATION_DLG)));
    ASSERT_TRUE(Boxed());
    EXPECT_EQ(Received(23), 1u);
    EXPECT_EQ(m_boxes[0].code, (uint32_t)ACT_FR_LOGIN_CHILD_VALIDATED_BOX);
    // The address is put into the text through a quote mark-up, so finding that shows that the
    // text really names one.
    EXPECT_NE(m_boxes[0].coded.find(u"<quote="), std::u16string::npos);
    EXPECT_EQ(FrameGetChild(m_login, VALIDATION_DLG), 0u);
    EXPECT_TRUE(FrameIsShown(Dialog()));

    // Then the change: the same address in other letter case counts as a change and is sent (25).
    m_boxes.clear();
    ASSERT_NO_FATAL_FAILURE(ToValidation());
    ChildNotify(FrameGetChild(m_login, VALIDATION_DLG), ACT_VALIDATION_CHILD_CHANGE, 7);
    ASSERT_NE(Change(), 0u);
    // Nothing has been typed yet, so there is nothing to submit. The same button is enabled once
    // the three edits are filled.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Change(), ACT_CHANGE_EMAIL_CHILD_SUBMIT)));
    std::u16string upper = m_account.loginName;
    for (char16_t& ch : upper)
        if (ch >= u'a' && ch <= u'z') ch = (char16_t)(ch - u'a' + u'A');
    // Makes sure that the address has lower-case letters at all; otherwise the case that follows
    // would be an unchanged address.
    ASSERT_NE(upper, m_account.loginName);
    FillChange(upper.c_str(), upper.c_str(), m_account.password.c_str());
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(Change(), ACT_CHANGE_EMAIL_CHILD_SUBMIT)));
    // The number of password proofs the peer has accepted so far, logins included. The change has
    // to add exactly one.
    const unsigned proofs = PeerAuthProofsOk(m_peer);
    Click(FrameGetChild(Change(), ACT_CHANGE_EMAIL_CHILD_SUBMIT));
    ASSERT_TRUE(Boxed());
    EXPECT_EQ(PeerAuthProofsOk(m_peer), proofs + 1);
    EXPECT_EQ(Change(), 0u);
    EXPECT_TRUE(FrameIsShown(Dialog()));
    EXPECT_EQ(m_boxes[0].code, 0u);
    EXPECT_NE(m_boxes[0].coded.find(u"<quote="), std::u16string::npos); // text 315 with both addresses
    EXPECT_TRUE(PumpUntil([&] { return Received(13) >= 1; }));          // logged out
}

TEST_F(ActEmailTest, AddressesTheServerNeedNotSeeStopAtABox) {
    ASSERT_NO_FATAL_FAILURE(ToValidation());
    ChildNotify(FrameGetChild(m_login, VALIDATION_DLG), ACT_VALIDATION_CHILD_CHANGE, 7);
    ASSERT_NE(Change(), 0u);
    const std::u16string current = m_account.loginName;
    const struct {
        const char* name;
        std::u16string first, second;
        // Either box holds the whole expected text, or it is empty and marked holds the piece of
        // text to look for.
        std::u16string box; // empty: look for the marked address instead
        std::u16string marked;
    } cases[] = {
        {"malformed", u"bad name@example", u"bad name@example", u"", u"bad#name@example"},
        {"unchanged", current, current, Coded(317), u""},
        {"unconfirmed", u"new@example.org", u"New@example.org", Coded(316), u""},
    };
    // The malformed address is shown with "#" in place of the blank. The unconfirmed one differs
    // from its repetition only in the case of the "n", which is enough: the two entries are
    // compared exactly.
    for (const auto& entry : cases) {
        m_boxes.clear();
        // The password need not be right, because none of these changes gets as far as the server.
        FillChange(entry.first.c_str(), entry.second.c_str(), u"secret");
        Click(FrameGetChild(Change(), ACT_CHANGE_EMAIL_CHILD_SUBMIT));
        // The box is there right after the click, without pumping, since the addresses are judged
        // in the dialog itself.
        ASSERT_EQ(m_boxes.size(), 1u) << entry.name;
        EXPECT_EQ(m_boxes[0].code, (uint32_t)ACT_CHANGE_EMAIL_CHILD_BOX) << entry.name;
        if (!entry.box.empty()) {
            EXPECT_EQ(m_boxes[0].coded, entry.box) << entry.name;
        }
        if (!entry.marked.empty()) {
            EXPECT_NE(m_boxes[0].coded.find(entry.marked), std::u16string::npos) << entry.name;
            EXPECT_NE(m_boxes[0].coded.find(u"<quote="), std::u16string::npos) << entry.name;
        }
        // The box's close empties the password and gives the dialog back.
        OnGameThread([&] {
            const uint32_t box = FrameCreate(Change(), 0, ACT_CHANGE_EMAIL_CHILD_BOX, BoxProc, 0, nullptr);
            FrameNotify(box, 7, 0, 0);
        });
        EXPECT_EQ(EditLength(FrameGetChild(Change(), ACT_CHANGE_EMAIL_CHILD_PASSWORD)), 0u) << entry.name;
        EXPECT_EQ(FrameGetChild(Change(), ACT_CHANGE_EMAIL_CHILD_BOX), 0u) << entry.name;
        EXPECT_TRUE(FrameIsEnabled(Change())) << entry.name;
    }
    Pump(3);
    // Request 25 is the change of address. The pumping before it would have let one through if it
    // had been sent.
    EXPECT_EQ(Received(25), 0u);
}

TEST_F(ActEmailTest, CancellingAResendReEnablesWithoutABoxAnErrorOffersItAgain) {
    PeerAuthOptions options = {7, 99};
    // In this mode the test answers the request itself, so it stays open long enough to be
    // cancelled.
    options.mode = PEER_AUTH_TEST_REPLIES;
    ASSERT_NO_FATAL_FAILURE(ToValidation(options));
    const uint32_t validation = FrameGetChild(m_login, VALIDATION_DLG);
    ChildNotify(validation, ACT_VALIDATION_CHILD_RESEND, 8);
    // Cancelling before the request is out would test something else, so its arrival at the peer
    // is awaited.
    ASSERT_TRUE(PumpUntil([&] { return Received(23) == 1; }));
    ChildNotify(validation, ACT_VALIDATION_CHILD_WAIT, 8);
    ASSERT_TRUE(PumpUntil([&] { return FrameIsEnabled(validation) != 0; }));
    EXPECT_EQ(FrameGetChild(validation, ACT_VALIDATION_CHILD_WAIT), 0u);
    EXPECT_TRUE(m_boxes.empty());

    // A server error becomes the error box of source 17, whose retry sends the request again.
    ChildNotify(validation, ACT_VALIDATION_CHILD_RESEND, 8);
    ASSERT_TRUE(PumpUntil([&] { return Received(23) == 2; }));
    std::string last = PeerAuthLast(m_peer, 23);
    uint32_t transId = 0;
    // The transaction number is at bytes 4 to 7 of the request, so at least 8 bytes are needed. It
    // is copied out with memcpy because the string's data has no promised alignment for a 32-bit
    // read.
    ASSERT_GE(last.size(), 8u);
    memcpy(&transId, last.data() + 4, 4);
    // Message 3 with the number of the open request and error 45. The client matches the answer to
    // the request by that number, so it has to be the one just read.
    ASSERT_TRUE(PeerAuthSendArray(m_peer, {3, transId, 45}));
    ASSERT_TRUE(Boxed());
    EXPECT_EQ(m_boxes[0].code, (uint32_t)ACT_VALIDATION_CHILD_ERROR);
    EXPECT_EQ(m_boxes[0].source, (uint32_t)ACT_REC_RESEND_EMAIL);
    EXPECT_EQ(m_boxes[0].error, 45u);
    OnGameThread([&] {
        const uint32_t box = FrameCreate(validation, 0, ACT_VALIDATION_CHILD_ERROR, BoxProc, 0, nullptr);
        FrameNotify(box, 8, 0, 0);
    });
    // The third request is the retry: the first was cancelled, the second failed.
    EXPECT_TRUE(PumpUntil([&] { return Received(23) == 3; }));
}

TEST_F(ActEmailTest, HidingTheAccountNameKeepsTheTypedAddresses) {
    ASSERT_NO_FATAL_FAILURE(ToValidation());
    ChildNotify(FrameGetChild(m_login, VALIDATION_DLG), ACT_VALIDATION_CHILD_CHANGE, 7);
    ASSERT_NE(Change(), 0u);
    // Two different addresses, so that swapping the two edits when they are rebuilt would be
    // noticed.
    FillChange(u"first@example.org", u"second@example.org", u"secret");
    const uint32_t before = FrameGetChild(Change(), ACT_CHANGE_EMAIL_CHILD_EDIT1);
    OnGameThread([&] {
        PrSetFlag(ACT_PREF_HIDE_ACCOUNT_NAME, 1);
        const PrefMsg change = {ACT_PREF_HIDE_ACCOUNT_NAME, 1};
        FrameBroadcastMsg(PREF_MSG_FLAG, (uintptr_t)&change, nullptr);
    });
    const uint32_t first = FrameGetChild(Change(), ACT_CHANGE_EMAIL_CHILD_EDIT1);
    const uint32_t second = FrameGetChild(Change(), ACT_CHANGE_EMAIL_CHILD_EDIT2);
    ASSERT_NE(first, 0u);
    EXPECT_NE(first, before);
    for (uint32_t edit : {first, second})
        EXPECT_EQ(FrameTestStyles(edit, CTL_EDIT_STYLE_PASSWORD), (uint32_t)CTL_EDIT_STYLE_PASSWORD);
    // Room for 64 characters and the terminator, with the size passed to the edit each time.
    wchar text[65] = {};
    OnGameThread([&] { CtlEditGetText(first, 65, text); });
    EXPECT_EQ(std::u16string(text), u"first@example.org");
    OnGameThread([&] { CtlEditGetText(second, 65, text); });
    EXPECT_EQ(std::u16string(text), u"second@example.org");
    // The submit button needs filled edits, so its still being enabled shows that the rebuilt form
    // counts as complete.
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(Change(), ACT_CHANGE_EMAIL_CHILD_SUBMIT)));
}

TEST_F(ActEmailTest, TheBoxsSecondAnswerSendsTheChangeAgain) {
    ASSERT_NO_FATAL_FAILURE(ToValidation());
    ChildNotify(FrameGetChild(m_login, VALIDATION_DLG), ACT_VALIDATION_CHILD_CHANGE, 7);
    ASSERT_NE(Change(), 0u);
    FillChange(u"fresh@example.org", u"fresh@example.org", m_account.password.c_str());
    // An error box's second answer (a re-authentication that succeeded) submits the same change again, which
    // the server takes: the address-changed box follows.
    const unsigned proofs = PeerAuthProofsOk(m_peer);
    OnGameThread([&] {
        // No box was opened before: the dialog acts on the notification by child code, so a plain
        // frame under that code is enough to give the answer.
        const uint32_t box = FrameCreate(Change(), 0, ACT_CHANGE_EMAIL_CHILD_BOX, BoxProc, 0, nullptr);
        FrameNotify(box, 8, 0, 0);
    });
    ASSERT_TRUE(Boxed());
    EXPECT_EQ(PeerAuthProofsOk(m_peer), proofs + 1);
    EXPECT_EQ(Change(), 0u);
}

// ---- Re-authentication ----

TEST_F(ActLoginTest, ReauthenticationKeepsTheNameFixedAndLogsInAnew) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The client logs in directly, without the login frame, because re-authentication needs an
    // account that is already logged in.
    ASSERT_TRUE(LogIn());
    uint32_t dialog = 0;
    OnGameThread([&] {
        PrSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"Guardian");
        // Created under code 3, so that ParentProc writes the dialog's answers to m_dialogAnswers.
        dialog = FrameCreate(m_parent, 0, 3, UiAccountReauthProc, 0, nullptr);
    });
    ASSERT_NE(dialog, 0u);
    const uint32_t container = FrameGetChild(dialog, 1);
    uint32_t control = 0;
    OnGameThread([&] { control = ActCtlLoginGetPage(container); });
    const uint32_t account = FrameGetChild(control, CTL_EDIT_ACCOUNT);
    EXPECT_FALSE(FrameIsEnabled(account)); // the account is the logged-in one
    EXPECT_EQ(FrameTestStyles(container, 0x7000), 0x7000u); // a character name was found: the preference's
    wchar name[65] = {};
    OnGameThread([&] { CtlEditGetText(account, 65, name); });
    EXPECT_EQ(std::u16string(name), m_account.loginName);
    // Child 2 is the button that confirms. It waits for the password, the one entry the player has
    // to make.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, 2)));

    Type(FrameGetChild(control, CTL_EDIT_PASSWORD), m_account.password.c_str());
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, 2)));
    // The first login has left a record already, so the wait below needs one more than there is
    // now.
    const size_t logins = Records(ACT_REC_LOGIN).size();
    Click(FrameGetChild(dialog, 2));
    EXPECT_FALSE(FrameIsEnabled(dialog));
    ASSERT_TRUE(PumpUntil([&] { return Records(ACT_REC_LOGIN).size() > logins; }));
    EXPECT_EQ(Records(ACT_REC_LOGIN).back().Word(0), 0u);
    Pump(2);
    // Exactly one answer, 7 for success, compared as a whole vector so that a second notification
    // would fail too.
    EXPECT_EQ(m_dialogAnswers, (std::vector<uint32_t>{7}));
    EXPECT_EQ(FrameGetChild(dialog, 4), 0u); // the wait dialog went
}

// ---- Account edit ----

struct ActEditCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters and digits.
    const char* name;
    uint32_t accountType;
    std::vector<uint32_t> shown, hidden; // account-type buttons: 17 name, 19 password, 20 address
};

class ActEditTest : public ActLoginTest, public ::testing::WithParamInterface<ActEditCase> {};

TEST_P(ActEditTest, TheAccountTypeChoosesThePageAndChangesGoToTheWebSite) {
    const ActEditCase& entry = GetParam();
    // Set before Start and LogIn, because the page is chosen by the account type the client
    // learned at login.
    m_account.accountType = entry.accountType;
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(LogIn());
    uint32_t wizard = 0;
    OnGameThread([&] { wizard = FrameCreate(m_parent, 0, 2, UiAccountEditProc, 0, nullptr); });
    ASSERT_NE(wizard, 0u);
    auto shown = [wizard](uint32_t code) {
        // A child that was never created counts as hidden, so the cases need not know whether the
        // page leaves a button out or hides it.
        const uint32_t child = FrameGetChild(wizard, code);
        return child && FrameIsShown(child);
    };
    for (uint32_t code : entry.shown) EXPECT_TRUE(shown(code)) << code;
    for (uint32_t code : entry.hidden) EXPECT_FALSE(shown(code)) << code;
    // The page explains itself: the explanation holds its text.
    TArray<wchar> explanation;
    OnGameThread([&] { CtlTextGetCodedText(FrameGetChild(wizard, 16), &explanation); });
    // The count is checked first, since an empty array has no first character to look at.
    EXPECT_TRUE(explanation.Count() && explanation[0]);
    // Next waits for a choice; "address" sets one, and Next then opens the account web site (URL 17) and
    // leaves the wizard on its page.
    const uint32_t next = FrameGetChild(wizard, 9);
    ASSERT_NE(next, 0u);
    EXPECT_FALSE(FrameIsEnabled(next));
    OnGameThread([&] { CtlBtnClick(FrameGetChild(wizard, 20)); });
    EXPECT_TRUE(FrameIsEnabled(next));
    CLogRecorder log;
    OnGameThread([&] { CtlBtnClick(next); });
    // Opening the site is observed through the line logged for URL 17, which has to appear once
    // for the one click.
    EXPECT_EQ(log.Count(LOG_ERROR, "UiOpenUrl: the site of URL 17"), 1u);
    EXPECT_TRUE(shown(20));
    EXPECT_FALSE(shown(1)); // no web notice: the wizard stayed
}

// Every first page has a way back: Back, which Escape also clicks, closes the wizard: its parent hears 7
// once.
TEST_P(ActEditTest, BackClosesTheWizard) {
    const ActEditCase& entry = GetParam();
    m_account.accountType = entry.accountType;
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(LogIn());
    uint32_t wizard = 0;
    // Code 3, unlike the 2 in the test above, because the answer to the parent is what this test
    // is about.
    OnGameThread([&] { wizard = FrameCreate(m_parent, 0, 3, UiAccountEditProc, 0, nullptr); });
    ASSERT_NE(wizard, 0u);
    const uint32_t back = FrameGetChild(wizard, 3);
    ASSERT_NE(back, 0u);
    EXPECT_TRUE(FrameIsShown(back));
    EXPECT_TRUE(FrameIsEnabled(back));
    EXPECT_NE(FrameTestStyles(back, CTL_BTN_STYLE_CANCEL), 0u); // Escape clicks it
    Click(back);
    EXPECT_EQ(m_dialogAnswers, (std::vector<uint32_t>{7}));
}

// Types 9 and 8 show the same buttons and hide the one for the name (17); any other type, with 1
// as the example, shows all three. The function at the end names each test after its case and not
// by number.
INSTANTIATE_TEST_SUITE_P(Types, ActEditTest,
                         ::testing::Values(ActEditCase{"type9", 9, {19, 20}, {17}},
                                           ActEditCase{"type8", 8, {19, 20}, {17}},
                                           ActEditCase{"other", 1, {17, 19, 20}, {}}),
                         [](const ::testing::TestParamInfo<ActEditCase>& info) { return std::string(info.param.name); });
