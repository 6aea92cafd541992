// DlgOptGrTest.cpp: the graphics options page and its advanced panel over real frames, on the recording
// device with scripted display modes and the harness's fake clock: the display-mode list (pure and as the
// page shows it), display changes with the confirmation countdown, its expiry, its buttons and the undo of
// a change the device refuses, the anti-aliasing list, the quality presets across reopening, and the panel's
// features, post-processing, gamma, the writes of a single change and the automatic detection.
#include "Vq/Ui/Dialog/DlgOptGr.h"
#include "Vq/Ui/Dialog/DlgOptGrAdv.h"

#include "Vq/Ui/Dialog/DlgTimeout.h"
#include "Vq/Ui/Tests/UiPlaceTestPref.h"

#include "Base/Os/Win32/Ime/Ime.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Event/Event.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Map.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Alert/AlertSeam.h"
#include "Vq/Const/Const.h"
#include "Vq/Mission/Cli/MissionCli.h"

#include <string>
#include <vector>

namespace {

// The two display modes. Their values also select which mode's settings GrDeviceSetMetric() and
// Metric() work on, so a setting kept per mode has to be written and checked once for FS and once
// for WIN.
constexpr uint32_t FS = GR_MODE_FULLSCREEN, WIN = GR_MODE_WINDOWED;
// Capabilities that allow every anti-aliasing kind and every post-processing effect.
constexpr uint32_t GR_TEST_CAPS = 0x40000 | 0x400 | 0x800 | 0x1000 | 0x2000 | POSTPROC_CAPS_NONPOW2 |
                                  POSTPROC_CAPS_RT_DEPTH | POSTPROC_CAPS_INTZ;
// Number of a preference flag that the preset test reads back; it expects 1 at slider position 3
// and 0 at positions 0, 1 and 2.
constexpr uint32_t GR_TEST_FLAG_PLAYER_RESOLUTION = 82;

// The world outside the pages: features on, alerts and quits seen, and the one size the device refuses.
struct GrTestWorld {
    // One bit per client feature, at the feature's number: a test turns one on with 1u <<
    // CLIENT_FEATURE_..., and the first seam shifts the bit back down. Zero, the default, means no
    // feature.
    uint32_t features = 0;
    unsigned quits = 0;
    std::vector<std::pair<std::string, uint32_t>> alerts;
    bool handheld = false;
    // Zero refuses no width, so the hook tests this for non-zero before it compares.
    uint32_t refusedWidth = 0; // a current mode of this width does not validate
    bool refuseAll = false;
    HGrDevice device = nullptr;
};
// The seams, the alert procedure and the device hook are plain functions without captures, so this
// pointer is their way to the running test's world. SetUp() sets it before installing them and
// TearDown() clears it after removing them; the seams and the alert procedure dereference it
// unchecked.
GrTestWorld* s_grWorld;

// In order: whether a client feature is on, whether the platform is handheld, and the request to
// quit, which is counted here instead of ending the process.
const DlgOptGrSeams GR_TEST_SEAMS = {
    [](unsigned feature) -> uint32_t { return (s_grWorld->features >> feature) & 1; },
    [] { return s_grWorld->handheld ? 1 : 0; },
    [] { ++s_grWorld->quits; },
};

// Stands in for the player's answer to an alert: it keeps the message as a string of its own
// together with the link id, ignores the second argument and returns 1 at once, so that no test
// waits for a person.
uint32_t GrTestAlert(const char* message, const char*, uint32_t urlId) {
    s_grWorld->alerts.push_back({message, urlId});
    return 1;
}

// Decides, as each settings update reaches the back end, whether the device takes them.
void GrTestHook(uint32_t contextId, const DdiCmd* cmd) {
    // Commands other than a settings update leave the device's validity as it was.
    if (cmd->type != DDI_CMD_UPDATE_DEVICE || !s_grWorld) return;
    int32_t width = 0;
    DdiRecordServices()->deviceGetMetric(contextId, 10, &width);
    // Both outcomes are passed on, not just the refusal. With refusedWidth at 1280, a change to
    // 1280 x 1024 makes the device invalid, and the page's return to 1920 x 1080 makes it valid
    // again. Setting refuseAll makes that return fail as well.
    const bool refused =
        s_grWorld->refuseAll || (s_grWorld->refusedWidth && (uint32_t)width == s_grWorld->refusedWidth);
    GrNullDeviceSetValid(s_grWorld->device, !refused);
}

// Holds the options page over a scripted world. A test changes the world or the device, calls
// Open(), acts as the player through Choose(), Slide() and Click(), and then reads the outcome
// from three places that can disagree: the device's metrics, the stored preferences and the
// controls. The player's actions run inside InContext(), and Pass() lets the frames and the clock
// move on.
class DlgOptGrTest : public UiPlacePrefTest {
protected:
    // The world pointer is set before the seams, the alert procedure and the hook, since these
    // reach the test through it. Display modes, capabilities and the current mode follow, because
    // the page fills its lists from them when a test opens it.
    void SetUp() override {
        UiPlacePrefTest::SetUp();
        m_world.device = m_device;
        s_grWorld = &m_world;
        DlgOptGrTestSetSeams(&GR_TEST_SEAMS);
        AlertSetAnswerProc(GrTestAlert);
        DdiRecordSetHook(GrTestHook);
        GrDeviceSetCurrent(m_device);
        // These give the page five resolution entries: the three windowed variants at 0 to 2, then
        // 1280 x 1024 at 3 and 1920 x 1080 at 4. The 16-bit size is left out of the list.
        Modes({{1920, 1080, 32, 60},
               {1920, 1080, 32, 144},
               {1280, 1024, 32, 60},
               {1280, 1024, 32, 75},
               {1024, 768, 16, 60}});
        Caps(GR_TEST_CAPS);
        Device(FS, 1920, 1080, 60);
        // The map and shadow settings are put at known values because tests here change them
        // through the page and the panel.
        MapSetPref(1, 1);
        MapSetPref(2, 2);
        AvSetPref(AV_PREF_SHADOW_QUALITY, 2);
        PostProcReset();
        m_parent = Box(0, 0, 0, 800, 760);
    }
    void TearDown() override {
        // Refusals end before anything else is torn down: the hook is still installed, and an
        // update reaching the device during the pass below would otherwise be refused again.
        m_world.refuseAll = false;
        m_world.refusedWidth = 0;
        GrNullDeviceSetValid(m_device, true);
        // The page may never have been opened, may have been closed by the test (Close() leaves
        // 0), or may still be open after a failed assertion.
        if (m_page && FrameIsValid(m_page)) FrameDestroy(m_page);
        // Why: the panel's apply sets the client's frame rate, and a limited context would not be due in
        // the few milliseconds the harness gives it to quit.
        InContext([] { EventSetFrameRateLimit(0); });
        // This pass runs while the hook, the seams and the world are still in place, since the
        // work it does can call them.
        Pass();
        PostProcReset();
        DdiRecordSetHook(nullptr);
        AlertSetAnswerProc(nullptr);
        DlgOptGrTestSetSeams(nullptr);
        s_grWorld = nullptr;
        UiPlacePrefTest::TearDown();
    }

