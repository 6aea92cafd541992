// UiErrorTest.cpp: the error texts decoded against fixture string files (every id names itself and its
// parameters): codes, sources and their records, bans, territories, addresses with the reconnect record,
// names shown as plain text; and the boxes over real frames: their dialogs, styles and answers, the link
// that opens its page and keeps the box, the question, restart (through the program-start seam) and
// re-authentication boxes.
#include "Vq/Ui/UiError.h"

#include "Vq/Ui/Account/UiAccountReauth.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Tests/UiErrorTestText.h"
#include "Vq/Ui/UiServices.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Vq/Mission/Cli/MissionCliTravel.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Pref/PrefLocal.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Frame/Tests/FrameInputTest.h"

#include "Base/Rtl/Product.h"
#include "Base/Rtl/StandIn.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Url.h"
#include "Platform/Path/PlatPath.h"
#include "Platform/Process/PlatProcessLocal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// The preference flag that makes account names show as asterisks.
constexpr uint32_t UI_ERROR_TEST_PREF_HIDE_NAME = 107;

// Parses a test address. The text is widened one character at a time, which suits the plain ASCII
// used here, and text that doesn't parse fails the test at once.
NetAddr UiErrorTestAddr(const char* text) {
    NetAddr addr;
    std::u16string wide(text, text + strlen(text));
    EXPECT_TRUE(NetAddrFromString(&addr, wide.c_str(), 6112));
    return addr;
}

void UiErrorTestSetName(UiErrorRecord* record, const char16_t* name) {
    // The whole array is zeroed first, so a shorter name leaves nothing of an earlier one behind
    // it.
    memset(record->name, 0, sizeof(record->name));
    for (unsigned i = 0; name[i] && i < UI_ERROR_NAME_CHARS; ++i) record->name[i] = name[i];
}

// Answers every program start of its life with answer (0: it runs; else the errno value it fails with) and
// records what was to start, with the patch lock in a runtime folder of its own.
class UiErrorTestRestart {
public:
    // One program start as the process layer asked for it, copied into strings because the
    // pointers belong to the caller. A null mark is kept as an empty string.
    struct Start {
        std::string path, mark;
        std::vector<std::string> argv;
    };
    // Static because the spawn hook is a plain function pointer: its lambda can't capture the
    // object. The constructor clears the list, so two of these must not be alive together.
    static inline std::vector<Start> s_started;
    static inline int s_answer;

    explicit UiErrorTestRestart(int answer) {
        s_answer = answer;
        s_started.clear();
        std::string folder = (std::filesystem::temp_directory_path() / "UiErrorTest.XXXXXX").string();
        // mkdtemp fills in the X characters in place. If it fails, m_runtime stays empty and the
        // destructor has nothing to remove.
        if (mkdtemp(folder.data())) m_runtime = folder;
        const char* old = getenv("XDG_RUNTIME_DIR");
        m_hadRuntime = old != nullptr;
        // Copied before setenv runs, since changing the variable may invalidate the pointer that
        // getenv returned.
        if (old) m_oldRuntime = old;
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
        PlatProcessTestSetSpawn([](const char* path, const char* const* argv, const char* mark) {
            Start start = {path, mark ? mark : "", {}};
            // The argument list ends with a null pointer and carries no count.
            for (const char* const* arg = argv; *arg; ++arg) start.argv.push_back(*arg);
            s_started.push_back(start);
            return s_answer;
        });
    }
    // Undoes the constructor: the real spawn comes back, then the environment, then the folder
    // goes.
    ~UiErrorTestRestart() {
        PlatProcessTestSetSpawn(nullptr);
        // A variable that was unset is removed again, not set to an empty string, which programs
        // may treat differently.
        if (m_hadRuntime)
            setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        // With an error code remove_all reports failure instead of throwing, which would end the
        // program if it happened inside a destructor.
        std::error_code error;
        if (!m_runtime.empty()) std::filesystem::remove_all(m_runtime, error);
    }
    // A copy would restore the environment and remove the folder a second time.
    UiErrorTestRestart(const UiErrorTestRestart&) = delete;
    UiErrorTestRestart& operator=(const UiErrorTestRestart&) = delete;

private:
    std::string m_runtime, m_oldRuntime;
    bool m_hadRuntime = false;
};

