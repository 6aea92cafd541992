// DlgKeyCaptureTest.cpp: the key bindings page in the options dialog drawn by the GL ES 3 back end headless
// over flat art, after a key was captured and assigned through the page's own controls: the map read back
// from the preference, and the buttons and the capture box showing the art of their new states.
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Const/ConstKey.h"
#include "Vq/Ui/Controls/UiCtlEditBox.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Dialog/DlgKey.h"
#include "Vq/Ui/Dialog/OptDlg.h"
#include "Vq/Ui/Tests/OptDlgTestPages.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"
#include "Vq/Ui/Tests/UiCtlCaptureArt.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlPages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr unsigned DLG_KEY_CAPTURE_TOLERANCE = 2;
constexpr uint32_t DLG_KEY_CAPTURE_FREE_KEY = 5;  // free by default
constexpr uint32_t DLG_KEY_CAPTURE_ACTION = 0x80; // the action the page opens on
constexpr uint32_t DLG_KEY_CAPTURE_BUTTON_IDLE = 134705;
constexpr uint32_t DLG_KEY_CAPTURE_BUTTON_DISABLED = 134703;

using DlgKeyCapture = UiCaptureFixture;

void DlgKeyCaptureExpect(const GlPicture& picture, const char* element, uint32_t frameId, uint32_t fileId) {
    SCOPED_TRACE(element);
    const MathRect r = UiCaptureFrameRect(frameId);
    const uint32_t want = PackFlatArtColor(fileId, 0);
    ASSERT_NE(want & 0xFFFFFF, UiCaptureFixture::BACKGROUND & 0xFFFFFF);
    UiCaptureExpectPixel(picture, {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}, want, DLG_KEY_CAPTURE_TOLERANCE,
                         fileId, 0);
}

TEST_F(DlgKeyCapture, TheButtonsShowTheirStatesAfterAnAssignment) {
    std::string error;
    const PackFlatArtDesc editArt[] = {{UI_CTL_EDIT_ART_IDLE, 32, 16, 0, 0},
                                       {UI_CTL_EDIT_ART_FOCUS, 32, 16, 0, 0},
                                       {UI_CTL_ART_PAGE_BODY, 32, 32, 0, 0}};
    for (const PackFlatArtDesc& art : editArt)
        ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), art, &error));
    PrSetKeys(PREF_KEYS, ConstKeyGetDefaultBindings());
    const COptDlgTestQuietPrefs quiet;
    const COptDlgTestPages pages(OPT_PAGE_KEYS, DlgKeyProc);
    OptDlgTestSetLastPage(OPT_PAGE_KEYS);
    const uint32_t dialog = OptDlgOpen(0, 1, 0, nullptr);
    ASSERT_NE(dialog, 0u);
    FrameSetRect(dialog, {10, 10}, {460, 330});
    Draw();
    const uint32_t page = CtlPageGetPageFrame(FrameGetChild(dialog, OPT_DLG_CHILD_PAGES), OPT_PAGE_KEYS);
    ASSERT_TRUE(FrameHasClass(page, DlgKeyProc));

    // The player presses a free key in the capture box and assigns it to the action shown.
    const uint32_t box = FrameGetChild(page, DLG_KEY_CHILD_CAPTURE);
    const FrameMsgKey key = {DLG_KEY_CAPTURE_FREE_KEY, 0, 0};
    FrameMsgSend(FrameFromId(box), FRAME_MSG_KEY_DOWN, (uintptr_t)&key, nullptr);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(page, DLG_KEY_CHILD_ASSIGN)));
    CtlBtnClick(FrameGetChild(page, DLG_KEY_CHILD_ASSIGN));
    EXPECT_EQ(PrGetKeys()[DLG_KEY_CAPTURE_FREE_KEY], DLG_KEY_CAPTURE_ACTION);

    const GlPicture picture = Draw();
    EXPECT_FALSE(picture.SavePng("DlgKeyCapture").empty());
    DlgKeyCaptureExpect(picture, "assign, nothing captured", FrameGetChild(page, DLG_KEY_CHILD_ASSIGN),
                        DLG_KEY_CAPTURE_BUTTON_DISABLED);
    DlgKeyCaptureExpect(picture, "remove, no row chosen", FrameGetChild(page, DLG_KEY_CHILD_REMOVE),
                        DLG_KEY_CAPTURE_BUTTON_DISABLED);
    DlgKeyCaptureExpect(picture, "defaults, the map changed", FrameGetChild(page, DLG_KEY_CHILD_DEFAULTS),
                        DLG_KEY_CAPTURE_BUTTON_IDLE);
    DlgKeyCaptureExpect(picture, "revert, the map changed", FrameGetChild(page, DLG_KEY_CHILD_REVERT),
                        DLG_KEY_CAPTURE_BUTTON_IDLE);
    DlgKeyCaptureExpect(picture, "capture box without the focus", box, UI_CTL_EDIT_ART_IDLE);

    OptDlgClose();
    OptDlgTestSetLastPage(0);
    PrSetKeys(PREF_KEYS, ConstKeyGetDefaultBindings());
}

} // namespace
