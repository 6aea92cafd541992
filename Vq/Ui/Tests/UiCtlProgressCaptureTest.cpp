// UiCtlProgressCaptureTest.cpp: the game's bars drawn by the GL ES 3 back end headless in a test window, with
// every art file they name written as flat art: a stat bar with a rising rate, an action bar and the district
// chooser with its list open; inside each element the picture shows the colour of the art (and image cell)
// picked for it.
#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Vq/Ui/Controls/UiCtlDistrict.h"
#include "Vq/Ui/Controls/UiCtlDistrictLocal.h"
#include "Vq/Ui/Controls/UiCtlProgress.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"
#include "Vq/Ui/Tests/UiCtlCaptureArt.h"
#include "Vq/Ui/Tests/UiCtlProgressArt.h"
#include "Vq/Ui/UiContext.h"
#include "Vq/Ui/UiContextLocal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr unsigned UI_BAR_CAPTURE_WIDTH = 1024, UI_BAR_CAPTURE_HEIGHT = 768; // a unit a pixel
constexpr uint32_t UI_BAR_CAPTURE_BACKGROUND = 0xFF000000;
constexpr unsigned UI_BAR_CAPTURE_TOLERANCE = 2;

HGrDevice s_uiBarCaptureDevice = nullptr;
PropContext* s_uiBarCaptureProps = nullptr;

// The district chooser's view of the client: a player of territory 0 and language 0 in instance 1 of
// mission 12.
const UiCtlDistrictEnv UI_BAR_CAPTURE_DISTRICT_ENV = {
    [] { return 0u; },
    [] { return 0u; },
    [] { return 0u; },
    [](uint32_t) { return 0u; },
    [] { return 0u; },
    [] { return 0u; },
    [](UiCtlDistrictRecord* district) {
        *district = {12, 0, 0, 1};
    },
};

void UiBarCaptureStarted(const EventHdr*, const void*) {
    s_uiBarCaptureProps = PropContextGet();
    FrameSystemInit(s_uiBarCaptureDevice);
}

// A point in root frame units (y growing upward) and the art the element there must show.
struct UiBarCaptureSample {
    const char* element;
    MathVec2 point;
    uint32_t fileId;
    unsigned cell;
};

class UiBarCapture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(m_archive.Open("UiBarCapture"));
        ArchiveSetDefault(m_archive.Archive());
        std::string error;
        for (const PackFlatArtDesc& art : UI_CTL_PROGRESS_ART)
            ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), art, &error)) << error;
        for (const PackFlatArtDesc& art : UI_CTL_CAPTURE_ART)
            ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), art, &error)) << error;
        ASSERT_TRUE(m_gl.Open(UI_BAR_CAPTURE_WIDTH, UI_BAR_CAPTURE_HEIGHT));
        s_uiBarCaptureDevice = m_gl.Device();
        // Why: the window of an earlier test's device may have left its close behind, which ends the first
        // context at its first pass; the second one runs.
        for (unsigned attempt = 0; attempt < 2 && !EvtTestContextCount(); ++attempt) {
            if (attempt) FrameSystemShutdown();
            EvtTestReset();
            EvtTestSetHooks(EvtTestWindowlessHooks());
            EventContextCreate(UiBarCaptureStarted, 0, nullptr, nullptr);
            EventScheduler(ExeGetMs(), 1);
        }
        ASSERT_EQ(EvtTestContextCount(), 1u);
        FrameComputeRootSize(UI_BAR_CAPTURE_WIDTH, UI_BAR_CAPTURE_HEIGHT, 1.0f);
        m_started = true;
        // The district chooser's context lives in the event context, as the client's does.
        PropContextSet(s_uiBarCaptureProps);
        UiCtlDistrictSetEnv(&UI_BAR_CAPTURE_DISTRICT_ENV);
        DistrictCountsSetQueryHook([](uint32_t, uint32_t, uint32_t) {});
        UiContextCreate();
    }
    void TearDown() override {
        if (m_started) {
            FrameSystemShutdown();
            UiContextDestroy();
            DistrictCountsSetQueryHook(nullptr);
            UiCtlDistrictSetEnv(nullptr);
            UiCaptureStopContext(m_tick);
        }
        s_uiBarCaptureDevice = nullptr;
        ArchiveSetDefault(nullptr);
    }

    // Lays the frames out, builds their content and draws them over the background; the back buffer. The
    // bars' fill images reach their image list's pages in a later frame's upkeep than the one that loads
    // them.
    GlPicture Draw() {
        constexpr unsigned FRAMES = 3;
        for (unsigned i = 0; i < FRAMES; ++i) {
            FrameRectLayoutPass();
            FrameContentUpdate(0);
            m_gl.Clear(UI_BAR_CAPTURE_BACKGROUND);
            FrameCacheDraw(0.016f);
            if (i + 1 < FRAMES) GrDeviceEndFrame(m_gl.Device());
        }
        return m_gl.Capture();
    }

    CFakeTick m_tick{30000};
    CExeScratchArchive m_archive;
    GlHeadless m_gl;
    bool m_started = false;
};