// Stores a valid reconnect record naming address (archive file 11 of the default archive).
void UiErrorTestStoreReconnect(const NetAddr& address) {
    MissionReconnectRecord record = {};
    // This build's number and the present minute make the record current, so the code that reads
    // it accepts its address.
    record.build = ExeGetBuildNumber();
    record.minutes = TimeGetMinutes();
    memcpy(record.address, &address, sizeof(address));
    uint8_t bytes[MISSION_RECONNECT_BYTES];
    MissionCliReconnectPack(record, bytes);
    PackWriteArchiveFile(nullptr, MISSION_RECONNECT_FILE, std::vector<uint8_t>(bytes, bytes + sizeof(bytes)));
}

// For tests of the texts alone, without frames: the preferences run on seams and the fixture
// strings are registered, so that a decoded text spells out its id and parameters.
class UiErrorText : public testing::Test {
protected:
    void SetUp() override {
        PrefResetForTest();
        m_seams = PrefGetSeams();
        m_seams.localCopyPath = u"UiErrorTestMissing.dat";
        m_seams.setTimer = [](uint32_t, uint32_t) {};
        m_seams.killTimer = [](uint32_t) {};
        m_seams.broadcast = [](uint32_t, const PrefMsg*) {};
        m_seams.isPlayback = [] { return 0u; };
        // The seams go in before PrInitialize, so that it already uses the missing file and the
        // idle timers.
        PrefSetSeams(&m_seams);
        PrInitialize();
        UiErrorTestAddTexts(&m_pack);
        m_pack.Register();
    }
    void TearDown() override {
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    std::string Shown(const wchar* coded) { return UiErrorTestShown(&m_pack, coded); }
    std::string ForSource(uint32_t source, const UiErrorRecord& record, uint32_t* displayCode = nullptr) {
        // Starts at a value no case expects, so a call that forgets to write the display code
        // fails the comparison instead of passing by chance.
        uint32_t code = 0xDEAD;
        const std::string shown = Shown(UiErrorGetTextForSource(source, &record, &code));
        if (displayCode) *displayCode = code;
        return shown;
    }

    PrefSeams m_seams;
    CTextTestPack m_pack{UI_ERROR_TEST_STRINGS_PER_FILE, 0};
};

} // namespace

TEST_F(UiErrorText, ErrorCodesByTheTable) {
    struct Case {
        uint32_t code;
        const char* shown;
    };
    // An expected text is the string's id with its parameters in brackets, so 81872(81862) is
    // string 81872 with string 81862 put into it. Unknown codes give 1272.
    static const Case
        cases[] =
            {
                {0, "1272"},           {1, "1272"},   {2, "1272"},    {3, "1262"},
                {241, "1262"},         {242, "1272"}, {253, "79604"}, {254, "1272"},
                {7, "1257"},           {58, "79601"}, {45, "1271"},   {128, "81872(81862)"},
                {167, "31413(31412)"}, {259, "1272"}, // 256 + 3: a code is never cut to its low byte
                {0xFFFFFFFF, "1272"},
            };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Starts true, so the check below proves that the call itself cleared it.
        bool shown = true;
        EXPECT_EQ(Shown(UiErrorGetText(c.code, nullptr, &shown)), c.shown);
        EXPECT_FALSE(shown);
    }
}

