// ActLoginStepsTest.cpp: the later dialogs of the login road on real frames in the client context: the
// platform-native login on the platform fake against the account and portal peers, the matrix-card
// challenge, the account choice and the one-time password against the portal peer.
#include "Vq/Net/Cli/Tests/GcPlatformFake.h"
#include "Vq/Net/Cli/Tests/GcTestSupport.h"
#include "Vq/Net/Cli/GcPortal.h"

#include "Vq/Ui/Account/ActLoginLocal.h"
#include "Vq/Ui/Account/ActLoginSteps.h"
#include "Vq/Ui/Account/ActCreate.h"
#include "Vq/Ui/Account/UiAccountScreens.h"

#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/Install/InLocal.h"
#include "Base/Rtl/Random.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"
#include "Platform/Registry/PlatRegistryLocal.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Url.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/UiError.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs each login dialog on real frames and checks what its parent frame hears, which records
// arrive and what the portal peer was sent. SetUp installs a recording device and the box doubles,
// Start brings up the peers, the client and the frame system, and Open puts a dialog under
// m_parent, whose procedure keeps the notifications in m_notices. Frame work goes through
// OnGameThread, and the pumping waits let network answers come in between. The plain-function
// doubles reach the running test through s_test. The account creation tests build on the same
// fixture and add a double for the wizard's requests.
const char* const STEPS_IN_TEXTS[IN_TEXTS] = {"Tarnholm", "", "", "", "", "", "OK", "Cancel", "", "", "", "", "", "", ""};
constexpr uint32_t STEPS_PREF_PLATFORM_AUTO_LOGIN = 104;

// One notification heard by the parent frame. What wparam points to is copied while the
// notification is being handled, so a test can compare it after the sender has cleared or reused
// its own buffer.
struct StepsNotice {
    uint32_t notifyId;
    uintptr_t wparam;
    std::u16string text;  // a name handed over
    ActDlgLoginDone done; // notification 7 of a login dialog
};

