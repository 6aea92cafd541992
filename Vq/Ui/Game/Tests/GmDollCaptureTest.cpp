// GmDollCaptureTest.cpp: the doll drawn by the GL ES 3 back end headless, its model a red card beside the
// look-at point (the model engine scripted), compared with renders of the same doll: without its model
// nothing of it shows; turned half a turn by a drag, the card shows mirrored about the frame's middle; over
// its background in a pass of its own the card still shows in front.
#include "Vq/Ui/Game/GmDoll.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/GrFvf.h"
#include "Vq/Ui/Game/GmDollLocal.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr MathVec2 GM_DOLL_CAPTURE_AT = {140, 80};
constexpr float GM_DOLL_CAPTURE_SIDE = 200;
constexpr uint32_t GM_DOLL_CAPTURE_RED = 0xFFFF0000;

HGrModel s_gmDollCapturePart;

GmDollCalls GmDollCaptureCalls() {
    GmDollCalls c = GmDollDefaultCalls();
    c.createPlayer = [](uint32_t, uint32_t, uint32_t, HModel* model) {
        *model = (HModel)0x2000;
        return (HComposite)0x3000;
    };
    c.setAppearance = [](HComposite, uint32_t) { return true; };
    c.hideBasic = [](HComposite, uint32_t) {};
    c.duplicate = [](HComposite) { return (HComposite)0x4000; };
    c.closeComposite = [](HComposite) {};
    c.compositeModel = [](HComposite) { return (HModel)0x5000; };
    c.applySlot = [](HComposite, HModel, const uint32_t*, const uint32_t*, unsigned, uint32_t) {};
    c.itemValidate = [](uint32_t item) { return item; };
    c.applyDyes = [](HComposite, const GmDollDyeRecord*, const void*) {};
    c.setItem = [](HComposite, uint32_t, uint32_t, uint32_t) {};
    c.closeModel = [](HModel) {};
    c.modelReady = [](HModel) { return true; };
    c.animate = [](HModel, float, uint32_t, TArray<HGrModel>* batch) { batch->Add(s_gmDollCapturePart); };
    c.modelCamera = [](HModel, MathVec3*, float*) { return false; };
    c.actionPoint = [](HModel, uint32_t, MathVec3* position, MathVec3* direction) {
        *position = {0, 0, -34};
        *direction = {0, 1, 0};
    };
    c.modelScale = [](HModel) { return 1.0f; };
    c.modelHeight = [](HModel) { return 80.0f; };
    c.setScale = [](HModel, float) {};
    c.setAlpha = [](HModel, uint32_t) {};
    c.texMode = [] { return 0u; };
    return c;
}

class GmDollCapture : public UiCaptureFixture {
protected:
    void SetUp() override {
        UiCaptureFixture::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        for (const PackFlatArtDesc art : {PackFlatArtDesc{122669, 64, 64, 0, 0}, PackFlatArtDesc{122670, 64, 64, 0, 0}})
            ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), art, &error)) << error;
        m_calls = GmDollCaptureCalls();
        GmDollSetCallsForTest(&m_calls);
        // A card in the plane facing the doll's first camera (yaw a quarter turn: it looks along -y), beside
        // the look-at point; drawn from both sides.
        const float vertices[12] = {4, 0, -54, 28, 0, -54, 28, 0, -14, 4, 0, -14};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION, vertices, 6, indices, 0);
        HGrMaterial material = GrMaterialCreateColorEx(&GM_DOLL_CAPTURE_RED, 0x80, 0);
        s_gmDollCapturePart = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(s_gmDollCapturePart, 0);
        HandleClose(geoset);
        HandleClose(material);
    }
    void TearDown() override {
        if (m_doll) FrameDestroy(m_doll);
        if (s_gmDollCapturePart) HandleClose(s_gmDollCapturePart);
        s_gmDollCapturePart = nullptr;
        GmDollSetCallsForTest(nullptr);
        UiCaptureFixture::TearDown();
    }
    void MakeDoll(uint32_t style) {
        m_doll = FrameCreate(0, style, 7, GmDollProc, 0, nullptr);
        FrameSetRect(m_doll, GM_DOLL_CAPTURE_AT, {GM_DOLL_CAPTURE_SIDE, GM_DOLL_CAPTURE_SIDE});
        const uint32_t appearance = 0x1234;
        FrameSendMsg(m_doll, DOLL_MSG_APPEARANCE, (uintptr_t)&appearance, nullptr);
    }
    // The box of red pixels (R high, G and B low).
    static GlBox Red(const GlPicture& picture) {
        GlBox box = {(int)picture.width, (int)picture.height, -1, -1};
        for (unsigned y = 0; y < picture.height; ++y)
            for (unsigned x = 0; x < picture.width; ++x) {
                const uint8_t* p = picture.At(x, y);
                if (p[0] < 150 || p[1] > 90 || p[2] > 90) continue;
                box.x0 = std::min(box.x0, (int)x), box.x1 = std::max(box.x1, (int)x);
                box.y0 = std::min(box.y0, (int)y), box.y1 = std::max(box.y1, (int)y);
            }
        return box;
    }
    // The frame's middle column in pixels.
    float MiddleX(const GlPicture& picture) const {
        MathVec2 root;
        FrameGetRootSize(&root);
        return (GM_DOLL_CAPTURE_AT.x + GM_DOLL_CAPTURE_SIDE / 2) * (float)picture.width / root.x;
    }

    GmDollCalls m_calls;
    uint32_t m_doll = 0;
};

} // namespace