    // Scripts the modes the device enumerates and keeps a copy in m_modes. Entry() rebuilds the
    // page's list from that copy, so modes set by another route would make its indices disagree
    // with the page.
    void Modes(std::vector<DdiRecordDisplayMode> modes) {
        m_modes = modes;
        DdiRecordSetDisplayModes(modes.data(), (unsigned)modes.size());
    }
    // Writes the capability bits, metric 19, for both modes, so that a later switch between
    // fullscreen and windowed does not change what the page may offer.
    static void Caps(uint32_t caps) {
        for (unsigned mode : {FS, WIN}) GrDeviceSetMetric(nullptr, mode, 19, caps);
    }
    // The device in mode at a size and rate (the windowed mode with style 2).
    void Device(unsigned mode, uint32_t width, uint32_t height, uint32_t refresh, uint32_t style = 2) {
        // Metrics 10, 11 and 8 are width, height and refresh rate. The window style, metric 16,
        // goes to the windowed mode even when mode is fullscreen, so a style left by an earlier
        // step does not survive. Validation comes last, after the settings and the mode are in; a
        // failure ends this helper but not the calling test.
        GrDeviceSetMetric(nullptr, mode, 10, width);
        GrDeviceSetMetric(nullptr, mode, 11, height);
        GrDeviceSetMetric(nullptr, mode, 8, refresh);
        GrDeviceSetMetric(nullptr, WIN, 16, style);
        GrDeviceSetMode(nullptr, mode);
        ASSERT_EQ(GrDeviceValidate(nullptr), 1u);
    }
    // Creates the page inside a context and then runs a pass, so that a test reads its children
    // after the frames have had a turn. Features, preferences and device settings that the page
    // should show at opening have to be set before this call.
    uint32_t Open() {
        InContext([this] {
            m_page = FrameCreate(m_parent, 0, 1, DlgOptGrProc, 0, nullptr);
            FrameSetRect(m_page, {0, 0}, {800, 760});
        });
        Pass();
        return m_page;
    }
    // Clears m_page so that TearDown() does not destroy the frame again. Tests that loop over
    // cases call this before the next Open(), which overwrites the handle.
    void Close() {
        FrameDestroy(m_page);
        m_page = 0;
        Pass();
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    // Gives 0 for a control that the panel did not create, which the feature tests use to check
    // that a box is absent.
    uint32_t Panel(uint32_t code) const { return FrameGetChild(Child(DLG_OPT_GR_CHILD_ADVANCED), code); }
    // The data of a list's items in display order. Selected() returns a position and not data, so
    // the value chosen is Data(list)[Selected(list)].
    static std::vector<uint32_t> Data(uint32_t list) {
        std::vector<uint32_t> data;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            data.push_back(CtlDropListGetItemData(list, i));
        return data;
    }
    // The player picks the item of data in a list (as the popup does: select, then tell the parent).
    void Choose(uint32_t list, uint32_t data) {
        // The item is looked up by its data, because its position shifts with what the list
        // offers. For example, anti-aliasing kind 4 stands at position 4 when every kind is listed
        // but at position 3 when kind 1 is missing. If two items carry the same data, the later
        // one is taken.
        const std::vector<uint32_t> items = Data(list);
        int32_t index = -1;
        for (uint32_t i = 0; i < items.size(); ++i)
            if (items[i] == data) index = (int32_t)i;
        ASSERT_GE(index, 0) << "no item " << data;
        InContext([&] {
            // Selecting and notifying are separate steps: the notification is what tells the page
            // that the player made a change. A test that wants a control to differ without such a
            // change sets the selection alone.
            CtlDropListSetSelection(list, index);
            FrameNotify(list, CTL_DROPLIST_NOTIFY_SELECTED, (uintptr_t)index, 0);
        });
    }
    // The resolution entry of a fullscreen size: its place in the list the scripted modes make.
    uint32_t Entry(uint32_t width, uint32_t height) {
        // Runs the page's own list builder over the scripted modes, so the result counts the
        // windowed entries that come first: 1280 x 1024 is entry 3 with the modes of SetUp(). The
        // resolution list's item data equals this index, so it can go straight to Choose(). An
        // unlisted size records a failure and returns 0, which is a windowed variant.
        std::vector<DlgOptGrMode> modes;
        for (const DdiRecordDisplayMode& m : m_modes)
            modes.push_back({m.width, m.height, m.colorBits, m.refreshRate});
        TArray<DlgOptGrRes> resolutions;
        TArray<uint32_t> rates;
        DlgOptGrBuildModeList(modes.data(), (unsigned)modes.size(), &resolutions, &rates);
        for (uint32_t i = 0; i < resolutions.Count(); ++i)
            if (resolutions[i].width == width && resolutions[i].height == height) return i;
        ADD_FAILURE() << "no entry " << width << " x " << height;
        return 0;
    }
    // Like Choose(), sets the value and then sends the notification a drag would send; setting the
    // value alone does not count as the player's change.
    void Slide(uint32_t slider, int32_t value) {
        InContext([&] {
            CtlSliderSetValue(slider, value);
            FrameNotify(slider, CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)value, 0);
        });
    }
    void Click(uint32_t button) {
        // A box missing from the panel has the handle 0, so this stops a click on a control that
        // was not created.
        ASSERT_NE(button, 0u);
        InContext([&] { CtlBtnClick(button); });
    }
    static int32_t Selected(uint32_t list) { return CtlDropListGetSelection(list); }
    static uint32_t Metric(unsigned mode, unsigned metric) {
        return GrDeviceGetModeMetric(nullptr, mode, metric);
    }
    // The message box keeps its text in the page of its scrolling view. The result is coded text,
    // to be compared with what TextGet() returns; an empty array gives an empty string without its
    // pointer being read.
    std::u16string BoxText(uint32_t box) {
        TArray<wchar> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(box, DLG_MSG_TEXT)), &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    // Frames of 16 ms until the countdown has gone (at most 20 s).
    void RunOutCountdown() {
        // Returns at once when the countdown is already gone, so a test can call it after a button
        // has closed the box. The limit, 1250 passes of 16 ms, turns a countdown that never ends
        // into a failed check instead of a hang.
        for (unsigned ms = 0; Child(DLG_OPT_GR_CHILD_COUNTDOWN) && ms < 20000; ms += 16) Pass(16);
    }