// Fixture of the login steps. SetUp prepares only what needs no client; a test then calls Start
// with the platform and portal it wants. TearDown undoes both, also when Start stopped halfway.
class ActLoginStepsTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        // A fatal failure in the base only returns from the base's SetUp, so it has to be asked
        // for here before going on.
        if (HasFatalFailure()) return;
        // Set before the doubles are installed, because they dereference it without a check.
        s_test = this;
        for (const char* hive : {"/machine", "/user"}) std::filesystem::create_directories(m_folder + hive);
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, (m_folder + "/machine/").c_str());
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, (m_folder + "/user/").c_str());
        InResetForTests();
        InInit(STEPS_IN_TEXTS, Guid{});
        DdiRecordInstall();
        m_device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"ActLoginStepsTestMissing.dat";
        // The preferences get the address of a member, so TearDown has to take the seams off
        // before the fixture is destroyed.
        PrefSetSeams(&m_prefSeams);
        // Static because only its address is handed over; a local would be gone when a dialog
        // raises its first box.
        static const ActLoginCalls calls = {RecordMessageBox, RecordErrorBox};
        ActLoginSetCallsForTest(&calls);
        // Set for tests without the platform too; the fake is reached only when Start installs its
        // interface.
        GcPlatformFake::current = &m_platform;
    }
    void TearDown() override {
        // The frames go down first and on the game thread, while the client that provides this
        // thread still exists; the base's TearDown comes after.
        if (m_context) {
            OnGameThread([this] {
                // False when Start failed before FrameSystemInit, in which case there is nothing
                // to shut down.
                if (m_frames) FrameSystemShutdown();
            });
        }
        GcTest::TearDown();
        GcPlatformSetApi(nullptr);
        GcPlatformFake::current = nullptr;
        // The frame system was given this device, so it is closed only after the shutdown above.
        if (m_device) HandleClose(m_device);
        DdiRecordUninstall();
        ActLoginSetCallsForTest(nullptr);
        PrefResetForTest();
        PrefSetSeams(nullptr);
        InResetForTests();
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, nullptr);
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, nullptr);
        // Last, since ParentProc and the box doubles use it as long as frames can still send
        // messages.
        s_test = nullptr;
    }

    // The account peer and the client (under the platform fake when asked), a portal peer whose platform
    // account has its game account when linked, the preferences and the frame system.
    void Start(bool platform, bool linked = true, EPeerPortalSwitch mode = PEER_PORTAL_NORMAL,
               const std::vector<std::u16string>& aliases = {u"Main"}) {
        // The platform interface is put in place before StartClient, so the client runs under the
        // platform from its start.
        if (platform) GcPlatformSetApi(GcPlatformFakeApi());
        StartPeer();
        UseFixedServer();
        StartClient();
        m_portalAccounts = {m_account};
        PeerPortalOptions options = {false, mode, aliases};
        // The portal is told the same ticket and account texts as the platform fake uses; with
        // others it would not recognise the delivered ticket.
        options.platformTicket = GC_PLATFORM_FAKE_TICKET_TEXT;
        options.platformAccountId = GC_PLATFORM_FAKE_ACCOUNT_TEXT;
        options.platformLinked = linked;
        m_portal = PeerPortalCreate(&m_portalAccounts, &options);
        // The port is known only once the peer has been created, so the web gate is set after it
        // and before the portal is initialized.
        GcPortalSetWebGate("web.invalid", PeerPortalPort(m_portal));
        OnGameThread([this] {
            uint32_t error = 0;
            GcPortalInitialize(u"127.0.0.1", &error);
            PrInitialize();
            FrameSystemInit(m_device);
            m_frames = true;
            // The parent of all dialogs under test. It has no look of its own; it exists so that
            // ParentProc hears what they notify.
            m_parent = FrameCreate(0, 0, 5, ParentProc, 0, nullptr);
        });
        // A failed assertion here leaves only Start, which is why the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(PumpUntil([this] { return Has(10); }));
    }
    // Creates the dialog as child 1 of m_parent, the code ParentProc looks for before it reads a
    // login result. As the code is fixed, a test destroys one dialog before it opens the next. The
    // frame id comes back through a captured local, which works because OnGameThread has run the
    // job when it returns.
    uint32_t Open(FrameProc proc, uintptr_t param) {
        uint32_t frame = 0;
        OnGameThread([&] { frame = FrameCreate(m_parent, 0, 1, proc, param, nullptr); });
        return frame;
    }
    // The click has been handled when this returns, so a test may check its direct effects at
    // once; effects that need a network answer have to be pumped for.
    void Click(uint32_t button) {
        OnGameThread([&] { CtlBtnClick(button); });
    }
    // Puts in the whole text at once, not key by key, then sends the changed notification from the
    // edit itself so that the dialog checks its input again.
    void Type(uint32_t edit, const wchar* text) {
        OnGameThread([&] {
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)text, nullptr);
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        });
    }
    // The buffer of 64 is well above the longest text a test reads back, the keypad's 31 digits.
    std::u16string EditText(uint32_t edit) {
        wchar text[64] = {};
        OnGameThread([&] { CtlEditGetText(edit, 64, text); });
        return text;
    }
    // Reads a text control's coded form, which is compared with what TextGet or TextFormat gives,
    // so no test depends on the wording of a language. The markup flag has to fit the control: the
    // two kinds have different getters.
    std::u16string Coded(uint32_t text, bool markup) {
        TArray<wchar> coded;
        OnGameThread([&] {
            if (markup) CtlTextMlGetCodedText(text, &coded);
            else CtlTextGetCodedText(text, &coded);
        });
        // An array without elements holds no terminated string to build from, so it becomes an
        // empty one.
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    // Searches all notices kept so far, so one that came before the call counts as well. A test
    // that waits for the same id a second time has to clear m_notices first.
    bool Notified(uint32_t notifyId) {
        return PumpUntil([&] {
            for (const StepsNotice& notice : m_notices)
                if (notice.notifyId == notifyId) return true;
            return false;
        });
    }
    // Posts a record holding one 32-bit value, as an answer of the client would, and pumps so that
    // the frames have handled it when the test goes on.
    void PostRecord(uint32_t type, int32_t value) {
        OnGameThread([&] { GcPost(type, &value, sizeof(value)); });
        Pump(2);
    }
    // The platform dialog's state: the user data of its page.
    uint32_t State(uint32_t dialog) const {
        const uint32_t page = FrameGetChild(dialog, ACT_PLATFORM_CHILD_CONTAINER);
        // ~0u means there is no page at all.
        return page ? FrameGetUserData(page) : ~0u;
    }
    // Looks the container up again on each call, so a test holds no page's id across a change of
    // state.
    uint32_t Page(uint32_t dialog, uint32_t code) const {
        return FrameGetChild(FrameGetChild(dialog, ACT_PLATFORM_CHILD_CONTAINER), code);
    }
    // The platform answers the ticket request the dialog made.
    void DeliverTicket() {
        // Exactly one request: a test whose earlier dialog already asked has to reset the counter,
        // or deliver the ticket itself.
        ASSERT_EQ(m_platform.requests, 1u);
        OnGameThread([] { GcPlatformFakeDeliver(70, true); });
    }

    // Records the box and creates no frame. A test that needs the box closed therefore creates a
    // plain frame with the box's child code and sends notification 7 from it.
    static uint32_t RecordMessageBox(uint32_t parent, uint32_t code, const wchar* coded, bool, bool) {
        s_test->m_boxes.push_back({parent, code, coded, 0});
        return 0;
    }
    // Source and code are packed into one number: source 213 with code 250 gives 21300250. This
    // keeps them apart as long as codes stay below 100000.
    static uint32_t RecordErrorBox(uint32_t parent, uint32_t code, uint32_t source, const UiErrorRecord* record) {
        s_test->m_boxes.push_back({parent, code, {}, record->code + 100000 * source});
        return 0;
    }
    // Hears the dialogs as their parent and keeps their notifications from 7 up. Each message,
    // recorded or not, still goes on to the base procedure.
    static int32_t ParentProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        // The toolkit's own notifications (created, destroying) are not the dialogs' answers.
        if (hdr->msgId == FRAME_MSG_NOTIFY && s_test && ((const FrameNotifyRecord*)msg)->notifyId >= 7) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            StepsNotice notice = {record->notifyId, record->wparam, {}, {}};
            // The same id carries different things: 7 brings a login result from a login dialog, a
            // name from the account choice and nothing from a closing wizard. The procedure can't
            // tell them apart, so the test says through m_doneRecords or m_namedNotices how wparam
            // is to be read; with neither set it is kept as a bare number.
            if (record->notifyId == 7 && record->childCode == 1 && s_test->m_doneRecords && record->wparam)
                notice.done = *(const ActDlgLoginDone*)record->wparam;
            else if (s_test->m_namedNotices && record->wparam)
                notice.text = (const wchar*)record->wparam;
            s_test->m_notices.push_back(notice);
        }
        return FrameCallBaseProc(hdr, msg, result);
    }

    // A box a dialog asked for. Message boxes fill coded and leave sourceAndCode 0; error boxes do
    // the reverse.
    struct Box {
        uint32_t parent, code;
        std::u16string coded;
        uint32_t sourceAndCode;
    };
    // The doubles are plain function pointers without a context argument, so the running test has
    // to be found through a static.
    static inline ActLoginStepsTest* s_test = nullptr;
    GcPlatformFake m_platform;
    PrefSeams m_prefSeams{};
    HGrDevice m_device = nullptr;
    bool m_frames = false;
    // Both start false, so by default no pointer in wparam is followed.
    bool m_doneRecords = false, m_namedNotices = false;
    uint32_t m_parent = 0;
    std::vector<Box> m_boxes;
    std::vector<StepsNotice> m_notices;
};

} // namespace

// ---- Platform-native login ----

TEST_F(ActLoginStepsTest, PasswordLoginLastTimeOpensTheExistingAccountPage) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    // The remembered method decides the first page: 1 opens the password page directly. A ticket
    // login stores 2, and cancelling the password page stores 0, as the tests below check.
    OnGameThread([] { PrSetValue(PREF_VALUE_LAST_LOGIN_METHOD, 1); });
    const uint32_t dialog = Open(ActDlgLoginPlatformNativeProc, 0);
    EXPECT_EQ(State(dialog), (uint32_t)ACT_PLATFORM_STATE_EXISTING);
    EXPECT_EQ(m_platform.requests, 0u) << "no ticket asked for";
    EXPECT_FALSE(FrameIsVisible(FrameGetChild(dialog, ACT_PLATFORM_CHILD_HEADER)));
}

