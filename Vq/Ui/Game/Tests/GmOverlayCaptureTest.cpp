// GmOverlayCaptureTest.cpp: the flash overlay drawn by the GL ES 3 back end headless over a white background:
// a colour of 0x80FF0000 paints its whole rectangle half-transparent red and nothing outside it (the view makes
// it filling the view; here it has a rectangle of its own).
#include "Vq/Ui/Game/GmOverlay.h"

#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr MathVec2 GM_OVERLAY_CAPTURE_AT = {100, 60}, GM_OVERLAY_CAPTURE_SIZE = {200, 120};
constexpr uint32_t GM_OVERLAY_CAPTURE_WHITE = 0xFFFFFFFF, GM_OVERLAY_CAPTURE_COLOUR = 0x80FF0000;

class GmOverlayCapture : public UiCaptureFixture {};

} // namespace

TEST_F(GmOverlayCapture, AHalfTransparentRedOverlayTintsItsRectangleOnly) {
    const uint32_t colour = GM_OVERLAY_CAPTURE_COLOUR;
    const uint32_t overlay = FrameCreate(0, 0, 9, GmOverlayProc, (uintptr_t)&colour, nullptr);
    ASSERT_NE(overlay, 0u);
    FrameSetRect(overlay, GM_OVERLAY_CAPTURE_AT, GM_OVERLAY_CAPTURE_SIZE);
    FrameRectLayoutPass();
    FrameContentUpdate(0);
    m_gl.Clear(GM_OVERLAY_CAPTURE_WHITE);
    FrameCacheDraw(0.016f);
    const GlPicture picture = m_gl.Capture();

    MathVec2 root;
    FrameGetRootSize(&root);
    const float scale = (float)picture.width / root.x;
    const int x0 = (int)std::lround(GM_OVERLAY_CAPTURE_AT.x * scale);
    const int x1 = (int)std::lround((GM_OVERLAY_CAPTURE_AT.x + GM_OVERLAY_CAPTURE_SIZE.x) * scale);
    const int bottom = (int)picture.height - (int)std::lround(GM_OVERLAY_CAPTURE_AT.y * scale);
    const int top =
        (int)picture.height - (int)std::lround((GM_OVERLAY_CAPTURE_AT.y + GM_OVERLAY_CAPTURE_SIZE.y) * scale);
    unsigned tinted = 0, wrongInside = 0, wrongOutside = 0;
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.At(x, y);
            const bool edge = std::abs((int)x - x0) <= 1 || std::abs((int)x - x1) <= 1 ||
                              std::abs((int)y - top) <= 1 || std::abs((int)y - bottom) <= 1;
            if (edge) continue;
            const bool inside = (int)x > x0 && (int)x < x1 && (int)y > top && (int)y < bottom;
            if (inside) {
                // Red over white at half strength: red stays full, green and blue about half.
                const bool half = p[0] >= 245 && std::abs((int)p[1] - 127) <= 12 && std::abs((int)p[2] - 127) <= 12;
                ++*(half ? &tinted : &wrongInside);
            } else if (p[0] < 245 || p[1] < 245 || p[2] < 245) {
                ++wrongOutside;
            }
        }
    EXPECT_GT(tinted, 0u);
    EXPECT_EQ(wrongInside, 0u);
    EXPECT_EQ(wrongOutside, 0u);
    FrameDestroy(overlay);
}
