// UiRootCaptureTest.cpp: the root's own windows drawn by the GL ES 3 back end headless over flat art: the game
// menu (its chrome and buttons) and a travel failure's error box; inside each the picture shows the colour of
// the art the element picks.
#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Text/Text.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"
#include "Vq/Ui/Tests/UiCtlCaptureArt.h"
#include "Vq/Ui/UiError.h"
#include "Vq/Ui/UiGame.h"
#include "Vq/Ui/UiRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr unsigned ROOT_CAPTURE_TOLERANCE = 2;
constexpr uint32_t ROOT_CAPTURE_DIALOG_BODIES[] = {134710, 134711, 134712, 158484, 293020, 293021};

class UiRootCapture : public UiCaptureFixture {
protected:
    // The colour at a point in root units (y growing upward).
    static uint32_t At(const GlPicture& picture, const MathVec2& point) {
        MathVec2 root;
        FrameGetRootSize(&root);
        const float scale = (float)WIDTH / root.x;
        const int x = (int)(point.x * scale), y = (int)HEIGHT - 1 - (int)(point.y * scale);
        if (x < 0 || y < 0 || x >= (int)picture.width || y >= (int)picture.height) return 0;
        const uint8_t* got = picture.At((unsigned)x, (unsigned)y);
        return 0xFF000000u | (uint32_t)got[0] << 16 | (uint32_t)got[1] << 8 | got[2];
    }
    static bool Shows(uint32_t got, uint32_t fileId, unsigned cell) {
        const uint32_t want = PackFlatArtColor(fileId, cell);
        for (unsigned shift : {0u, 8u, 16u})
            if ((unsigned)std::abs((int)(got >> shift & 0xFF) - (int)(want >> shift & 0xFF)) > ROOT_CAPTURE_TOLERANCE)
                return false;
        return true;
    }
};

} // namespace

TEST_F(UiRootCapture, TheGameMenuShowsItsChromeAndItsButtonsInOrder) {
    const uint32_t menu = FrameCreate(0, 48, UI_ROOT_CHILD_MENU, UiRootMenuProc, UI_STATE_GAME, nullptr);
    ASSERT_NE(menu, 0u);
    FrameMove(menu, {60, 60});
    const GlPicture picture = Draw();
    EXPECT_FALSE(picture.SavePng("UiRootMenuCapture").empty());

    const MathRect d = UiCaptureFrameRect(menu);
    EXPECT_TRUE(Shows(At(picture, {d.x0 + 8, d.y1 + 4}), 134731, 0)) << "title bar";
    // The four buttons in the game, each a game button body at its centre.
    for (uint32_t code : {17u, 18u, 19u, 20u}) {
        const uint32_t button = FrameGetChild(menu, code);
        ASSERT_NE(button, 0u) << code;
        const MathRect b = UiCaptureFrameRect(button);
        const uint32_t got = At(picture, {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2});
        bool body = false;
        for (uint32_t art : {134702u, 134703u, 134704u, 134705u, 195338u, 382135u, 382137u, 134707u, 134708u,
                             134709u})
            body = body || Shows(got, art, 0);
        EXPECT_TRUE(body) << "button " << code << " shows 0x" << std::hex << got;
    }
    // From top to bottom: back to the game, character select, log out, exit.
    EXPECT_GT(UiCaptureFrameRect(FrameGetChild(menu, 17)).y0, UiCaptureFrameRect(FrameGetChild(menu, 18)).y0);
    EXPECT_GT(UiCaptureFrameRect(FrameGetChild(menu, 19)).y0, UiCaptureFrameRect(FrameGetChild(menu, 20)).y0);
}

TEST_F(UiRootCapture, AnErrorBoxShowsADialogBody) {
    UiErrorRecord record = {};
    record.code = 5;
    const uint32_t box = UiCreateErrorBox(0, CONTROL_ERROR, 29, &record);
    ASSERT_NE(box, 0u);
    const uint32_t dialog = FrameGetChild(box, 0);
    ASSERT_NE(dialog, 0u);
    FrameSetRect(dialog, {80, 80}, {300, 180});
    const GlPicture picture = Draw();
    EXPECT_FALSE(picture.SavePng("UiRootErrorCapture").empty());
    const MathRect d = UiCaptureFrameRect(dialog);
    const uint32_t got = At(picture, {d.x0 + 20, d.y0 + 20});
    bool body = false;
    for (uint32_t art : ROOT_CAPTURE_DIALOG_BODIES) body = body || Shows(got, art, 0);
    EXPECT_TRUE(body) << "shows 0x" << std::hex << got;
}