TEST_F(ActLoginStepsTest, WithoutThePlatformTheLoginFrameKeepsThePasswordDialog) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    uint32_t login = 0;
    OnGameThread([&] { login = FrameCreate(m_parent, 128, 0, ActFrLoginProc, 0, u"ActFrLogin"); });
    // The login frame numbers its dialogs from ACT_FR_LOGIN_DLG_CODE, so the dialog's own number
    // is added to it.
    const uint32_t dialog = FrameGetChild(login, DLG_LOGIN + ACT_FR_LOGIN_DLG_CODE);
    ASSERT_NE(dialog, 0u);
    EXPECT_NE(FrameGetChild(dialog, 4), 0u) << "the password dialog's territory list";
    // The fake counts requests even though it was not installed here, so 0 shows that nothing went
    // round the interface to reach it.
    EXPECT_EQ(m_platform.requests, 0u);
}

TEST_F(ActLoginStepsTest, TheFirstTicketLoginAsksOnceThenAutoLoginGoesStraightThrough) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    m_doneRecords = true;
    // Under the platform the login frame hosts the platform dialog.
    uint32_t login = 0;
    OnGameThread([&] { login = FrameCreate(m_parent, 128, 0, ActFrLoginProc, 0, u"ActFrLogin"); });
    uint32_t dialog = FrameGetChild(login, DLG_LOGIN + ACT_FR_LOGIN_DLG_CODE);
    ASSERT_EQ(State(dialog), (uint32_t)ACT_PLATFORM_STATE_LOGIN);
    OnGameThread([&] { FrameDestroy(login); });

    // The dialog hosted by the login frame may have asked for a ticket too, and DeliverTicket
    // insists on a count of one.
    m_platform.requests = 0;
    dialog = Open(ActDlgLoginPlatformNativeProc, 0);
    ASSERT_EQ(State(dialog), (uint32_t)ACT_PLATFORM_STATE_LOGIN);
    EXPECT_NE(FrameGetChild(dialog, ACT_PLATFORM_CHILD_WAIT), 0u);
    ASSERT_NO_FATAL_FAILURE(DeliverTicket());
    ASSERT_TRUE(PumpUntil([&] { return State(dialog) == ACT_PLATFORM_STATE_CHOOSE; }));
    EXPECT_TRUE(m_notices.empty()) << "the player confirms the platform account first";
    // The peer has a game account linked to the platform account, so this button completes the
    // login. With an unlinked one the same click leads to the name page, as the next test shows.
    Click(Page(dialog, ACT_PLATFORM_CHOOSE_CREATE));
    ASSERT_TRUE(Notified(7));
    EXPECT_EQ(m_notices.back().done.platform, 1);
    EXPECT_EQ(PrGetValue(PREF_VALUE_LAST_LOGIN_METHOD), 2u);
    // The stored flag is what lets the second half of the test pass over the choice page.
    EXPECT_EQ(PrGetFlag(STEPS_PREF_PLATFORM_AUTO_LOGIN), 1u);
    OnGameThread([&] { FrameDestroy(dialog); });

    // The next time the ticket login ends the dialog's work at once.
    m_notices.clear();
    m_platform.requests = 0;
    // DeliverTicket answers for ticket 70, so the second request has to be given that number as
    // well.
    m_platform.nextTicket = 70;
    dialog = Open(ActDlgLoginPlatformNativeProc, 0);
    ASSERT_NO_FATAL_FAILURE(DeliverTicket());
    ASSERT_TRUE(Notified(7));
    EXPECT_EQ(m_notices.back().done.platform, 1);
    EXPECT_NE(State(dialog), (uint32_t)ACT_PLATFORM_STATE_CHOOSE);
}

TEST_F(ActLoginStepsTest, ElevenLeadsToTheChoiceAnd3061ToTheDisplayName) {
    // Not linked: the portal knows the platform account but has no game account for it.
    ASSERT_NO_FATAL_FAILURE(Start(true, false));
    m_doneRecords = true;
    const uint32_t dialog = Open(ActDlgLoginPlatformNativeProc, 0);
    ASSERT_NO_FATAL_FAILURE(DeliverTicket());
    ASSERT_TRUE(PumpUntil([&] { return State(dialog) == ACT_PLATFORM_STATE_CHOOSE; }));
    EXPECT_TRUE(m_boxes.empty()) << "error 11 is a step of the road";
    Click(Page(dialog, ACT_PLATFORM_CHOOSE_CREATE));
    ASSERT_TRUE(PumpUntil([&] { return State(dialog) == ACT_PLATFORM_STATE_NAME; }));
    // Record 14 carries a login's result in its first word; 0 is success.
    EXPECT_EQ(Records(14).back().Word(0), 3061u);
    EXPECT_TRUE(m_boxes.empty()) << "error 3061 is a step of the road";

    const uint32_t edit = Page(dialog, ACT_PLATFORM_NAME_EDIT), submit = Page(dialog, ACT_PLATFORM_NAME_SUBMIT);
    struct NameCase {
        size_t length;
        unsigned enabled;
    };
    // Both ends of the allowed length from either side: 3 to 27 characters enable the button, 2
    // and 28 do not.
    for (const NameCase& c : {NameCase{2, 0}, NameCase{3, 1}, NameCase{27, 1}, NameCase{28, 0}}) {
        SCOPED_TRACE(c.length);
        Type(edit, std::u16string(c.length, u'x').c_str());
        EXPECT_EQ(FrameIsEnabled(submit), c.enabled);
    }
    Type(edit, u"Wanderer");
    Click(submit);
    ASSERT_TRUE(Notified(7));
    EXPECT_EQ(m_notices.back().done.platform, 1);
    bool sent = false;
    // The login takes several portal requests, and the test does not fix which of them carries the
    // name, so all bodies are searched.
    for (const PeerPortalRequest& request : PeerPortalRequests(m_portal))
        sent |= request.body.find("<LoginName>Wanderer</LoginName>") != std::string::npos;
    EXPECT_TRUE(sent);
}

