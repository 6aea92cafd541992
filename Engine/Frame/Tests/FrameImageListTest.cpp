// FrameImageListTest.cpp: image lists: where images land on their pages, index reuse, page sizes of lists
// filled at run time, page materials, and the images no page can hold.
#include "Engine/Frame/Tests/FrameRenderTest.h"

#include "Base/Rtl/Log.h"

namespace {

class FrameImageList : public FrameRenderTest {};

// The texture copies recorded since the core's record was last reset: {destination, x, y}.
std::vector<std::vector<float>> Blts() {
    const unsigned count = GrNullCoreGetCalls(nullptr, 0);
    std::vector<GrNullCoreCall> calls(count);
    GrNullCoreGetCalls(calls.data(), count);
    std::vector<std::vector<float>> out;
    for (const GrNullCoreCall& c : calls)
        if (c.call == GR_NULL_CALL_TEXTURE_BLT) out.push_back({(float)c.target, c.values[1], c.values[2]});
    return out;
}

TEST_F(FrameImageList, ImagesLandOnTheirPageRowByRow) {
    HFrameImageList list = FrameImageListCreate(0, 0, 0, {32, 32}, {256, 128}, u"icons.tga", 64);
    const GrImageDims image = {32, 32};
    HGrTexture source = GrTextureCreateEmpty(0, &image, 0, 112);
    struct Case {
        unsigned index;
        float x, y;
        bool secondPage;
    };
    // 8 per row, 32 per page.
    const Case cases[] = {{0, 0, 0, false}, {9, 32, 32, false}, {31, 224, 96, false}, {37, 160, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        GrNullCoreReset();
        MathVec2 size, origin;
        HGrMaterial material = FrameImageListGetImage(list, c.index, &size, &origin);
        EXPECT_FLOAT_EQ(origin.x, (c.x + 0.5f) / 256);
        EXPECT_FLOAT_EQ(origin.y, (c.y + 0.5f) / 128);
        EXPECT_FLOAT_EQ(size.x, 31.0f / 256);
        HandleClose(material);
        FrameImageListSetImage(list, c.index, source, {0, 0}, 0, 0);
        const std::vector<std::vector<float>> blts = Blts();
        ASSERT_EQ(blts.size(), 1u);
        EXPECT_EQ(blts[0][1], c.x);
        EXPECT_EQ(blts[0][2], c.y);
    }
    // Image 37 made page 1 on first use; its material now shows that page.
    MathVec2 size, origin;
    HGrMaterial page1 = FrameImageListGetImage(list, 37, &size, &origin);
    HGrMaterial page0 = FrameImageListGetImage(list, 0, &size, &origin);
    GrNullMaterialInfo info1, info0;
    GrNullMaterialGetInfo(page1, &info1);
    GrNullMaterialGetInfo(page0, &info0);
    EXPECT_NE(info1.images[0], info0.images[0]);
    EXPECT_NE(info1.images[0], 0u);
    EXPECT_EQ(info1.flags, 0x20003e0u);
    HandleClose(page0);
    HandleClose(page1);
    HandleClose(source);
    HandleClose(list);
}

TEST_F(FrameImageList, ReleasedIndexesComeBackLastFirst) {
    HFrameImageList list = FrameImageListCreateEmpty(0, 0, 0, {16, 16});
    for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(FrameImageListAllocIndex(list), i);
    FrameImageListReleaseIndex(list, 3);
    FrameImageListReleaseIndex(list, 5);
    EXPECT_EQ(FrameImageListAllocIndex(list), 5u);
    EXPECT_EQ(FrameImageListAllocIndex(list), 3u);
    EXPECT_EQ(FrameImageListAllocIndex(list), 6u);
    FrameImageListReleaseIndex(list, 2);
    MathVec2 size, origin;
    EXPECT_DEATH(FrameImageListGetImage(list, 2, &size, &origin), "index != \\*ptr");
    EXPECT_DEATH(FrameImageListGetImage(list, 7, &size, &origin), "index < m_nextIndex");
    HandleClose(list);
}

TEST_F(FrameImageList, ListsFilledAtRunTimeHaveOneImagePerPowerOfTwoPage) {
    GrNullCoreReset();
    HFrameImageList list = FrameImageListCreateEmpty(0, 0, 0, {24, 40});
    for (unsigned i = 0; i < 3; ++i) FrameImageListAllocIndex(list);
    const GrImageDims image = {24, 40};
    HGrTexture source = GrTextureCreateEmpty(0, &image, 0, 112);
    FrameImageListSetImage(list, 2, source, {0, 0}, 0, 0);
    const unsigned count = GrNullCoreGetCalls(nullptr, 0);
    std::vector<GrNullCoreCall> calls(count);
    GrNullCoreGetCalls(calls.data(), count);
    unsigned pages = 0;
    for (const GrNullCoreCall& c : calls) {
        if (c.call != GR_NULL_CALL_TEXTURE_EMPTY || c.values[1] != 32) continue;
        EXPECT_EQ(c.values[2], 64.0f);
        ++pages;
    }
    EXPECT_EQ(pages, 1u); // page 2, made on first use
    const std::vector<std::vector<float>> blts = Blts();
    ASSERT_EQ(blts.size(), 1u);
    EXPECT_EQ(blts[0][1], 0.0f);
    EXPECT_EQ(blts[0][2], 0.0f);
    MathVec2 size, origin;
    HGrTexture alone = FrameImageListNewImage(list, 2, &size, &origin);
    GrNullTextureInfo info;
    GrNullTextureGetInfo(alone, &info);
    EXPECT_EQ(info.dims.width, 32u);
    EXPECT_EQ(info.dims.height, 64u);
    EXPECT_FLOAT_EQ(size.x, 23.0f / 32);
    HandleClose(alone);
    HandleClose(source);
    HandleClose(list);
}

std::vector<std::string> s_errors;
unsigned CollectErrors(unsigned severity, const wchar* text) {
    std::string line;
    for (; *text; ++text) line += (char)*text;
    if (severity == LOG_ERROR) s_errors.push_back(line);
    return 0;
}

TEST_F(FrameImageList, AnImageLargerThanAnyPageIsRefused) {
    LogAddHandler(CollectErrors);
    s_errors.clear();
    const unsigned lists = HandleGetLiveCount();
    EXPECT_EQ(FrameImageListCreateEmpty(0, 0, 0, {600, 20}), nullptr);
    EXPECT_EQ(FrameImageListCreateEmpty(0, 0, 0, {20, 513}), nullptr);
    EXPECT_EQ(HandleGetLiveCount(), lists);
    EXPECT_EQ(s_errors.size(), 2u);
    HFrameImageList largest = FrameImageListCreateEmpty(0, 0, 0, {512, 512});
    EXPECT_NE(largest, nullptr);
    HandleClose(largest);
    LogRemoveHandler(CollectErrors);
}

} // namespace
