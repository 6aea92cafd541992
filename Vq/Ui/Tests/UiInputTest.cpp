// UiInputTest.cpp: the binding art (key caps by OS key, gamepad glyphs by button, the family fallback) over
// the real frame toolkit, and the tuning profile: defaults, every key read, malformed and non-finite values,
// the swipe rotation, the hand-off to the controls, a missing file, and the slider conversions.
#include "Vq/Ui/UiInput.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Frame/FrameGamepadLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Param/ParamLocal.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t UI_INPUT_TEST_ACTION = 0x1000; // a key no OS key stands for until a test maps one
constexpr unsigned UI_INPUT_OS_KEYS = 117;

std::vector<std::u16string> s_uiInputErrors;

unsigned UiInputRecordError(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) s_uiInputErrors.push_back(text);
    return 0;
}

class UiInput : public FrameTest {
public:
    void SetUp() override {
        FrameTest::SetUp();
        char folder[] = "/tmp/UiInputTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        const std::string prefs = m_folder + "/Prefs.ini";
        m_prefsPath.assign(prefs.begin(), prefs.end());
        m_seams = PrefQuietSeams();
        m_seams.localCopyPath = m_prefsPath.c_str();
        PrefResetForTest();
        ParamResetForTest();
        PrefSetSeams(&m_seams);
        PrInitialize();
        m_swipe = *CtlSwipeConfigShared();
        s_uiInputErrors.clear();
        LogAddHandler(UiInputRecordError);
    }
    void TearDown() override {
        LogRemoveHandler(UiInputRecordError);
        UiInputReleaseArt();
        MapOsKey(0, false);
        FrameGamepadTestReset();
        CtlSetTapThresholds(0.2f, 3.0f);
        FrameSetTouchDragScale(1.0f);
        *CtlSwipeConfigShared() = m_swipe;
        PrefSetSeams(nullptr);
        PrefResetForTest();
        ParamResetForTest();
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
        FrameTest::TearDown();
    }

    // The key-remap table as the identity, with osKey standing for the test action when map is set.
    static void MapOsKey(uint32_t osKey, bool map) {
        uint32_t table[UI_INPUT_OS_KEYS];
        for (uint32_t i = 0; i < UI_INPUT_OS_KEYS; ++i) table[i] = i;
        if (map) table[osKey] = UI_INPUT_TEST_ACTION;
        FrameSetKeyRemapTable(UI_INPUT_OS_KEYS, table);
    }
    // The gamepad in use, with button standing for the test action.
    static void BindButton(uint32_t button) {
        FrameEnableGamepadSupport();
        FrameGamepadBinding buttons[GAMEPAD_BUTTON_COUNT] = {};
        buttons[button].key = UI_INPUT_TEST_ACTION;
        const uint32_t axes[GAMEPAD_AXIS_COUNT] = {};
        FrameSetGamepadBindings(0, GAMEPAD_BUTTON_COUNT, buttons, GAMEPAD_AXIS_COUNT, axes);
        FrameSetInputDevice(1, 0);
    }
    // Writes a tuning file (UTF-8, as the content tools write it) and loads it.
    void Load(const std::string& text) {
        const std::string path = m_folder + "/Tuning.ini";
        std::ofstream(path, std::ios::binary) << text;
        UiLoadTuning(std::u16string(path.begin(), path.end()).c_str());
    }
    static bool Logged(const std::u16string& text) {
        for (const std::u16string& line : s_uiInputErrors)
            if (line == text) return true;
        return false;
    }

    std::string m_folder;
    std::u16string m_prefsPath;
    PrefSeams m_seams{};
    CtlSwipeConfig m_swipe{};
};

// What a tracker needs to become held, as the controls' tap thresholds say.
bool UiInputTapHeldAfter(float seconds) {
    CtlTapTracker tracker;
    CtlTapTrackerBegin(&tracker, 1, {0, 0});
    return CtlTapTrackerAddTime(&tracker, seconds) != 0;
}

} // namespace

TEST_F(UiInput, KeyCapsFollowTheOsKey) {
    struct KeyCase {
        uint32_t osKey;
        bool found;
        unsigned image;
    };
    const KeyCase cases[] = {
        {95, true, 9},  {48, true, 9}, // the keypad and the digit row share their zero
        {49, true, 0},  {57, true, 8},  {96, true, 0},
        {104, true, 8}, {32, true, 10}, {43, true, 21}, // the last key cap
        {44, false, 0}, {31, false, 0}, {105, false, 0},
    };
    HFrameImageList shared = nullptr;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.osKey);
        MapOsKey(c.osKey, true);
        HFrameImageList list = (HFrameImageList)1;
        unsigned image = 99;
        uint32_t osKey = 0;
        uint8_t kind = 99;
        FrameGamepadBindingDesc binding = {7, 7, 7, 7};
        EXPECT_EQ(UiInputGetBindingArt(UI_INPUT_TEST_ACTION, &list, &image, &osKey, &binding, &kind),
                  c.found);
        EXPECT_EQ(osKey, c.osKey);
        EXPECT_EQ(kind, c.found ? UI_BINDING_ART_KEYBOARD : UI_BINDING_ART_NONE);
        EXPECT_EQ(image, c.image);
        EXPECT_EQ(binding.key, 0u);
        if (!c.found) {
            EXPECT_EQ(list, nullptr);
            continue;
        }
        ASSERT_NE(list, nullptr);
        // One key-cap list, made on first use.
        if (!shared) shared = list;
        EXPECT_EQ(list, shared);
    }
}