TEST_F(ActLoginStepsTest, TheExistingAccountAsksFirstUntilThePlayerTicksNotAgain) {
    ASSERT_NO_FATAL_FAILURE(Start(true, false));
    const uint32_t dialog = Open(ActDlgLoginPlatformNativeProc, 0);
    ASSERT_NO_FATAL_FAILURE(DeliverTicket());
    ASSERT_TRUE(PumpUntil([&] { return State(dialog) == ACT_PLATFORM_STATE_CHOOSE; }));
    const uint32_t page = FrameGetChild(dialog, ACT_PLATFORM_CHILD_CONTAINER);
    // Cancelled: the choice stays.
    Click(FrameGetChild(page, ACT_PLATFORM_CHOOSE_EXISTING));
    // This question is a real message box created under the page, not one of the recorded boxes,
    // so its own buttons can be clicked.
    uint32_t box = FrameGetChild(page, ACT_PLATFORM_CHOOSE_BOX);
    ASSERT_NE(box, 0u);
    Click(FrameGetChild(box, DLG_MSG_BTN_CANCEL));
    EXPECT_EQ(State(dialog), (uint32_t)ACT_PLATFORM_STATE_CHOOSE);
    // Ticked and accepted: the password page, and no question the next time.
    Click(FrameGetChild(page, ACT_PLATFORM_CHOOSE_EXISTING));
    // Looked up again because the cancelled box is not the one now open.
    box = FrameGetChild(page, ACT_PLATFORM_CHOOSE_BOX);
    ASSERT_NE(box, 0u);
    // The tick is set before OK, since accepting is the moment the dialog reads it and stores the
    // flag.
    OnGameThread([&] { DlgMsgSetChecked(box, 1); });
    Click(FrameGetChild(box, DLG_MSG_BTN_OK));
    EXPECT_EQ(State(dialog), (uint32_t)ACT_PLATFORM_STATE_EXISTING);
    EXPECT_EQ(PrGetFlag(96), 1u) << "SuppressUnlinkedAccount";
    Click(Page(dialog, ACT_PLATFORM_EXISTING_CANCEL)); // back to the platform login: a new ticket
    // One request from opening the dialog and one from coming back. DeliverTicket would fail on
    // this count, so the ticket is delivered directly below.
    EXPECT_EQ(m_platform.requests, 2u);
    OnGameThread([] { GcPlatformFakeDeliver(70, true); });
    ASSERT_TRUE(PumpUntil([&] { return State(dialog) == ACT_PLATFORM_STATE_CHOOSE; }));
    // With the flag stored the click changes the state by itself; no box has to be answered in
    // between.
    Click(Page(dialog, ACT_PLATFORM_CHOOSE_EXISTING));
    EXPECT_EQ(State(dialog), (uint32_t)ACT_PLATFORM_STATE_EXISTING);
}

TEST_F(ActLoginStepsTest, AFailedTicketFallsBackToThePasswordPageWithABox) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    const uint32_t dialog = Open(ActDlgLoginPlatformNativeProc, 0);
    // The false reports the ticket as failed. It is delivered directly, as DeliverTicket only
    // reports success.
    OnGameThread([] { GcPlatformFakeDeliver(70, false); });
    ASSERT_TRUE(PumpUntil([&] { return State(dialog) == ACT_PLATFORM_STATE_EXISTING; }));
    ASSERT_EQ(m_boxes.size(), 1u);
    // Source 213 with code 250, packed by RecordErrorBox.
    EXPECT_EQ(m_boxes[0].sourceAndCode, 213u * 100000 + 250);
    EXPECT_EQ(FrameGetChild(dialog, ACT_PLATFORM_CHILD_WAIT), 0u);
    // Cancelling the password page goes back to the platform login, forgetting the method.
    Click(Page(dialog, ACT_PLATFORM_EXISTING_CANCEL));
    EXPECT_EQ(State(dialog), (uint32_t)ACT_PLATFORM_STATE_LOGIN);
    EXPECT_EQ(PrGetValue(PREF_VALUE_LAST_LOGIN_METHOD), 0u);
}

TEST_F(ActLoginStepsTest, NotLinkingAsksFirstAndALinkErrorEndsWithoutALink) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_TRUE(PumpUntil([] { return true; }));
    // The link dialog is opened without the login dialog before it, so the test fetches the ticket
    // itself and waits for record 213 before opening the dialog.
    OnGameThread([] { GcPlatformRequestTicket(); });
    OnGameThread([] { GcPlatformFakeDeliver(70, true); });
    ASSERT_NO_FATAL_FAILURE(WaitRecord(213));
    const uint32_t link = Open(ActDlgPlatformAccountLinkProc, 0);
    Click(FrameGetChild(link, ACT_LINK_CHILD_LINK));
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.empty(); }));
    // Source 209 with code 253: the link was turned down.
    EXPECT_EQ(m_boxes[0].sourceAndCode, 209u * 100000 + 253);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(link, ACT_LINK_CHILD_LINK)));
    // Closes the error box: RecordErrorBox made no frame, so a plain one with the box's child code
    // sends the 7 the link dialog is waiting for.
    OnGameThread([&] { FrameNotify(FrameCreate(link, 0, ACT_LINK_CHILD_ERROR, FrameDefProc, 0, nullptr), 7, 0, 0); });
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].notifyId, 7u);
    // No account comes with the notification, which tells the parent that nothing was linked.
    EXPECT_EQ(m_notices[0].wparam, 0u);
}

// ---- Matrix card ----

