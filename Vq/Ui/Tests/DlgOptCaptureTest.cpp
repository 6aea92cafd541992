// DlgOptCaptureTest.cpp: the sound and gamepad pages in the options dialog drawn headless by the GL ES 3 back
// end over flat art, after a scripted sequence of the player's changes whose preferences are read back: the
// check boxes show the checked, unchecked and disabled images their state asks for, the sliders their track,
// the drop lists their body, and the sound page the music plug-in's status image (the test's tone plug-in).
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Param/ParamLocal.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Dialog/DlgOptGamepad.h"
#include "Vq/Ui/Dialog/DlgOptSound.h"
#include "Vq/Ui/Dialog/OptDlg.h"
#include "Vq/Ui/Tests/OptDlgTestPages.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"
#include "Vq/Ui/UiInput.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/Zidovode/SndMusicPlugin.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr unsigned OPT_CAPTURE_TOLERANCE = 2;
constexpr uint32_t OPT_CAPTURE_CHECK_ART = 134699;
constexpr unsigned OPT_CAPTURE_UNCHECKED = 0, OPT_CAPTURE_CHECKED = 2, OPT_CAPTURE_UNCHECKED_DISABLED = 5;
constexpr uint32_t OPT_CAPTURE_SLIDER_TRACK = 134729;
constexpr uint32_t OPT_CAPTURE_DROP_BODY = 134713;
constexpr uint32_t OPT_CAPTURE_STATUS_ART = 153578;
constexpr unsigned OPT_CAPTURE_STATUS_READY = 3; // the image of a plug-in that is ready

const SndMusicPluginCalls OPT_CAPTURE_TONE = {
    [] { return 1; },
    [] {},
    [](int) {},
    [](const int32_t*) { return 1; },
    [] {},
    [](SndWaveFormat* format) {
        *format = {1, 1, 22050, 44100, 2, 16, 0};
        return 1;
    },
    [](void* buffer, uint32_t bytes) -> uint32_t {
        std::memset(buffer, 0x10, bytes);
        return bytes & ~1u;
    },
    [](uint32_t) { return -300; },
};

struct OptCaptureSample {
    const char* element;
    MathVec2 point;
    uint32_t fileId;
    unsigned cell;
};

class DlgOptCapture : public UiCaptureFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiCaptureFixture::SetUp());
        const PackFlatArtDesc art[] = {
            {UI_CTL_ART_TAB_CHECKED, 32, 32, 0, 0},
            {UI_CTL_ART_TAB_UNCHECKED, 32, 32, 0, 0},
            {UI_CTL_ART_PAGE_BODY, 32, 32, 0, 0},
            {OPT_CAPTURE_SLIDER_TRACK, 32, 16, 0, 0},
            {134730, 32, 32, 0, 0},
            {OPT_CAPTURE_STATUS_ART, 128, 128, 64, 64},
        };
        std::string error;
        for (const PackFlatArtDesc& a : art)
            ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), a, &error)) << error;
        m_deviceSetting = SndGetDeviceSetting();
        // Why: the player's changes write preferences, whose saving asks the event context; the capture runs
        // outside a pass, so the changes are kept without a save.
        m_quietPrefs = std::make_unique<COptDlgTestQuietPrefs>();
    }
    void TearDown() override {
        OptDlgClose();
        OptDlgTestSetLastPage(0);
        m_pages.reset();
        ParamSetFlag(PARAM_SMX, 0);
        SndResetOptions();
        SndSetSoftware3d(1);
        SndSetDeviceSetting(m_deviceSetting);
        SndMusicPluginSetForTest(nullptr);
        SndMusicPluginUnload(); // the loaded tone goes, and with it the state: no plug-in
        m_quietPrefs.reset();
        UiCaptureFixture::TearDown();
    }
    // The dialog in the game on page (proc its only content), over most of the root; the page's frame.
    uint32_t Open(unsigned page, FrameProc proc) {
        m_pages = std::make_unique<COptDlgTestPages>(page, proc);
        OptDlgTestSetLastPage(page);
        const uint32_t dialog = OptDlgOpen(0, 1, 0, nullptr);
        EXPECT_NE(dialog, 0u);
        FrameSetRect(dialog, {8, 8}, {464, 340});
        const uint32_t pages = FrameGetChild(dialog, OPT_DLG_CHILD_PAGES);
        EXPECT_EQ(CtlPageGetCurrentPage(pages), (int32_t)page);
        return CtlFrameListGetItemFrameId(CtlViewGetPage(CtlPageGetPageFrame(pages, (int32_t)page)), 0);
    }
    static void Expect(const GlPicture& picture, const OptCaptureSample& sample) {
        SCOPED_TRACE(sample.element);
        const uint32_t want = PackFlatArtColor(sample.fileId, sample.cell);
        ASSERT_NE(want & 0xFFFFFF, BACKGROUND & 0xFFFFFF);
        UiCaptureExpectPixel(picture, sample.point, want, OPT_CAPTURE_TOLERANCE, sample.fileId, sample.cell);
    }
    static MathVec2 CheckImage(uint32_t box) {
        const MathRect r = UiCaptureFrameRect(box);
        return {r.x0 + 9, (r.y0 + r.y1) / 2};
    }
    // A point on a slider's track away from its thumb: the far end when the thumb sits low, else the near.
    static MathVec2 Track(uint32_t slider, bool thumbLow) {
        const MathRect r = UiCaptureFrameRect(slider);
        return {thumbLow ? r.x1 - 4 : r.x0 + 4, (r.y0 + r.y1) / 2};
    }

    uint32_t m_deviceSetting = 0;
    std::unique_ptr<COptDlgTestQuietPrefs> m_quietPrefs;
    std::unique_ptr<COptDlgTestPages> m_pages;
};

} // namespace

