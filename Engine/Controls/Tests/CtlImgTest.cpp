// CtlImgTest.cpp: the image control keeps exactly one reference on what it shows, through changes of image,
// the same texture set again, no texture, and its frame's end; it draws the rectangle of the texture it was
// last given over its frame, stretched, fitted or cropped; it measures without enlarging, maps points over
// where it drew, gives the drawn model its texture transforms and reports the mouse. The image-list control
// draws and measures its image and hands out its list as the caller's own reference.
#include "Engine/Controls/CtlImg.h"
#include "Engine/Frame/Tests/FrameInputTest.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrModelLocal.h"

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
    CtlImgSetImage(frameId, (HGrTexture) nullptr, {0, 0}, {1, 1}, {0, 0});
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

namespace {

// A 64 x 32 image of the whole of a texture, and what the recording device drew of it.
class CtlImgShow : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        texture = GrTextureCreateFromFile(u"a.tga", 48);
    }
    void TearDown() override {
        HandleClose(texture);
        FrameInputTest::TearDown();
    }
    uint32_t Image(uint32_t style, MathVec2 frameSize) {
        const uint32_t frameId = FrameCreate(0, style, 0, CtlImgProc, 0, nullptr);
        FrameSetRect(frameId, {100, 200}, frameSize);
        CtlImgSetImage(frameId, texture, {0, 0}, {1, 1}, {64, 32});
        return frameId;
    }
    // The drawn quad's bottom-left and top-right corners {x, y, z, u, v}; empty when nothing was drawn.
    std::vector<float> Drawn() {
        GrNullDeviceClearDraws(m_device);
        Pass();
        if (GrNullDeviceGetDrawnModels(m_device, nullptr, 0) != 1) return {};
        HGrModel model;
        GrNullDeviceGetDrawnModels(m_device, &model, 1);
        float v[20];
        if (GrNullModelGetVertices(model, 0, v, 4) != 4) return {};
        return {v[0], v[1], v[3], v[4], v[15], v[16], v[18], v[19]};
    }

    HGrTexture texture = nullptr;
};

} // namespace

TEST_F(CtlImgShow, MeasuresItsNaturalSizeShrunkToFitNeverEnlarged) {
    const uint32_t frameId = Image(0, {10, 10});
    struct Case {
        MathVec2 available, size;
    };
    const Case cases[] = {
        {{32, 100}, {32, 16}}, {{100, 10}, {20, 10}}, {{1000, 1000}, {64, 32}}, {{64, 32}, {64, 32}}};
    for (const Case& c : cases) {
        MathVec2 size = {-1, -1};
        FrameMeasure(&size, frameId, c.available);
        EXPECT_FLOAT_EQ(size.x, c.size.x) << c.available.x << " x " << c.available.y;
        EXPECT_FLOAT_EQ(size.y, c.size.y) << c.available.x << " x " << c.available.y;
    }
}