TEST_F(ActLoginStepsTest, TheChallengeMarksItsCellsAndTheKeypadTakes31Digits) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    m_namedNotices = true;
    // Cells count row by row over a 9 by 9 card, from 0 to 80. These three are its first, middle
    // and last cell.
    const ActMatrixChallenge challenge = {{0, 40, 80}};
    const uint32_t dialog = Open(ActMatrixCardProc, (uintptr_t)&challenge);
    const uint32_t grid = FrameGetChild(dialog, ACT_MATRIX_CHILD_GRID);
    unsigned challenges = 0;
    for (unsigned code = 0; code < 100; ++code)
        challenges += FrameGetUserData(FrameGetChild(grid, code)) == ACT_MATRIX_CELL_CHALLENGE;
    EXPECT_EQ(challenges, 3u);
    // The grid is 10 by 10, with labels in row 0 and column 0, so card cell n sits at code (n / 9
    // + 1) * 10 + n % 9 + 1. Cell 40 is row 4, column 4 and gives 55; cell 0 gives 11 and cell 80
    // gives 99. Code 10 labels the first row, code 9 the last column, and the corner 0 stays
    // plain.
    const struct {
        uint32_t code;
        uint32_t type;
        const char16_t* label;
    } cells[] = {{11, ACT_MATRIX_CELL_CHALLENGE, u"1"}, {55, ACT_MATRIX_CELL_CHALLENGE, u"2"},
                 {99, ACT_MATRIX_CELL_CHALLENGE, u"3"}, {10, ACT_MATRIX_CELL_LABEL, u"1"},
                 {9, ACT_MATRIX_CELL_LABEL, u"I"},      {0, ACT_MATRIX_CELL_PLAIN, nullptr}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.code);
        const uint32_t cell = FrameGetChild(grid, c.code);
        EXPECT_EQ(FrameGetUserData(cell), c.type);
        if (!c.label) continue;
        std::u16string expected;
        // Wraps the literal label into coded text, the form in which the cell's text control gives
        // it back.
        OnGameThread([&] { expected = TextFormat(8, 7, c.label); });
        EXPECT_EQ(Coded(FrameGetChild(cell, 0), false), expected);
    }

    const uint32_t keypad = FrameGetChild(dialog, ACT_MATRIX_CHILD_KEYPAD);
    const uint32_t submit = FrameGetChild(dialog, ACT_MATRIX_CHILD_SUBMIT);
    const uint32_t edit = FrameGetChild(dialog, ACT_MATRIX_CHILD_EDIT);
    EXPECT_FALSE(FrameIsEnabled(submit));
    // Steps of 7 modulo 10 go 0, 7, 4, 1, 8 and so on through all ten digits before repeating, so
    // each key is pressed. The 32 clicks are one more than the field takes.
    for (unsigned i = 0; i < 32; ++i) Click(FrameGetChild(keypad, (i * 7) % 10));
    EXPECT_EQ(EditText(edit).size(), 31u) << "the 32nd digit is ignored";
    EXPECT_TRUE(FrameIsEnabled(submit));
    // Kept before the click, because submitting empties the field.
    const std::u16string typed = EditText(edit);
    Click(submit);
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].notifyId, 8u);
    // Holds although the field is already empty: ParentProc copied the text during the
    // notification.
    EXPECT_EQ(m_notices[0].text, typed);
    EXPECT_EQ(EditText(edit), u"");
    Click(FrameGetChild(keypad, 4));
    Click(FrameGetChild(keypad, ACT_MATRIX_KEYPAD_CLEAR));
    EXPECT_EQ(EditText(edit), u"");
    // Clearing disables the button again, so it follows the field's content and not just the first
    // digit.
    EXPECT_FALSE(FrameIsEnabled(submit));
}

TEST_F(ActLoginStepsTest, EveryLayoutMovesTheDigitsButNeverTheClearButton) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    const ActMatrixChallenge challenge = {{1, 2, 3}};
    const uint32_t keypad = FrameGetChild(Open(ActMatrixCardProc, (uintptr_t)&challenge), ACT_MATRIX_CHILD_KEYPAD);
    // Lays the keypad out once more and gives back where its keys ended up, as left and bottom
    // pairs of the digits 0 to 9 in order, plus the clear button's place.
    auto places = [&](std::vector<float>* digits, FramePosition* clear) {
        OnGameThread([&] {
            FrameSetRect(keypad, {0, 0}, {200, 300});
            // The rectangle is the same on each call, so the layout is marked stale explicitly to
            // make the pass below run it again.
            FrameInvalidateLayout(keypad);
            FrameRectLayoutPass();
            digits->clear();
            for (uint32_t digit = 0; digit < 10; ++digit) {
                FramePosition position;
                FrameGetPosition(FrameGetChild(keypad, digit), &position);
                digits->insert(digits->end(), {position.left, position.bottom});
            }
            FrameGetPosition(FrameGetChild(keypad, ACT_MATRIX_KEYPAD_CLEAR), clear);
        });
    };
    // A fixed seed makes the arrangements the same on each run; with a random one, two in a row
    // could be equal by chance and fail the test.
    OnGameThread([] { RandomSeed(7, 11); });
    std::vector<float> first, second;
    FramePosition clearFirst, clearSecond;
    places(&first, &clearFirst);
    for (int pass = 0; pass < 3; ++pass) {
        places(&second, &clearSecond);
        EXPECT_NE(first, second) << "pass " << pass;
        // The clear button is compared with its first place on each pass, while the digits are
        // compared with the pass before.
        EXPECT_EQ(clearFirst.left, clearSecond.left);
        EXPECT_EQ(clearFirst.bottom, clearSecond.bottom);
        first = second;
    }
}

TEST_F(ActLoginStepsTest, AChallengeOffTheCardIsRefusedAndLeavesOnlyCancel) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // 81 is one past the last cell of the card. The valid 0 and 5 beside it show that one bad cell
    // refuses the whole challenge, with none of the three marked.
    const ActMatrixChallenge challenge = {{0, 81, 5}};
    const uint32_t dialog = Open(ActMatrixCardProc, (uintptr_t)&challenge);
    const uint32_t grid = FrameGetChild(dialog, ACT_MATRIX_CHILD_GRID);
    for (unsigned code = 0; code < 100; ++code)
        EXPECT_NE(FrameGetUserData(FrameGetChild(grid, code)), (uint32_t)ACT_MATRIX_CELL_CHALLENGE);
    Click(FrameGetChild(FrameGetChild(dialog, ACT_MATRIX_CHILD_KEYPAD), 3));
    // The keypad's click has no effect after the refusal, so nothing can be typed or submitted.
    EXPECT_EQ(EditText(FrameGetChild(dialog, ACT_MATRIX_CHILD_EDIT)), u"");
    Click(FrameGetChild(dialog, ACT_MATRIX_CHILD_CANCEL));
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].notifyId, 7u);
}

// ---- Account choice and one-time password ----

TEST_F(ActLoginStepsTest, AnEmptyAccountListDisablesLogin) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // No login came first, so the client has no accounts to list.
    const uint32_t dialog = Open(ActDlgChooseAcctProc, 0);
    EXPECT_TRUE(CtlFrameListIsEmpty(ActChooseAcctGetList(dialog)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, ACT_CHOOSE_CHILD_LOGIN)));
}

