// DlgOptGamepadTest.cpp: the gamepad page in the options dialog over real frames, with the cursor speeds of a
// tuning file the test writes: the stored speed on opening (unset, past either end of the range), the presets
// and the slider kept in step, what reaches the preferences and when, the support switch and the targeting
// box, and a tuning file whose speeds fall.
#include "Vq/Ui/Dialog/DlgOptGamepad.h"

#include "Vq/Ui/Dialog/OptDlg.h"
#include "Vq/Ui/Tests/OptDlgTestPages.h"
#include "Vq/Ui/Tests/UiPlaceTestPref.h"
#include "Vq/Ui/UiInput.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameGamepadLocal.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr uint32_t GAMEPAD_TEST_PREF_ENABLE = 93;
constexpr uint32_t GAMEPAD_TEST_PREF_DYNAMIC = 102;

class DlgOptGamepadTest : public UiPlacePrefTest {
protected:
    void SetUp() override {
        UiPlacePrefTest::SetUp();
        m_folder = (std::filesystem::temp_directory_path() / "DlgOptGamepadTest").string();
        std::filesystem::create_directories(m_folder);
        Tuning("0.5, 1, 2"); // slider values 51, 101, 201
        m_pages = std::make_unique<COptDlgTestPages>(OPT_PAGE_GAMEPAD, DlgOptGamepadProc);
        OptDlgTestSetLastPage(OPT_PAGE_GAMEPAD);
    }
    void TearDown() override {
        InContext([] { OptDlgClose(); });
        OptDlgTestSetLastPage(0);
        m_pages.reset();
        InContext([] { FrameGamepadSetActive(1); });
        UiPlacePrefTest::TearDown();
        std::filesystem::remove_all(m_folder);
    }
    void Tuning(const std::string& speeds) {
        const std::string path = m_folder + "/Tuning.ini";
        std::ofstream(path, std::ios::binary) << "GamepadCursorSpeeds = " << speeds << "\n";
        InContext([&] { UiLoadTuning(std::u16string(path.begin(), path.end()).c_str()); });
    }
    uint32_t Open() {
        InContext([&] { OptDlgClose(); });
        Pass();
        uint32_t dialog = 0;
        InContext([&] { dialog = OptDlgOpen(0, 1, 0, nullptr); });
        Pass();
        const uint32_t pages = FrameGetChild(dialog, OPT_DLG_CHILD_PAGES);
        EXPECT_EQ(CtlPageGetCurrentPage(pages), (int32_t)OPT_PAGE_GAMEPAD);
        m_page = CtlFrameListGetItemFrameId(CtlViewGetPage(CtlPageGetPageFrame(pages, OPT_PAGE_GAMEPAD)), 0);
        EXPECT_NE(m_page, 0u);
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    int32_t SliderValue() const { return CtlSliderGetValue(Child(DLG_OPT_GAMEPAD_CHILD_SLIDER)); }
    int32_t Preset() const { return CtlDropListGetSelection(Child(DLG_OPT_GAMEPAD_CHILD_PRESETS)); }
    std::u16string Shown() const {
        TArray<wchar> text;
        CtlTextGetDecodedText(Child(DLG_OPT_GAMEPAD_CHILD_VALUE), &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    // The player drags the slider to value (notification 8), or lets it go there (9).
    void Slide(int32_t value, unsigned notifyId) {
        InContext([&] {
            CtlSliderSetValue(Child(DLG_OPT_GAMEPAD_CHILD_SLIDER), value);
            FrameNotify(Child(DLG_OPT_GAMEPAD_CHILD_SLIDER), notifyId, (uintptr_t)value, 0);
        });
        Pass();
    }
    // The player picks item of a drop list.
    void Pick(uint32_t code, int32_t item) {
        InContext([&] {
            CtlDropListSetSelection(Child(code), item);
            FrameNotify(Child(code), CTL_DROPLIST_NOTIFY_SELECTED, (uintptr_t)item, 0);
        });
        Pass();
    }

    std::string m_folder;
    uint32_t m_page = 0;
    std::unique_ptr<COptDlgTestPages> m_pages;
};

} // namespace

TEST_F(DlgOptGamepadTest, TheStoredSpeedOnOpening) {
    struct OpenCase {
        const char* name;
        uint32_t stored;
        int32_t shown;
        int32_t preset;
        const char16_t* text;
        uint32_t storedAfter;
    };
    const OpenCase cases[] = {
        {"unset: the default speed, written back", 0, 101, 1, u"1.00", 101},
        {"a preset", 51, 51, 0, u"0.50", 51},
        {"between presets", 150, 150, 3, u"1.49", 150},
        {"above the range: its end, not written", 500, 201, 2, u"2.00", 500},
        {"below the range: its start, not written", 10, 51, 0, u"0.50", 10},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        InContext([&] { PrSetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED, c.stored); });
        Open();
        EXPECT_EQ(SliderValue(), c.shown);
        EXPECT_EQ(Preset(), c.preset);
        EXPECT_EQ(Shown(), c.text);
        EXPECT_EQ(PrGetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED), c.storedAfter);
    }
    // The value past the range is stored once the player commits a change.
    InContext([] { PrSetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED, 500); });
    Open();
    Slide(180, CTL_SLIDER_NOTIFY_RELEASED);
    EXPECT_EQ(PrGetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED), 180u);
}

