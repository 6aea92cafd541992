// UiCtlCaptureTest.cpp: a game dialog drawn by the GL ES 3 back end headless, with every art file it names
// written as flat art: a resizable, pinnable dialog with a title, a game button, a check box, a drop list and
// a tooltip; inside each element the picture shows the colour of the art (and image-list cell) the chrome
// and the skins pick for it. The options dialog is drawn the same way: its chrome, tabs and page body.
#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Text/Text.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Dialog/OptDlg.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"
#include "Vq/Ui/Tests/UiCtlCaptureArt.h"
#include "Vq/Ui/Tests/OptDlgTestPages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t UI_CAPTURE_GAME_BUTTON = 0x40000; // the game button's body style
constexpr unsigned UI_CAPTURE_TOLERANCE = 2;


// A point in root frame units (y growing upward) and the art the element there must show.
struct UiCaptureSample {
    const char* element;
    MathVec2 point;
    uint32_t fileId;
    unsigned cell;
};

using UiCtlCapture = UiCaptureFixture;

// Root units become pixels at the root's scale (the root keeps a least size in units on small screens).
void UiCaptureExpect(const GlPicture& picture, const UiCaptureSample& sample) {
    SCOPED_TRACE(sample.element);
    const uint32_t want = PackFlatArtColor(sample.fileId, sample.cell);
    // Why: art of the background's colour would pass even where nothing was drawn.
    ASSERT_NE(want & 0xFFFFFF, UiCaptureFixture::BACKGROUND & 0xFFFFFF);
    UiCaptureExpectPixel(picture, sample.point, want, UI_CAPTURE_TOLERANCE, sample.fileId, sample.cell);
}

// Every framed element (dialog, tip frame, skinned button and drop list) draws its art in client
// coordinates, reaching into its insets for the chrome: a sample off by the insets fails.
TEST_F(UiCtlCapture, EachElementShowsItsArt) {
    const uint32_t dialog = FrameCreate(0, 0, 1, CtlDefProc, 0, nullptr);
    FrameAddClass(dialog, UiCtlDlgProc,
                  UI_CTL_DLG_TITLE | UI_CTL_DLG_CLOSE_BOX | UI_CTL_DLG_PIN_BOX | UI_CTL_DLG_SIZE_WIDTH |
                      UI_CTL_DLG_SIZE_HEIGHT);
    FrameSetRect(dialog, {40, 60}, {300, 240});
    const uint32_t button = FrameCreate(dialog, UI_CAPTURE_GAME_BUTTON, 2, UiCtlBtnProc, 0, nullptr);
    FrameSetRect(button, {10, 140}, {120, 32});
    const uint32_t check = FrameCreate(dialog, CTL_BTN_STYLE_CHECKBOX, 3, UiCtlBtnProc, 0, nullptr);
    FrameSetRect(check, {10, 90}, {120, 24});
    const uint32_t drop = FrameCreate(dialog, 0, 4, UiCtlDropListSkinProc, 0, nullptr);
    FrameSetRect(drop, {10, 30}, {160, 32});
    // A tooltip without text to show: its tip frame is all there is to see.
    const uint32_t tip = FrameCreate(0, 0, 2, UiTipTextProc, (uintptr_t)u"", nullptr);
    FrameSetRect(tip, {380, 200}, {80, 60});
    const GlPicture picture = Draw();
    EXPECT_FALSE(picture.SavePng("UiCtlCapture").empty());

    const MathRect d = UiCaptureFrameRect(dialog), b = UiCaptureFrameRect(button),
                   c = UiCaptureFrameRect(check), l = UiCaptureFrameRect(drop), t = UiCaptureFrameRect(tip);
    const float checkMidY = (c.y0 + c.y1) / 2;
    const UiCaptureSample samples[] = {
        // The title bar covers the top 32 units of the body grown by 12 at the top.
        {"title bar", {d.x0 + 8, d.y1 + 4}, 134731, 0},
        {"body resizable both ways", {d.x1 - 60, d.y0 + 60}, 134711, 0},
        {"body, grown past the window's bottom-right corner", {d.x1 + 1, d.y0 - 3}, 134711, 0},
        {"close box, image 0", {d.x1 - 16, d.y1 - 10}, 134733, 0},
        {"pin box unpinned, image 3", {d.x1 - 34, d.y1 - 10}, 134733, 3},
        {"game button body, enabled", {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2}, 134705, 0},
        {"game button body, top-right corner", {b.x1 - 3, b.y1 - 3}, 134705, 0},
        {"check box unchecked, image 0", {c.x0 + 9, checkMidY}, 134699, 0},
        {"drop list body, enabled", {(l.x0 + l.x1) / 2, (l.y0 + l.y1) / 2}, 134713, 0},
        {"drop list body, top-right corner", {l.x1 - 3, l.y1 - 3}, 134713, 0},
        {"tip frame border, no colour", {t.x0 + 3, (t.y0 + t.y1) / 2}, 143005, 0},
        {"tip frame border, top-right corner", {t.x1 - 2, t.y1 - 2}, 143005, 0},
    };
    for (const UiCaptureSample& sample : samples) UiCaptureExpect(picture, sample);
}