TEST_F(UiErrorText, BansCountHoursRoundedUpAndArePermanentFrom8760) {
    struct Case {
        uint32_t duration, type;
        const char* shown;
    };
    // Minutes are rounded up to hours: 60 gives 1, 61 gives 2, and 525541, one minute past 8759
    // hours, gives 8760 and so the permanent text. The hours fill the fourth parameter, which is
    // why three bars come before them.
    static const Case cases[] = {
        {0, 1, "1271"},
        {1, 1, "1319(|||1)"},
        {60, 1, "1319(|||1)"},
        {61, 1, "1319(|||2)"},
        {8759 * 60, 2, "1321(|||8,759)"},
        {8759 * 60 + 1, 2, "1310"}, // 8760 hours: permanent, type 2 has no permanent text of its own
        {8759 * 60 + 1, 4, "1315"},
        {0xFFFFFFFF, 7, "1307"}, // no wrap to a short ban near 2^32 minutes
        {600, 25, "79423(81877|||10)"},
        {120, 29, "88053(|||2)"},
        {1000000, 30, "88053"},
        {120, 99, "1323(|||2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " " << c.type);
        EXPECT_EQ(Shown(UiErrorBanText(c.duration, c.type)), c.shown);
    }
}

TEST_F(UiErrorText, SourcesRefineTheirCodes) {
    struct Case {
        uint32_t source, code, subCode, flag;
        const char* shown;
        uint32_t displayCode;
    };
    // For codes 175 and 179 with a sub-code the display code is code times 10000 plus sub-code, so
    // 175 and 1050 show as 1751050 even when the text falls back to 1272. Code 7 ignores its
    // sub-code and stays 7.
    static const Case cases[] = {
        {UI_ERROR_SOURCE_LOGIN, 32, 0, 0, "1261", 32},
        {UI_ERROR_SOURCE_LOGIN, 45, 0, 0, "1319(|||2)", 45}, // the record's ban: 61 minutes of type 1
        {UI_ERROR_SOURCE_LOGIN, 225, 0, 0, "81873(81864)", 225},
        {UI_ERROR_SOURCE_LOGIN, 249, 0, 0, "1272", 249},
        {UI_ERROR_SOURCE_LOGIN, 5, 0, 0, "1258", 5},
        {UI_ERROR_SOURCE_ACCOUNT_CREATE, 22, 0, 0, "1270(<quote=4>Rook)", 22},
        {UI_ERROR_SOURCE_ACCOUNT_NAME, 70, 0, 0, "1252", 70},
        {UI_ERROR_SOURCE_PASSWORD_RESET, 67, 0, 0, "1278(<quote=4>Rook)", 67},
        {UI_ERROR_SOURCE_PLAY, 19, 0, 0, "1289", 19},
        {UI_ERROR_SOURCE_PLAY, 19, 0, 1, "1290", 19},
        {UI_ERROR_SOURCE_CHAR_RENAME, 29, 0, 0, "1274(<quote=4>Rook)", 29},
        {UI_ERROR_SOURCE_CHAR_RENAME, 232, 0, 0, "1272", 232}, // only the paid rename knows 232
        {UI_ERROR_SOURCE_CHAR_PAID_RENAME, 232, 0, 0, "88054(<quote=4>Rook)", 232},
        {UI_ERROR_SOURCE_STORE, 173, 0, 0, "40825", 173},
        {UI_ERROR_SOURCE_STORE, 175, 1050, 0, "1272", 1751050}, // a sub-code without text
        {UI_ERROR_SOURCE_STORE, 175, 1001, 0, "39379", 1751001},
        {UI_ERROR_SOURCE_STORE, 175, 1008, 0, "39386", 1751008},
        {UI_ERROR_SOURCE_PLATFORM, 179, 1346, 0, "81472", 1791346},
        {UI_ERROR_SOURCE_PLATFORM, 179, 1347, 0, "1272", 1791347},
        {UI_ERROR_SOURCE_PLATFORM, 179, 1131, 0, "38529", 1791131},
        {UI_ERROR_SOURCE_STORE, 7, 1001, 0, "1257", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " " << c.code << " " << c.subCode);
        UiErrorRecord record = {};
        record.code = c.code;
        record.subCode = c.subCode;
        record.flag = c.flag;
        // The same ban is in each record, but it shows just where the text uses it: the log-in's
        // code 45 turns 61 minutes into 2 hours.
        record.duration = 61;
        record.type = 1;
        UiErrorTestSetName(&record, u"Rook");
        // Starts at 0 and is compared for each case, so the number shown to the player is checked
        // along with its text.
        uint32_t displayCode = 0;
        EXPECT_EQ(ForSource(c.source, record, &displayCode), c.shown);
        EXPECT_EQ(displayCode, c.displayCode);
    }
}

TEST_F(UiErrorText, NamesShowAsPlainTextAndHiddenAccountNamesAsAsterisks) {
    UiErrorRecord record = {};
    record.code = 21;
    // The name holds markup on purpose. The quote tag carries the length, 13 characters here, so
    // the tags inside are shown as typed and not obeyed.
    UiErrorTestSetName(&record, u"<a=1>Rook</a>");
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_LOGIN, record), "1277(<quote=13><a=1>Rook</a>)");
    PrSetFlag(UI_ERROR_TEST_PREF_HIDE_NAME, 1);
    // Eight asterisks for a name of 13 characters: the mask doesn't give away the name's length.
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_LOGIN, record), "1277(********)");
    record.code = 244;
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_LOGIN, record), "99708(********)");
    // Only the account name is hidden: a character's name still shows.
    record.code = 21;
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_PASSWORD_RESET, record), "1277(<quote=13><a=1>Rook</a>)");

    // A name that fills its array without a terminator is cut there; characters that would end a literal
    // inside the coded string are left out.
    UiErrorRecord full = {};
    full.code = 22;
    for (wchar& c : full.name) c = u'x';
    // Filled with something that is neither a terminator nor an x, so a read past the end of the
    // name would show up as extra characters.
    memset(&full.address, 0x41, sizeof(full.address)); // what follows the name in the record
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_ACCOUNT_NAME, full), "1270(<quote=64>" + std::string(64, 'x') + ")");
    // The letter after each escape is no hexadecimal digit, so the escapes end there and the
    // string holds the characters 1 and 2 between the letters.
    UiErrorTestSetName(&record, u"R\x01o\x02ok");
    record.code = 22;
    // The flag that hides names is still set from above, yet this source shows the name it was
    // given.
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_ACCOUNT_CREATE, record), "1270(<quote=4>Rook)");
}

