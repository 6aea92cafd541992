// ActLoginTest.cpp: the login frame, dialog and control on real frames in the client context, against the
// account and portal peers with the in-memory credential store: the account-name suffix, the validity rules,
// the remember boxes, the saved password, and the login road's outcomes (boxes, cancel, logout, the saved
// credentials, e-mail validation, the rating notice).
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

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
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"
#include "Platform/Cred/PlatCredMemory.h"
#include "Platform/Locale/PlatLocaleFake.h"
#include "Platform/Registry/PlatRegistryLocal.h"
#include "Vq/Param/Param.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/UiError.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const ACT_IN_TEXTS[IN_TEXTS] = {"Tarnholm", "", "", "", "", "", "OK", "Cancel", "", "", "", "", "", "", ""};

// Children of the dialog and the control the tests reach.
enum : uint32_t {
    DLG_CODE = DLG_LOGIN + ACT_FR_LOGIN_DLG_CODE,
    DLG_CONTAINER = 1,
    DLG_BTN_LOGIN = 2,
    DLG_WAIT = 11,
    CTL_EDIT_ACCOUNT = 1,
    CTL_BTN_REMEMBER = 2,
    CTL_EDIT_PASSWORD = 4,
    CTL_BTN_REMEMBER_PASS = 5,
    EDIT_SUFFIX = 0,
};

struct ActBox {
    uint32_t parent, code;
    std::u16string coded; // message boxes
    uint32_t source, error; // error boxes
};

struct ActNotice {
    uint32_t notifyId;
    size_t recordsBefore; // how many records the client had posted when it came
    int32_t territory;    // notification 8: the territory it points to
};

class ActLoginTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        if (HasFatalFailure()) return;
        s_test = this;
        // The installation's registry (no territory in it) in the test's folder.
        for (const char* hive : {"/machine", "/user"}) std::filesystem::create_directories(m_folder + hive);
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, (m_folder + "/machine/").c_str());
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, (m_folder + "/user/").c_str());
        InResetForTests();
        InInit(ACT_IN_TEXTS, Guid{});
        OsCredSetStore(&m_store);
        PlatLocaleSetFake("en_US.UTF-8");
        DdiRecordInstall();
        m_device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"ActLoginTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        static const ActLoginCalls calls = {RecordMessageBox, RecordErrorBox};
        ActLoginSetCallsForTest(&calls);
    }
    void TearDown() override {
        if (m_context) {
            OnGameThread([this] {
                if (m_frames) FrameSystemShutdown();
            });
        }
        GcTest::TearDown();
        if (m_device) HandleClose(m_device);
        DdiRecordUninstall();
        ActLoginSetCallsForTest(nullptr);
        PrefResetForTest();
        PrefSetSeams(nullptr);
        OsCredSetStore(nullptr);
        InResetForTests();
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, nullptr);
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, nullptr);
        PlatLocaleSetFake(nullptr);
        ParamSetFlag(PARAM_AUTOLOGIN, 0);
        ParamSetString(PARAM_EMAIL, u"");
        s_test = nullptr;
    }

    // The peers and the client; the preferences and the frame system on the game thread. With connect, the
    // account connection is up (its hello value known) before the test goes on.
    void Start(const PeerAuthOptions& options = PeerAuthOptions{7, 99}, bool connect = true) {
        StartPeer(options);
        UseFixedServer();
        StartClient();
        StartPortal();
        OnGameThread([this] {
            PrInitialize();
            FrameSystemInit(m_device);
            m_frames = true;
            m_parent = FrameCreate(0, 0, 5, ParentProc, 0, nullptr);
        });
        if (connect) {
            ASSERT_TRUE(PumpUntil([this] { return Has(10); }));
        }
    }
    void CreateFrame() {
        OnGameThread([this] { m_login = FrameCreate(m_parent, 128, 0, ActFrLoginProc, 0, u"ActFrLogin"); });
        ASSERT_NE(m_login, 0u);
    }

    uint32_t Dialog() const { return FrameGetChild(m_login, DLG_CODE); }
    uint32_t Container() const { return FrameGetChild(Dialog(), DLG_CONTAINER); }
    uint32_t Control() {
        uint32_t page = 0;
        OnGameThread([&] { page = ActCtlLoginGetPage(Container()); });
        return page;
    }
    uint32_t Account() { return FrameGetChild(Control(), CTL_EDIT_ACCOUNT); }
    uint32_t Password() { return FrameGetChild(Control(), CTL_EDIT_PASSWORD); }

    // Text put into an edit as the player's typing: the edit's text, then its change notification.
    void Type(uint32_t edit, const wchar* text) {
        OnGameThread([&] {
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)text, nullptr);
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        });
    }
    uint32_t EditLength(uint32_t edit) {
        uint32_t length = 0;
        OnGameThread([&] { FrameSendMsg(edit, CTL_EDIT_MSG_GET_TEXT_LENGTH, 0, &length); });
        return length;
    }
    // The name and the password the control hands over.
    std::pair<std::u16string, std::u16string> Credentials() {
        wchar buffer[ACT_CTL_LOGIN_CREDENTIAL_CHARS];
        OnGameThread([&] {
            FrameSendMsg(Container(), ACT_CTL_LOGIN_MSG_GET_CREDENTIALS, (uintptr_t)buffer, nullptr);
        });
        return {buffer, buffer + ACT_CTL_LOGIN_NAME_CHARS};
    }
    uint32_t Valid() {
        uint32_t valid = 0;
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
        const size_t before = Records(ACT_REC_CRED_WRITE).size();
        OnGameThread([&] { GcCredentialsWrite(name, password); });
        ASSERT_TRUE(PumpUntil([&] { return Records(ACT_REC_CRED_WRITE).size() > before; }));
        ASSERT_EQ(Records(ACT_REC_CRED_WRITE).back().Word(0), 0u);
    }
    // Name and password typed, then the login button.
    void LogInAs(const wchar* name, const wchar* password) {
        Type(Account(), name);
        Type(Password(), password);
        Click(FrameGetChild(Dialog(), DLG_BTN_LOGIN));
    }
    bool Notified(uint32_t notifyId) {
        return PumpUntil([&] {
            for (const ActNotice& notice : m_notices)
                if (notice.notifyId == notifyId) return true;
            return false;
        });
    }
    bool Boxed() {
        return PumpUntil([&] { return !m_boxes.empty(); });
    }
    void PostRecord(uint32_t type, int32_t value) {
        OnGameThread([&] { GcPost(type, &value, sizeof(value)); });
        Pump(2);
    }

    static uint32_t RecordMessageBox(uint32_t parent, uint32_t code, const wchar* coded, bool, bool) {
        s_test->m_boxes.push_back({parent, code, coded, 0, 0});
        return 0;
    }
    static uint32_t RecordErrorBox(uint32_t parent, uint32_t code, uint32_t source, const UiErrorRecord* record) {
        s_test->m_boxes.push_back({parent, code, {}, source, record->code});
        return 0;
    }
    static int32_t BoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        return FrameCallBaseProc(hdr, msg, result);
    }
    static int32_t ParentProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        if (hdr->msgId == FRAME_MSG_NOTIFY && s_test) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            if (record->childCode == 0 && record->notifyId >= ACT_FR_LOGIN_NOTIFY_DONE)
                s_test->m_notices.push_back(
                    {record->notifyId, g_gcRecords.size(),
                     record->notifyId == ACT_FR_LOGIN_NOTIFY_CREATE && record->wparam ? *(const int32_t*)record->wparam
                                                                                       : 0});
        }
        return FrameCallBaseProc(hdr, msg, result);
    }

    static inline ActLoginTest* s_test = nullptr;
    CPlatCredMemoryStore m_store;
    PrefSeams m_prefSeams{};
    HGrDevice m_device = nullptr;
    bool m_frames = false;
    uint32_t m_parent = 0, m_login = 0;
    std::vector<ActBox> m_boxes;
    std::vector<ActNotice> m_notices;
};

} // namespace

// ---- The control ----

TEST_F(ActLoginTest, TheSuffixFollowsTheLanguageTheAtSignAndTheTerritory) {
    ASSERT_NO_FATAL_FAILURE(Start());
    OnGameThread([] { TextSetLanguage(1); }); // Korean
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    Type(Account(), u"player");
    const uint32_t suffix = FrameGetChild(Account(), EDIT_SUFFIX);
    ASSERT_NE(suffix, 0u);
    EXPECT_EQ(FrameGetUserData(suffix), 1u);
    EXPECT_EQ(Credentials().first, u"player@pelmora");

    Type(Account(), u"player@example.org");
    EXPECT_EQ(FrameGetChild(Account(), EDIT_SUFFIX), 0u);
    EXPECT_EQ(Credentials().first, u"player@example.org");

    Type(Account(), u"player");
    OnGameThread([&] { FrameSendMsg(Container(), ACT_CTL_LOGIN_MSG_SET_TERRITORY, 2, nullptr); });
    ASSERT_NE(FrameGetChild(Account(), EDIT_SUFFIX), 0u);
    EXPECT_EQ(FrameGetUserData(FrameGetChild(Account(), EDIT_SUFFIX)), 6u);
    EXPECT_EQ(Credentials().first, u"player@china-cnc");
}