TEST_F(DlgOptCapture, TheSoundPageAfterThePlayersChanges) {
    SndResetOptions();
    SndSetSoftware3d(0);
    ParamSetFlag(PARAM_SMX, 1); // the software-3D box disabled
    SndMusicPluginSetForTest(&OPT_CAPTURE_TONE);
    SndMusicPluginLoad();
    ASSERT_EQ(SndGetMusicPluginState(), SND_MUSIC_PLUGIN_LOADED);
    const uint32_t page = Open(OPT_PAGE_SOUND, DlgOptSoundProc);
    ASSERT_NE(page, 0u);
    auto child = [&](uint32_t code) { return FrameGetChild(page, code); };

    // The music down to 10, stereo optimisation on, background muting off.
    CtlSliderSetValue(child(DLG_OPT_SOUND_CHILD_MUSIC), 10);
    FrameNotify(child(DLG_OPT_SOUND_CHILD_MUSIC), CTL_SLIDER_NOTIFY_CHANGED, 10, 0);
    CtlBtnClick(child(DLG_OPT_SOUND_CHILD_STEREO));
    CtlBtnClick(child(DLG_OPT_SOUND_CHILD_MUTE_BACKGROUND));
    EXPECT_EQ(PrGetValue(PREF_VALUE_VOL_MUSIC), 10u);
    EXPECT_EQ(PrGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO), 1u);
    EXPECT_EQ(PrGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS), 1u);

    const GlPicture picture = Draw();
    EXPECT_FALSE(picture.SavePng("DlgOptSoundCapture").empty());
    const MathRect status = UiCaptureFrameRect(FrameGetChild(child(DLG_OPT_SOUND_CHILD_STATUS), 0));
    const OptCaptureSample samples[] = {
        {"stereo box, checked", CheckImage(child(DLG_OPT_SOUND_CHILD_STEREO)), OPT_CAPTURE_CHECK_ART,
         OPT_CAPTURE_CHECKED},
        {"muting box, unchecked", CheckImage(child(DLG_OPT_SOUND_CHILD_MUTE_BACKGROUND)),
         OPT_CAPTURE_CHECK_ART, OPT_CAPTURE_UNCHECKED},
        {"software-3D box, disabled under smx", CheckImage(child(DLG_OPT_SOUND_CHILD_SOFTWARE_3D)),
         OPT_CAPTURE_CHECK_ART, OPT_CAPTURE_UNCHECKED_DISABLED},
        {"music slider's track", Track(child(DLG_OPT_SOUND_CHILD_MUSIC), true), OPT_CAPTURE_SLIDER_TRACK, 0},
        {"plug-in ready",
         {(status.x0 + status.x1) / 2, (status.y0 + status.y1) / 2},
         OPT_CAPTURE_STATUS_ART,
         OPT_CAPTURE_STATUS_READY},
    };
    for (const OptCaptureSample& sample : samples) Expect(picture, sample);
}

TEST_F(DlgOptCapture, TheGamepadPageAfterThePlayersChanges) {
    const std::string folder = (std::filesystem::temp_directory_path() / "DlgOptCapture").string();
    std::filesystem::create_directories(folder);
    const std::string tuning = folder + "/Tuning.ini";
    std::ofstream(tuning, std::ios::binary) << "GamepadCursorSpeeds = 0.5, 1, 2\n";
    UiLoadTuning(std::u16string(tuning.begin(), tuning.end()).c_str());
    std::filesystem::remove_all(folder);
    PrSetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED, 0);
    PrSetFlag(102, 0);
    const uint32_t page = Open(OPT_PAGE_GAMEPAD, DlgOptGamepadProc);
    ASSERT_NE(page, 0u);
    auto child = [&](uint32_t code) { return FrameGetChild(page, code); };
    EXPECT_EQ(PrGetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED), 101u); // unset: the default, written back

    // The slowest preset, then the targeting mode on.
    CtlDropListSetSelection(child(DLG_OPT_GAMEPAD_CHILD_PRESETS), 0);
    FrameNotify(child(DLG_OPT_GAMEPAD_CHILD_PRESETS), CTL_DROPLIST_NOTIFY_SELECTED, 0, 0);
    CtlBtnClick(child(DLG_OPT_GAMEPAD_CHILD_DYNAMIC));
    EXPECT_EQ(PrGetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED), 51u);
    EXPECT_EQ(PrGetFlag(102), 1u);
    EXPECT_EQ(CtlSliderGetValue(child(DLG_OPT_GAMEPAD_CHILD_SLIDER)), 51);

    const GlPicture picture = Draw();
    EXPECT_FALSE(picture.SavePng("DlgOptGamepadCapture").empty());
    const MathRect presets = UiCaptureFrameRect(child(DLG_OPT_GAMEPAD_CHILD_PRESETS));
    const OptCaptureSample samples[] = {
        {"targeting box, checked", CheckImage(child(DLG_OPT_GAMEPAD_CHILD_DYNAMIC)), OPT_CAPTURE_CHECK_ART,
         OPT_CAPTURE_CHECKED},
        {"speed slider's track", Track(child(DLG_OPT_GAMEPAD_CHILD_SLIDER), true), OPT_CAPTURE_SLIDER_TRACK,
         0},
        {"preset list's body", {(presets.x0 + presets.x1) / 2, presets.y1 - 3}, OPT_CAPTURE_DROP_BODY, 0},
    };
    for (const OptCaptureSample& sample : samples) Expect(picture, sample);
}
