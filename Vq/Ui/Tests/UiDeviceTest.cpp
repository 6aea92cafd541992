// UiDeviceTest.cpp: the game window's device on the recording back end: the mock-device lookup, the
// display-mode catalogue, the full-screen size and refresh chosen from the preferences and the adapter's
// modes, the order of the validated tries with their fallbacks, the metrics handed to the device, and the
// warning about troublesome adapters with the player's answer.
#include "Vq/Ui/UiDevice.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/Gr.h"
#include "Vq/Alert/AlertSeam.h"
#include "Vq/Const/Const.h"
#include "Vq/Param/Param.h"
#include "Vq/Param/ParamLocal.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Index of the old borderless preference flag, which creating a device turns into the borderless
// value and then clears.
constexpr uint32_t UI_DEVICE_TEST_FLAG_WINDOWED_FULLSCREEN = 83;
constexpr uint32_t UI_DEVICE_TEST_PARAM_GLES = 11;
// The status the back end reports for a validation that is meant to fail.
constexpr uint32_t UI_DEVICE_TEST_FAIL = DDI_STATUS_NOT_POSSIBLE;

// What the device looked like at one validation that reached the back end.
struct UiDeviceTry {
    // The fields are filled from the recorded device in this order. A windowed try shows colour
    // depth 0 and refresh 0, because those two are set for full screen alone.
    uint32_t mode, width, height, colorBits, refresh, multisample;
    // Lets whole lists of tries be compared at once, so a wrong order, a missing try and an extra
    // one all fail the same check.
    bool operator==(const UiDeviceTry&) const = default;
};
// GoogleTest finds this by argument lookup in the type's own namespace and prints a failed
// comparison readably instead of as raw bytes.
void PrintTo(const UiDeviceTry& t, std::ostream* os) {
    *os << "{mode " << t.mode << ", " << t.width << " x " << t.height << " x " << t.colorBits << " @"
        << t.refresh << ", ms " << t.multisample << "}";
}
constexpr uint32_t FS = GR_MODE_FULLSCREEN, WIN = GR_MODE_WINDOWED;

// The hook is a plain function without a fixture pointer, so what it collects has to live at file
// scope. SetUp clears it, and a test that creates several devices clears the list between them.
std::vector<UiDeviceTry> s_uiDeviceTries;
std::string s_uiDeviceTitle;
unsigned s_uiDeviceFailures; // validations to fail before the back end accepts

// Reads back what the recording back end holds for the context. The value starts at 0, so a metric
// the service leaves unwritten reads as 0.
int32_t UiDeviceTestMetric(uint32_t contextId, uint32_t metric) {
    int32_t value = 0;
    DdiRecordServices()->deviceGetMetric(contextId, metric, &value);
    return value;
}

// Records each validation and decides when they begin to pass. With two failures asked for, the
// first call leaves the status failing and the second sets it to OK; the second has already failed
// by then, so the third is the first to pass.
void UiDeviceTestHook(uint32_t contextId, const DdiCmd* cmd) {
    if (cmd->type != DDI_CMD_UPDATE_DEVICE) return;
    uint32_t mode = GR_MODES;
    if (!DdiRecordServices()->deviceGetMode(contextId, &mode)) return; // no mode chosen yet: nothing to try
    // The metric numbers follow the field order: 10 and 11 are width and height, 0 the colour
    // depth, 8 the refresh rate and 5 the multisampling.
    s_uiDeviceTries.push_back(
        {mode, (uint32_t)UiDeviceTestMetric(contextId, 10), (uint32_t)UiDeviceTestMetric(contextId, 11),
         (uint32_t)UiDeviceTestMetric(contextId, 0), (uint32_t)UiDeviceTestMetric(contextId, 8),
         (uint32_t)UiDeviceTestMetric(contextId, 5)});
    if (const char* title = DdiRecordServices()->deviceGetTitle(contextId)) s_uiDeviceTitle = title;
    // Why here: the status of a record is read before the hook runs, so this decides the next one.
    if (s_uiDeviceTries.size() >= s_uiDeviceFailures)
        DdiRecordSetStatus(DDI_CMD_UPDATE_DEVICE, DDI_STATUS_OK);
}