TEST_F(ActLoginTest, ValidityNeedsANameAndAPasswordUnlessTheNameIsADomainAccount) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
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
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        Type(Account(), c.name);
        Type(Password(), c.password);
        EXPECT_EQ(Valid(), c.valid);
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(Dialog(), DLG_BTN_LOGIN)), c.valid);
    }
}

TEST_F(ActLoginTest, TheRememberBoxesCoupleBothWays) {
    ASSERT_NO_FATAL_FAILURE(Start());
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
    ASSERT_NO_FATAL_FAILURE(Save(m_account.loginName.c_str(), m_account.password.c_str()));
    SetFlag(ACT_PREF_SAVE_PASSWORD, 1);
    SetFlag(ACT_PREF_EMAIL_ADDRESS, 1);

    // The name given differs in case: the password must be typed.
    ParamSetString(PARAM_EMAIL, u"player@example.org");
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    ASSERT_TRUE(PumpUntil([&] { return FrameIsEnabled(Password()) != 0; }));
    EXPECT_EQ(Valid(), 0u);
    EXPECT_EQ(Credentials().second, u"");
    OnGameThread([&] { FrameDestroy(m_login); });

    // The exact name: the saved password stands in until the player types; with "autologin" the login runs.
    ParamSetFlag(PARAM_AUTOLOGIN, 1);
    ParamSetString(PARAM_EMAIL, m_account.loginName.c_str());
    const size_t reads = Records(ACT_REC_CRED_READ).size();
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    ASSERT_TRUE(PumpUntil([&] { return Records(ACT_REC_CRED_READ).size() > reads; }));
    EXPECT_EQ(Credentials().second, m_account.password);
    EXPECT_NE(FrameGetChild(Dialog(), DLG_WAIT), 0u) << "control 8 started the login";
    ASSERT_TRUE(Notified(ACT_FR_LOGIN_NOTIFY_DONE));
}

TEST_F(ActLoginTest, TypingDropsTheSavedPassword) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Save(m_account.loginName.c_str(), m_account.password.c_str()));
    SetFlag(ACT_PREF_SAVE_PASSWORD, 1);
    SetFlag(ACT_PREF_EMAIL_ADDRESS, 1);
    ParamSetString(PARAM_EMAIL, m_account.loginName.c_str());
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    ASSERT_TRUE(PumpUntil([&] { return FrameIsEnabled(Password()) != 0; }));
    EXPECT_EQ(Valid(), 1u);
    EXPECT_EQ(EditLength(Password()), 0u) << "a saved password is never shown";
    Type(Account(), u"other@example.org");
    EXPECT_EQ(Valid(), 0u);
    EXPECT_EQ(Credentials().second, u"");
}

// ---- The login road against the peers ----

TEST_F(ActLoginTest, ABareNameShowsBox1276AndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    LogInAs(u"Player", u"secret");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].parent, Dialog());
    EXPECT_EQ(m_boxes[0].code, 12u);
    std::u16string expected;
    OnGameThread([&] { expected = TextFormat(1276, 7, u"player"); });
    EXPECT_EQ(m_boxes[0].coded, expected);
    EXPECT_EQ(FrameGetChild(Dialog(), DLG_WAIT), 0u);
    EXPECT_FALSE(FrameIsEnabled(Dialog())) << "disabled until the box is closed";
    Pump(5);
    EXPECT_TRUE(PeerPortalRequests(m_portal).empty());
    EXPECT_FALSE(Has(ACT_REC_LOGIN));

    // The box closed (7, or 8 after a re-authentication): enabled again, the password to be typed afresh.
    uint32_t box = 0;
    OnGameThread([&] { box = FrameCreate(Dialog(), 0, 12, BoxProc, 0, nullptr); });
    for (unsigned answer : {7u, 8u}) {
        SCOPED_TRACE(answer);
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
    OnGameThread([&] { FrameNotify(wait, 8, 0, 0); });
    ASSERT_TRUE(PumpUntil([&] { return Has(ACT_REC_LOGIN); }));
    EXPECT_EQ(Records(ACT_REC_LOGIN).back().Word(0), 1u);
    Pump(2);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(FrameGetChild(Dialog(), DLG_WAIT), 0u);
    EXPECT_TRUE(FrameIsEnabled(Dialog()));
    EXPECT_EQ(EditLength(Password()), 0u);
    EXPECT_EQ(Credentials().first, m_account.loginName);
}