    GrTestWorld m_world;
    std::vector<DdiRecordDisplayMode> m_modes;
    uint32_t m_parent = 0;
    uint32_t m_page = 0;
};

} // namespace

// ---- The display-mode list

TEST(DlgOptGrModeList, GroupsKeepsSortsAndListsTheDefaultRateFirst) {
    struct ModeCase {
        const char* name;
        std::vector<DlgOptGrMode> modes;
        std::vector<std::vector<uint32_t>> sizes; // {width, height, rates...} of the fullscreen entries
    };
    // The 0 after each size is the default rate, placed before the enumerated ones. In the second
    // case 75, 60 and 60 Hz at depths 32, 24 and 32 become 0, 60, 60, 75: rates are sorted, but
    // equal rates at different depths are not merged. A mode enumerated with rate 0 therefore
    // gives 0 twice, as 2560 x 1440 shows.
    const ModeCase cases[] = {
        {"one size at two rates, a 16-bit size left out",
         {{1920, 1080, 32, 60}, {1920, 1080, 32, 144}, {1024, 768, 16, 60}},
         {{1920, 1080, 0, 60, 144}}},
        {"a rate at two depths is listed twice; rates ascend",
         {{1600, 900, 32, 75}, {1600, 900, 24, 60}, {1600, 900, 32, 60}},
         {{1600, 900, 0, 60, 60, 75}}},
        {"the limits: 800 x 600 at 24 bits kept, one short of either not",
         {{800, 600, 24, 60}, {799, 600, 32, 60}, {800, 599, 32, 60}, {800, 600, 23, 60}},
         {{800, 600, 0, 60}}},
        {"sorted by width, then height",
         {{1280, 1024, 32, 60}, {1024, 768, 32, 60}, {1280, 720, 32, 60}, {2560, 1440, 32, 0}},
         {{1024, 768, 0, 60}, {1280, 720, 0, 60}, {1280, 1024, 0, 60}, {2560, 1440, 0, 0}}},
        {"nothing enumerated", {}, {}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TArray<DlgOptGrRes> resolutions;
        TArray<uint32_t> rates;
        rates.Add(77); // stale content goes
        DlgOptGrBuildModeList(c.modes.data(), (unsigned)c.modes.size(), &resolutions, &rates);
        // The count is asserted, not just expected, because the loops below index the entries by
        // it.
        ASSERT_EQ(resolutions.Count(), DLG_OPT_GR_WINDOWED_ENTRIES + c.sizes.size());
        for (uint32_t style = 0; style < DLG_OPT_GR_WINDOWED_ENTRIES; ++style) {
            const DlgOptGrRes& res = resolutions[style];
            EXPECT_EQ(res.mode, (uint32_t)WIN);
            EXPECT_EQ(res.windowStyle, style);
            EXPECT_EQ(res.refreshCount, 1u);
            EXPECT_EQ(rates[res.refreshFirst], 0u);
        }
        // Rebuilds each entry in the layout of the table, width and height followed by its slice
        // of the shared rate array, so one comparison covers size, order and rates. The bound is
        // asserted first because the slice is read without another check.
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            const DlgOptGrRes& res = resolutions[DLG_OPT_GR_WINDOWED_ENTRIES + (unsigned)i];
            std::vector<uint32_t> got = {res.width, res.height};
            EXPECT_EQ(res.mode, (uint32_t)FS);
            ASSERT_LE(res.refreshFirst + res.refreshCount, rates.Count());
            for (uint32_t r = 0; r < res.refreshCount; ++r) got.push_back(rates[res.refreshFirst + r]);
            EXPECT_EQ(got, c.sizes[i]);
        }
    }
}

// ---- The page: its lists and what it selects

