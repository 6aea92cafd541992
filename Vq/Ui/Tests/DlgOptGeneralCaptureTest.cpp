// DlgOptGeneralCaptureTest.cpp: the general options page in the options dialog drawn by the GL ES 3 back end
// headless over flat art, after a scripted run of changes through its controls whose preferences are read
// back: the language lists still disabled (no native names in this archive), the other lists enabled, a
// check box checked and the sliders' tracks.
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Dialog/DlgOptGeneral.h"
#include "Vq/Ui/Dialog/OptDlg.h"
#include "Vq/Ui/Tests/OptDlgTestPages.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"
#include "Vq/Ui/Tests/UiCtlCaptureArt.h"
#include "Vq/Ui/UiLanguage.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlView.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// How far a drawn pixel may be from the flat colour expected for its art.
constexpr unsigned DLG_GENERAL_CAPTURE_TOLERANCE = 2;
// Enabled and disabled lists draw from different art files, so the colour of one pixel tells which
// state a list is in.
constexpr uint32_t DLG_GENERAL_CAPTURE_DROP_ENABLED = 134713;
constexpr uint32_t DLG_GENERAL_CAPTURE_DROP_DISABLED = 300838;
constexpr uint32_t DLG_GENERAL_CAPTURE_CHECK_ART = 134699;
constexpr unsigned DLG_GENERAL_CAPTURE_CHECKED_CELL = 2;
constexpr uint32_t DLG_GENERAL_CAPTURE_SLIDER_TRACK = 134729;
constexpr uint32_t DLG_GENERAL_CAPTURE_SLIDER_THUMB = 134730;
constexpr uint32_t DLG_GENERAL_CAPTURE_WALK_BOX = 10; // CheckMouseDisableWalk, flag 23 shown inverted

using DlgOptGeneralCapture = UiCaptureFixture;

// Scrolls the page's view so that the page's child shows.
void DlgGeneralCaptureShow(uint32_t view, uint32_t page, uint32_t child) {
    // The child's position counts from its page, so the page's own position is added before the
    // view is asked to show it. A page at (4, 6) with a child at (10, 20) sized 100 by 16 gives
    // the rectangle (14, 26) to (114, 42).
    MathVec2 pagePos, childPos, childSize;
    FrameGetGeometry(page, &pagePos, nullptr, nullptr, nullptr);
    FrameGetGeometry(child, &childPos, &childSize, nullptr, nullptr);
    const MathVec2 at = {pagePos.x + childPos.x, pagePos.y + childPos.y};
    CtlViewEnsureVisible(view, {at.x, at.y, at.x + childSize.x, at.y + childSize.y});
}

// Checks one pixel against the colour derived from an art file id and cell. A failed ASSERT here
// leaves only this helper, and the test goes on to its next element.
void DlgGeneralCaptureExpect(const GlPicture& picture, const char* element, const MathVec2& point,
                             uint32_t fileId, unsigned cell) {
    SCOPED_TRACE(element);
    const uint32_t want = PackFlatArtColor(fileId, cell);
    // If the art's colour equalled the background, a match would not prove that the element was
    // drawn. The mask leaves the top byte out of the comparison.
    ASSERT_NE(want & 0xFFFFFF, UiCaptureFixture::BACKGROUND & 0xFFFFFF);
    UiCaptureExpectPixel(picture, point, want, DLG_GENERAL_CAPTURE_TOLERANCE, fileId, cell);
}

MathVec2 DlgGeneralCaptureCentre(uint32_t frameId) {
    const MathRect r = UiCaptureFrameRect(frameId);
    return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
}

