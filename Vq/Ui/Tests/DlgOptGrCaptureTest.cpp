// DlgOptGrCaptureTest.cpp: the graphics page and its advanced panel in the options dialog drawn headless by
// the GL ES 3 back end over flat art, after a scripted sequence of the player's changes whose preferences are
// read back: the page's lists and quality slider at the top, then, scrolled down, the panel's check boxes
// showing the images their new states ask for and its gamma slider's track.
#include "Engine/Frame/FrameLocal.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Dialog/DlgOptGr.h"
#include "Vq/Ui/Dialog/DlgOptGrAdv.h"
#include "Vq/Ui/Dialog/OptDlg.h"
#include "Vq/Ui/Tests/OptDlgTestPages.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Event/Event.h"
#include "Engine/Map/Map.h"
#include "Engine/Services/PostProc/PostProc.h"

#include <memory>

namespace {

constexpr unsigned GR_CAPTURE_TOLERANCE = 2;
constexpr uint32_t GR_CAPTURE_CHECK_ART = 134699;
constexpr unsigned GR_CAPTURE_UNCHECKED = 0, GR_CAPTURE_CHECKED = 2;
constexpr uint32_t GR_CAPTURE_SLIDER_TRACK = 134729;
constexpr uint32_t GR_CAPTURE_DROP_BODY = 134713;

const DlgOptGrSeams GR_CAPTURE_SEAMS = {
    [](unsigned feature) -> uint32_t { return feature == CLIENT_FEATURE_ADVANCED_POST_PROCESSING; },
    [] { return 0; },
    [] {},
};

struct GrCaptureSample {
    const char* element;
    MathVec2 point;
    uint32_t fileId;
    unsigned cell;
};

class DlgOptGrCapture : public UiCaptureFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiCaptureFixture::SetUp());
        const PackFlatArtDesc art[] = {
            {UI_CTL_ART_TAB_CHECKED, 32, 32, 0, 0},
            {UI_CTL_ART_TAB_UNCHECKED, 32, 32, 0, 0},
            {UI_CTL_ART_PAGE_BODY, 32, 32, 0, 0},
            {GR_CAPTURE_SLIDER_TRACK, 32, 16, 0, 0},
            {134730, 32, 32, 0, 0},
        };
        std::string error;
        for (const PackFlatArtDesc& a : art)
            ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), a, &error)) << error;
        // Why quiet preferences: the player's changes write preferences, whose saving asks the event
        // context; the capture runs outside a pass, so the changes are kept without a save.
        m_prefs = std::make_unique<COptDlgTestQuietPrefs>();
        m_pages = std::make_unique<COptDlgTestPages>(OPT_PAGE_GRAPHICS, DlgOptGrProc);
        DlgOptGrTestSetSeams(&GR_CAPTURE_SEAMS);
        MapSetPref(1, 1);
        MapSetPref(2, 2);
        AvSetPref(AV_PREF_SHADOW_QUALITY, 2);
        PostProcReset();
    }
    void TearDown() override {
        OptDlgClose();
        OptDlgTestSetLastPage(0);
        m_pages.reset();
        DlgOptGrTestSetSeams(nullptr);
        PostProcReset();
        // Why: the panel's apply sets the client's frame rate; a limited context would not end in the few
        // milliseconds the fixture gives it.
        EventSetFrameRateLimit(0);
        m_prefs.reset();
        UiCaptureFixture::TearDown();
    }
    // The dialog in the game on the graphics page, over the whole root; the scrolling view and the page.
    uint32_t Open(uint32_t* view) {
        OptDlgTestSetLastPage(OPT_PAGE_GRAPHICS);
        const uint32_t dialog = OptDlgOpen(0, 1, 0, nullptr);
        EXPECT_NE(dialog, 0u);
        FrameSetRect(dialog, {0, 0}, {WIDTH, HEIGHT});
        const uint32_t pages = FrameGetChild(dialog, OPT_DLG_CHILD_PAGES);
        EXPECT_EQ(CtlPageGetCurrentPage(pages), (int32_t)OPT_PAGE_GRAPHICS);
        *view = CtlPageGetPageFrame(pages, (int32_t)OPT_PAGE_GRAPHICS);
        return CtlFrameListGetItemFrameId(CtlViewGetPage(*view), 0);
    }
    static void Choose(uint32_t list, uint32_t index) {
        CtlDropListSetSelection(list, (int32_t)index);
        FrameNotify(list, CTL_DROPLIST_NOTIFY_SELECTED, index, 0);
    }
    static void Slide(uint32_t slider, int32_t value) {
        CtlSliderSetValue(slider, value);
        FrameNotify(slider, CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)value, 0);
    }
    // Samples inside the view only: a point scrolled out of it would read the background.
    static void Expect(const GlPicture& picture, uint32_t view, const GrCaptureSample& sample) {
        SCOPED_TRACE(sample.element);
        const MathRect shown = UiCaptureFrameRect(view);
        ASSERT_TRUE(sample.point.x > shown.x0 && sample.point.x < shown.x1 && sample.point.y > shown.y0 &&
                    sample.point.y < shown.y1);
        const uint32_t want = PackFlatArtColor(sample.fileId, sample.cell);
        ASSERT_NE(want & 0xFFFFFF, BACKGROUND & 0xFFFFFF);
        UiCaptureExpectPixel(picture, sample.point, want, GR_CAPTURE_TOLERANCE, sample.fileId, sample.cell);
    }
    static MathVec2 CheckImage(uint32_t box) {
        const MathRect r = UiCaptureFrameRect(box);
        return {r.x0 + 9, (r.y0 + r.y1) / 2};
    }

    std::unique_ptr<COptDlgTestQuietPrefs> m_prefs;
    std::unique_ptr<COptDlgTestPages> m_pages; // only the graphics page has its content
};

} // namespace