struct UiDeviceAsk {
    std::string message, question;
    uint32_t urlId;
};
std::vector<UiDeviceAsk> s_uiDeviceAsks;
// What the next warning is answered with: 1 goes on, 0 refuses and ends the start.
uint32_t s_uiDeviceAnswer;

// Stands in for the player. A null question is stored as an empty string, because a std::string
// can't be built from a null pointer.
uint32_t UiDeviceTestAnswer(const char* message, const char* question, uint32_t urlId) {
    s_uiDeviceAsks.push_back({message, question ? question : "", urlId});
    return s_uiDeviceAnswer;
}

// The embedded texts are wide while the alert hook receives UTF-8, so the expected text is
// converted before the two are compared.
std::string UiDeviceTestEmbedded(unsigned index) {
    char text[1024];
    StrToUtf8(text, ConstTxtEmbGetText(index), sizeof(text));
    return text;
}

class UiDeviceTest : public ::testing::Test {
protected:
    // Parameters and preferences are reset before the seams go in, and the seams go in before
    // PrInitialize, so that the preferences start up without the player's file, timers or adapter.
    // The recorder and its hook must be in place before a test creates its device.
    void SetUp() override {
        ParamResetForTest();
        PrefResetForTest();
        m_seams = PrefGetSeams();
        m_seams.broadcast = [](uint32_t, const PrefMsg*) {};
        m_seams.setTimer = [](uint32_t, uint32_t) {};
        m_seams.killTimer = [](uint32_t) {};
        m_seams.isPlayback = [] { return 0u; };
        // Reports no adapter, so the preferences can't pick defaults from the graphics card of the
        // machine that runs the tests.
        m_seams.getAdapter = [](uint32_t*, uint32_t*) { return false; };
        m_seams.localCopyPath = u"/nonexistent/UiDeviceTest.ini";
        PrefSetSeams(&m_seams);
        PrInitialize();
        DdiRecordInstall();
        DdiIdResetContexts();
        DdiRecordSetHook(UiDeviceTestHook);
        UiDeviceSetInterface(GR_INTERFACE_RECORD);
        AlertSetAnswerProc(UiDeviceTestAnswer);
        s_uiDeviceTries.clear();
        s_uiDeviceTitle.clear();
        s_uiDeviceFailures = 0;
        s_uiDeviceAsks.clear();
        s_uiDeviceAnswer = 1;
    }
    // The device is closed first, while the back end that made it is still installed. The seams
    // are taken out before the fixture, which holds them, goes away.
    void TearDown() override {
        CloseDevice();
        AlertSetAnswerProc(nullptr);
        UiDeviceSetInterface(0);
        DdiRecordSetHook(nullptr);
        DdiRecordUninstall();
        PrefSetSeams(nullptr);
        PrefResetForTest();
        ParamResetForTest();
    }
    void CloseDevice() {
        if (m_device) HandleClose(m_device);
        // Cleared so that TearDown, which calls this again, doesn't close the same handle twice.
        m_device = nullptr;
    }

    // The first failures validations fail, the others pass.
    void FailValidations(unsigned failures) {
        // The hook compares this count with the whole length of the list of tries, so a test that
        // creates more than one device has to clear the list before each.
        s_uiDeviceFailures = failures;
        DdiRecordSetStatus(DDI_CMD_UPDATE_DEVICE, failures ? UI_DEVICE_TEST_FAIL : DDI_STATUS_OK);
    }
    // Preferences that try full screen first at 1920 x 1080 with refresh 75 and multisampling 2.
    static void FullscreenPrefs() {
        PrSetFlag(PREF_FLAG_WINDOWED, 0);
        PrSetValue(PREF_VALUE_SCREEN_SIZE_X, 1920);
        PrSetValue(PREF_VALUE_SCREEN_SIZE_Y, 1080);
        PrSetValue(PREF_VALUE_REFRESH, 75);
        PrSetEnum(PREF_ENUM_MULTI_SAMPLE, 2);
    }
    static void Modes(std::vector<DdiRecordDisplayMode> modes) {
        DdiRecordSetDisplayModes(modes.data(), (unsigned)modes.size());
    }
    uint32_t Create(bool safeMode = false, const UiMockDevice* mock = nullptr) {
        // Overwrites m_device without closing what it held, so a test that creates again must call
        // CloseDevice first.
        return UiCreateDevice(&m_device, safeMode, mock);
    }
    // Reads the settings kept for the given mode, which need not be the mode the device is in.
    uint32_t Metric(unsigned mode, unsigned metric) { return GrDeviceGetModeMetric(m_device, mode, metric); }

