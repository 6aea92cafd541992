// CtlImgTest.cpp: the image control keeps exactly one reference on the texture it shows, through changes of
// image, the same texture set again, no texture, and its frame's end.
#include "Engine/Controls/CtlImg.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"

#include "Base/Rtl/Handle.h"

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
