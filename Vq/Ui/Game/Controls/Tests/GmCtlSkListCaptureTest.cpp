// GmCtlSkListCaptureTest.cpp: the skill list's option menu buttons drawn by the GL ES 3 back end headless over
// the content tools' drawn art: each sort method's button shows the raised body with its method's own mark.
#include "Vq/Ui/Game/Controls/GmCtlSkListSort.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"

#include "Engine/Frame/FrameLocal.h" // before the capture support, which draws through it
#include "Tools/Pack/PackTexture.h"
#include "Tools/Pack/PackUiDrawn.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr int SKL_CAPTURE_TOLERANCE = 24;

bool SklCaptureNear(const uint8_t* pixel, uint32_t argb) {
    return std::abs(pixel[0] - (int)(argb >> 16 & 0xFF)) <= SKL_CAPTURE_TOLERANCE &&
           std::abs(pixel[1] - (int)(argb >> 8 & 0xFF)) <= SKL_CAPTURE_TOLERANCE &&
           std::abs(pixel[2] - (int)(argb & 0xFF)) <= SKL_CAPTURE_TOLERANCE;
}

class GmCtlSkListCapture : public UiCaptureFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiCaptureFixture::SetUp());
        for (const PackUiDrawnFile& art : PackUiDrawnArt()) {
            if (art.fileId == PACK_UI_SKL_MENU_BACKGROUNDS || art.fileId == PACK_UI_SKL_MENU_ICONS)
                PackWriteArchiveFile(m_archive.Archive(), art.fileId, PackImageTexture(art.width, art.height, art.texels));
        }
    }
};

} // namespace

// Every sort method's button: its raised body's fill shows around a mark in the normal (not the pressed)
// colour, and no two methods show the same mark.
TEST_F(GmCtlSkListCapture, EachSortMethodsButtonShowsTheRaisedBodyWithItsOwnMark) {
    std::vector<uint32_t> buttons;
    for (uint32_t method = 0; method < SKILL_LIST_SORT_METHODS; ++method) {
        const uint32_t menu = FrameCreate(0, 0x100 | 0x200, method, GmCtlSkListMenuProc, 0, nullptr);
        FrameSendMsg(menu, GM_CTL_SKILL_LIST_MENU_MSG_SORT, method, nullptr);
        FrameSetRect(menu, {10.0f + 40 * method, 200}, {23, 23});
        uint32_t button = 0;
        FrameSendMsg(FrameGetChild(menu, 0), UI_CTL_DROP_MENU_MSG_GET_BUTTON, (uintptr_t)&button, nullptr);
        ASSERT_NE(button, 0u);
        buttons.push_back(button);
    }
    GlPicture picture;
    for (unsigned i = 0; i < 8; ++i) {
        m_tick.Advance(16);
        picture = Draw();
    }
    MathVec2 root;
    FrameGetRootSize(&root);
    const float scale = (float)picture.width / root.x;
    std::vector<std::vector<bool>> marks;
    for (uint32_t method = 0; method < SKILL_LIST_SORT_METHODS; ++method) {
        SCOPED_TRACE(method);
        const MathRect rect = UiCaptureFrameRect(buttons[method]);
        ASSERT_GT(rect.x1 - rect.x0, 20.0f);
        unsigned light = 0, fill = 0, pressed = 0;
        std::vector<bool> mark;
        // The button's columns, every row: nothing else is drawn over the black background there.
        for (int y = 0; y < (int)picture.height; ++y)
            for (int x = (int)(rect.x0 * scale); x < (int)(rect.x1 * scale); ++x) {
                const uint8_t* pixel = picture.At((unsigned)x, (unsigned)y);
                mark.push_back(SklCaptureNear(pixel, PACK_UI_SKL_MENU_MARK_ARGB));
                light += mark.back();
                fill += SklCaptureNear(pixel, PACK_UI_SKL_MENU_RAISED_ARGB);
                pressed += SklCaptureNear(pixel, PACK_UI_SKL_MENU_PRESSED_ARGB);
            }
        EXPECT_GT(light, 10u) << "the method's mark";
        EXPECT_GT(fill, 50u) << "the raised body around it";
        EXPECT_EQ(pressed, 0u);
        for (const std::vector<bool>& other : marks) EXPECT_NE(mark, other) << "a mark of its own";
        marks.push_back(mark);
    }
}