    PrefSeams m_seams;
    HGrDevice m_device = nullptr;
};

TEST(UiDeviceMock, TheNameIsComparedWholeIgnoringTheCaseOfAsciiLetters) {
    struct Case {
        const wchar* name;
        bool found;
    };
    // A prefix, a longer name and a name with a space inside must all miss, as must the empty and
    // the null name. Matching ignores case, yet the entry found keeps its own spelling.
    const Case cases[] = {{u"SteamDeck", true},   {u"steamdeck", true},   {u"STEAMDECK", true},
                          {u"SteamDec", false},   {u"SteamDeck2", false}, {u"", false},
                          {u"Steam Deck", false}, {nullptr, false}};
    for (const Case& c : cases) {
        const UiMockDevice* mock = UiFindMockDevice(c.name);
        EXPECT_EQ(mock != nullptr, c.found) << (c.name ? "named" : "null");
        if (!mock) continue;
        EXPECT_EQ(StrCmp(mock->name, u"SteamDeck"), 0);
        EXPECT_EQ(mock->width, 1280u);
        EXPECT_EQ(mock->height, 800u);
        EXPECT_EQ(mock->dpi, 96u);
        EXPECT_EQ(mock->uiScale, 2u);
        EXPECT_EQ(mock->handheld, 1u);
    }
}

TEST(UiDeviceCatalogue, RatesAreUniqueAndAscendingPerSizeAndDepth) {
    CUiDisplayModes modes;
    // Nine additions make three keys. For 1920 x 1080 at 24 bits the rates arrive as 144, 60, 0,
    // 60, 120, 144, 0 and must come out as 0, 60, 120, 144; a rate of 0 is kept like the others.
    const uint32_t added[][4] = {{1920, 1080, 24, 144}, {1920, 1080, 24, 60},  {1920, 1080, 24, 0},
                                 {1920, 1080, 24, 60},  {1920, 1080, 32, 75},  {1080, 1920, 24, 30},
                                 {1920, 1080, 24, 120}, {1920, 1080, 24, 144}, {1920, 1080, 24, 0}};
    for (const auto& m : added) modes.Add(m[0], m[1], m[2], m[3]);
    EXPECT_EQ(modes.Count(), 3u);
    const TArray<uint32_t>* rates = modes.Find(1920, 1080, 24);
    ASSERT_NE(rates, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(rates->Ptr(), rates->Term()), (std::vector<uint32_t>{0, 60, 120, 144}));
    EXPECT_EQ(modes.Find(1920, 1080, 32)->Count(), 1u);
    EXPECT_EQ(modes.Find(1080, 1920, 24)->Count(), 1u);
    EXPECT_EQ(modes.Find(1920, 1080, 16), nullptr);
    EXPECT_EQ(modes.Find(1080, 1920, 32), nullptr);

    // The pick is exact or 0, with no nearest rate: 120 is offered and returned, 75 is not offered
    // at this depth, and 800 x 600 isn't in the catalogue at all.
    EXPECT_EQ(UiDisplayModePickRefresh(modes, 1920, 1080, 24, 120), 120u);
    EXPECT_EQ(UiDisplayModePickRefresh(modes, 1920, 1080, 24, 75), 0u); // offered only at 32 bits
    EXPECT_EQ(UiDisplayModePickRefresh(modes, 800, 600, 24, 60), 0u);
}