TEST_F(DlgOptGrCapture, TheGraphicsPageAndItsPanelAfterThePlayersChanges) {
    uint32_t view = 0;
    const uint32_t page = Open(&view);
    ASSERT_NE(page, 0u);
    const uint32_t panel = FrameGetChild(page, DLG_OPT_GR_CHILD_ADVANCED);
    ASSERT_NE(panel, 0u);
    auto child = [&](uint32_t code) { return FrameGetChild(page, code); };
    auto box = [&](uint32_t code) { return FrameGetChild(panel, code); };

    // The low preset, then post-processing on, vertical sync switched, the highest shadows and no ambient
    // occlusion.
    Slide(child(DLG_OPT_GR_CHILD_QUALITY), 1);
    EXPECT_EQ(PrGetEnum(PREF_ENUM_TERRAIN_QUALITY), 2);
    EXPECT_EQ(PrGetFlag(PREF_FLAG_POST_PROCESS), 0u);
    CtlBtnClick(box(DLG_OPT_GR_ADV_CHILD_POST_PROCESS));
    EXPECT_EQ(PrGetFlag(PREF_FLAG_POST_PROCESS), 1u);
    EXPECT_EQ(CtlSliderGetValue(child(DLG_OPT_GR_CHILD_QUALITY)), 2); // the page read the device again
    const unsigned vsync = CtlBtnIsChecked(box(DLG_OPT_GR_ADV_CHILD_VSYNC));
    CtlBtnClick(box(DLG_OPT_GR_ADV_CHILD_VSYNC));
    EXPECT_EQ(PrGetFlag(PREF_FLAG_VERTICAL_SYNC), vsync ? 0u : 1u);
    Choose(box(DLG_OPT_GR_ADV_CHILD_SHADOW), 4);
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOW_QUALITY), 4u);
    EXPECT_EQ(PrGetEnum(PREF_ENUM_SHADOW_QUALITY), 4);
    ASSERT_EQ(CtlBtnIsChecked(box(DLG_OPT_GR_ADV_CHILD_SSAO)), 1u);
    CtlBtnClick(box(DLG_OPT_GR_ADV_CHILD_SSAO));
    EXPECT_EQ(PrGetFlag(PREF_FLAG_POST_PROC_SSAO), 0u);

    const GlPicture top = Draw();
    EXPECT_FALSE(top.SavePng("DlgOptGrCapture").empty());
    const MathRect resolution = UiCaptureFrameRect(child(DLG_OPT_GR_CHILD_RESOLUTION));
    const MathRect quality = UiCaptureFrameRect(child(DLG_OPT_GR_CHILD_QUALITY));
    const GrCaptureSample topSamples[] = {
        {"resolution list's body",
         {(resolution.x0 + resolution.x1) / 2, resolution.y1 - 3},
         GR_CAPTURE_DROP_BODY,
         0},
        {"quality slider's track, thumb at 2 of 3",
         {quality.x0 + 4, (quality.y0 + quality.y1) / 2},
         GR_CAPTURE_SLIDER_TRACK,
         0},
    };
    for (const GrCaptureSample& sample : topSamples) Expect(top, view, sample);

    CtlViewScrollData scroll;
    CtlViewGetScrollV(view, &scroll);
    CtlViewSetScrollV(view, scroll.max);
    Draw();
    const GlPicture bottom = Draw();
    EXPECT_FALSE(bottom.SavePng("DlgOptGrAdvCapture").empty());
    const MathRect gamma = UiCaptureFrameRect(box(DLG_OPT_GR_ADV_CHILD_GAMMA));
    const GrCaptureSample bottomSamples[] = {
        {"post-processing box, checked", CheckImage(box(DLG_OPT_GR_ADV_CHILD_POST_PROCESS)),
         GR_CAPTURE_CHECK_ART, GR_CAPTURE_CHECKED},
        {"vertical sync box", CheckImage(box(DLG_OPT_GR_ADV_CHILD_VSYNC)), GR_CAPTURE_CHECK_ART,
         vsync ? GR_CAPTURE_UNCHECKED : GR_CAPTURE_CHECKED},
        {"ambient occlusion box, unchecked", CheckImage(box(DLG_OPT_GR_ADV_CHILD_SSAO)), GR_CAPTURE_CHECK_ART,
         GR_CAPTURE_UNCHECKED},
        {"bloom box, checked", CheckImage(box(DLG_OPT_GR_ADV_CHILD_BLOOM)), GR_CAPTURE_CHECK_ART,
         GR_CAPTURE_CHECKED},
        {"gamma slider's track, thumb low",
         {gamma.x1 - 4, (gamma.y0 + gamma.y1) / 2},
         GR_CAPTURE_SLIDER_TRACK,
         0},
    };
    for (const GrCaptureSample& sample : bottomSamples) Expect(bottom, view, sample);
}