TEST_F(ActLoginStepsTest, TheListIsSortedAndADoubleClickChoosesOnce) {
    // Given out of order on purpose: the client's order is Zed 0, Alt 1, Main 2, while the list
    // shows Alt, Main, Zed.
    ASSERT_NO_FATAL_FAILURE(Start(false, true, PEER_PORTAL_NORMAL, {u"Zed", u"Alt", u"Main"}));
    ASSERT_FALSE(LogIn());
    // 245 reports that the login found several game accounts and needs a choice; only then does
    // the list have something to show.
    ASSERT_EQ(Records(14).back().Word(0), 245u);
    m_namedNotices = true;
    const uint32_t dialog = Open(ActDlgChooseAcctProc, 0);
    const uint32_t list = ActChooseAcctGetList(dialog);
    uint32_t selected = ~0u;
    // The selection comes back as the client's index of the account, not as its place in the list,
    // so the top row gives 1 here.
    OnGameThread([&] { CtlFrameListGetSelection(list, &selected); });
    EXPECT_EQ(selected, 1u) << "\"Alt\" (the client's second) sorts first and is selected";
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, ACT_CHOOSE_CHILD_LOGIN)));
    const uint32_t main = CtlFrameListGetItemFrameId(list, 2);
    OnGameThread([&] {
        // Selected first because the double click chooses the current selection, as a real one's
        // first press would have made it. Both notifications go out in one job, so nothing is
        // pumped between them and the second has to be ignored by the dialog itself.
        CtlFrameListSelectItem(list, 2);
        FrameNotify(main, ACT_CHOOSE_ITEM_NOTIFY_DOUBLE_CLICK, 0, 0);
        FrameNotify(main, ACT_CHOOSE_ITEM_NOTIFY_DOUBLE_CLICK, 0, 0);
    });
    ASSERT_EQ(m_notices.size(), 1u) << "one choice only";
    EXPECT_EQ(m_notices[0].notifyId, 7u);
    EXPECT_EQ(m_notices[0].text, u"Main");
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, ACT_CHOOSE_CHILD_LOGIN)));
}

TEST_F(ActLoginStepsTest, SeveralGameAccountsAreChosenOnTheLoginRoad) {
    ASSERT_NO_FATAL_FAILURE(Start(false, true, PEER_PORTAL_NORMAL, {u"Zed", u"Main"}));
    m_doneRecords = false;
    uint32_t login = 0;
    OnGameThread([&] { login = FrameCreate(m_parent, 128, 0, ActFrLoginProc, 0, u"ActFrLogin"); });
    const uint32_t dialog = FrameGetChild(login, DLG_LOGIN + ACT_FR_LOGIN_DLG_CODE);
    uint32_t page = 0;
    // The login control keeps its fields on a page of its own, where child 1 takes the name and
    // child 4 the password.
    OnGameThread([&] { page = ActCtlLoginGetPage(FrameGetChild(dialog, 1)); });
    Type(FrameGetChild(page, 1), m_account.loginName.c_str());
    Type(FrameGetChild(page, 4), m_account.password.c_str());
    Click(FrameGetChild(dialog, 2));
    // The chooser is numbered like the login dialog, from the same base code, and exists only
    // while a choice is open.
    const uint32_t choose = DLG_CHOOSE_ACCOUNT + ACT_FR_LOGIN_DLG_CODE;
    ASSERT_TRUE(PumpUntil([&] { return FrameGetChild(login, choose) != 0; }));
    EXPECT_TRUE(m_boxes.empty()) << "a choice, not an error";
    // The login dialog is hidden, not destroyed, since it has to carry on with the chosen account.
    EXPECT_FALSE(FrameIsVisible(dialog));
    const uint32_t chooser = FrameGetChild(login, choose);
    const uint32_t list = ActChooseAcctGetList(chooser);
    OnGameThread([&] { // the double click's first press selected it
        // Index 0 is Zed in the client's order, the alias looked for in the portal requests below.
        CtlFrameListSelectItem(list, 0);
        FrameNotify(CtlFrameListGetItemFrameId(list, 0), ACT_CHOOSE_ITEM_NOTIFY_DOUBLE_CLICK, 0, 0);
    });
    EXPECT_EQ(FrameGetChild(login, choose), 0u);
    EXPECT_TRUE(FrameIsVisible(dialog));
    EXPECT_NE(FrameGetChild(dialog, 11), 0u) << "the login dialog waits for the chosen account's result";
    // The failed first login already left a record 14, so the wait is for a further one and not
    // for any.
    const size_t before = Records(14).size();
    ASSERT_TRUE(PumpUntil([&] { return Records(14).size() > before; }));
    EXPECT_EQ(Records(14).back().Word(0), 0u);
    bool token = false;
    for (const PeerPortalRequest& request : PeerPortalRequests(m_portal))
        token |= request.body.find("<AccountAlias>Zed</AccountAlias>") != std::string::npos;
    EXPECT_TRUE(token);
    // The record can be stored before the dialog has reacted to it; a few rounds let the waiting
    // child close.
    Pump(3);
    EXPECT_EQ(FrameGetChild(dialog, 11), 0u);
}

TEST_F(ActLoginStepsTest, TheOtpTextFollowsTheKindAndOnlyLettersAndDigitsAreSent) {
    ASSERT_NO_FATAL_FAILURE(Start(false, true, PEER_PORTAL_TOTP));
    // Kind 4 has a text of its own; 5 is an example of the others, which share one.
    for (uintptr_t kind : {4u, 5u}) {
        SCOPED_TRACE(kind);
        const uint32_t dialog = Open(ActDlgPortalOtpProc, kind);
        std::u16string expected;
        OnGameThread([&] { expected = TextGet(kind == 4 ? ACT_OTP_TEXT_KIND_4 : ACT_OTP_TEXT_OTHER); });
        EXPECT_EQ(Coded(FrameGetChild(dialog, ACT_OTP_CHILD_TEXT), true), expected);
        OnGameThread([&] { FrameDestroy(dialog); });
    }

    // The portal waits for the password after the login's first step.
    const size_t before = Records(205).size();
    OnGameThread([&] { GcLoginPortal(m_account.loginName.c_str(), m_account.password.c_str(), nullptr); });
    ASSERT_TRUE(PumpUntil([&] { return Records(205).size() > before; }));
    // The first word of record 205 is the kind of password asked for, which is the dialog's create
    // parameter.
    const uint32_t dialog = Open(ActDlgPortalOtpProc, Records(205).back().Word(0));
    const uint32_t edit = FrameGetChild(dialog, ACT_OTP_CHILD_EDIT), submit = FrameGetChild(dialog, ACT_OTP_CHILD_SUBMIT);
    // The count doubles as the index of the next request: with 3 requests so far, the new one is
    // number 3, counting from 0.
    const size_t requests = PeerPortalRequests(m_portal).size();
    // Only the angle brackets are dropped; the letter between them stays.
    Type(edit, u"1<a>");
    EXPECT_EQ(EditText(edit), u"1a") << "markup never reaches the field";
    Type(edit, u"1\u00e9");
    // Whether the field itself takes the accented letter is left open. The refusal on submit is
    // checked only when it did.
    const bool kept = EditText(edit) == u"1\u00e9";
    Click(submit);
    Pump(5);
    if (kept) {
        EXPECT_EQ(PeerPortalRequests(m_portal).size(), requests) << "a letter outside a-z is refused before the portal";
        EXPECT_TRUE(FrameIsEnabled(submit));
    }
    Type(edit, u"12ab");
    Click(submit);
    // Waits for one request more than before, so the refused attempts above can't have sent one
    // unnoticed: the body checked below is the first new one.
    ASSERT_TRUE(PeerPortalWaitRequests(m_portal, (unsigned)requests + 1, 5000));
    EXPECT_NE(PeerPortalRequests(m_portal)[requests].body.find("<Otp>12ab</Otp>"), std::string::npos);
    // Disabled while the answer is on its way, so the password is not sent twice.
    EXPECT_FALSE(FrameIsEnabled(submit));
    // The login result closes the dialog.
    ASSERT_TRUE(Notified(7));
}