TEST_F(DlgOptGrTest, ListsTheWindowedVariantsAndEachSizeWithTheDefaultRateFirst) {
    // Replaces the modes of SetUp() before opening. One size remains after the three windowed
    // variants, which makes it entry 3, and the device's current 1920 x 1080 selects it.
    Modes({{1920, 1080, 32, 60}, {1920, 1080, 32, 144}, {1024, 768, 16, 60}});
    Open();
    const uint32_t resolution = Child(DLG_OPT_GR_CHILD_RESOLUTION);
    ASSERT_EQ(CtlDropListGetCount(resolution), 4u);
    EXPECT_EQ(Data(resolution), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(Selected(resolution), 3);
    const uint32_t refresh = Child(DLG_OPT_GR_CHILD_REFRESH);
    EXPECT_EQ(Data(refresh), (std::vector<uint32_t>{0, 60, 144}));
    EXPECT_EQ(Selected(refresh), 1); // the rate in use
    EXPECT_TRUE(FrameIsEnabled(refresh));
    // A windowed variant has the default rate only, and the list is disabled.
    Choose(resolution, 1);
    EXPECT_EQ(Data(refresh), (std::vector<uint32_t>{0}));
    EXPECT_FALSE(FrameIsEnabled(refresh));
}

TEST_F(DlgOptGrTest, ACurrentModeThatMatchesNothingSelectsTheFirstEntry) {
    struct SelectCase {
        const char* name;
        unsigned mode;
        uint32_t width, height, style;
        int32_t entry;
    };
    // A windowed mode is matched by its style alone: 1000 x 700 is in no list and still selects
    // entry 1 or 2. A fullscreen size that is not listed falls back to entry 0.
    const SelectCase cases[] = {
        {"fullscreen at a size not listed", FS, 1366, 768, 2, 0},
        {"windowed, style 1", WIN, 1000, 700, 1, 1},
        {"windowed, style 2", WIN, 1000, 700, 2, 2},
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        Device(c.mode, c.width, c.height, 60, c.style);
        Open();
        EXPECT_EQ(Selected(Child(DLG_OPT_GR_CHILD_RESOLUTION)), c.entry);
        Close();
    }
}

TEST_F(DlgOptGrTest, TheScaleListOffersTheLargestScalesOnlyOnADesktopWithTheLargestFonts) {
    struct ScaleCase {
        const char* name;
        bool handheld, largestFonts;
        uint32_t width, height; // the back buffer
        std::vector<int32_t> values;
        bool enabled;
    };
    // Scales 3 and 4 need the feature and a desktop; the handheld case has the feature on and
    // still stops at 2. Size affects whether the list is enabled, not what it holds: 800 x 600
    // disables it and 801 x 601 does not.
    const ScaleCase cases[] = {
        {"desktop with the largest fonts", false, true, 1920, 1080, {-1, 0, 1, 2, 3, 4}, true},
        {"desktop without them", false, false, 1920, 1080, {-1, 0, 1, 2}, true},
        {"handheld", true, true, 1280, 800, {-1, 0, 1, 2}, true},
        {"a back buffer of 800 x 600", false, true, 800, 600, {-1, 0, 1, 2, 3, 4}, false},
        {"one pixel more each way", false, true, 801, 601, {-1, 0, 1, 2, 3, 4}, true},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_world.handheld = c.handheld;
        m_world.features = c.largestFonts ? 1u << CLIENT_FEATURE_LARGEST_FONTS : 0;
        Device(FS, c.width, c.height, 60);
        Open();
        const uint32_t list = Child(DLG_OPT_GR_CHILD_SCALE);
        std::vector<int32_t> values;
        // Item data is unsigned, so scale -1 is stored as 0xFFFFFFFF and has to be cast back
        // before comparing.
        for (uint32_t data : Data(list)) values.push_back((int32_t)data);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(FrameIsEnabled(list) != 0, c.enabled);
        EXPECT_EQ((int32_t)Data(list)[Selected(list)], FrameGetUiScale());
        Close();
    }
}

TEST_F(DlgOptGrTest, AScaleGoesToTheToolkitAndToThePreferenceOfThePlatform) {
    // Desktop comes first on purpose of the checks below: its round expects the mobile preference
    // still at 2, and the handheld round then writes 1 to it without putting it back.
    for (const bool handheld : {false, true}) {
        SCOPED_TRACE(handheld ? "handheld" : "desktop");
        m_world.handheld = handheld;
        Open();
        Choose(Child(DLG_OPT_GR_CHILD_SCALE), 1);
        EXPECT_EQ(FrameGetUiScale(), 1);
        // Each platform writes its own preference and leaves the other's alone, so both are
        // checked in both rounds.
        EXPECT_EQ(PrGetEnum(PREF_ENUM_UI_SCALE), handheld ? 0 : 1);
        EXPECT_EQ(PrGetValue(PREF_VALUE_MOBILE_UI_SCALE), handheld ? 1u : 2u);
        Choose(Child(DLG_OPT_GR_CHILD_SCALE), (uint32_t)-1);
        EXPECT_EQ(FrameGetUiScale(), -1);
        Close();
        // The scale belongs to the toolkit and not to the page, so closing the page would leave it
        // at -1 for the next round.
        InContext([] { FrameSetUiScale(0); });
        InContext([] { PrSetEnum(PREF_ENUM_UI_SCALE, 0); });
    }
    // A screen that becomes too small disables the list and shows the first choice.
    Open();
    // The device gets its new size first; the injected size event is then what makes the open page
    // look at it again.
    Device(FS, 800, 600, 60);
    InjectSize(800, 600);
    Pass();
    EXPECT_FALSE(FrameIsEnabled(Child(DLG_OPT_GR_CHILD_SCALE)));
    EXPECT_EQ(Selected(Child(DLG_OPT_GR_CHILD_SCALE)), 0);
}

TEST_F(DlgOptGrTest, TheDpiBoxSwitchesTheToolkitsScalingAndItsPreference) {
    InContext([] { PrSetFlag(94, 1); });
    Open();
    const uint32_t box = Child(DLG_OPT_GR_CHILD_DPI_SCALING);
    EXPECT_EQ(CtlBtnIsChecked(box), 1u);
    Click(box);
    EXPECT_EQ(PrGetFlag(94), 0u);
    Click(box);
    EXPECT_EQ(PrGetFlag(94), 1u);
}

// ---- Display changes

TEST_F(DlgOptGrTest, AWindowedVariantWhileWindowedOnlySetsTheStyle) {
    // Moving between windowed variants changes the style in place, here from 2 to 0, without a
    // mode switch, and so there is nothing to confirm.
    Device(WIN, 1000, 700, 60, 2);
    Open();
    Choose(Child(DLG_OPT_GR_CHILD_RESOLUTION), 0);
    EXPECT_EQ(Metric(WIN, 16), 0u);
    EXPECT_EQ(PrGetValue(PREF_VALUE_SCREEN_BORDERLESS), 0u);
    EXPECT_EQ(GrDeviceGetMode(nullptr), (unsigned)WIN);
    EXPECT_EQ(Child(DLG_OPT_GR_CHILD_COUNTDOWN), 0u);
    // Going fullscreen from there needs confirmation.
    Choose(Child(DLG_OPT_GR_CHILD_RESOLUTION), Entry(1920, 1080));
    EXPECT_EQ(GrDeviceGetMode(nullptr), (unsigned)FS);
    EXPECT_NE(Child(DLG_OPT_GR_CHILD_COUNTDOWN), 0u);
}

TEST_F(DlgOptGrTest, AnUnconfirmedChangeIsUndoneWhenTheCountdownEndsOrIsCancelled) {
    enum End { RUN_OUT, CANCEL, KEEP };
    struct ChangeCase {
        const char* name;
        bool rate; // else the size
        End end;
    };
    // Rate cases keep 1920 x 1080 and pick the default rate, 0, in place of 60. Size cases change
    // both values, because a new size starts at its list's default rate.
    const ChangeCase cases[] = {
        {"new size, run out", false, RUN_OUT},
        {"new size, cancelled", false, CANCEL},
        {"new size, kept", false, KEEP},
        {"default rate while 60 is used, run out", true, RUN_OUT},
        {"default rate while 60 is used, kept", true, KEEP},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same device and preference, since a kept change from the case
        // before would otherwise carry over, such as 1280 x 1024 at rate 0.
        Device(FS, 1920, 1080, 60);
        InContext([] { PrSetValue(PREF_VALUE_REFRESH, 60); });
        Open();
        const uint32_t before = (uint32_t)Selected(Child(DLG_OPT_GR_CHILD_RESOLUTION));
        if (c.rate) {
            Choose(Child(DLG_OPT_GR_CHILD_REFRESH), 0);
            // The change reaches the device and the preference before the player confirms it, so
            // undoing it has to restore both.
            EXPECT_EQ(Metric(FS, 8), 0u);
            EXPECT_EQ(PrGetValue(PREF_VALUE_REFRESH), 0u);
        } else {
            Choose(Child(DLG_OPT_GR_CHILD_RESOLUTION), Entry(1280, 1024));
            EXPECT_EQ(Metric(FS, 10), 1280u);
        }
        const uint32_t countdown = Child(DLG_OPT_GR_CHILD_COUNTDOWN);
        ASSERT_NE(countdown, 0u);
        if (c.end == CANCEL) Click(FrameGetChild(countdown, DLG_MSG_BTN_NO));
        if (c.end == KEEP) Click(FrameGetChild(countdown, DLG_MSG_BTN_YES));
        RunOutCountdown();
        EXPECT_EQ(Child(DLG_OPT_GR_CHILD_COUNTDOWN), 0u);
        // One long step past the countdown's length: a timer still alive after Keep would undo the
        // change here and fail the checks below.
        Pass(20000); // nothing further happens
        // A new size starts at the default rate of its list; either change kept leaves the default rate.
        const bool undone = c.end != KEEP;
        // Worked through: a size that is undone gives 1920 at 60, a size that is kept gives 1280
        // at 0, and a rate that is kept gives 1920 at 0.
        EXPECT_EQ(Metric(FS, 10), undone || c.rate ? 1920u : 1280u);
        EXPECT_EQ(Metric(FS, 8), undone ? 60u : 0u);
        EXPECT_EQ(PrGetValue(PREF_VALUE_REFRESH), undone ? 60u : 0u);
        if (undone) {
            EXPECT_EQ((uint32_t)Selected(Child(DLG_OPT_GR_CHILD_RESOLUTION)), before);
        }
        const uint32_t refresh = Child(DLG_OPT_GR_CHILD_REFRESH);
        EXPECT_EQ(Data(refresh)[Selected(refresh)], undone ? 60u : 0u);
        EXPECT_TRUE(m_world.alerts.empty());
        Close();
    }
}

TEST_F(DlgOptGrTest, AChangeTheDeviceRefusesIsUndoneAtOnceAndExplained) {
    Open();
    const uint32_t before = (uint32_t)Selected(Child(DLG_OPT_GR_CHILD_RESOLUTION));
    // Set after Open(), so the refusal meets the player's change and not the opening. The mode
    // being restored is 1920 wide and still validates, which is why a message box in the page is
    // enough and neither an alert nor a quit follows.
    m_world.refusedWidth = 1280;
    Choose(Child(DLG_OPT_GR_CHILD_RESOLUTION), Entry(1280, 1024));
    EXPECT_EQ(Child(DLG_OPT_GR_CHILD_COUNTDOWN), 0u);
    EXPECT_EQ(Metric(FS, 10), 1920u);
    EXPECT_EQ((uint32_t)Selected(Child(DLG_OPT_GR_CHILD_RESOLUTION)), before);
    const uint32_t box = Child(DLG_OPT_GR_CHILD_FAILED);
    ASSERT_NE(box, 0u);
    std::u16string expected;
    InContext([&] { expected = TextGet(DLG_OPT_GR_TEXT_FAILED); });
    EXPECT_EQ(BoxText(box), expected);
    EXPECT_TRUE(m_world.alerts.empty());
    EXPECT_EQ(m_world.quits, 0u);
}

TEST_F(DlgOptGrTest, ARestoreTheDeviceRefusesToo) {
    Open();
    // Now the new mode and the one being restored both fail. With no working mode to show a box
    // in, the page raises one alert outside the toolkit and asks to quit.
    m_world.refuseAll = true;
    Choose(Child(DLG_OPT_GR_CHILD_RESOLUTION), Entry(1280, 1024));
    ASSERT_EQ(m_world.alerts.size(), 1u);
    char expected[1024];
    // The alert procedure receives narrow text, so the embedded string is converted to UTF-8
    // before the comparison.
    StrToUtf8(expected, ConstTxtEmbGetText(60), sizeof(expected));
    EXPECT_EQ(m_world.alerts[0].first, expected);
    EXPECT_EQ(m_world.alerts[0].second, 1u);
    EXPECT_EQ(m_world.quits, 1u);
}

// ---- Anti-aliasing

TEST_F(DlgOptGrTest, TheAntiAliasingKindsFollowCapabilitiesPostProcessingAndWithheldMultisampling) {
    struct AaCase {
        const char* name;
        uint32_t caps;
        uint32_t postProcess;
        unsigned mode;
        uint32_t withheld;
        uint32_t level; // metric 5 of the current mode
        std::vector<uint32_t> kinds;
        uint32_t selectedKind;
    };
    // Kind 0 is no anti-aliasing, kind 1 is FXAA, and a kind from 2 up is multisampling level kind
    // - 1, so level 2 selects kind 3 and level 4 selects kind 5. FXAA is missing when
    // post-processing is off, and also in the last case, whose capabilities lack the
    // post-processing bits. Withholding removes multisampling in fullscreen but not in a window.
    const AaCase cases[] = {
        {"every kind", GR_TEST_CAPS, 1, FS, 0, 2, {0, 1, 2, 3, 4, 5}, 3},
        {"no FXAA without post-processing", GR_TEST_CAPS, 0, FS, 0, 0, {0, 2, 3, 4, 5}, 0},
        {"withheld in fullscreen", GR_TEST_CAPS, 1, FS, 1, 0, {0, 1}, 0},
        {"withheld, but windowed", GR_TEST_CAPS, 1, WIN, 1, 4, {0, 1, 2, 3, 4, 5}, 5},
        {"only the capabilities' levels", 0x400 | 0x1000, 1, FS, 0, 1, {0, 2, 4}, 2},
    };
    for (const AaCase& c : cases) {
        SCOPED_TRACE(c.name);
        Caps(c.caps);
        InContext([&] { PrSetFlag(PREF_FLAG_POST_PROCESS, c.postProcess); });
        // The withheld mark and the level are set before Device(), whose validation then covers
        // them. Both are cleared after the case because they stay with the device and not with the
        // page.
        GrDeviceSetMetric(nullptr, FS, 2, c.withheld);
        GrDeviceSetMetric(nullptr, c.mode, 5, c.level);
        Device(c.mode, 1920, 1080, 60);
        Open();
        const uint32_t list = Child(DLG_OPT_GR_CHILD_MULTI_SAMPLE);
        EXPECT_EQ(Data(list), c.kinds);
        EXPECT_EQ(Data(list)[Selected(list)], c.selectedKind);
        Close();
        GrDeviceSetMetric(nullptr, FS, 2, 0);
        GrDeviceSetMetric(nullptr, c.mode, 5, 0);
    }
}

TEST_F(DlgOptGrTest, AChineseInputMethodWithholdingMultisamplingRefillsTheList) {
    // FXAA is listed only with post-processing on, so this flag is what brings the starting list
    // to six kinds and leaves {0, 1} once multisampling is withheld.
    InContext([] { PrSetFlag(PREF_FLAG_POST_PROCESS, 1); });
    Open();
    EXPECT_EQ(Data(Child(DLG_OPT_GR_CHILD_MULTI_SAMPLE)).size(), 6u);
    // The input layer reports the simplified Chinese input method: the toolkit withholds multisampling.
    const uint32_t status[3] = {0, 0, IME_LANG_CHS};
    Inject(EVENT_IME_STATUS, status, sizeof(status));
    Pass();
    EXPECT_EQ(Metric(FS, 2), 1u);
    EXPECT_EQ(Data(Child(DLG_OPT_GR_CHILD_MULTI_SAMPLE)), (std::vector<uint32_t>{0, 1}));
}

TEST_F(DlgOptGrTest, ChoosingAnAntiAliasingKindSetsBothModesTheFxaaFlagAndTheEffects) {
    InContext([] { PrSetFlag(PREF_FLAG_POST_PROCESS, 1); });
    // The preference and the running effects are separate states; this starts the effects from the
    // stored mask, so that post-processing is really on when the page opens.
    InContext([] { PostProcSetEffects(nullptr, PrGetPostProcessMask()); });
    Open();
    const uint32_t list = Child(DLG_OPT_GR_CHILD_MULTI_SAMPLE);
    // Kind 4 is level 3, written to both modes. Choosing FXAA next takes that level back to 0, so
    // the two methods do not run together.
    Choose(list, 4);
    EXPECT_EQ(Metric(FS, 5), 3u);
    EXPECT_EQ(Metric(WIN, 5), 3u);
    EXPECT_EQ(PrGetEnum(PREF_ENUM_MULTI_SAMPLE), 3);
    EXPECT_EQ(Child(DLG_OPT_GR_CHILD_COUNTDOWN), 0u);
    Choose(list, 1);
    EXPECT_EQ(Metric(FS, 5), 0u);
    EXPECT_EQ(PrGetFlag(PREF_FLAG_POST_PROC_FXAA), 1u);
    EXPECT_TRUE(PostProcGetState().effectMask & POSTPROC_FXAA);
    // With post-processing off, giving up FXAA leaves it off.
    Click(Panel(DLG_OPT_GR_ADV_CHILD_POST_PROCESS));
    ASSERT_FALSE(PostProcIsEnabled());
    Choose(list, 0);
    EXPECT_EQ(PrGetFlag(PREF_FLAG_POST_PROC_FXAA), 0u);
    EXPECT_FALSE(PostProcIsEnabled());
}

// ---- Quality presets

TEST_F(DlgOptGrTest, APresetSetsEverySettingAndItsPositionSurvivesReopening) {
    struct PresetCase {
        int32_t position;
        uint32_t terrain, reflections, shader, shadows, textureLod, filter, postProcess, playerResolution;
    };
    // The columns follow the order of the struct's fields. Post-processing is on from position 2
    // up, and position 0 is the one row with a lowered texture detail, 1.
    const PresetCase cases[] = {
        {3, 3, 3, 3, 4, 0, 1, 1, 1},
        {0, 1, 0, 1, 1, 1, 0, 0, 0},
        {2, 3, 2, 3, 3, 0, 0, 1, 0},
        {1, 2, 1, 2, 2, 0, 0, 0, 0},
    };
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.position);
        Open();
        Slide(Child(DLG_OPT_GR_CHILD_QUALITY), c.position);
        EXPECT_EQ(MapGetPref(2), c.terrain);
        EXPECT_EQ(PrGetEnum(PREF_ENUM_TERRAIN_QUALITY), (int32_t)c.terrain);
        EXPECT_EQ(MapGetPref(1), c.reflections);
        EXPECT_EQ(PrGetEnum(PREF_ENUM_REFLECTIONS), (int32_t)c.reflections);
        EXPECT_EQ(Metric(FS, 9), c.shader);
        EXPECT_EQ(Metric(WIN, 9), c.shader);
        EXPECT_EQ(PrGetEnum(PREF_ENUM_SHADER_QUALITY), (int32_t)c.shader);
        EXPECT_EQ(AvGetPref(AV_PREF_SHADOW_QUALITY), c.shadows);
        EXPECT_EQ(PrGetEnum(PREF_ENUM_SHADOW_QUALITY), (int32_t)c.shadows);
        EXPECT_EQ(Metric(WIN, 13), c.textureLod);
        EXPECT_EQ(PrGetValue(PREF_VALUE_TEXTURE_LOD), c.textureLod);
        EXPECT_EQ(Metric(FS, 12), c.filter);
        EXPECT_EQ(PrGetValue(PREF_VALUE_TEX_FILTER_MODE), c.filter);
        EXPECT_EQ(PostProcIsEnabled() != 0, c.postProcess != 0);
        EXPECT_EQ(PrGetFlag(PREF_FLAG_POST_PROCESS), c.postProcess);
        EXPECT_EQ(PrGetFlag(GR_TEST_FLAG_PLAYER_RESOLUTION), c.playerResolution);
        // The panel shows what the preset chose.
        const uint32_t shadow = Panel(DLG_OPT_GR_ADV_CHILD_SHADOW);
        EXPECT_EQ(Data(shadow)[Selected(shadow)], c.shadows);
        EXPECT_EQ(CtlBtnIsChecked(Panel(DLG_OPT_GR_ADV_CHILD_POST_PROCESS)), c.postProcess);
        Close();
        Open();
        // The page was destroyed in between, so this position comes from settings that outlive it
        // and not from the slider.
        EXPECT_EQ(CtlSliderGetValue(Child(DLG_OPT_GR_CHILD_QUALITY)), c.position);
        Close();
    }
}