TEST_F(GmDollCapture, TheCardShowsRightOfTheMiddleAndMirroredAfterHalfATurn) {
    MakeDoll(0);
    const GlPicture front = Draw();
    const GlBox card = Red(front);
    ASSERT_FALSE(card.Empty()) << front.SavePng("GmDollCapture-front");
    const float middle = MiddleX(front);
    EXPECT_TRUE(card.x1 < middle || card.x0 > middle) << "wholly to one side of the look-at point";
    // Inside the frame's square.
    MathVec2 root;
    FrameGetRootSize(&root);
    const float scale = (float)front.width / root.x;
    EXPECT_GE(card.x0, GM_DOLL_CAPTURE_AT.x * scale);
    EXPECT_LE(card.x1, (GM_DOLL_CAPTURE_AT.x + GM_DOLL_CAPTURE_SIDE) * scale);

    // Half a turn by a drag (0.002 rad a unit): the card is seen from behind, mirrored about the middle.
    FrameMsgMouse drag = {};
    drag.x = 3.14159265f / 0.002f;
    FrameMsgSend(FrameArg(m_doll), FRAME_MSG_MOUSE_RELATIVE, (uintptr_t)&drag, nullptr);
    const GlPicture back = Draw();
    const GlBox mirrored = Red(back);
    ASSERT_FALSE(mirrored.Empty()) << back.SavePng("GmDollCapture-back");
    EXPECT_NEAR(middle - (mirrored.x0 + mirrored.x1 + 1) / 2.0f, (card.x0 + card.x1 + 1) / 2.0f - middle, 2.0f);
    EXPECT_NEAR(mirrored.x1 - mirrored.x0, card.x1 - card.x0, 2);
    EXPECT_NEAR(mirrored.y0, card.y0, 1);
    EXPECT_NEAR(mirrored.y1, card.y1, 1);

    // The same doll without its model draws nothing.
    FrameSendMsg(m_doll, DOLL_MSG_SHOW, 0, nullptr);
    const GlPicture empty = Draw();
    EXPECT_TRUE(Red(empty).Empty());
    EXPECT_TRUE(empty.Covered(BACKGROUND, 8).Empty()) << empty.SavePng("GmDollCapture-empty");
}

TEST_F(GmDollCapture, InItsOwnPassTheBackgroundFillsTheFrameBehindTheCard) {
    MakeDoll(DOLL_STYLE_BACKGROUND | DOLL_STYLE_BACKGROUND_PASS);
    const GmDollBackgroundColour white = {{255, 255, 255, 255}, 1};
    FrameSendMsg(m_doll, DOLL_MSG_BACKGROUND, (uintptr_t)&white, nullptr);
    const GlPicture picture = Draw();
    const GlBox card = Red(picture);
    ASSERT_FALSE(card.Empty()) << picture.SavePng("GmDollCapture-pass");
    // The background covers the frame's square beyond the card, and nothing outside the frame.
    const GlBox covered = picture.Covered(BACKGROUND, 8);
    ASSERT_FALSE(covered.Empty());
    EXPECT_LT(covered.x0, card.x0);
    EXPECT_GT(covered.x1, card.x1);
    MathVec2 root;
    FrameGetRootSize(&root);
    const float scale = (float)picture.width / root.x;
    EXPECT_GE(covered.x0, (int)(GM_DOLL_CAPTURE_AT.x * scale) - 1);
    EXPECT_LE(covered.x1, (int)((GM_DOLL_CAPTURE_AT.x + GM_DOLL_CAPTURE_SIDE) * scale) + 1);
}