TEST(UiDeviceCatalogue, TheKeyHashStepsThroughTheTwelveKeyBytesWithTheStringHashTable) {
    const uint32_t keys[][3] = {{0, 0, 0}, {1024, 768, 32}, {768, 1024, 32}, {0xFFFFFFFF, 1, 0x80000000}};
    for (const auto& key : keys) {
        // The expected hash is worked out step by step in 32 bit arithmetic that wraps. Each word
        // is fed low byte first, so 1024 goes in as 0, 4, 0, 0.
        uint32_t h = 844963502;
        for (uint32_t word : key)
            for (unsigned b = 0; b < 4; ++b)
                h += HASH_TABLE[h >> 24] ^ HASH_TABLE[(uint8_t)(word >> (8 * b))] ^ (h >> 6);
        EXPECT_EQ(UiDisplayModeHash(key[0], key[1], key[2]), h);
    }
    // Width and height must not be interchangeable, or the portrait and landscape forms of one
    // size would share a hash.
    EXPECT_NE(UiDisplayModeHash(1024, 768, 32), UiDisplayModeHash(768, 1024, 32));
}

// The full-screen size and refresh: the preferences when the adapter offers them at 24 bits and safe mode
// is off, else 800 x 600 at the driver's default.
TEST_F(UiDeviceTest, TheFullScreenModeComesFromThePreferencesWhenOffered) {
    struct Case {
        const char* name;
        std::vector<DdiRecordDisplayMode> modes;
        bool safeMode;
        uint32_t width, height, refresh;
    };
    const std::vector<DdiRecordDisplayMode> offered = {
        {1920, 1080, 24, 60}, {1920, 1080, 24, 75}, {1920, 1080, 32, 144}, {1280, 720, 24, 75}};
    // Size and refresh fall back separately. When 75 is offered at 32 bits alone, the 24 bit size
    // stays and the refresh becomes 0; when the size itself is missing at 24 bits, both go,
    // leaving 800 x 600 at 0.
    const Case cases[] = {
        {"offered", offered, false, 1920, 1080, 75},
        {"safe mode", offered, true, 800, 600, 0},
        {"refresh not offered", {{1920, 1080, 24, 60}, {1920, 1080, 32, 75}}, false, 1920, 1080, 0},
        {"size only at 32 bits", {{1920, 1080, 32, 75}}, false, 800, 600, 0},
        {"no modes", {}, false, 800, 600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullscreenPrefs();
        Modes(c.modes);
        s_uiDeviceTries.clear();
        ASSERT_EQ(Create(c.safeMode), 1u);
        ASSERT_FALSE(s_uiDeviceTries.empty());
        // The multisampling preference of 2 is kept even in safe mode and with the fallback size.
        EXPECT_EQ(s_uiDeviceTries[0], (UiDeviceTry{FS, c.width, c.height, 24, c.refresh, 2}));
        CloseDevice();
    }
}

TEST_F(UiDeviceTest, EachTryIsValidatedOnceInOrderUntilOnePasses) {
    FullscreenPrefs();
    Modes({{1920, 1080, 24, 75}});
    PrSetValue(PREF_VALUE_WINDOW_SIZE_X, 1000);
    PrSetValue(PREF_VALUE_WINDOW_SIZE_Y, 700);
    // The first two tries carry the preferences. The later ones are fixed sizes from large to
    // small, with refresh and multisampling at 0 to ask as little as possible of the adapter.
    const std::vector<UiDeviceTry> all = {
        {FS, 1920, 1080, 24, 75, 2}, {WIN, 1000, 700, 0, 0, 2}, {FS, 1024, 768, 32, 0, 0},
        {FS, 1024, 768, 16, 0, 0},   {FS, 800, 600, 32, 0, 0},  {FS, 800, 600, 16, 0, 0},
        {FS, 640, 480, 16, 0, 0},
    };
    // Runs one past the last index on purpose: with seven failures no try is left to pass, and
    // creation must return 0.
    for (unsigned failures = 0; failures <= all.size(); ++failures) {
        SCOPED_TRACE(failures);
        FailValidations(failures);
        s_uiDeviceTries.clear();
        const uint32_t result = Create();
        EXPECT_EQ(result, failures < all.size() ? 1u : 0u);
        EXPECT_NE(m_device, nullptr); // returned even when nothing validated
        // One more try than failures, since the passing one is recorded too: two failures give
        // three tries and the device ends in the mode of all[2]. When all fail there is no passing
        // one to add.
        const size_t tries = failures < all.size() ? failures + 1 : all.size();
        EXPECT_EQ(s_uiDeviceTries, std::vector<UiDeviceTry>(all.begin(), all.begin() + (ptrdiff_t)tries));
        if (result) EXPECT_EQ(GrDeviceGetMode(m_device), all[failures].mode);
        CloseDevice();
    }
}

TEST_F(UiDeviceTest, WhatIsTriedFirstFollowsTheWindowedPreferenceTheOptionsAndTheMock) {
    struct Case {
        const char* name;
        uint32_t windowedPref, windowedOption, mceOption;
        bool mock;
        uint32_t firstMode;
    };
    // The mce option wins over the other three: with it set, full screen comes first even for the
    // mock device or the windowed preference. Without it, each of those alone is enough to start
    // in a window.
    const Case cases[] = {
        {"full screen", 0, 0, 0, false, FS},      {"windowed preference", 1, 0, 0, false, WIN},
        {"windowed option", 0, 1, 0, false, WIN}, {"mock", 0, 0, 0, true, WIN},
        {"mock with mce", 0, 0, 1, true, FS},     {"mce over windowed", 1, 1, 1, false, FS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preferences and options outlast a pass of the loop, so all three are set for each case,
        // zeros included.
        PrSetFlag(PREF_FLAG_WINDOWED, c.windowedPref);
        ParamSetFlag(PARAM_WINDOWED, c.windowedOption);
        ParamSetFlag(PARAM_MCE, c.mceOption);
        FailValidations(1); // so that the second choice shows as well
        s_uiDeviceTries.clear();
        ASSERT_EQ(Create(false, c.mock ? UiFindMockDevice(u"SteamDeck") : nullptr), 1u);
        ASSERT_FALSE(s_uiDeviceTries.empty());
        EXPECT_EQ(s_uiDeviceTries[0].mode, c.firstMode);
        // Without full screen first, the fallbacks follow the windowed try.
        ASSERT_EQ(s_uiDeviceTries.size(), 2u);
        // After a windowed first try the next one is the first full-screen fallback; after full
        // screen it is the window.
        EXPECT_EQ(s_uiDeviceTries[1].mode, c.firstMode == FS ? WIN : FS);
        CloseDevice();
    }
}

TEST_F(UiDeviceTest, TheMockOpensItsOwnWindowSize) {
    // A window size the mock must override. If it leaked through, the metrics below would read
    // 1000 x 700 instead of 1280 x 800.
    PrSetValue(PREF_VALUE_WINDOW_SIZE_X, 1000);
    PrSetValue(PREF_VALUE_WINDOW_SIZE_Y, 700);
    ASSERT_EQ(Create(false, UiFindMockDevice(u"steamdeck")), 1u);
    ASSERT_EQ(s_uiDeviceTries.size(), 1u);
    EXPECT_EQ(s_uiDeviceTries[0].mode, WIN);
    EXPECT_EQ(Metric(WIN, 10), 1280u);
    EXPECT_EQ(Metric(WIN, 11), 800u);
}

TEST_F(UiDeviceTest, TheDeviceGetsThePreferencesMetricsAndTheTitle) {
    PrSetValue(PREF_VALUE_WINDOW_POS_X, 40);
    PrSetValue(PREF_VALUE_WINDOW_POS_Y, 30);
    PrSetValue(PREF_VALUE_WINDOW_SIZE_X, 1000);
    PrSetValue(PREF_VALUE_WINDOW_SIZE_Y, 700);
    PrSetValue(PREF_VALUE_FULLSCREEN_GAMMA, 0x1234);
    PrSetFlag(PREF_FLAG_VERTICAL_SYNC, 1);
    PrSetEnum(PREF_ENUM_MULTI_SAMPLE, 4);
    PrSetEnum(PREF_ENUM_SHADER_QUALITY, 2);
    PrSetValue(PREF_VALUE_TEX_FILTER_MODE, 3);
    PrSetValue(PREF_VALUE_SCREEN_BORDERLESS, 1);
    ASSERT_EQ(Create(), 1u);
    EXPECT_EQ(Metric(WIN, 6), 40u);
    EXPECT_EQ(Metric(WIN, 7), 30u);
    EXPECT_EQ(Metric(WIN, 10), 1000u);
    EXPECT_EQ(Metric(WIN, 11), 700u);
    EXPECT_EQ(Metric(WIN, 16), 1u);
    EXPECT_EQ(Metric(FS, 0), 24u);
    // These settings must reach both modes, not just the one the device opens in, so that a later
    // switch of mode keeps them. Position, size and borderless style are checked for the window
    // alone.
    for (unsigned mode : {FS, WIN}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(Metric(mode, 4), 0x1234u);
        EXPECT_EQ(Metric(mode, 15), 1u);
        EXPECT_EQ(Metric(mode, 5), 4u);
        EXPECT_EQ(Metric(mode, 9), 2u);
        EXPECT_EQ(Metric(mode, 12), 3u);
    }
    EXPECT_EQ(s_uiDeviceTitle, "Tarnholm Ashbound");
}

TEST_F(UiDeviceTest, TheOldBorderlessFlagBecomesBorderlessStyleTwoOnce) {
    PrSetFlag(UI_DEVICE_TEST_FLAG_WINDOWED_FULLSCREEN, 1);
    // The new value starts at 0, so the 2 read below can have come from the old flag alone. The
    // flag must end cleared, which leaves nothing for a later start to convert again.
    PrSetValue(PREF_VALUE_SCREEN_BORDERLESS, 0);
    ASSERT_EQ(Create(), 1u);
    EXPECT_EQ(PrGetFlag(UI_DEVICE_TEST_FLAG_WINDOWED_FULLSCREEN), 0u);
    EXPECT_EQ(PrGetValue(PREF_VALUE_SCREEN_BORDERLESS), 2u);
    EXPECT_EQ(Metric(WIN, 16), 2u);
}

// Tells apart two kinds of failure: here no device exists and the pointer stays null, while a
// device whose tries all failed is still handed back.
TEST_F(UiDeviceTest, NoDeviceIsZeroWithoutAnyTry) {
    UiDeviceSetInterface(GR_INTERFACE_NULL); // refuses every buffer, the context's creation included
    EXPECT_EQ(Create(), 0u);
    EXPECT_EQ(m_device, nullptr);
    EXPECT_TRUE(s_uiDeviceTries.empty());

    // Without the seam, flag 11 asks for the GL ES back end, which this program does not have.
    UiDeviceSetInterface(0);
    ParamSetFlag(UI_DEVICE_TEST_PARAM_GLES, 1);
    EXPECT_EQ(Create(), 0u);
    EXPECT_EQ(m_device, nullptr);
}

TEST_F(UiDeviceTest, AnEndlessModeListStopsAtTheCap) {
    FullscreenPrefs();
    // The wanted mode is put last, behind 4999 others of another size. A reader without a limit
    // would find it and try 1920 x 1080 at 75; stopping early gives the 800 x 600 fallback.
    std::vector<DdiRecordDisplayMode> modes(5000, DdiRecordDisplayMode{1024, 768, 16, 60});
    modes.back() = {1920, 1080, 24, 75}; // beyond the cap: never read
    Modes(modes);
    ASSERT_EQ(Create(), 1u);
    ASSERT_FALSE(s_uiDeviceTries.empty());
    EXPECT_EQ(s_uiDeviceTries[0], (UiDeviceTry{FS, 800, 600, 24, 0, 2}));
}

// ---- Adapter warnings ----

class UiDeviceAdapterTest : public UiDeviceTest {
protected:
    // One start on the adapter: the check's result.
    uint32_t Start(uint32_t vendorId, uint32_t deviceId) {
        // Closes the last device but leaves the preferences alone, so the remembered adapter
        // carries over from one start to the next as it would between runs.
        CloseDevice();
        // Set before creation, so that the device is made on this adapter.
        DdiRecordSetAdapterIds(vendorId, deviceId);
        EXPECT_EQ(Create(), 1u);
        return UiCheckAdapter(m_device);
    }
};

TEST_F(UiDeviceAdapterTest, WarnedAdaptersAskAtEveryStartOrWhenTheAdapterChanges) {
    struct Step {
        const char* name;
        uint32_t vendorId, deviceId;
        bool asks;
        uint32_t lastDevice;
    };
    // The order matters, as each step starts from the last device the one before left. Adapters on
    // the always list ask again and leave the stored id untouched; the others store theirs, so
    // 0x7125 asks once and is then quiet.
    const Step steps[] = {
        {"always warned", 0x10DE, 0x2A, true, 0},
        {"always warned again", 0x10DE, 0x2A, true, 0},
        {"always warned, other range", 0x5333, 0x8D04, true, 0},
        {"second list, new", 0x8086, 0x7125, true, 0x7125},
        {"second list, same", 0x8086, 0x7125, false, 0x7125},
        {"second list, changed again", 0x1002, 0x4C5A, true, 0x4C5A},
        {"second list, same again", 0x1002, 0x4C5A, false, 0x4C5A},
        {"unlisted change", 0x1002, 0x4C58, false, 0x4C58},
        {"same id, other vendor", 0x10DE, 0x4C58, false, 0x4C58},
        {"second list edge", 0x10DE, 0x15F, true, 0x15F},
        {"always warned edge, last device kept", 0x10DE, 0x2F, true, 0x15F},
        {"just past an always range", 0x10DE, 0x30, false, 0x30},
        {"no ids", 0, 0, false, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Cleared for each step so that the count below covers this start alone.
        s_uiDeviceAsks.clear();
        EXPECT_EQ(Start(s.vendorId, s.deviceId), 1u);
        EXPECT_EQ(s_uiDeviceAsks.size(), s.asks ? 1u : 0u);
        EXPECT_EQ(PrGetValue(PREF_VALUE_LAST_DEVICE), s.lastDevice);
    }
}

TEST_F(UiDeviceAdapterTest, TheWarningAsksWithItsTextsAndARefusalEndsTheStart) {
    s_uiDeviceAnswer = 0;
    EXPECT_EQ(Start(0x10DE, 0x20), 0u);
    ASSERT_EQ(s_uiDeviceAsks.size(), 1u);
    EXPECT_EQ(s_uiDeviceAsks[0].message, UiDeviceTestEmbedded(57));
    EXPECT_EQ(s_uiDeviceAsks[0].question, UiDeviceTestEmbedded(56));
    // The two texts must differ, or the checks above couldn't notice message and question being
    // swapped.
    EXPECT_NE(s_uiDeviceAsks[0].message, s_uiDeviceAsks[0].question);
    EXPECT_EQ(s_uiDeviceAsks[0].urlId, 2u);

    s_uiDeviceAnswer = 1;
    EXPECT_EQ(Start(0x8086, 0x2572), 1u);
    // The list isn't cleared in between, so 2 means that the second adapter asked as well.
    EXPECT_EQ(s_uiDeviceAsks.size(), 2u);
}

TEST_F(UiDeviceAdapterTest, AConsentedDeviceThatNoLongerValidatesEndsTheStart) {
    DdiRecordSetAdapterIds(0x10DE, 0xA0);
    ASSERT_EQ(Create(), 1u);
    GrDeviceSetMode(m_device, GR_MODE_FULLSCREEN); // settings that the validation must send
    // Set after creation has passed, so it hits the validation inside UiCheckAdapter and not the
    // first one.
    DdiRecordSetStatus(DDI_CMD_UPDATE_DEVICE, UI_DEVICE_TEST_FAIL);
    // With the count left at 0 the hook would put the status back to OK after one failure. A
    // number far above the tries made keeps it failing.
    s_uiDeviceFailures = 1000;
    EXPECT_EQ(UiCheckAdapter(m_device), 0u);
    EXPECT_EQ(s_uiDeviceAsks.size(), 1u);
}

} // namespace