struct ActErrorCase {
    uint32_t loginError;
    bool byMessage3;
    uint32_t boxCode, shown;
    bool enabled;
    unsigned logouts;
};

class ActLoginErrorTest : public ActLoginTest, public ::testing::WithParamInterface<ActErrorCase> {};

TEST_P(ActLoginErrorTest, ServerErrorsBecomeBoxes) {
    const ActErrorCase& c = GetParam();
    PeerAuthOptions options = {7, 99};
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
    EXPECT_TRUE(PumpUntil([&] {
        unsigned count = 0;
        for (uint32_t id : PeerAuthReceived(m_peer)) count += id == 13;
        return count == c.logouts;
    }));
    EXPECT_TRUE(m_notices.empty());
}

INSTANTIATE_TEST_SUITE_P(Errors, ActLoginErrorTest,
                         ::testing::Values(ActErrorCase{3039, false, 10, 247, true, 0}, // shown as 247, enabled
                                           ActErrorCase{8, true, 12, 8, false, 1},      // logged out first
                                           ActErrorCase{45, false, 12, 45, false, 0}));

class ActLoginSuccessTest : public ActLoginTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ActLoginSuccessTest, StoresTheEmailByTheRememberFlagAndDeletesUnsavedCredentials) {
    const uint32_t remember = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Save(u"old@example.org", u"old secret"));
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
    EXPECT_EQ(email, remember ? m_account.loginName : u"");
    EXPECT_EQ(method, 1u);
    // "SavePassword" is clear: the saved login is deleted, and only then is the login complete.
    ASSERT_TRUE(Has(ACT_REC_CRED_DELETE));
    EXPECT_EQ(Records(ACT_REC_CRED_DELETE).back().Word(0), 0u);
    EXPECT_EQ(m_store.deletes, 1u);
    size_t deletedAt = 0;
    for (size_t i = 0; i < g_gcRecords.size(); ++i)
        if (g_gcRecords[i].type == ACT_REC_CRED_DELETE) deletedAt = i + 1;
    EXPECT_LE(deletedAt, m_notices.back().recordsBefore);
    EXPECT_FALSE(FrameIsEnabled(m_login));
}

INSTANTIATE_TEST_SUITE_P(Remember, ActLoginSuccessTest, ::testing::Values(0u, 1u));

TEST_F(ActLoginTest, ARefusedSaveIsLoggedAndTheLoginGoesOn) {
    ASSERT_NO_FATAL_FAILURE(Start());
    SetFlag(ACT_PREF_SAVE_PASSWORD, 1);
    SetFlag(ACT_PREF_EMAIL_ADDRESS, 1);
    m_store.available = false;
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    ASSERT_TRUE(PumpUntil([&] { return FrameIsEnabled(Password()) != 0; }));
    CLogRecorder log;
    LogInAs(m_account.loginName.c_str(), m_account.password.c_str());
    ASSERT_TRUE(Notified(ACT_FR_LOGIN_NOTIFY_DONE));
    EXPECT_EQ(Records(ACT_REC_CRED_WRITE).back().Word(0), 255u);
    EXPECT_EQ(log.Count(LOG_ERROR, "Failed to store credentials, resetting save password flag"), 1u);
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
    const size_t reads = Records(ACT_REC_CRED_READ).size();
    OnGameThread([] { GcCredentialsRead(); });
    ASSERT_TRUE(PumpUntil([&] { return Records(ACT_REC_CRED_READ).size() > reads; }));
    const GcRecord read = Records(ACT_REC_CRED_READ).back();
    ASSERT_GE(read.data.size(), 334u);
    EXPECT_EQ(std::u16string((const char16_t*)(read.data.data() + 4)).substr(0, 64), m_account.loginName);
    EXPECT_EQ(std::u16string((const char16_t*)(read.data.data() + 132)), m_account.password);
}