// The slider does not need an exact preset to show a position: terrain, reflections, shader and
// shadows are still those of position 1, yet turning post-processing on moves it to 2. The open
// page and a newly opened one have to agree.
TEST_F(DlgOptGrTest, PresetOneWithPostProcessingTurnedOnInThePanelShowsPositionTwo) {
    Open();
    Slide(Child(DLG_OPT_GR_CHILD_QUALITY), 1);
    ASSERT_FALSE(PostProcIsEnabled());
    Click(Panel(DLG_OPT_GR_ADV_CHILD_POST_PROCESS));
    EXPECT_TRUE(PostProcIsEnabled());
    EXPECT_EQ(CtlSliderGetValue(Child(DLG_OPT_GR_CHILD_QUALITY)), 2);
    Close();
    Open();
    EXPECT_EQ(CtlSliderGetValue(Child(DLG_OPT_GR_CHILD_QUALITY)), 2);
}

// ---- The advanced panel

TEST_F(DlgOptGrTest, WithoutAdvancedPostProcessingItsBoxesAreAbsentAndOnlyTheBaseEffectsRun) {
    ASSERT_EQ(PrGetFlag(PREF_FLAG_POST_PROC_BLOOM_HD), 1u); // the defaults ask for both
    ASSERT_EQ(PrGetFlag(PREF_FLAG_POST_PROC_SSAO), 1u);
    Open();
    EXPECT_EQ(Panel(DLG_OPT_GR_ADV_CHILD_BLOOM), 0u);
    EXPECT_EQ(Panel(DLG_OPT_GR_ADV_CHILD_SSAO), 0u);
    EXPECT_EQ(Panel(DLG_OPT_GR_ADV_CHILD_HD_UI), 0u);
    const uint32_t box = Panel(DLG_OPT_GR_ADV_CHILD_POST_PROCESS);
    Click(box);
    ASSERT_TRUE(PostProcIsEnabled());
    EXPECT_EQ(PrGetFlag(PREF_FLAG_POST_PROCESS), 1u);
    // The preferences still ask for both effects, but without the feature they are masked out of
    // what runs. The check below makes sure that the base effects do run, so an empty mask cannot
    // pass.
    EXPECT_EQ(PostProcGetState().effectMask & (POSTPROC_BLOOM_HD | POSTPROC_SSAO), 0u);
    EXPECT_NE(PostProcGetState().effectMask, 0u);
    Click(box);
    EXPECT_FALSE(PostProcIsEnabled());
    EXPECT_EQ(PrGetFlag(PREF_FLAG_POST_PROCESS), 0u);
}

