// FrameImageListTest.cpp: image lists: where images land on their pages, index reuse, page sizes of lists
// filled at run time, page materials, and the images no page can hold.
#include "Engine/Frame/Tests/FrameRenderTest.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/DdiServiceLocal.h"

namespace {

// Checks image lists from both ends: a test sets or fetches an image by index, then looks at the
// page through the null device, reading back texture ids, sizes and single texels. Source makes
// the one-colour image that is copied in, and PageId finds the page it went to. Material, texture
// and list handles are owned by the test that gets them and are closed before it ends.
class FrameImageList : public FrameRenderTest {};

// The colour searched for on the pages. It must differ from the file image's 0xFF000000, or the
// checks on neighbouring texels would prove nothing.
constexpr uint32_t SOURCE_COLOUR = 0xFF336699;

// A modifiable image of one colour, to be copied onto pages.
HGrTexture Source(const GrImageDims& dims) {
    std::vector<uint32_t> texels(dims.width * dims.height, SOURCE_COLOUR);
    return GrTextureCreate(texels.data(), GR_FORMAT_ARGB8888, &dims, 1, 112);
}

// The texture id of the page an image's material shows.
uint32_t PageId(HFrameImageList list, unsigned index) {
    // The size and origin are fetched only because the call returns them. The material is closed
    // here, so a caller gets a plain id and owns nothing.
    MathVec2 size, origin;
    HGrMaterial material = FrameImageListGetImage(list, index, &size, &origin);
    GrNullMaterialInfo info;
    GrNullMaterialGetInfo(material, &info);
    HandleClose(material);
    return info.textureIds[0];
}

// A 256 x 128 page holds 8 x 4 cells of 32 x 32. Index 37 is therefore cell 5 of page 1, at x = 5
// * 32 = 160, y = 0, and index 31 is the last cell of page 0, at (224, 96).
TEST_F(FrameImageList, ImagesLandOnTheirPageRowByRow) {
    m_files.Put(u"icons.tga", CGrTestFiles::Image(256, 128, 0xFF000000));
    HFrameImageList list = FrameImageListCreate(0, 0, 0, {32, 32}, {256, 128}, u"icons.tga", 64);
    const GrImageDims image = {32, 32};
    HGrTexture source = Source(image);
    struct Case {
        unsigned index;
        float x, y;
        bool secondPage;
    };
    // 8 per row, 32 per page.
    const Case cases[] = {{0, 0, 0, false}, {9, 32, 32, false}, {31, 224, 96, false}, {37, 160, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        MathVec2 size, origin;
        HGrMaterial material = FrameImageListGetImage(list, c.index, &size, &origin);
        // Coordinates run between texel centres, not edges: the origin is half a texel in, and the
        // size spans 31 texels for a 32 texel image.
        EXPECT_FLOAT_EQ(origin.x, (c.x + 0.5f) / 256);
        EXPECT_FLOAT_EQ(origin.y, (c.y + 0.5f) / 128);
        EXPECT_FLOAT_EQ(size.x, 31.0f / 256);
        HandleClose(material);
        FrameImageListSetImage(list, c.index, source, {0, 0}, 0, 0);
        const uint32_t page = PageId(list, c.index);
        const unsigned x = (unsigned)c.x, y = (unsigned)c.y;
        // The first and last texels must be filled and the ones just left and above must not,
        // which catches a copy that is shifted. At x or y = 0 there is no such neighbour, and the
        // unsigned subtraction would wrap.
        EXPECT_EQ(GrNullTextureIdTexel(page, x, y), SOURCE_COLOUR);
        EXPECT_EQ(GrNullTextureIdTexel(page, x + 31, y + 31), SOURCE_COLOUR);
        if (x) EXPECT_NE(GrNullTextureIdTexel(page, x - 1, y), SOURCE_COLOUR);
        if (y) EXPECT_NE(GrNullTextureIdTexel(page, x, y - 1), SOURCE_COLOUR);
    }
    // Image 37 made page 1 on first use; its material now shows that page.
    MathVec2 size, origin;
    HGrMaterial page1 = FrameImageListGetImage(list, 37, &size, &origin);
    HGrMaterial page0 = FrameImageListGetImage(list, 0, &size, &origin);
    GrNullMaterialInfo info1, info0;
    GrNullMaterialGetInfo(page1, &info1);
    GrNullMaterialGetInfo(page0, &info0);
    EXPECT_NE(info1.textureIds[0], info0.textureIds[0]);
    EXPECT_NE(info1.textureIds[0], DDI_INVALID_ID);
    EXPECT_EQ(info1.flags, 0x20003e0u);
    HandleClose(page0);
    HandleClose(page1);
    HandleClose(source);
    HandleClose(list);
}

// Released indexes are handed out before new ones: after releasing 3 and then 5, the calls give 5,
// 3 and only then 6.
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
    // Index 2 was handed out but is free again, while 7 was never reached, as 0 to 6 were; each
    // trips its own check. A death test runs its statement in a child process, so the list is
    // still good here and is closed below.
    EXPECT_DEATH(FrameImageListGetImage(list, 2, &size, &origin), "index != \\*ptr");
    EXPECT_DEATH(FrameImageListGetImage(list, 7, &size, &origin), "index < m_nextIndex");
    HandleClose(list);
}

TEST_F(FrameImageList, ListsFilledAtRunTimeHaveOneImagePerPowerOfTwoPage) {
    HFrameImageList list = FrameImageListCreateEmpty(0, 0, 0, {24, 40});
    for (unsigned i = 0; i < 3; ++i) FrameImageListAllocIndex(list);
    const GrImageDims image = {32, 64};
    HGrTexture source = Source(image);
    FrameImageListSetImage(list, 2, source, {0, 0}, 0, 0);
    // Page 2, made on first use, is 32 x 64 and holds the image at its corner.
    const uint32_t page = PageId(list, 2);
    GrImageDims dims = {};
    DdiTextureGetDesc(page, &dims, nullptr, nullptr);
    EXPECT_EQ(dims.width, 32u);
    EXPECT_EQ(dims.height, 64u);
    // The far corner of a 24 x 40 image is texel (23, 39); the page is larger only because 24
    // rounds up to 32 and 40 to 64.
    EXPECT_EQ(GrNullTextureIdTexel(page, 0, 0), SOURCE_COLOUR);
    EXPECT_EQ(GrNullTextureIdTexel(page, 23, 39), SOURCE_COLOUR);
    MathVec2 size, origin;
    // A texture of the caller's own, closed separately from the list. It is rounded up like the
    // page, so the size is 23 / 32 and not 23 / 24.
    HGrTexture alone = FrameImageListNewImage(list, 2, &size, &origin);
    DdiTextureGetDesc(GrTextureGetDdiId(alone), &dims, nullptr, nullptr);
    EXPECT_EQ(dims.width, 32u);
    EXPECT_EQ(dims.height, 64u);
    EXPECT_EQ(GrNullTextureTexel(alone, 23, 39), SOURCE_COLOUR);
    EXPECT_FLOAT_EQ(size.x, 23.0f / 32);
    HandleClose(alone);
    HandleClose(source);
    HandleClose(list);
}

// Kept outside the test because the log handler is a plain function and cannot capture anything.
std::vector<std::string> s_errors;
unsigned CollectErrors(unsigned severity, const wchar* text) {
    std::string line;
    for (; *text; ++text) line += (char)*text;
    if (severity == LOG_ERROR) s_errors.push_back(line);
    return 0;
}

// One side over 512 is enough for a refusal, and 513 shows that the limit is exact, since 512 x
// 512 still works. A refusal returns null, leaves the handle count as it was and logs an error.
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
