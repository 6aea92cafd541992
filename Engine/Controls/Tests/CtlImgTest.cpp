// CtlImgTest.cpp: the image control keeps exactly one reference on the texture it shows, through changes of
// image, the same texture set again, no texture, and its frame's end; and it draws the rectangle of the
// texture it was last given over its frame.
#include "Engine/Controls/CtlImg.h"
#include "Engine/Frame/Tests/FrameInputTest.h"

#include "Base/Rtl/Handle.h"

#include <vector>

using CtlImg = FrameTest;

TEST_F(CtlImg, HoldsOneReferenceOnTheTextureItShows) {
    const unsigned before = HandleGetLiveCount();
    HGrTexture first = GrTextureCreateFromFile(u"a.tga", 48);
    HGrTexture second = GrTextureCreateFromFile(u"b.tga", 48);
    const uint32_t frameId = FrameCreate(0, 0, 0, CtlImgProc, 0, nullptr);
    // The control's own message reaches it under a class added on top.
    FrameAddClass(frameId, FrameTestProc(1), 0);
    const unsigned base = HandleGetLiveCount();
    LogClear();
    CtlImgSetImage(frameId, first, {0, 0}, {1, 1}, {32, 32});
    CtlImgSetImage(frameId, first, {0, 0}, {0.5f, 0.5f}, {16, 16}); // the same texture again
    CtlImgSetImage(frameId, second, {0, 0}, {1, 1}, {32, 32});
    EXPECT_EQ(Log().rfind("2a MSG87", 0), 0u);
    EXPECT_EQ(HandleGetLiveCount(), base + 1);
    CtlImgSetImage(frameId, nullptr, {0, 0}, {1, 1}, {0, 0});
    EXPECT_EQ(HandleGetLiveCount(), base);
    CtlImgSetImage(frameId, first, {0, 0}, {1, 1}, {32, 32});
    FrameDestroy(frameId);
    HandleClose(first);
    HandleClose(second);
    EXPECT_EQ(HandleGetLiveCount(), before);
}

using CtlImgDraw = FrameInputTest;

TEST_F(CtlImgDraw, DrawsTheTextureRectangleItWasLastGivenOverItsFrame) {
    HGrTexture first = GrTextureCreateFromFile(u"a.tga", 48);
    HGrTexture second = GrTextureCreateFromFile(u"b.tga", 48);
    const uint32_t frameId = FrameCreate(0, 0, 0, CtlImgProc, 0, nullptr);
    FrameSetRect(frameId, {100, 200}, {64, 32});
    struct Step {
        const char* what;
        bool set; // CtlImgSetImage before the pass
        HGrTexture texture;
        MathVec2 uvMin, uvMax;
    };
    const Step steps[] = {
        {"nothing set yet", false, nullptr, {0, 0}, {1, 1}},
        {"a rectangle of a texture", true, first, {0.25f, 0}, {0.75f, 0.5f}},
        {"another rectangle of it", true, first, {0, 0.5f}, {0.5f, 1}},
        {"another texture", true, second, {0, 0}, {1, 1}},
        {"no texture", true, nullptr, {0, 0}, {1, 1}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.set) CtlImgSetImage(frameId, step.texture, step.uvMin, step.uvMax, {64, 32});
        GrNullDeviceClearDraws(m_device);
        Pass();
        const unsigned count = GrNullDeviceGetDrawnModels(m_device, nullptr, 0);
        if (!step.texture) {
            EXPECT_EQ(count, 0u);
            continue;
        }
        ASSERT_EQ(count, 1u);
        HGrModel model;
        GrNullDeviceGetDrawnModels(m_device, &model, 1);
        EXPECT_EQ(GrNullModelTextureId(model, 0), GrTextureGetDdiId(step.texture));
        // Bottom-left and top-right corners {x, y, z, u, v}: the client rectangle, the texture's rows
        // top-down.
        float v[20];
        ASSERT_EQ(GrNullModelGetVertices(model, 0, v, 4), 4u);
        const float expected[2][5] = {{0, 0, 0, step.uvMin.x, step.uvMax.y},
                                      {64, 32, 0, step.uvMax.x, step.uvMin.y}};
        for (unsigned k = 0; k < 5; ++k) {
            EXPECT_FLOAT_EQ(v[k], expected[0][k]) << k;
            EXPECT_FLOAT_EQ(v[15 + k], expected[1][k]) << k;
        }
        const CFrameContent& content = FrameFromId(frameId)->content;
        ASSERT_GT(content.m_layers.Count(), 5u);
        EXPECT_EQ(content.m_layers[5].Count(), 1u);
    }
    FrameDestroy(frameId);
    HandleClose(first);
    HandleClose(second);
}