TEST_F(ActLoginTest, Kind3OpensTheValidationDialogAndLeavesTheCredentials) {
    m_account.value20 = 3;
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    LogInAs(m_account.loginName.c_str(), m_account.password.c_str());
    const uint32_t validation = DLG_VALIDATION_ERROR + ACT_FR_LOGIN_DLG_CODE;
    ASSERT_TRUE(PumpUntil([&] { return FrameGetChild(m_login, validation) != 0; }));
    EXPECT_FALSE(FrameIsShown(Dialog()));
    Pump(5);
    EXPECT_FALSE(Has(ACT_REC_CRED_WRITE));
    EXPECT_FALSE(Has(ACT_REC_CRED_DELETE));
    EXPECT_TRUE(m_notices.empty());

    // Declining the validation logs out and shows the login dialog again.
    OnGameThread([&] { FrameNotify(FrameGetChild(m_login, validation), 8, 0, 0); });
    EXPECT_EQ(FrameGetChild(m_login, validation), 0u);
    EXPECT_TRUE(FrameIsShown(Dialog()));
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
    OnGameThread([&] { FrameNotify(Dialog(), ACT_DLG_LOGIN_NOTIFY_PORTAL, 5, 0); });
    const uint32_t first = FrameGetChild(m_login, portal);
    ASSERT_NE(first, 0u);
    EXPECT_FALSE(FrameIsShown(Dialog()));
    OnGameThread([&] { FrameNotify(Dialog(), ACT_DLG_LOGIN_NOTIFY_PORTAL, 5, 0); });
    EXPECT_EQ(FrameGetChild(m_login, portal), first);
    EXPECT_EQ(log.Count(LOG_ERROR, "FrOnLoginDialog"), 1u);

    // A second dialog of one row is dropped too.
    const uint32_t choose = DLG_CHOOSE_ACCOUNT + ACT_FR_LOGIN_DLG_CODE;
    OnGameThread([&] { FrameNotify(Dialog(), 10, 0, 0); });
    const uint32_t chooser = FrameGetChild(m_login, choose);
    ASSERT_NE(chooser, 0u);
    EXPECT_EQ(FrameGetChild(m_login, portal), 0u) << "the account choice replaces the portal dialog";
    OnGameThread([&] { FrameNotify(Dialog(), 10, 0, 0); });
    EXPECT_EQ(FrameGetChild(m_login, choose), chooser);
    EXPECT_EQ(log.Count(LOG_ERROR, "FrOpenDialog"), 1u);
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
    ASSERT_NO_FATAL_FAILURE(Start(options, false));
    ASSERT_NO_FATAL_FAILURE(CreateFrame()); // before the server's hello: the locale's territory 1
    const uint32_t codes[] = {ACT_FR_LOGIN_CHILD_RATING, ACT_FR_LOGIN_CHILD_RATING_REASON,
                              ACT_FR_LOGIN_CHILD_RATING_TEXT};
    for (uint32_t code : codes) EXPECT_NE(FrameGetChild(m_login, code), 0u) << code;

    ASSERT_TRUE(PumpUntil([&] { return Has(ACT_REC_SERVER_HELLO); }));
    Pump(2);
    for (uint32_t code : codes) EXPECT_EQ(FrameGetChild(m_login, code), 0u) << code;

    PostRecord(ACT_REC_SERVER_HELLO, 1);
    const uint32_t rebuilt = FrameGetChild(m_login, ACT_FR_LOGIN_CHILD_RATING);
    ASSERT_NE(rebuilt, 0u);
    PostRecord(ACT_REC_SERVER_HELLO, 1);
    EXPECT_EQ(FrameGetChild(m_login, ACT_FR_LOGIN_CHILD_RATING), rebuilt) << "built once";
}

TEST_F(ActLoginTest, AShortRecordIsDroppedWithAnErrorLine) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    CLogRecorder log;
    LogInAs(m_account.loginName.c_str(), m_account.password.c_str());
    OnGameThread([] {
        const uint16_t half = 0;
        GcPost(ACT_REC_LOGIN, &half, sizeof(half));
        GcPost(ACT_REC_SERVER_HELLO, &half, sizeof(half));
    });
    ASSERT_TRUE(Notified(ACT_FR_LOGIN_NOTIFY_DONE)) << "the real result still completes the login";
    EXPECT_EQ(log.Count(LOG_ERROR, "DlgOnLogin"), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "FrOnPosted"), 1u);
}