TEST_F(UiErrorText, TheLoginsDetailValuesFollowOnALineOfTheirOwn) {
    UiErrorRecord record = {};
    record.code = 32;
    // Negative values are used to show that the details are printed as signed numbers.
    record.detail0 = -5;
    record.detail1 = 65535;
    record.detail2 = 2;
    record.detail3 = -3;
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_LOGIN, record), "12618(\n\n[-5:65535:2:-3])");
    // The other three values keep their numbers, so this shows that a first value of 0 drops the
    // whole line.
    record.detail0 = 0; // the first value decides
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_LOGIN, record), "1261");
}

// The address goes into the territory text itself, as a parameter of 1296, and isn't added again
// around it the way 1241 does for other codes.
TEST_F(UiErrorText, TerritoryTextsShowTheAddressOnce) {
    const std::string territory = std::to_string(UiGetTerritoryTextId(3));
    UiErrorRecord record = {};
    record.code = 8;
    record.territory = 3;
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_LOGIN, record), "1295(" + territory + "|17)");
    record.address = UiErrorTestAddr("10.0.0.1:7000");
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_LOGIN, record), "1296(" + territory + "|8(10.0.0.1:7000)|17)");

    // The character select names the account's home territory (0 before any log-in).
    const std::string home = std::to_string(UiGetTerritoryTextId((int32_t)GcGetAccountTerritory()));
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_CHAR_SELECT, record), "1296(" + home + "|8(10.0.0.1:7000)|17)");
}