TEST_F(UiInput, AnUnboundActionHasNoArt) {
    HFrameImageList list = (HFrameImageList)1;
    unsigned image = 5;
    uint8_t kind = 5;
    EXPECT_FALSE(UiInputGetBindingArt(UI_INPUT_TEST_ACTION, &list, &image, nullptr, nullptr, &kind));
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(image, 0u);
    EXPECT_EQ(kind, UI_BINDING_ART_NONE);
    // The outputs other than list and index may be left out.
    MapOsKey(49, true);
    EXPECT_TRUE(UiInputGetBindingArt(UI_INPUT_TEST_ACTION, &list, &image, nullptr, nullptr, nullptr));
}

TEST_F(UiInput, AnActiveGamepadShowsItsButtonGlyph) {
    struct ButtonCase {
        uint32_t button;
        unsigned image;
    };
    // Button 0 is "no button": the last glyph.
    const ButtonCase cases[] = {{0, 31}, {1, 0}, {20, 19}};
    MapOsKey(49, true); // a key binding too, which the gamepad's hides
    HFrameImageList keyCaps = nullptr;
    unsigned image = 0;
    ASSERT_TRUE(UiInputGetBindingArt(UI_INPUT_TEST_ACTION, &keyCaps, &image, nullptr, nullptr, nullptr));
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.button);
        BindButton(c.button);
        ASSERT_EQ(UiGetGamepadFamily(), 1u);
        HFrameImageList list = nullptr;
        uint32_t osKey = 5;
        uint8_t kind = 0;
        FrameGamepadBindingDesc binding = {};
        EXPECT_TRUE(UiInputGetBindingArt(UI_INPUT_TEST_ACTION, &list, &image, &osKey, &binding, &kind));
        EXPECT_EQ(kind, UI_BINDING_ART_GAMEPAD);
        EXPECT_EQ(image, c.image);
        EXPECT_EQ(osKey, 0u);
        EXPECT_EQ(binding.key, UI_INPUT_TEST_ACTION);
        EXPECT_EQ(binding.button, c.button);
        EXPECT_NE(list, nullptr);
        EXPECT_NE(list, keyCaps);
        // The same glyph asked for by button.
        HFrameImageList byButton = nullptr;
        unsigned byButtonImage = 0;
        UiInputGetButtonArt(c.button, &byButton, &byButtonImage);
        EXPECT_EQ(byButton, list);
        EXPECT_EQ(byButtonImage, c.image);
    }
    // Back on the keyboard, the key cap again.
    FrameSetInputDevice(0, -1);
    EXPECT_EQ(UiGetGamepadFamily(), 0u);
    uint8_t kind = 0;
    HFrameImageList list = nullptr;
    EXPECT_TRUE(UiInputGetBindingArt(UI_INPUT_TEST_ACTION, &list, &image, nullptr, nullptr, &kind));
    EXPECT_EQ(kind, UI_BINDING_ART_KEYBOARD);
    EXPECT_EQ(list, keyCaps);
}

TEST_F(UiInput, ButtonArtWithoutAGamepadUsesTheFirstFamilyAndSurvivesARelease) {
    HFrameImageList list = nullptr;
    unsigned image = 0;
    UiInputGetButtonArt(GAMEPAD_BUTTON_NONE, &list, &image);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(image, 31u);
    UiInputReleaseArt();
    UiInputReleaseArt(); // twice is harmless
    list = nullptr;
    UiInputGetButtonArt(3, &list, &image);
    EXPECT_NE(list, nullptr); // made again after the release
    EXPECT_EQ(image, 2u);
}

TEST_F(UiInput, AButtonBeyondTheGamepadsIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HFrameImageList list = nullptr;
    unsigned image = 0;
    EXPECT_DEATH(UiInputGetButtonArt(GAMEPAD_BUTTON_COUNT, &list, &image),
                 "buttonId >= GAMEPAD_BUTTON_NONE && buttonId < GAMEPAD_BUTTON_COUNT");
}