TEST_F(DlgOptGrTest, PostProcessingOffDisablesButKeepsTheAdvancedBoxesAndTheirPreferences) {
    // Set before Open(), because a box whose feature is off is not created at all. With SSAO's
    // preference off and bloom's on, the effect mask can show that the two are handled separately.
    m_world.features = 1u << CLIENT_FEATURE_ADVANCED_POST_PROCESSING | 1u << CLIENT_FEATURE_HD_UI;
    InContext([] { PrSetFlag(PREF_FLAG_POST_PROC_SSAO, 0); });
    Open();
    const uint32_t bloom = Panel(DLG_OPT_GR_ADV_CHILD_BLOOM), ssao = Panel(DLG_OPT_GR_ADV_CHILD_SSAO);
    ASSERT_NE(bloom, 0u);
    ASSERT_NE(ssao, 0u);
    EXPECT_NE(Panel(DLG_OPT_GR_ADV_CHILD_HD_UI), 0u);
    EXPECT_FALSE(FrameIsEnabled(bloom)); // post-processing is off at the start
    Click(Panel(DLG_OPT_GR_ADV_CHILD_POST_PROCESS));
    EXPECT_TRUE(FrameIsEnabled(bloom));
    EXPECT_EQ(PostProcGetState().effectMask & (POSTPROC_BLOOM_HD | POSTPROC_SSAO), POSTPROC_BLOOM_HD);
    Click(ssao);
    EXPECT_EQ(PrGetFlag(PREF_FLAG_POST_PROC_SSAO), 1u);
    EXPECT_TRUE(PostProcGetState().effectMask & POSTPROC_SSAO);
    Click(Panel(DLG_OPT_GR_ADV_CHILD_POST_PROCESS));
    EXPECT_FALSE(PostProcIsEnabled());
    EXPECT_FALSE(FrameIsEnabled(bloom));
    EXPECT_FALSE(FrameIsEnabled(ssao));
    // Disabled boxes keep their check marks and the preferences keep their values, so turning
    // post-processing on again can bring back the player's choices.
    EXPECT_EQ(CtlBtnIsChecked(bloom), 1u);
    EXPECT_EQ(CtlBtnIsChecked(ssao), 1u);
    EXPECT_EQ(PrGetFlag(PREF_FLAG_POST_PROC_BLOOM_HD), 1u);
    EXPECT_EQ(PrGetFlag(PREF_FLAG_POST_PROC_SSAO), 1u);
    // The high-definition interface box exists with its feature and writes its flag.
    ASSERT_EQ(CtlBtnIsChecked(Panel(DLG_OPT_GR_ADV_CHILD_HD_UI)), 1u);
    Click(Panel(DLG_OPT_GR_ADV_CHILD_HD_UI));
    EXPECT_EQ(PrGetFlag(PREF_FLAG_HD_UI), 0u);
}

