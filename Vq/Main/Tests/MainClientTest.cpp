// MainClientTest.cpp: the client's sound options, focus and time-step handlers, the login record and the
// client start, against the stand-ins' record of calls.
#include "Vq/Main/MainLocal.h"
#include "Vq/Main/MainLogin.h"
#include "Vq/Main/Tests/MainTestSupport.h"
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Engine/Agent/Agent.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Sound/Snd.h"
#include "Tools/Pack/PackComposite.h"
#include "Vq/Param/Param.h"
#include "Vq/Param/ParamLocal.h"
#include "Vq/Pref/PrefLocal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The preferences' seams that reach nothing outside the test.
PrefSeams MainClientQuietPrefSeams() {
    PrefSeams seams = PrefGetSeams();
    seams.broadcast = [](uint32_t, const PrefMsg*) {};
    seams.setTimer = [](uint32_t, uint32_t) {};
    seams.killTimer = [](uint32_t) {};
    seams.isPlayback = [] { return 0u; };
    seams.getAdapter = [](uint32_t*, uint32_t*) { return false; };
    seams.localCopyPath = u"/nonexistent/Prefs.ini";
    return seams;
}

// While it lives: the command line, the client and the preferences start afresh, the preferences on quiet
// seams.
class CMainClientQuietState {
public:
    CMainClientQuietState() : m_seams(MainClientQuietPrefSeams()) {
        ParamResetForTest();
        ClientResetForTest();
        PrefResetForTest();
        PrefSetSeams(&m_seams);
    }
    ~CMainClientQuietState() {
        PrefSetSeams(nullptr);
        PrefResetForTest();
        ParamResetForTest();
        ClientResetForTest();
    }
    CMainClientQuietState(const CMainClientQuietState&) = delete;
    CMainClientQuietState& operator=(const CMainClientQuietState&) = delete;

private:
    PrefSeams m_seams;
};

class MainClientTest : public ::testing::Test {
protected:
    CMainClientQuietState m_state;
};

struct SoundCase {
    const char16_t* options;
    std::vector<std::string> settings; // SndSetDeviceSetting lines
    uint32_t valueKey;                  // a start-up value set to 1, or 0
};

TEST_F(MainClientTest, TheFirstSoundOptionGiven) {
    const SoundCase cases[] = {
        {u"", {}, 0},
        {u"-smx -sndasio -nosound -mute", {"SndSetDeviceSetting(4)"}, 0},
        {u"-mute -dsound", {"SndSetDeviceSetting(3)"}, 0},
        {u"-dsound -smx", {"SndSetDeviceSetting(2)"}, 0},
        {u"-sndasio -sndwinmm", {"SndSetDeviceSetting(1)"}, SND_VALUE_ASIO},
        {u"-sndwinmm", {"SndSetDeviceSetting(1)"}, SND_VALUE_WINMM},
        {u"-sndfastbuf", {}, SND_VALUE_FAST_BUFFER}, // the default device stays
        {u"-smx", {"SndSetDeviceSetting(1)"}, 0},
    };
    for (const SoundCase& c : cases) {
        SndDestroy(); // empties the value table
        ParamResetForTest();
        ParamParseText(c.options);
        CMainCallLog log;
        ClientChooseSound();
        const std::string options(c.options, c.options + StrLen(c.options));
        EXPECT_EQ(log.With("SndSetDeviceSetting"), c.settings) << options;
        for (uint32_t key : {SND_VALUE_ASIO, SND_VALUE_WINMM, SND_VALUE_FAST_BUFFER})
            EXPECT_EQ(SndGetValue(key), key == c.valueKey ? 1 : 0) << options;
    }
}

TEST_F(MainClientTest, RepeatedFocusEventsChangeNothing) {
    PrInitialize();
    CMainCallLog log;
    ClientOnFocusGained(nullptr, nullptr);
    EXPECT_EQ(log.With("SndSetAppActive"), std::vector<std::string>{"SndSetAppActive(1)"});
    log.Clear();
    ClientOnFocusGained(nullptr, nullptr);
    ClientSetFocus(1);
    EXPECT_TRUE(log.With("Snd").empty());
    EXPECT_TRUE(log.With("UiSetFrameRate").empty());
    ClientOnFocusLost(nullptr, nullptr);
    ClientOnFocusLost(nullptr, nullptr);
    EXPECT_EQ(log.With("SndSetAppActive"), std::vector<std::string>{"SndSetAppActive(0)"});
    EXPECT_EQ(log.With("UiSetFrameRate"), std::vector<std::string>{"UiSetFrameRate(60): 60"});
}