TEST_F(ActLoginTest, CreateAndResetReachTheSceneWithTheEffectiveTerritory) {
    PlatLocaleSetFake("ko_KR.UTF-8"); // the locale's territory 1 until the server's is known
    PeerAuthOptions options = {7, 0};
    ASSERT_NO_FATAL_FAILURE(Start(options, false));
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    const uint32_t create = FrameGetChild(Dialog(), 3);
    OnGameThread([&] { FrameSendMsg(create, CTLTEXTBTN_MSG_CLICK, 0, nullptr); });
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].notifyId, ACT_FR_LOGIN_NOTIFY_CREATE);
    EXPECT_EQ(m_notices[0].territory, 1);
    ASSERT_TRUE(PumpUntil([&] { return Has(ACT_REC_SERVER_HELLO); }));
    Pump(2);
    OnGameThread([&] { FrameSendMsg(create, CTLTEXTBTN_MSG_CLICK, 0, nullptr); });
    ASSERT_EQ(m_notices.size(), 2u);
    EXPECT_EQ(m_notices[1].territory, 0) << "the server's territory once announced";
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
    const TerritoryCase cases[] = {{0, 0, false, u""}, {7, 1, true, u"@china-ct"}};
    ASSERT_NO_FATAL_FAILURE(Start());
    for (const TerritoryCase& c : cases) {
        SCOPED_TRACE(c.language);
        OnGameThread([&] { TextSetLanguage(c.language); });
        ASSERT_NO_FATAL_FAILURE(CreateFrame());
        const uint32_t list = FrameGetChild(Dialog(), 4);
        int32_t selected = -1;
        OnGameThread([&] { FrameSendMsg(list, CTL_DROPLIST_MSG_GET_SELECTION, 0, &selected); });
        EXPECT_EQ(selected, c.item);
        EXPECT_EQ(FrameIsShown(list) != 0, c.shown);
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
    const uint32_t before = Account();
    EXPECT_EQ(FrameTestStyles(before, CTL_EDIT_STYLE_PASSWORD), 0u);
    OnGameThread([&] {
        PrSetFlag(ACT_PREF_HIDE_ACCOUNT_NAME, 1);
        const PrefMsg change = {ACT_PREF_HIDE_ACCOUNT_NAME, 1};
        FrameBroadcastMsg(PREF_MSG_FLAG, (uintptr_t)&change, nullptr);
    });
    const uint32_t after = Account();
    ASSERT_NE(after, 0u);
    EXPECT_NE(after, before);
    EXPECT_EQ(FrameTestStyles(after, CTL_EDIT_STYLE_PASSWORD), (uint32_t)CTL_EDIT_STYLE_PASSWORD);
    EXPECT_EQ(Credentials().first, u"player@example.org");
}

// ---- The announcement panel ----

namespace {

// The headers of the panel's items, in list order, as their marked-up texts hold them.
std::vector<std::u16string> MotdHeaders(uint32_t login) {
    std::vector<std::u16string> headers;
    const uint32_t motd = FrameGetChild(login, ACT_FR_LOGIN_CHILD_MOTD);
    const uint32_t list = motd ? CtlViewGetPage(FrameGetChild(motd, ACT_MOTD_CHILD_LIST)) : 0;
    if (!list) return headers;
    for (uint32_t code = 0;; ++code) {
        const uint32_t item = CtlFrameListGetItemFrameId(list, code);
        if (!item) break;
        TArray<wchar> coded;
        CtlTextMlGetCodedText(FrameGetChild(item, ACT_MOTD_ITEM_CHILD_HEADER), &coded);
        headers.emplace_back(coded.Ptr() ? coded.Ptr() : u"");
    }
    return headers;
}

bool MotdHas(const std::vector<std::u16string>& headers, const std::u16string& text) {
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
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(m_login, ACT_FR_LOGIN_CHILD_MOTD)), 0.0f);

    // The server's territory (record 10) rebuilds it: the rotations' rows at least.
    ASSERT_TRUE(PumpUntil([this] { return Has(ACT_REC_SERVER_HELLO); }));
    Pump(2);
    OnGameThread([&] { headers = MotdHeaders(m_login); });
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
    ASSERT_EQ(headers.size(), builtIn + 1);
    EXPECT_TRUE(MotdHas({headers[0]}, u"Fresh news"));
    EXPECT_FALSE(MotdHas(headers, u"Korean news"));
    EXPECT_FALSE(MotdHas(headers, u"filter words"));
}