// ---- Account creation wizard ----

namespace {

// Keeps what the wizard asks for without sending anything. The answer is up to the test, which
// posts record 13 with the result it wants. One request adds two strings to sent.
struct CreateDouble {
    std::vector<std::u16string> sent; // address, then password, per request
    std::vector<uint32_t> cancels;
    // The two calls are captureless lambdas turned into function pointers, so they find the double
    // through this static.
    static inline CreateDouble* current = nullptr;
};
const ActCreateCalls s_createDouble = {
    [](const wchar* email, const wchar* password) {
        CreateDouble::current->sent.push_back(email);
        CreateDouble::current->sent.push_back(password);
    },
    [](uint32_t operation) { CreateDouble::current->cancels.push_back(operation); },
};

// Adds the wizard and its e-mail page to the login fixture. The request double is installed only
// by tests that call UseDouble; the others run the wizard's own calls.
class ActCreateTest : public ActLoginStepsTest {
protected:
    // The calls are put back before current is cleared, so none of them can run into a null
    // double, and the base then takes down the frames.
    void TearDown() override {
        ActCreateSetCallsForTest(nullptr);
        CreateDouble::current = nullptr;
        ActLoginStepsTest::TearDown();
    }
    void UseDouble() {
        CreateDouble::current = &m_double;
        ActCreateSetCallsForTest(&s_createDouble);
    }
    // The wizard (through the UI shell's procedure) moved on to the e-mail page.
    void OpenEmailPage() {
        const int32_t territory = -1;
        m_wizard = Open(UiAccountCreateProc, (uintptr_t)&territory);
        ASSERT_NE(m_wizard, 0u);
        const uint32_t next = FrameGetChild(m_wizard, ACT_CREATE_CHILD_NEXT);
        EXPECT_FALSE(FrameIsEnabled(next)) << "no next page until a new account is chosen";
        // Chooses a new account on the start page, which is what enables the next button.
        Click(FrameGetChild(FrameGetChild(m_wizard, ACT_CREATE_CHILD_LOGIN), ACT_CREATE_START_BTN_CREATE));
        ASSERT_TRUE(FrameIsEnabled(next));
        Click(next);
        m_page = FrameGetChild(m_wizard, ACT_CREATE_CHILD_EMAIL);
        ASSERT_NE(m_page, 0u);
        // Leaving the start page hides it and shows this one; both stay children of the wizard, so
        // going back can find them again.
        ASSERT_TRUE(FrameIsVisible(m_page));
        EXPECT_FALSE(FrameIsVisible(FrameGetChild(m_wizard, ACT_CREATE_CHILD_LOGIN)));
    }
    // Each field sends its own changed notification, so the rules run four times and pass through
    // mixed results. Images and buttons mean something only after the last field.
    void Fill(const wchar* email, const wchar* verify, const wchar* password, const wchar* passwordVerify) {
        Type(FrameGetChild(m_page, ACT_CR_EMAIL_EDIT), email);
        Type(FrameGetChild(m_page, ACT_CR_EMAIL_VERIFY_EDIT), verify);
        Type(FrameGetChild(m_page, ACT_CR_PASSWORD_EDIT), password);
        Type(FrameGetChild(m_page, ACT_CR_PASSWORD_VERIFY_EDIT), passwordVerify);
    }
    // Reads which image marks a rule. The rules' images have consecutive child codes from
    // ACT_CR_IMG_FIRST, in the order of the four fields.
    int32_t Image(unsigned rule) {
        int32_t index = -2;
        OnGameThread([&] { index = CtlImageListGetIndex(FrameGetChild(m_page, ACT_CR_IMG_FIRST + rule)); });
        return index;
    }
    uint32_t CreateButton() const { return FrameGetChild(m_wizard, ACT_CREATE_CHILD_CREATE); }

    CreateDouble m_double;
    uint32_t m_wizard = 0, m_page = 0;
};

} // namespace

TEST_F(ActCreateTest, TheRulesDecideTheImagesAndTheCreateButton) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    ASSERT_NO_FATAL_FAILURE(OpenEmailPage());
    EXPECT_FALSE(FrameIsEnabled(CreateButton()));
    struct RuleCase {
        const char16_t *email, *verify, *password, *passwordVerify;
        int32_t images[ACT_CR_RULES];
        bool create;
    };
    const int32_t V = ACT_CR_IMAGE_VALID, X = ACT_CR_IMAGE_INVALID;
    // A repeated field is valid only when it equals its first field and that field is valid too.
    // In the third case both passwords are the same six characters, yet both are marked invalid;
    // in the last one a single differing character fails only the repeat. One invalid mark is
    // enough to keep the create button disabled.
    const RuleCase cases[] = {
        {u"new@example.org", u"new@example.org", u"seven77", u"seven77", {V, V, V, V}, true},
        {u"new@example.org", u"New@example.org", u"seven77", u"seven77", {V, X, V, V}, false}, // case counts
        {u"new@example.org", u"new@example.org", u"six666", u"six666", {V, V, X, X}, false},   // 6 characters
        {u"new@example", u"new@example", u"seven77", u"seven77", {X, X, V, V}, false},         // no dot
        {u"new@example.org", u"new@example.org", u"seven77", u"seven78", {V, V, V, X}, false},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(std::string(c.verify, c.verify + std::char_traits<char16_t>::length(c.verify)));
        Fill(c.email, c.verify, c.password, c.passwordVerify);
        for (unsigned rule = 0; rule < ACT_CR_RULES; ++rule) EXPECT_EQ(Image(rule), c.images[rule]) << rule;
        EXPECT_EQ(FrameIsEnabled(CreateButton()) != 0, c.create);
    }
    // Back to the start page and forward again: the typed data stays.
    Click(FrameGetChild(m_wizard, ACT_CREATE_CHILD_PREV));
    EXPECT_FALSE(FrameIsVisible(m_page));
    Click(FrameGetChild(m_wizard, ACT_CREATE_CHILD_NEXT));
    EXPECT_TRUE(FrameIsVisible(m_page));
    // The address of the last case above: going back hid the page and did not rebuild it.
    EXPECT_EQ(EditText(FrameGetChild(m_page, ACT_CR_EMAIL_EDIT)), u"new@example.org");
}