TEST_F(DlgOptGrTest, TheFrameRateLimitShowsItsPreferenceAndWritesIt) {
    InContext([] { PrSetEnum(PREF_ENUM_FPS_LIMIT, 2); });
    Open();
    const uint32_t list = Panel(DLG_OPT_GR_ADV_CHILD_FPS_LIMIT);
    EXPECT_EQ(Data(list)[Selected(list)], 2u);
    EXPECT_TRUE(FrameIsEnabled(list));
    Choose(list, 3);
    EXPECT_EQ(PrGetEnum(PREF_ENUM_FPS_LIMIT), 3);
}

TEST(DlgOptGrAdvGamma, SliderAndMetricConvertBothWays) {
    struct GammaCase {
        int32_t slider;
        uint32_t metric;
    };
    // The metric runs linearly from 32768 at slider 0 to 229376 at 1000, which is 196608 / 1000
    // per step with the fraction dropped. Slider 500 gives 32768 + 98304 = 131072, and 166 gives
    // 32768 + 32636 = 65404, so the slider cannot hit 65536 exactly.
    const GammaCase toMetric[] = {{0, 32768}, {1000, 229376}, {500, 131072}, {166, 65404}};
    for (const GammaCase& c : toMetric) EXPECT_EQ(DlgOptGrAdvGammaToMetric(c.slider), c.metric) << c.slider;
    // Metric 0 means unset and reads as 65536, slider 166, although the small value 1000 is
    // clamped to slider 0. Values above the range clamp to 1000.
    const GammaCase fromMetric[] = {{166, 0},       {166, 65536}, {0, 32768},
                                    {1000, 229376}, {0, 1000},    {1000, 0x7FFFFFFF}};
    for (const GammaCase& c : fromMetric)
        EXPECT_EQ(DlgOptGrAdvGammaFromMetric(c.metric), c.slider) << c.metric;
}