TEST_F(MainClientTest, AFocusStateOutsideFullScreenIsIgnored) {
    PrInitialize();
    CMainCallLog log;
    const uint32_t active = 1;
    const EventHdr hdr = {0, EVENT_ACTIVATE_APP, sizeof(active), nullptr, nullptr};
    ClientOnFocusState(&hdr, &active);
    EXPECT_TRUE(log.With("Snd").empty());
}

TEST_F(MainClientTest, NoTimeStepBeforeTheClientStart) {
    PrInitialize();
    CMainCallLog log;
    const uint32_t elapsed = 16;
    const EventHdr hdr = {0, EVENT_TIME_STEP, sizeof(elapsed), nullptr, nullptr};
    const uint32_t clientTime = AgentTimerGetAsyncTime();
    ClientOnTimeStep(&hdr, &elapsed);
    EXPECT_EQ(AgentTimerGetAsyncTime(), clientTime);
    EXPECT_TRUE(log.With("UiSetFrameRate").empty());
    ClientSetStartedForTest(1);
    ClientOnTimeStep(&hdr, &elapsed);
    EXPECT_EQ(AgentTimerGetAsyncTime(), clientTime + elapsed); // the shown world's clock took the step
    EventSetFrameRateLimit(0); // the step capped the frame rate, which would hold back later tests' contexts
}

TEST_F(MainClientTest, TheLoginRecordFallsBackToThePreferences) {
    PrInitialize();
    PrSetString(PREF_STRING_EMAIL, u"pref@example.org");
    PrSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"Ayla");
    ParamParseText(u"-character Brin -smx");
    ClientLogin login;
    MainCliFillLogin(&login);
    EXPECT_EQ(std::u16string(login.email), u"pref@example.org");
    EXPECT_EQ(std::u16string(login.character), u"Brin");
    EXPECT_EQ(login.password[0], 0);
    EXPECT_EQ(login.soundSoftware3d, 0u); // "smx" turns it off
    EXPECT_EQ(login.flags, 0u);
    EXPECT_EQ(login.volMusic, 75u);
    EXPECT_EQ(login.shadowQuality, 1u);
}

EventContext* s_clientStartContext;

void MainClientRunStart(const EventHdr*, const void*) {
    s_clientStartContext = EventContextGetActive();
    ClientStart();
}

// ClientStart on a client context of its own, on the account client's fixture (a fake clock, a scripted
// resolver, a temporary archive), with the preferences on quiet seams.
class MainClientStartTest : public GcTest {
protected:
    void SetUp() override {
        // Why: the frame-rate limit that other cases' handlers set would hold back the context's first pass.
        EvtTestReset();
        GcTest::SetUp();
        // The composite data file the start loads first.
        const std::vector<uint8_t> composites = PackCpsFixtureDataFile();
        HFile file = FileOpenId(nullptr, PACK_CPS_DATA_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, composites.data(), (unsigned)composites.size());
        HandleClose(file);
    }
    // Creates the client context, whose first pass runs ClientStart.
    void StartClientStart() {
        s_clientStartContext = nullptr;
        EventContextCreate(MainClientRunStart, 0, nullptr, nullptr);
        EventScheduler(ExeGetMs(), 1);
        m_context = s_clientStartContext;
    }
    CMainClientQuietState m_state;
};

TEST_F(MainClientStartTest, AFailedInterfaceStartEndsTheProgramWithExitCode1) {
    // Why: the exit code is the process's; a failure before this case would hide the one it looks for.
    ASSERT_EQ(MainGetExitCode(), 0);
    ClientSetUiInitializeForTest([](LogQueue*, const ClientLogin*) -> uint32_t { return 0; });
    CLogRecorder errors;
    CMainCallLog calls;
    StartClientStart();
    ASSERT_NE(m_context, nullptr);
    EXPECT_EQ(MainGetExitCode(), 1);
    EXPECT_EQ(errors.Count(LOG_ERROR,
                           "ClientStart: the game window, graphics device or frame system did not start"),
              1u);
    EXPECT_TRUE(calls.With("UiRootCreate").empty()); // nothing runs after the failed start
}

} // namespace