TEST_F(UiInput, TuningReadsEveryKey) {
    Load("; tuning\n"
         "GamepadAutorunCancelAngle = 60\n"
         "GamepadCursorAccelerationTime = 0.25\n"
         "GamepadCursorMaxSnapArea = 5000\n"
         "GamepadCursorDiameter = 32\n"
         "GamepadCursorOverlaySize = 10\n"
         "GamepadCursorSpeeds = 0.5, 1.5, 2\n"
         "GamepadCursorXDeadzone = 0.1\n"
         "GamepadCursorYDeadzone = 0.2\n"
         "GamepadFlickThreshold = 0.7\n"
         "GamepadFlickTimeout = 0.4\n"
         "TouchSynthMouseDeltaScale = 2\n"
         "GameViewTapHoldTime = 0.5\n"
         "GameViewTapDragDistance = 4\n"
         "GameViewSwipeZoneUnitConfig = 1, 2, 3, 4, 5\n"
         "CtlViewSwipeUnitConfig = 0.5, 0.1, 7, 0.3, 9\n"
         "[Other]\n"
         "GamepadCursorDiameter = 99\n");
    const UiTuning& t = UiGetTuning();
    EXPECT_NEAR(t.autorunCancelCos, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(t.cursorAccelerationTime, 0.25f);
    EXPECT_FLOAT_EQ(t.cursorMaxSnapArea, 5000.0f);
    EXPECT_EQ(t.cursorDiameter, 32u); // the unnamed section's, not another's
    EXPECT_EQ(t.cursorOverlaySize, 10u);
    EXPECT_FLOAT_EQ(t.cursorSpeeds[0], 0.5f);
    EXPECT_FLOAT_EQ(t.cursorSpeeds[1], 1.5f);
    EXPECT_FLOAT_EQ(t.cursorSpeeds[2], 2.0f);
    EXPECT_FLOAT_EQ(UiTuningGetDefaultSpeed(), 1.5f);
    EXPECT_FLOAT_EQ(t.deadZone[0], 0.1f);
    EXPECT_FLOAT_EQ(t.deadZone[1], 0.2f);
    EXPECT_FLOAT_EQ(t.flickThreshold, 0.7f);
    EXPECT_FLOAT_EQ(t.flickTimeout, 0.4f);
    EXPECT_FLOAT_EQ(t.touchMouseDeltaScale, 2.0f);
    EXPECT_FLOAT_EQ(t.tapHoldTime, 0.5f);
    EXPECT_FLOAT_EQ(t.tapDragDistance, 4.0f);
    const float zone[5] = {1, 2, 3, 4, 5};
    for (unsigned i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(t.swipeZone[i], zone[i]) << i;
    // The game view's record starts with the file's last value.
    UiSwipeConfig swipe = {};
    UiTuningGetSwipeZone(&swipe);
    const float rotated[5] = {5, 1, 2, 3, 4};
    for (unsigned i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(swipe.values[i], rotated[i]) << i;
    EXPECT_EQ(swipe.enabled, 1u);
    // The controls got the tap hold time and the view's own swipe key, rotated the same way.
    EXPECT_FALSE(UiInputTapHeldAfter(0.45f));
    EXPECT_TRUE(UiInputTapHeldAfter(0.55f));
    const CtlSwipeConfig& view = *CtlSwipeConfigShared();
    EXPECT_FLOAT_EQ(view.threshold, 9.0f);
    EXPECT_FLOAT_EQ(view.smallScreen, 0.5f);
    EXPECT_FLOAT_EQ(view.smallUnit, 0.1f);
    EXPECT_FLOAT_EQ(view.largeScreen, 7.0f);
    EXPECT_FLOAT_EQ(view.largeUnit, 0.3f);
    EXPECT_EQ(view.enabled, 1);
}

TEST_F(UiInput, TuningFallsBackToEachKeysDefault) {
    struct TuningCase {
        const char* text;
        float (*read)(const UiTuning&);
        float expected;
    };
    const auto flick = [](const UiTuning& t) { return t.flickThreshold; };
    const auto deadX = [](const UiTuning& t) { return t.deadZone[0]; };
    const auto speed1 = [](const UiTuning& t) { return t.cursorSpeeds[1]; };
    const auto speed0 = [](const UiTuning& t) { return t.cursorSpeeds[0]; };
    const auto zone0 = [](const UiTuning& t) { return t.swipeZone[0]; };
    const auto zone4 = [](const UiTuning& t) { return t.swipeZone[4]; };
    const auto cosine = [](const UiTuning& t) { return t.autorunCancelCos; };
    const auto diameter = [](const UiTuning& t) { return (float)t.cursorDiameter; };
    const TuningCase cases[] = {
        {"", flick, 0.8f},
        {"", cosine, std::cos(45.0f * 3.14159265f / 180.0f)},
        {"", diameter, 40.0f},
        {"GamepadFlickThreshold = nan\n", flick, 0.8f},
        {"GamepadFlickThreshold = inf\n", flick, 0.8f},
        {"GamepadFlickThreshold = -1e999\n", flick, 0.8f},
        {"GamepadFlickThreshold = 0.9 , 0.1\n", flick, 0.9f}, // only the first value counts
        {"GamepadAutorunCancelAngle = 1e999\n", cosine, std::cos(45.0f * 3.14159265f / 180.0f)},
        {"GamepadCursorXDeadzone = lots\n", deadX, 0.05f},
        {"GamepadCursorXDeadzone =\n", deadX, 0.05f},
        {"GamepadCursorSpeeds = 0.5\n", speed1, 1.0f}, // missing values take the default
        {"GamepadCursorSpeeds = 0.5\n", speed0, 0.5f},
        {"GamepadCursorSpeeds = 3, nan, 2\n", speed1, 1.0f},
        // A swipe zone is taken only whole.
        {"GameViewSwipeZoneUnitConfig = 9, 9, 9, 9\n", zone0, 3.0f},
        {"GameViewSwipeZoneUnitConfig = 9, 9, 9, 9\n", zone4, 1.0f},
        {"GameViewSwipeZoneUnitConfig = 9, 9, 9, 9, 9, 9\n", zone0, 3.0f},
        {"GameViewSwipeZoneUnitConfig = 9, 9, inf, 9, 9\n", zone0, 9.0f},
    };
    for (const TuningCase& c : cases) {
        SCOPED_TRACE(c.text);
        Load(c.text);
        EXPECT_FLOAT_EQ(c.read(UiGetTuning()), c.expected);
    }
    // The four-value zone leaves the whole default.
    Load("GameViewSwipeZoneUnitConfig = 9, 9, 9, 9\n");
    const float defaults[5] = {3, 0.75f, 6, 1.25f, 1};
    for (unsigned i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(UiGetTuning().swipeZone[i], defaults[i]) << i;
}

TEST_F(UiInput, ControlsNeverGetANegativeTapThreshold) {
    Load("GameViewTapHoldTime = -2\nGameViewTapDragDistance = -1\n");
    EXPECT_FLOAT_EQ(UiGetTuning().tapHoldTime, -2.0f);
    EXPECT_TRUE(UiInputTapHeldAfter(0.0f));
    // Without the view's swipe key the controls keep their configuration.
    EXPECT_EQ(memcmp(CtlSwipeConfigShared(), &m_swipe, sizeof(m_swipe)), 0);
}

TEST_F(UiInput, AMissingFileIsLoggedAndChangesNothing) {
    Load("GamepadFlickThreshold = 0.6\nGameViewTapHoldTime = 0.5\n");
    const UiTuning before = UiGetTuning();
    s_uiInputErrors.clear();
    CExeScratchArchive archive; // content without the tuning file
    ASSERT_NO_FATAL_FAILURE(archive.Open("UiInputTest"));
    ArchiveSetDefault(archive.Archive());
    UiLoadTuning(ExeTestIdPath(382125).c_str());
    ArchiveSetDefault(nullptr);
    EXPECT_TRUE(Logged(u"Frame: Failed to load form file 0x05d4ad"));
    const std::string disk = m_folder + "/Absent.ini";
    UiLoadTuning(std::u16string(disk.begin(), disk.end()).c_str());
    EXPECT_TRUE(Logged(u"Frame: Failed to load form file " + std::u16string(disk.begin(), disk.end())));
    EXPECT_EQ(memcmp(&UiGetTuning(), &before, sizeof(before)), 0);
    EXPECT_FALSE(UiInputTapHeldAfter(0.45f)); // the controls keep what the last file gave
}

TEST_F(UiInput, SliderAndSpeedConvert) {
    struct SliderCase {
        uint32_t slider;
        float speed;
    };
    const SliderCase cases[] = {{51, 0.5f}, {1, 0.0f}, {101, 1.0f}, {201, 2.0f}};
    for (const SliderCase& c : cases) {
        SCOPED_TRACE(c.slider);
        EXPECT_FLOAT_EQ(UiGamepadSliderToSpeed(c.slider), c.speed);
        EXPECT_EQ(UiGamepadSpeedToSlider(c.speed), c.slider);
    }
    EXPECT_EQ(UiGamepadSpeedToSlider(0.504f), 51u); // rounded to the nearest step
    EXPECT_EQ(UiGamepadSpeedToSlider(0.496f), 51u);
    // Speeds no slider reaches take its ends.
    EXPECT_EQ(UiGamepadSpeedToSlider(-3.0f), 1u);
    EXPECT_EQ(UiGamepadSpeedToSlider(NAN), 1u);
    EXPECT_EQ(UiGamepadSpeedToSlider(1e30f), UINT32_MAX);
}