TEST_F(DlgOptGrTest, TheGammaSliderWritesBothModesAndThePreference) {
    Open();
    const uint32_t slider = Panel(DLG_OPT_GR_ADV_CHILD_GAMMA);
    EXPECT_EQ(CtlSliderGetValue(slider), 166); // metric 0 reads as gamma 1.0
    for (const auto& [value, metric] : {std::pair<int32_t, uint32_t>{0, 32768}, {1000, 229376}}) {
        Slide(slider, value);
        EXPECT_EQ(Metric(FS, 4), metric);
        EXPECT_EQ(Metric(WIN, 4), metric);
        EXPECT_EQ(PrGetValue(PREF_VALUE_FULLSCREEN_GAMMA), metric);
    }
}

TEST_F(DlgOptGrTest, ChangingOnlyTheShadowListWritesNoneOfTheDeviceSettingsItDidNotChange) {
    Open();
    // The panel's gamma, shader, texture and vertical-sync controls differ from the device without having
    // been changed by the player: an apply that wrote them would show here.
    for (unsigned mode : {FS, WIN}) {
        // Values that the controls set below do not match, so an apply that wrote every control
        // would change each of these metrics.
        GrDeviceSetMetric(nullptr, mode, 4, 70000);
        GrDeviceSetMetric(nullptr, mode, 9, 1);
        GrDeviceSetMetric(nullptr, mode, 13, 2);
        GrDeviceSetMetric(nullptr, mode, 15, 0);
    }
    InContext([this] {
        // Selections, check mark and slider are set without a notification, so the panel is not
        // told of them as the player's changes.
        CtlDropListSetSelection(Panel(DLG_OPT_GR_ADV_CHILD_SHADER), 2);
        CtlDropListSetSelection(Panel(DLG_OPT_GR_ADV_CHILD_TEXTURE), 2);
        CtlBtnSetChecked(Panel(DLG_OPT_GR_ADV_CHILD_VSYNC), 1);
        CtlSliderSetValue(Panel(DLG_OPT_GR_ADV_CHILD_GAMMA), 900);
    });
    Choose(Panel(DLG_OPT_GR_ADV_CHILD_SHADOW), 4);
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOW_QUALITY), 4u);
    EXPECT_EQ(PrGetEnum(PREF_ENUM_SHADOW_QUALITY), 4);
    for (unsigned mode : {FS, WIN}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(Metric(mode, 4), 70000u);
        EXPECT_EQ(Metric(mode, 9), 1u);
        EXPECT_EQ(Metric(mode, 13), 2u);
        EXPECT_EQ(Metric(mode, 15), 0u);
    }
    // The changes that name a device setting write it.
    Choose(Panel(DLG_OPT_GR_ADV_CHILD_SHADER), 3);
    EXPECT_EQ(Metric(WIN, 9), 3u);
    EXPECT_EQ(PrGetEnum(PREF_ENUM_SHADER_QUALITY), 3);
    // The box was checked by hand above, so this click clears it. The metric was 0 already, which
    // is why a second click follows: the change to 1 in both modes is what shows that the device
    // is written.
    Click(Panel(DLG_OPT_GR_ADV_CHILD_VSYNC)); // checked -> unchecked
    EXPECT_EQ(PrGetFlag(PREF_FLAG_VERTICAL_SYNC), 0u);
    EXPECT_EQ(Metric(FS, 15), 0u);
    Click(Panel(DLG_OPT_GR_ADV_CHILD_VSYNC));
    EXPECT_EQ(Metric(FS, 15), 1u);
    EXPECT_EQ(Metric(WIN, 15), 1u);
}

TEST_F(DlgOptGrTest, DetectionSelectsTheDevicesRecommendationAndAppliesEverything) {
    m_world.features = 1u << CLIENT_FEATURE_ADVANCED_POST_PROCESSING;
    // Hardware transform, the post-processing bits, anisotropic filtering; 64 MB on the recording device.
    Caps(GR_TEST_CAPS | 0x100 | 0x8000 | 0x2000000 | 0x4);
    Open();
    // Gamma and the no-LOD box are moved away first, so that finding them reset after detection
    // shows that it applied them too.
    Slide(Panel(DLG_OPT_GR_ADV_CHILD_GAMMA), 900);
    Click(Panel(DLG_OPT_GR_ADV_CHILD_NO_LOD));
    Click(Panel(DLG_OPT_GR_ADV_CHILD_DETECT));
    PrDetectedSettings expected;
    // The expected values come from the same detection that the button relies on, not from
    // constants, so the test checks that they are applied and not which ones are recommended. The
    // check below makes sure the scripted capabilities lead to post-processing, on which later
    // checks depend.
    InContext([&] { PrDetectSettings(1, &expected); });
    EXPECT_EQ(expected.postProcess, 1u);
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOW_QUALITY), expected.shadowQuality);
    EXPECT_EQ(MapGetPref(2), expected.terrainQuality);
    EXPECT_EQ(MapGetPref(1), expected.reflections);
    EXPECT_EQ(Metric(FS, 13), expected.textureLod);
    EXPECT_EQ(Metric(FS, 12), expected.forcedFiltering);
    EXPECT_TRUE(PostProcIsEnabled());
    EXPECT_EQ(PrGetFlag(PREF_FLAG_POST_PROC_BLOOM_HD), expected.advancedPostProcess);
    EXPECT_EQ(Metric(WIN, 15), 1u);
    EXPECT_EQ(PrGetFlag(PREF_FLAG_NO_LOD), 0u);
    EXPECT_EQ(Metric(FS, 4), DlgOptGrAdvGammaToMetric(166));
    EXPECT_EQ(CtlSliderGetValue(Panel(DLG_OPT_GR_ADV_CHILD_GAMMA)), 166);
}