TEST_F(CtlImgShow, StretchesFitsOrCropsTheImageToItsFrame) {
    // {x0, y0, u0, v1 (bottom), x1, y1, u1, v0 (top)} for a 2:1 image.
    struct Case {
        const char* what;
        uint32_t style;
        MathVec2 frameSize;
        std::vector<float> drawn;
    };
    const Case cases[] = {
        {"stretched", 0, {40, 40}, {0, 0, 0, 1, 40, 40, 1, 0}},
        {"fitted, centred", CTL_IMG_STYLE_FIT, {40, 40}, {0, 10, 0, 1, 40, 30, 1, 0}},
        {"fitted in a wide frame", CTL_IMG_STYLE_FIT, {80, 20}, {20, 0, 0, 1, 60, 20, 1, 0}},
        {"cropped in the middle", CTL_IMG_STYLE_CROP_CENTER, {40, 40}, {0, 0, 0.25f, 1, 40, 40, 0.75f, 0}},
        {"cropped beyond the origin", CTL_IMG_STYLE_CROP_ORIGIN, {40, 40}, {0, 0, 0, 1, 40, 40, 0.5f, 0}},
        {"origin wins",
         CTL_IMG_STYLE_CROP_ORIGIN | CTL_IMG_STYLE_CROP_CENTER,
         {40, 40},
         {0, 0, 0, 1, 40, 40, 0.5f, 0}},
        {"cropped top and bottom", CTL_IMG_STYLE_CROP_CENTER, {80, 20}, {0, 0, 0, 0.75f, 80, 20, 1, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t frameId = Image(c.style, c.frameSize);
        const std::vector<float> drawn = Drawn();
        ASSERT_EQ(drawn.size(), c.drawn.size());
        for (size_t i = 0; i < drawn.size(); ++i) EXPECT_FLOAT_EQ(drawn[i], c.drawn[i]) << i;
        FrameDestroy(frameId);
    }
}

TEST_F(CtlImgShow, GivesTheDrawnModelItsTextureTransformsUntilTheyAreReplaced) {
    const uint32_t frameId = Image(0, {40, 40});
    const CtlImgTexTransform items[] = {
        {2, {2, 0, 0, 0.5f}, {0, 3, 0, 0.25f}, {0, 0, 1, 0}},
        {0, {0, 1, 0, 0}, {-1, 0, 0, 1}, {0, 0, 1, 0}},
    };
    // The texture transforms of the model drawn on the next pass, one per stage up to the highest set.
    auto drawnTransforms = [&] {
        GrNullDeviceClearDraws(m_device);
        Pass();
        std::vector<GrMatrix> transforms;
        HGrModel model = nullptr;
        if (GrNullDeviceGetDrawnModels(m_device, &model, 1) != 1) return transforms;
        const CIGrModel* object = IGrModelFromHandle(model);
        for (unsigned i = 0; i < object->m_texTransform.Count(); ++i)
            transforms.push_back(object->m_texTransform[i]);
        return transforms;
    };
    EXPECT_TRUE(drawnTransforms().empty());

    CtlImgSetTexTransforms(frameId, 2, items);
    std::vector<GrMatrix> drawn = drawnTransforms();
    ASSERT_EQ(drawn.size(), 3u); // stages 0 to 2; stage 1 was never given one and stays zero
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(drawn[1].m[r][c], 0.0f) << r << c;
    for (const CtlImgTexTransform& item : items) {
        SCOPED_TRACE(item.stage);
        const float* rows[3] = {item.a, item.b, item.c};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(drawn[item.stage].m[r][c], rows[r][c]) << r << c;
    }

    CtlImgSetTexTransforms(frameId, 0, nullptr);
    EXPECT_TRUE(drawnTransforms().empty());
    FrameDestroy(frameId);
}

TEST_F(CtlImgShow, MapsPointsOverWhereItDrewAndKeepsThatWithoutAMaterial) {
    const uint32_t frameId = Image(0, {40, 40});
    EXPECT_EQ(CtlImgFrameToImage(frameId, {20, 20}).x, 0); // nothing drawn yet
    EXPECT_EQ(CtlImgImageToFrame(frameId, {1, 1}).x, 0);
    FrameDestroy(frameId);

    const uint32_t cropped = Image(CTL_IMG_STYLE_CROP_CENTER, {40, 40}); // the image lies at -20..60 x 0..40
    ASSERT_FALSE(Drawn().empty());
    struct Case {
        MathVec2 image, frame;
    };
    const Case cases[] = {{{0, 0}, {-20, 40}}, {{1, 1}, {60, 0}}, {{0.5f, 0.25f}, {20, 30}}};
    for (const Case& c : cases) {
        const MathVec2 frame = CtlImgImageToFrame(cropped, c.image);
        EXPECT_FLOAT_EQ(frame.x, c.frame.x);
        EXPECT_FLOAT_EQ(frame.y, c.frame.y);
        const MathVec2 image = CtlImgFrameToImage(cropped, c.frame);
        EXPECT_FLOAT_EQ(image.x, c.image.x);
        EXPECT_FLOAT_EQ(image.y, c.image.y);
    }
    CtlImgSetImage(cropped, (HGrMaterial) nullptr, {64, 32}, {1, 1}, {0, 0});
    EXPECT_TRUE(Drawn().empty());
    EXPECT_FLOAT_EQ(CtlImgImageToFrame(cropped, {0, 0}).x, -20); // the last drawn rectangle stays
}

TEST_F(CtlImgShow, ReportsTheMouseOnlyWhereItsCreatorAllowsIt) {
    const uint32_t parent = Box(0, 0, 0, 1024, 768);
    std::vector<unsigned> notified;
    On(parent, FRAME_MSG_NOTIFY, [&notified](const FrameMsgHdr*, uintptr_t msg, void*) {
        const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
        if (record->notifyId >= FRAME_NOTIFY_EX) notified.push_back(record->notifyId);
        return 0;
    });
    const uint32_t frameId = FrameCreate(parent, 0, 0, CtlImgProc, 0, nullptr);
    FrameSetRect(frameId, {100, 100}, {40, 40});
    Pass();
    for (uint32_t mask : {0u, (uint32_t)(FRAME_MOUSE_LEFT | FRAME_MOUSE_MOVE)}) {
        FrameSetMouseMask(frameId, mask, 0);
        Move(120, 120);
        Down(0, 120, 120, 1);
        Up(0, 120, 120, 0);
        Move(500, 500);
        Pass();
    }
    EXPECT_EQ(notified,
              (std::vector<unsigned>{CTL_IMG_NOTIFY_HOVER, CTL_IMG_NOTIFY_MOUSE_DOWN, CTL_IMG_NOTIFY_HOVER}));
}

TEST_F(CtlImgDraw, AnImageListControlShowsItsImageAndHandsOutItsListAsTheCallersOwn) {
    Pass(); // from the first pass on, the device holds a handle of the cursor it shows
    const unsigned before = HandleGetLiveCount();
    HFrameImageList list = FrameImageListCreateEmpty(0, 0, 0, {24, 40});
    const unsigned image = FrameImageListAllocIndex(list);
    const CtlImageListDesc desc = {list, -1};
    const uint32_t frameId = FrameCreate(0, 0, 0, CtlImageListProc, (uintptr_t)&desc, nullptr);
    FrameSetRect(frameId, {100, 100}, {24, 40});
    struct Step {
        int32_t index;
        unsigned drawn;
        MathVec2 size;
    };
    const Step steps[] = {{-1, 0, {0, 0}}, {(int32_t)image, 1, {24, 40}}, {-1, 0, {0, 0}}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.index);
        CtlImageListSetIndex(frameId, step.index);
        GrNullDeviceClearDraws(m_device);
        Pass();
        EXPECT_EQ(GrNullDeviceGetDrawnModels(m_device, nullptr, 0), step.drawn);
        MathVec2 size = {-1, -1};
        FrameMeasure(&size, frameId, {100, 100});
        EXPECT_EQ(size.x, step.size.x);
        EXPECT_EQ(size.y, step.size.y);
        EXPECT_EQ(CtlImageListGetIndex(frameId), step.index);
    }
    HandleClose(list); // the control keeps its own
    HFrameImageList got = nullptr;
    int32_t index = 0;
    CtlImageListGetImage(frameId, &got, &index);
    EXPECT_NE(got, nullptr);
    EXPECT_EQ(index, -1);
    CtlImageListSetImage(frameId, got, (int32_t)image);
    HandleClose(got);
    EXPECT_EQ(CtlImageListGetIndex(frameId), (int32_t)image);
    CtlImageListGetImage(frameId, nullptr, nullptr);
    FrameDestroy(frameId);
    EXPECT_EQ(HandleGetLiveCount(), before);
}