// Every page has a way back, which Escape also clicks: Back from the e-mail page to the start page, Cancel
// from there closes the wizard (its parent hears 7) and logs out.
TEST_F(ActCreateTest, EveryPageHasAWayBackThatEscapeClicks) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    ASSERT_NO_FATAL_FAILURE(OpenEmailPage());
    const size_t states = Records(43).size();
    // The order matters: Back leads from the e-mail page to the start page, and Cancel is clicked
    // there.
    for (const uint32_t code : {(uint32_t)ACT_CREATE_CHILD_PREV, (uint32_t)ACT_CREATE_CHILD_CANCEL}) {
        SCOPED_TRACE(code);
        const uint32_t button = FrameGetChild(m_wizard, code);
        ASSERT_NE(button, 0u);
        EXPECT_TRUE(FrameIsVisible(button));
        EXPECT_TRUE(FrameIsEnabled(button));
        // Escape is not pressed here; the cancel style is what ties the key to the button, so the
        // style and the click are checked apart.
        EXPECT_NE(FrameTestStyles(button, CTL_BTN_STYLE_CANCEL), 0u);
        Click(button);
    }
    EXPECT_FALSE(FrameIsVisible(m_page));
    // One notice for two clicks: moving between pages tells the parent nothing, only closing does.
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].notifyId, 7u);
    EXPECT_TRUE(PumpUntil([&] { return Records(43).size() > states; })) << "logged out";
}

TEST_F(ActCreateTest, SuccessShows298AndACancelledRequestComesBackWithoutABox) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // Installed before the create button is clicked, so no real request goes out.
    UseDouble();
    ASSERT_NO_FATAL_FAILURE(OpenEmailPage());
    Fill(u"new@example.org", u"new@example.org", u"seven77", u"seven77");
    Click(CreateButton());
    ASSERT_EQ(m_double.sent.size(), 2u);
    EXPECT_EQ(m_double.sent[0], u"new@example.org");
    EXPECT_EQ(m_double.sent[1], u"seven77");
    EXPECT_FALSE(FrameIsEnabled(m_page)) << "disabled while the request runs";
    const uint32_t wait = FrameGetChild(m_wizard, ACT_CREATE_CHILD_WAIT);
    ASSERT_NE(wait, 0u);

    // Cancelled: the request's operation 0 is cancelled, its answer 1 re-enables without a box.
    OnGameThread([&] { FrameNotify(wait, 8, 0, 0); });
    EXPECT_EQ(m_double.cancels, std::vector<uint32_t>{0});
    // Cancelling does not end the wait by itself; the wizard is released when record 13 arrives,
    // and the value 1 in it means cancelled.
    PostRecord(13, 1);
    EXPECT_EQ(FrameGetChild(m_wizard, ACT_CREATE_CHILD_WAIT), 0u);
    EXPECT_TRUE(FrameIsEnabled(m_page));
    EXPECT_TRUE(m_boxes.empty());

    // Answered 0: the success box, whose close closes the wizard and logs out.
    Click(CreateButton());
    PostRecord(13, 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].code, (uint32_t)ACT_CREATE_CHILD_SUCCESS_BOX);
    std::u16string expected;
    OnGameThread([&] { expected = TextGet(ACT_CREATE_TEXT_SUCCESS); });
    EXPECT_EQ(m_boxes[0].coded, expected);
    const size_t states = Records(43).size();
    // The success box was only recorded, so a plain frame with its child code sends the closing 7.
    OnGameThread([&] { FrameNotify(FrameCreate(m_wizard, 0, ACT_CREATE_CHILD_SUCCESS_BOX, FrameDefProc, 0, nullptr), 7, 0, 0); });
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].notifyId, 7u);
    EXPECT_TRUE(PumpUntil([&] { return Records(43).size() > states; })) << "logged out";
}

TEST_F(ActCreateTest, TheBuiltRequestEndsInABoxNamingTheAccountSite) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    ASSERT_NO_FATAL_FAILURE(OpenEmailPage());
    Fill(u"new@example.org", u"new@example.org", u"seven77", u"seven77");
    // Without the double this runs the wizard's own request, which ends with result 84 in record
    // 13.
    Click(CreateButton());
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.empty(); }));
    EXPECT_EQ(Records(13).back().Word(0), 84u);
    EXPECT_EQ(m_boxes[0].code, (uint32_t)ACT_CREATE_CHILD_ERROR_BOX);
    std::u16string expected;
    // Builds the expected text the long way: the address comes as UTF-8 and has to be widened
    // before it goes into the box's text.
    OnGameThread([&] {
        char url[256] = {};
        UrlGet(10, sizeof(url), url);
        wchar wide[256];
        StrFromUtf8(wide, url, 256);
        expected = TextFormat(100278, 7, (const wchar*)wide);
    });
    EXPECT_EQ(m_boxes[0].coded, expected);
    EXPECT_EQ(FrameGetChild(m_wizard, ACT_CREATE_CHILD_WAIT), 0u);
    // Closing the box gives the page back.
    OnGameThread([&] { FrameNotify(FrameCreate(m_wizard, 0, ACT_CREATE_CHILD_ERROR_BOX, FrameDefProc, 0, nullptr), 7, 0, 0); });
    EXPECT_TRUE(FrameIsEnabled(m_page));
}