void UiBarCaptureExpect(const GlPicture& picture, const UiBarCaptureSample& sample) {
    SCOPED_TRACE(sample.element);
    const uint32_t want =
        sample.fileId ? PackFlatArtColor(sample.fileId, sample.cell) : UI_BAR_CAPTURE_BACKGROUND;
    UiCaptureExpectPixel(picture, sample.point, want, UI_BAR_CAPTURE_TOLERANCE, sample.fileId, sample.cell);
}

// The opaque flat borders cover the fills: what shows is each border's reach beyond the bar, the rate arrow
// above the stat bar's border, and the background just past each reach.
TEST_F(UiBarCapture, EachBarShowsItsArt) {
    const uint32_t window = FrameCreate(0, 0, 1, CtlDefProc, 0, nullptr);
    FrameSetRect(window, {20, 20}, {440, 320});
    const uint32_t stat = FrameCreate(window, 0, 2, UiCtlProgressStatProc, 0, nullptr);
    FrameSetRect(stat, {40, 240}, {204, 20});
    CtlProgressSetMax(stat, 100);
    CtlProgressSetCurrent(stat, 60);
    FrameSendMsg(stat, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 0, nullptr);
    FrameSendMsg(stat, UI_CTL_PROGRESS_STAT_MSG_SET_RATE, 1, nullptr);
    const uint32_t action = FrameCreate(window, 0, 3, UiCtlProgressActionProc, 0, nullptr);
    FrameSetRect(action, {40, 160}, {308, 20});
    CtlProgressSetMax(action, 100);
    CtlProgressSetCurrent(action, 30);
    FrameSendMsg(action, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 2, nullptr);
    // The chooser with its list open, as a test window shows it: the list's own open message. Its list spans
    // it, as the map window's does.
    const uint32_t chooser =
        FrameCreate(window, UI_CTL_DISTRICT_STYLE_FULL_WIDTH, 4, UiCtlDistrictProc, 0, nullptr);
    FrameSetRect(chooser, {40, 60}, {200, 32});
    const UiCtlDistrictRecord here = {12, 0, 0, 1};
    FrameSendMsg(chooser, UI_CTL_DISTRICT_MSG_SET_CURRENT, (uintptr_t)&here, nullptr);
    Draw();
    const uint32_t list = FrameGetChild(chooser, UI_CTL_DISTRICT_CHILD_LIST);
    ASSERT_NE(list, 0u);
    CtlDropListOpen(list);
    const GlPicture picture = Draw();
    EXPECT_FALSE(picture.SavePng("UiBarCapture").empty());

    ASSERT_NE(CtlDropListIsOpen(list), 0u);
    const MathRect s = UiCaptureFrameRect(stat), a = UiCaptureFrameRect(action), l = UiCaptureFrameRect(list);
    const float statMidY = (s.y0 + s.y1) / 2, actionMidY = (a.y0 + a.y1) / 2;
    const float arrowWidth = FrameGetTextHeight(stat) * 10 / 16;
    ASSERT_GT(arrowWidth, 2);
    // The stat bar's client is its window less 2 on each side; its border reaches 2 past the client. Its one
    // arrow (height = the text height) sits right of the centre, in the arrows' image 1.
    const UiBarCaptureSample samples[] = {
        {"stat border, left end", {s.x0 + 1, statMidY}, 205438, 0},
        {"stat border, over the fill's body", {s.x0 + 30, statMidY}, 205438, 0},
        {"stat border, top-right corner", {s.x1 - 1, s.y1 - 1}, 205438, 0},
        {"past the stat border", {s.x1 + 2, statMidY}, 0, 0},
        {"stat rate arrow", {(s.x0 + s.x1) / 2 + 2 * arrowWidth, statMidY}, 31522, 1},
        // The action bar's client is its window less 4, 2, 4, 2; the border reaches 3 left, 2 down, 4 right
        // and 3 up past it: one unit above the window.
        {"action border, middle", {(a.x0 + a.x1) / 2, actionMidY}, 205424, 0},
        {"action border, above the window", {(a.x0 + a.x1) / 2, a.y1 + 0.5f}, 205424, 0},
        {"action border, left reach", {a.x0 + 1.5f, actionMidY}, 205424, 0},
        {"left of the action border", {a.x0 + 0.5f, actionMidY}, 0, 0},
        {"below the action border", {(a.x0 + a.x1) / 2, a.y0 - 1.5f}, 0, 0},
        // The open list: the drop list's open body, and its popup list below it.
        {"district list, open body", {(l.x0 + l.x1) / 2, (l.y0 + l.y1) / 2}, 134715, 0},
        {"district list, popup below the highlighted entry", {l.x0 + 60, l.y0 - 36}, 134714, 0},
    };
    for (const UiBarCaptureSample& sample : samples) UiBarCaptureExpect(picture, sample);
}

} // namespace