// Starts from known preferences, changes three controls and reads each preference back, then
// samples three pictures: the page as opened, scrolled to the walk box, and scrolled to the
// slider.
TEST_F(DlgOptGeneralCapture, ThePageShowsWhatItsControlsStored) {
    std::string error;
    const PackFlatArtDesc extraArt[] = {{DLG_GENERAL_CAPTURE_SLIDER_TRACK, 32, 16, 0, 0},
                                        {DLG_GENERAL_CAPTURE_SLIDER_THUMB, 32, 32, 0, 0},
                                        {UI_CTL_ART_PAGE_BODY, 32, 32, 0, 0}};
    for (const PackFlatArtDesc& art : extraArt)
        ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), art, &error));
    // Both start values differ from what the controls store later (0 for the flag, 2 for the
    // clock), so reading them back proves a write.
    PrSetFlag(23, 1);
    PrSetValue(PREF_VALUE_CLOCK_MODE, 0);
    const COptDlgTestQuietPrefs quiet;
    // The interface in the game, in territory 0, its languages told to nobody.
    UiLanguageSeams languages = {};
    languages.uiState = [] { return 3u; };
    languages.installTerritory = [] { return (int32_t)-1; };
    languages.accountTerritory = [] { return 0u; };
    languages.isGameMaster = [] { return 0u; };
    UiLanguageSetSeamsForTest(&languages);
    const COptDlgTestPages pages(OPT_PAGE_GENERAL, DlgOptGeneralProc);
    // Set before opening, because the dialog opens on the last page used.
    OptDlgTestSetLastPage(OPT_PAGE_GENERAL);
    const uint32_t dialog = OptDlgOpen(0, 1, 0, nullptr);
    ASSERT_NE(dialog, 0u);
    FrameSetRect(dialog, {10, 10}, {460, 330});
    Draw();
    // The page control's frame for this page is a view; the options page is the first child of the
    // frame that view scrolls. The class check below confirms the walk ended at the right frame.
    const uint32_t view = CtlPageGetPageFrame(FrameGetChild(dialog, OPT_DLG_CHILD_PAGES), OPT_PAGE_GENERAL);
    const uint32_t page = FrameGetRelated(CtlViewGetPage(view), FRAME_REL_CHILD_FIRST, 0);
    ASSERT_TRUE(FrameHasClass(page, DlgOptGeneralProc));

    // The player's changes, through the controls, read back from the preferences.
    const uint32_t clock = FrameGetChild(page, DLG_OPT_GENERAL_CHILD_CLOCK);
    // Setting the selection is paired with the notification a player's pick would send.
    CtlDropListSetSelection(clock, 2);
    FrameNotify(clock, CTL_DROPLIST_NOTIFY_SELECTED, 2, 0);
    EXPECT_EQ(PrGetValue(PREF_VALUE_CLOCK_MODE), 2u);
    const uint32_t walk = FrameGetChild(page, DLG_GENERAL_CAPTURE_WALK_BOX);
    // A click toggles the box, so it must start unchecked for the click to check it.
    ASSERT_EQ(CtlBtnIsChecked(walk), 0u);
    CtlBtnClick(walk);
    EXPECT_EQ(PrGetFlag(23), 0u); // checking "disable walk" stores the flag as 0
    const uint32_t fov = FrameGetChild(page, DLG_OPT_GENERAL_CHILD_CAMERA_FOV);
    CtlSliderSetValue(fov, 60);
    FrameNotify(fov, CTL_SLIDER_NOTIFY_RELEASED, 60, 0);
    EXPECT_EQ(PrGetValue(PREF_VALUE_CAMERA_FOV), 60u);

    GlPicture picture = Draw();
    EXPECT_FALSE(picture.SavePng("DlgOptGeneralCapture").empty());
    DlgGeneralCaptureExpect(picture, "language list, waiting for the native names",
                            DlgGeneralCaptureCentre(FrameGetChild(page, DLG_OPT_GENERAL_CHILD_LANGUAGE)),
                            DLG_GENERAL_CAPTURE_DROP_DISABLED, 0);
    DlgGeneralCaptureExpect(picture, "clock list", DlgGeneralCaptureCentre(clock),
                            DLG_GENERAL_CAPTURE_DROP_ENABLED, 0);

    // Scrolling moves the controls, so the page is drawn again and the box's rectangle is read
    // only afterwards.
    DlgGeneralCaptureShow(view, page, walk);
    picture = Draw();
    const MathRect w = UiCaptureFrameRect(walk);
    // The box's art is sampled near the left edge, not at the control's centre: a control from
    // (20, 100) to (220, 120) is sampled at (29, 110).
    DlgGeneralCaptureExpect(picture, "disable-walk box, checked", {w.x0 + 9, (w.y0 + w.y1) / 2},
                            DLG_GENERAL_CAPTURE_CHECK_ART, DLG_GENERAL_CAPTURE_CHECKED_CELL);

    DlgGeneralCaptureShow(view, page, fov);
    picture = Draw();
    EXPECT_FALSE(picture.SavePng("DlgOptGeneralCaptureSliders").empty());
    const MathRect f = UiCaptureFrameRect(fov);
    // The thumb has its own art, so the sample is taken 4 in from the right end, where the track
    // should be uncovered at 60.
    DlgGeneralCaptureExpect(picture, "field-of-view slider's track", {f.x1 - 4, (f.y0 + f.y1) / 2},
                            DLG_GENERAL_CAPTURE_SLIDER_TRACK, 0);

    // The dialog closes while its page registration and the language seams are still in place.
    OptDlgClose();
    OptDlgTestSetLastPage(0);
    UiLanguageSetSeamsForTest(nullptr);
}

} // namespace
