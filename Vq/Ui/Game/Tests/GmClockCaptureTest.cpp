// GmClockCaptureTest.cpp: the countdown clock drawn by the GL ES 3 back end headless as a frame's content over
// a white background: the dark pie covers 1, 7/8, 1/2 and 1/8 of its square at 0, 1/8, 1/2 and 7/8 of the
// time, within one pixel row, and covers nothing outside the square.
#include "Vq/Ui/Game/GmClock.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float GM_CLOCK_CAPTURE_SIDE = 256;
constexpr MathVec2 GM_CLOCK_CAPTURE_AT = {100, 50};
constexpr uint32_t GM_CLOCK_CAPTURE_WHITE = 0xFFFFFFFF;

GmClock* s_gmClockCapture;

// A frame that shows the clock's model over its whole client, and nothing else (no layer backdrop).
int32_t GmClockCaptureProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_DRAW_LAYER) return 0;
    if (hdr->msgId == FRAME_MSG_CONTENT && s_gmClockCapture && (((const FrameMsgContent*)msg)->layerMask & 2)) {
        HGrModel model = s_gmClockCapture->CreateModel({0, 0, GM_CLOCK_CAPTURE_SIDE, GM_CLOCK_CAPTURE_SIDE});
        FrameContentAddModels(hdr->frameId, 1, &model, 1);
        HandleClose(model);
    }
    return FrameDefProc(hdr, msg, result);
}

class GmClockCapture : public UiCaptureFixture {
protected:
    void TearDown() override {
        delete s_gmClockCapture;
        s_gmClockCapture = nullptr;
        UiCaptureFixture::TearDown();
    }
    GlPicture DrawWhite() {
        FrameRectLayoutPass();
        FrameContentUpdate(0);
        m_gl.Clear(GM_CLOCK_CAPTURE_WHITE);
        FrameCacheDraw(0.016f);
        return m_gl.Capture();
    }
    // Pixels of the picture darker than half-way to the pie's colour, inside and outside the square; the
    // square's side in pixels.
    static float Count(const GlPicture& picture, unsigned* inside, unsigned* outside) {
        *inside = *outside = 0;
        MathVec2 root;
        FrameGetRootSize(&root);
        const float scale = (float)picture.width / root.x;
        const float side = GM_CLOCK_CAPTURE_SIDE * scale;
        const int x0 = (int)std::lround(GM_CLOCK_CAPTURE_AT.x * scale), x1 = x0 + (int)std::lround(side);
        const int bottom = (int)picture.height - (int)std::lround(GM_CLOCK_CAPTURE_AT.y * scale);
        const int top = bottom - (int)std::lround(side);
        for (unsigned y = 0; y < picture.height; ++y)
            for (unsigned x = 0; x < picture.width; ++x) {
                if (picture.At(x, y)[1] >= 175) continue;
                const bool in = (int)x >= x0 && (int)x < x1 && (int)y >= top && (int)y < bottom;
                ++*(in ? inside : outside);
            }
        return side;
    }
};

TEST_F(GmClockCapture, ThePieCoversTheShareOfTheSquareStillToRun) {
    s_gmClockCapture = new GmClock(0);
    const uint32_t frame = FrameCreate(0, 0, 1, GmClockCaptureProc, 0, nullptr);
    FrameSetRect(frame, GM_CLOCK_CAPTURE_AT, {GM_CLOCK_CAPTURE_SIDE, GM_CLOCK_CAPTURE_SIDE});
    const struct {
        float elapsed, covered;
    } cases[] = {{0, 1}, {1, 0.875f}, {4, 0.5f}, {7, 0.125f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed);
        s_gmClockCapture->SetTime(c.elapsed, 8);
        FrameContentInvalidate(frame);
        const GlPicture picture = DrawWhite();
        if (c.elapsed == 1) {
            EXPECT_FALSE(picture.SavePng("GmClockCapture").empty());
        }
        unsigned inside, outside;
        const float side = Count(picture, &inside, &outside);
        EXPECT_NEAR((float)inside, c.covered * side * side, side) << "within one pixel row";
        EXPECT_EQ(outside, 0u);
    }
}

} // namespace