// The options dialog in the game on its remembered graphics page: the chrome around it, the selected and the
// other tabs, and the page's body below them.
TEST_F(UiCtlCapture, TheOptionsDialogShowsItsChromeTabsAndPage) {
    const PackFlatArtDesc pageArt[] = {
        {UI_CTL_ART_TAB_CHECKED, 32, 32, 0, 0},
        {UI_CTL_ART_TAB_UNCHECKED, 32, 32, 0, 0},
        {UI_CTL_ART_PAGE_BODY, 32, 32, 0, 0},
    };
    std::string error;
    for (const PackFlatArtDesc& art : pageArt)
        ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), art, &error));
    OptDlgTestSetLastPage(OPT_PAGE_GRAPHICS);
    // Every page an empty frame: the chrome, tabs and body are what this capture samples.
    const COptDlgTestPages testPages(OPT_PAGE_GRAPHICS, CtlDefProc);
    const uint32_t dialog = OptDlgOpen(0, 1, 0, nullptr);
    ASSERT_NE(dialog, 0u);
    FrameSetRect(dialog, {40, 40}, {380, 280});
    const GlPicture picture = Draw();
    EXPECT_FALSE(picture.SavePng("OptDlgCapture").empty());

    const uint32_t pages = FrameGetChild(dialog, OPT_DLG_CHILD_PAGES);
    ASSERT_EQ(CtlPageGetCurrentPage(pages), (int32_t)OPT_PAGE_GRAPHICS);
    const MathRect d = UiCaptureFrameRect(dialog);
    const MathRect chosen = UiCaptureFrameRect(FrameGetChild(pages, (uint32_t)~OPT_PAGE_GRAPHICS));
    const MathRect other = UiCaptureFrameRect(FrameGetChild(pages, (uint32_t)~OPT_PAGE_SOUND));
    const MathRect page = UiCaptureFrameRect(CtlPageGetPageFrame(pages, OPT_PAGE_GRAPHICS));
    const UiCaptureSample samples[] = {
        {"title bar", {d.x0 + 8, d.y1 + 4}, 134731, 0},
        {"body, past the window's bottom-right corner", {d.x1 + 1, d.y0 - 3}, 134711, 0},
        {"close box, image 0", {d.x1 - 16, d.y1 - 10}, 134733, 0},
        {"the chosen tab", {chosen.x0 + 4, (chosen.y0 + chosen.y1) / 2}, UI_CTL_ART_TAB_CHECKED, 0},
        {"another tab", {other.x0 + 4, (other.y0 + other.y1) / 2}, UI_CTL_ART_TAB_UNCHECKED, 0},
        {"the page's body", {(page.x0 + page.x1) / 2, (page.y0 + page.y1) / 2}, UI_CTL_ART_PAGE_BODY, 0},
    };
    for (const UiCaptureSample& sample : samples) UiCaptureExpect(picture, sample);
    OptDlgClose();
    OptDlgTestSetLastPage(0);
}

} // namespace