TEST_F(DlgOptGamepadTest, TheSliderAndThePresetsFollowEachOther) {
    InContext([] { PrSetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED, 101); });
    Open();
    struct SlideCase {
        int32_t value;
        int32_t preset;
        const char16_t* text;
    };
    const SlideCase slides[] = {
        {51, 0, u"0.50"}, {52, 3, u"0.51"}, {101, 1, u"1.00"}, {200, 3, u"1.99"}, {201, 2, u"2.00"},
    };
    for (const SlideCase& c : slides) {
        SCOPED_TRACE(c.value);
        // Dragging shows the speed and the matching preset but stores nothing.
        Slide(c.value, CTL_SLIDER_NOTIFY_CHANGED);
        EXPECT_EQ(Preset(), c.preset);
        EXPECT_EQ(Shown(), c.text);
        EXPECT_EQ(PrGetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED), 101u);
    }
    Slide(77, CTL_SLIDER_NOTIFY_RELEASED);
    EXPECT_EQ(PrGetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED), 77u);
    EXPECT_EQ(Preset(), 3);

    // A preset moves the slider and stores its value; the custom item changes nothing.
    Pick(DLG_OPT_GAMEPAD_CHILD_PRESETS, 2);
    EXPECT_EQ(SliderValue(), 201);
    EXPECT_EQ(PrGetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED), 201u);
    EXPECT_EQ(Shown(), u"2.00");
    Pick(DLG_OPT_GAMEPAD_CHILD_PRESETS, 3);
    EXPECT_EQ(SliderValue(), 201);
    EXPECT_EQ(PrGetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED), 201u);
    // Read back when the page opens again.
    Open();
    EXPECT_EQ(SliderValue(), 201);
    EXPECT_EQ(Preset(), 2);
}

TEST_F(DlgOptGamepadTest, TheSupportSwitchAndTheTargetingBox) {
    InContext([] {
        PrSetFlag(GAMEPAD_TEST_PREF_ENABLE, 1);
        PrSetFlag(GAMEPAD_TEST_PREF_DYNAMIC, 0);
    });
    Open();
    EXPECT_EQ(CtlDropListGetSelection(Child(DLG_OPT_GAMEPAD_CHILD_ENABLE)), 1);
    EXPECT_FALSE(CtlBtnIsChecked(Child(DLG_OPT_GAMEPAD_CHILD_DYNAMIC)));
    Pick(DLG_OPT_GAMEPAD_CHILD_ENABLE, 0);
    EXPECT_EQ(PrGetFlag(GAMEPAD_TEST_PREF_ENABLE), 0u);
    EXPECT_FALSE(FrameGamepadSwitchedOn());
    InContext([&] { CtlBtnClick(Child(DLG_OPT_GAMEPAD_CHILD_DYNAMIC)); });
    Pass();
    EXPECT_EQ(PrGetFlag(GAMEPAD_TEST_PREF_DYNAMIC), 1u);
    Open();
    EXPECT_EQ(CtlDropListGetSelection(Child(DLG_OPT_GAMEPAD_CHILD_ENABLE)), 0);
    EXPECT_TRUE(CtlBtnIsChecked(Child(DLG_OPT_GAMEPAD_CHILD_DYNAMIC)));
    Pick(DLG_OPT_GAMEPAD_CHILD_ENABLE, 1);
    EXPECT_EQ(PrGetFlag(GAMEPAD_TEST_PREF_ENABLE), 1u);
    EXPECT_TRUE(FrameGamepadSwitchedOn());
    InContext([&] { CtlBtnClick(Child(DLG_OPT_GAMEPAD_CHILD_DYNAMIC)); });
    Pass();
    EXPECT_EQ(PrGetFlag(GAMEPAD_TEST_PREF_DYNAMIC), 0u);
}

// A tuning file whose speeds fall still gives the slider a range, from the lower end; no crash.
TEST_F(DlgOptGamepadTest, FallingSpeedsInTheTuning) {
    Tuning("2, 1, 0.5");
    InContext([] { PrSetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED, 300); });
    Open();
    EXPECT_EQ(SliderValue(), 201);
    EXPECT_EQ(Preset(), 0);
    Slide(51, CTL_SLIDER_NOTIFY_RELEASED);
    EXPECT_EQ(Preset(), 2);
    EXPECT_EQ(PrGetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED), 51u);
}