TEST_F(UiErrorText, AddressesOfTheSourceAndOfTheReconnectRecord) {
    // Two different servers, so that the texts show which address came from the error and which
    // from the stored record.
    const NetAddr first = UiErrorTestAddr("10.0.0.1:7000"), second = UiErrorTestAddr("10.0.0.2:7001");
    UiErrorRecord record = {};
    record.code = 7;
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_CONNECT, record), "1257");
    record.address = first;
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_CONNECT, record), "1241(1257|8(10.0.0.1:7000))");
    // A source without an address never shows the record's.
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_ACCOUNT_NAME, record), "1257");

    // From here on a reconnect record exists, so the same error that gave 1241 with one address
    // now gives 38864 with two.
    UiErrorTestStoreReconnect(second);
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_CONNECT, record), "38864(1257|8(10.0.0.1:7000)|8(10.0.0.2:7001))");
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_SERVER, record), "38864(1257|8(10.0.0.1:7000)|8(10.0.0.2:7001))");
    record.code = 5; // only code 7 names the reconnect server
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_CONNECT, record), "1241(1258|8(10.0.0.1:7000))");
    record.code = 7;
    // With no address of its own the error falls back to the one-address text and names the
    // reconnect server in it.
    record.address = {};
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_CONNECT, record), "1241(1257|8(10.0.0.2:7001))");
    record.address = second; // the same server is named once
    EXPECT_EQ(ForSource(UI_ERROR_SOURCE_CONNECT, record), "1241(1257|8(10.0.0.2:7001))");
}

// ---- The boxes ----

namespace {

class UiErrorBox : public FrameInputTest {
protected:
    void SetUp() override {
        // The base class comes first, because the calls below run inside the frame context it sets
        // up.
        FrameInputTest::SetUp();
        PrefResetForTest();
        m_seams = PrefGetSeams();
        m_seams.localCopyPath = u"UiErrorTestMissing.dat";
        m_seams.setTimer = [](uint32_t, uint32_t) {};
        m_seams.killTimer = [](uint32_t) {};
        PrefSetSeams(&m_seams);
        InContext([] { PrInitialize(); });
        // Held by pointer, so that TearDown can let it go while the frame context still exists.
        m_pack = std::make_unique<CTextTestPack>(UI_ERROR_TEST_STRINGS_PER_FILE, 0);
        UiErrorTestAddTexts(m_pack.get());
        InContext([this] { m_pack->Register(); });
        m_parent = Box(0, 0, 0, 1024, 768);
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            // Lower ids are the frame system's own notifications; leaving them out keeps the list
            // to what the box answered.
            if (record->notifyId >= FRAME_NOTIFY_EX) m_answers.push_back(record->notifyId);
            return 0;
        });
        // The recorder is a lambda without captures, which is why the list it fills is static.
        StandInSetRecorder([](const char* receiver, const char*) { s_standIns.push_back(receiver); });
        s_standIns.clear();
        Pass(0);
    }
    void TearDown() override {
        StandInSetRecorder(nullptr);
        // The texts go before the base class takes the frames down.
        m_pack.reset();
        FrameInputTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    // Creates a box inside the context and runs one pass, so that its dialog is laid out before a
    // test looks at it.
    uint32_t Make(const std::function<uint32_t()>& create) {
        uint32_t box = 0;
        InContext([&] { box = create(); });
        Pass(0);
        return box;
    }
    // The box is a bare holder; the dialog that the player sees is its first child.
    static uint32_t Dialog(uint32_t box) { return FrameGetChild(box, 0); }
    // Reads the coded text from the page inside the dialog's text view and decodes it with the
    // fixture strings, so tests compare ids and not wording.
    std::string DialogText(uint32_t box) {
        TArray<wchar> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(Dialog(box), DLG_MSG_TEXT)), &coded);
        std::string shown;
        InContext([&] { shown = UiErrorTestShown(m_pack.get(), coded.Ptr()); });
        return shown;
    }
    // Sends the result as if the dialog itself had reported it, without going through a button.
    // The pass afterwards lets the box act on it before a test checks.
    void Answer(uint32_t box, unsigned result, uintptr_t wparam = 0) {
        InContext([&] { FrameNotify(Dialog(box), result, wparam, 0); });
        Pass(0);
    }
    static bool TopClassIsChrome(uint32_t frameId) {
        const TArray<FrameClassEntry>& classes = FrameFromId(frameId)->msg.m_classes;
        // The last entry is the class added last. The count is tested first, since an empty list
        // would be read at index -1.
        return classes.Count() && classes[classes.Count() - 1].proc == UiCtlDlgProc;
    }

    PrefSeams m_seams;
    std::unique_ptr<CTextTestPack> m_pack;
    uint32_t m_parent = 0;
    std::vector<uint32_t> m_answers;
    static inline std::vector<std::string> s_standIns;
};

} // namespace

TEST_F(UiErrorBox, ErrorBoxesShowTheTextWithTheDisplayCode) {
    struct Case {
        uint32_t code;
        const char* shown;
        uint32_t boxStyle;
    };
    // The display code is padded to three digits, so 1 shows as 001 while 254 stays as it is. Code
    // 227 also takes away the player's way to close the box.
    static const Case cases[] = {
        {1, "1240(1272|001)", 160},
        {254, "1240(1272|254)", 160},
        {5, "1240(1258|005)", 160},
        {227, "1240(1272|227)", 160 | UI_BOX_STYLE_NO_CLOSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const uint32_t box = Make([&] { return UiCreateErrorBoxForCode(m_parent, 4, c.code); });
        EXPECT_TRUE(FrameHasClass(box, UiMessageBoxProc));
        EXPECT_EQ(FrameTestStyles(box, 0xFFFFFFFF), c.boxStyle);
        EXPECT_TRUE(FrameHasClass(Dialog(box), UiCtlMsgBoxProc));
        EXPECT_TRUE(TopClassIsChrome(Dialog(box)));
        EXPECT_EQ(DialogText(box), c.shown);
        // Destroyed before the next case, which uses the same child code 4 under the same parent.
        InContext([&] { FrameDestroy(box); });
    }

    UiErrorRecord record = {};
    record.code = 175;
    record.subCode = 1050;
    const uint32_t store =
        Make([&] { return UiCreateErrorBox(m_parent, 4, UI_ERROR_SOURCE_STORE, &record); });
    // Three digits is a minimum, not a limit: the seven digit store code shows in full.
    EXPECT_EQ(DialogText(store), "1240(1272|1751050)");
}

TEST_F(UiErrorBox, MessageBoxDialogStylesFollowTheBoxFlags) {
    struct Case {
        bool cancel, noClose;
        uint32_t dialogStyle;
    };
    // The two flags act independently: cancel clears 0x80000 and noClose adds 0x400000, so both
    // together turn 0x188000 into 0x508000.
    static const Case cases[] = {
        {false, false, 0x188000}, {true, false, 0x108000}, {false, true, 0x588000}, {true, true, 0x508000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cancel << c.noClose);
        const uint32_t box =
            Make([&] { return UiCreateMessageBox(m_parent, 4, TextGet(1262), c.cancel, c.noClose); });
        EXPECT_EQ(FrameTestStyles(Dialog(box), 0xFFFFF000), c.dialogStyle);
        EXPECT_EQ(DialogText(box), "1262");
        InContext([&] { FrameDestroy(box); });
    }
}

TEST_F(UiErrorBox, OkAnswersSevenAndEndsTheBoxWhileALinkOpensItsPageAndKeepsIt) {
    // Gives each site a host, so that a full address can be built for the link's page.
    for (unsigned site = 0; site < URL_SITES; ++site) UrlSetSite(site, "example.test");
    std::vector<std::string> opened;
    const uint32_t listener = Box(0, 0, 0, 1, 1);
    InContext([&] { FrameSubscribeMsg(listener, UI_MSG_OPEN_URL); });
    On(listener, UI_MSG_OPEN_URL, [&opened](const FrameMsgHdr*, uintptr_t msg, void*) {
        // The message points to a pointer to the address, hence the double step; a null address is
        // kept as an empty string.
        opened.push_back(*(const char* const*)msg ? *(const char* const*)msg : "");
        return 0;
    });
    const uint32_t box = Make([&] { return UiCreateMessageBox(m_parent, 4, TextGet(1262), false, false); });
    Answer(box, DLG_MSG_RESULT_LINK, 1);
    Answer(box, DLG_MSG_RESULT_LINK, 10); // no page for link 10
    ASSERT_EQ(opened.size(), 1u);
    char expected[512];
    // Link 1 in the text must open page 17. The address is built here the same way, so the test
    // doesn't depend on its exact form.
    UrlGet(17, sizeof(expected), expected);
    EXPECT_EQ(opened[0], expected);
    EXPECT_TRUE(FrameIsValid(box));
    EXPECT_TRUE(m_answers.empty());

    // A real click this time, not a sent result, so the path from the button through the dialog to
    // the parent is covered as well.
    CtlBtnClick(FrameGetChild(Dialog(box), DLG_MSG_BTN_OK));
    Pass(0);
    EXPECT_EQ(m_answers, (std::vector<uint32_t>{7}));
    EXPECT_FALSE(FrameIsValid(box));
}

TEST_F(UiErrorBox, TheRestartsOkStartsThisProgramFileWithItsArgumentsAndQuits) {
    // Answer 0 means that the new copy runs. The object has to exist before the box is answered,
    // or a real program would be started.
    UiErrorTestRestart restarts(0);
    const uint32_t restart = Make([&] { return UiCreateErrorBoxForCode(m_parent, 4, 58); });
    Answer(restart, DLG_MSG_RESULT_OK);
    ASSERT_EQ(UiErrorTestRestart::s_started.size(), 1u);
    // The program's own file, started directly (never a shell), as argv[0] and with this process's
    // arguments after it, marked as carrying on this run.
    char self[PLAT_PATH_NATIVE_BYTES];
    ASSERT_NE(PlatPathGetModuleFile(nullptr, self, sizeof(self)), 0u);
    char args[32768];
    const unsigned bytes = PlatProcessGetArgs(args, sizeof(args));
    ASSERT_NE(bytes, 0u);
    std::vector<std::string> expected = {self};
    // The arguments lie one after another, each ended by a zero. The first is skipped because the
    // program's own path takes its place: for "prog" and "-a" in 8 bytes the walk starts at 5 and
    // ends at 8.
    for (unsigned at = (unsigned)strlen(args) + 1; at < bytes; at += (unsigned)strlen(args + at) + 1)
        expected.push_back(args + at);
    const UiErrorTestRestart::Start& started = UiErrorTestRestart::s_started[0];
    EXPECT_EQ(started.path, self);
    EXPECT_EQ(started.argv, expected);
    EXPECT_EQ(started.mark, "TH_CONTINUES_RUN=1");
    EXPECT_TRUE(EventQuitRequested());
    // The parent hears nothing, since the program is about to quit and there is no answer to act
    // on.
    EXPECT_TRUE(m_answers.empty());
}

TEST_F(UiErrorBox, QuestionRestartAndReauthBoxesAnswerTheirWay) {
    // The question keeps its text; its OK is the parent's 8, its cancel the parent's 7.
    const uint32_t question = Make([&] { return UiCreateCodedErrorBox(m_parent, 4, TextGet(1246), 104); });
    EXPECT_TRUE(FrameHasClass(question, UiQuestionBoxProc));
    EXPECT_EQ(FrameTestStyles(Dialog(question), 0xFFFFF000), 0x49000u);
    EXPECT_EQ(DialogText(question), "1246");
    Answer(question, DLG_MSG_RESULT_OK);
    EXPECT_FALSE(FrameIsValid(question));
    const uint32_t second = Make([&] { return UiCreateCodedErrorBox(m_parent, 4, TextGet(1246), 104); });
    Answer(second, DLG_MSG_RESULT_CANCEL);
    EXPECT_EQ(m_answers, (std::vector<uint32_t>{8, 7}));
    m_answers.clear();

    // The restart: a copy that did not start leaves the client running and the box open.
    UiErrorTestRestart restarts(ENOENT);
    const uint32_t restart = Make([&] { return UiCreateErrorBoxForCode(m_parent, 4, 58); });
    EXPECT_TRUE(FrameHasClass(restart, UiRestartBoxProc));
    EXPECT_EQ(DialogText(restart), "1240(79601|058)");
    Answer(restart, DLG_MSG_RESULT_OK);
    EXPECT_EQ(UiErrorTestRestart::s_started.size(), 1u);
    EXPECT_FALSE(EventQuitRequested());
    EXPECT_TRUE(FrameIsValid(restart));
    // After the failed start the box must still work, and cancelling it gives the parent the usual
    // 7.
    Answer(restart, DLG_MSG_RESULT_CANCEL);
    EXPECT_FALSE(FrameIsValid(restart));
    EXPECT_EQ(m_answers, (std::vector<uint32_t>{7}));
    m_answers.clear();
    EXPECT_TRUE(s_standIns.empty());

    // Display code 14: the account screens' dialog, whose 7 is the parent's 8 and the other way round.
    const uint32_t reauth = Make([&] { return UiCreateCodedErrorBox(m_parent, 4, TextGet(1262), 14); });
    EXPECT_TRUE(FrameHasClass(reauth, UiReauthBoxProc));
    EXPECT_EQ(FrameTestStyles(reauth, 0xFFFFFFFF), 128u);
    EXPECT_TRUE(FrameHasClass(Dialog(reauth), UiAccountReauthProc));
    EXPECT_EQ(FrameTestStyles(Dialog(reauth), 0xFFFF), 48u);
    EXPECT_TRUE(TopClassIsChrome(Dialog(reauth)));
    EXPECT_TRUE(s_standIns.empty()); // the real dialog, no stand-in
    // The dialog's 7 arrives at the parent as 8, and the 8 sent to the second box arrives as 7.
    Answer(reauth, 7);
    // The direct call must behave like the box chosen by display code 14.
    const uint32_t again = Make([&] { return UiCreateReauthBox(m_parent, 4); });
    Answer(again, 8);
    EXPECT_EQ(m_answers, (std::vector<uint32_t>{8, 7}));
    EXPECT_FALSE(FrameIsValid(reauth));
    EXPECT_FALSE(FrameIsValid(again));
}

TEST_F(UiErrorBox, BoxesWithANameQuoteItAndTakeStyle128) {
    const uint32_t box = Make([&] { return UiCreateErrorBoxWithName(m_parent, 4, 25, u"<b>Rook"); });
    EXPECT_EQ(FrameTestStyles(box, 0xFFFFFFFF), 128u);
    EXPECT_TRUE(FrameHasClass(box, UiMessageBoxProc));
    // The quote counts 7 characters, the tag's three and the name's four, so the tag shows as
    // text. The error text with its name then sits inside 1240, next to the display code.
    EXPECT_EQ(DialogText(box), "1240(1273(<quote=7><b>Rook)|025)");
    // Code 58 still leads to the restart box and its text has no place for a name, so the name
    // given is left out. Child code 5 is used because the first box still holds 4.
    const uint32_t other = Make([&] { return UiCreateErrorBoxWithName(m_parent, 5, 58, u"Rook"); });
    EXPECT_TRUE(FrameHasClass(other, UiRestartBoxProc));
    EXPECT_EQ(DialogText(other), "1240(79601|058)");
}
