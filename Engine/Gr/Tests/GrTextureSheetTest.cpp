// GrTextureSheetTest.cpp: texture sheets: regions carved from one texture, given back when their textures
// go, merged with their free neighbours, and the probe that answers whether a region fits.
#include "Engine/Gr/Tests/GrTextureTest.h"

#include <random>

using GrTextureSheet = GrTextureFixture;

namespace {

// Rectangles exclude their x1 and y1, so two that share an edge do not overlap: one ending at x =
// 16 and one starting at 16 are neighbours.
bool Overlap(const GrPixelRect& a, const GrPixelRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

} // namespace

// A long random run checks the books after each allocation or free: regions stay inside the sheet
// and apart from each other, and free plus used texels make up the whole sheet.
TEST_F(GrTextureSheet, RandomAllocationsAndFreesKeepTheTexelsAndMergeBackToOneRoot) {
    const GrImageDims dims = {256, 256};
    HGrTextureSheet sheet = GrTextureSheetCreate(&dims);
    // The seed is fixed, so a failure at a given step can be repeated.
    std::mt19937 random(7);
    struct Live {
        HGrTexture texture;
        GrPixelRect rect;
    };
    std::vector<Live> live;
    uint32_t used = 0;
    for (unsigned step = 0; step < 3000; ++step) {
        // About two steps in three allocate, which keeps the sheet crowded. With nothing live
        // there is nothing to free, so the step must allocate.
        if (live.empty() || random() % 3) {
            const GrImageDims size = {1u + (uint32_t)(random() % 40), 1u + (uint32_t)(random() % 40)};
            GrPixelRect rect;
            HGrTexture texture = GrTextureSheetAlloc(sheet, &size, &rect);
            // A null result means that no place was found, which is normal in a crowded sheet.
            // Nothing was taken, so the totals need no update.
            if (!texture) continue;
            ASSERT_EQ((uint32_t)(rect.x1 - rect.x0), size.width);
            ASSERT_EQ((uint32_t)(rect.y1 - rect.y0), size.height);
            ASSERT_TRUE(rect.x0 >= 0 && rect.y0 >= 0 && rect.x1 <= 256 && rect.y1 <= 256);
            for (const Live& other : live) ASSERT_FALSE(Overlap(rect, other.rect)) << step;
            used += size.width * size.height;
            live.push_back({texture, rect});
        } else {
            const size_t index = random() % live.size();
            // This refers into the vector, so the area is subtracted before the entry is erased.
            const GrPixelRect& rect = live[index].rect;
            used -= (uint32_t)((rect.x1 - rect.x0) * (rect.y1 - rect.y0));
            HandleClose(live[index].texture);
            live.erase(live.begin() + (ptrdiff_t)index);
        }
        uint32_t freeTexels = 0;
        IGrTextureSheetNodeCount(sheet, &freeTexels);
        // Splitting a region must not lose its remainder: 65536 less the texels handed out has to
        // be free in the tree.
        ASSERT_EQ(freeTexels, 256u * 256u - used) << step;
    }
    for (const Live& region : live) HandleClose(region.texture);
    uint32_t freeTexels = 0;
    // Once the last region is gone, all splits must have been undone, which leaves the root as the
    // one node.
    EXPECT_EQ(IGrTextureSheetNodeCount(sheet, &freeTexels), 1u);
    EXPECT_EQ(freeTexels, 256u * 256u);
    HandleClose(sheet);
}

// CanFit may try an allocation to find its answer, and it has to undo the splits this makes. The
// node count before and after shows whether it did.
TEST_F(GrTextureSheet, CanFitAnswersLargeRegionsWithoutProbingAndProbesLeaveTheTree) {
    const GrImageDims dims = {256, 256};
    HGrTextureSheet sheet = GrTextureSheetCreate(&dims);
    const GrImageDims quarter = {128, 128}, small = {16, 16};
    EXPECT_EQ(GrTextureSheetCanFit(sheet, &quarter), 1u);
    EXPECT_EQ(IGrTextureSheetNodeCount(sheet, nullptr), 1u); // no probe
    EXPECT_EQ(GrTextureSheetCanFit(sheet, &small), 1u);
    EXPECT_EQ(IGrTextureSheetNodeCount(sheet, nullptr), 1u); // probed and merged back

    // With 256 x 56 left, a region of 16 x 60 has the texels but no place: the probe finds none.
    const GrImageDims strip = {256, 200};
    GrPixelRect rect;
    HGrTexture taken = GrTextureSheetAlloc(sheet, &strip, &rect);
    ASSERT_NE(taken, nullptr);
    // The region needs 960 of the 14336 free texels, so counting texels alone would say yes. Its
    // height of 60 does not fit in the 56 rows left.
    const GrImageDims tall = {16, 60};
    EXPECT_EQ(GrTextureSheetCanFit(sheet, &tall), 0u);
    const unsigned nodes = IGrTextureSheetNodeCount(sheet, nullptr);
    EXPECT_EQ(GrTextureSheetCanFit(sheet, &small), 1u);
    EXPECT_EQ(IGrTextureSheetNodeCount(sheet, nullptr), nodes);
    HandleClose(taken);
    HandleClose(sheet);
}

// A request for the full size takes the root itself without a split, so the count stays at one and
// the sheet is full until that region is closed.
TEST_F(GrTextureSheet, TheWholeSheetIsTheRootAndFillsIt) {
    const GrImageDims dims = {256, 256};
    HGrTextureSheet sheet = GrTextureSheetCreate(&dims);
    GrPixelRect rect;
    HGrTexture whole = GrTextureSheetAlloc(sheet, &dims, &rect);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(rect.x0, 0);
    EXPECT_EQ(rect.x1, 256);
    EXPECT_EQ(IGrTextureSheetNodeCount(sheet, nullptr), 1u);
    EXPECT_EQ(GrTextureSheetIsFull(sheet), 1u);
    const GrImageDims one = {1, 1};
    EXPECT_EQ(GrTextureSheetAlloc(sheet, &one, &rect), nullptr);
    EXPECT_TRUE(s_errors.empty()); // no room is no error
    HandleClose(whole);
    EXPECT_EQ(GrTextureSheetIsFull(sheet), 0u);
    HandleClose(sheet);
}

// Two halves hang below the root, which makes three nodes. Whichever is freed last must find its
// neighbour free and merge with it, so both orders are run.
TEST_F(GrTextureSheet, HalvesMergeBackInEitherOrder) {
    const GrImageDims dims = {64, 64}, half = {64, 32};
    for (bool firstFirst : {true, false}) {
        HGrTextureSheet sheet = GrTextureSheetCreate(&dims);
        GrPixelRect a, b;
        HGrTexture top = GrTextureSheetAlloc(sheet, &half, &a);
        HGrTexture bottom = GrTextureSheetAlloc(sheet, &half, &b);
        EXPECT_EQ(IGrTextureSheetNodeCount(sheet, nullptr), 3u);
        HandleClose(firstFirst ? top : bottom);
        HandleClose(firstFirst ? bottom : top);
        EXPECT_EQ(IGrTextureSheetNodeCount(sheet, nullptr), 1u);
        HandleClose(sheet);
    }
}

TEST_F(GrTextureSheet, RegionsShareTheSheetsTextureAndMayOutliveTheSheet) {
    const GrImageDims dims = {64, 64}, size = {16, 16};
    HGrTextureSheet sheet = GrTextureSheetCreate(&dims);
    GrPixelRect rect;
    HGrTexture region = GrTextureSheetAlloc(sheet, &size, &rect);
    // This is a further handle to the sheet's texture, closed separately from the sheet.
    HGrTexture whole = GrTextureSheetGetTexture(sheet);
    const uint32_t id = GrTextureGetDdiId(whole);
    EXPECT_EQ(GrTextureGetDdiId(region), id);
    GrImageDims described = {};
    uint32_t levels = 0, flags = 0;
    DdiTextureGetDesc(id, &described, &levels, &flags);
    EXPECT_EQ(described.width, 64u);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(flags & DDI_TEXTURE_RENDER_TARGET, DDI_TEXTURE_RENDER_TARGET);
    HandleClose(whole);
    HandleClose(sheet);
    // The region still holds the texture, so its id stays valid after the sheet and the other
    // handle are closed. Closing the region drops the last reference, and the id goes with it.
    EXPECT_TRUE(DdiIdIsValid(DDI_TEXTURE, id));
    HandleClose(region); // frees only its record
    EXPECT_FALSE(DdiIdIsValid(DDI_TEXTURE, id));
}

// This way of allocating copies texels in as it carves the region, and returns counted objects
// rather than handles.
TEST_F(GrTextureSheet, FontSheetsCopyTheImageIntoTheRegion) {
    const GrImageDims dims = {32, 32};
    void* sheet = GrTextureSheetCreateEx(&dims, GR_FORMAT_ARGB_8888, GR_TEXTURE_NO_MIP_LEVELS);
    std::vector<uint32_t> glyph(8 * 8, 0xFFABCDEF);
    void* levels[2] = {glyph.data(), nullptr};
    const GrImageDims imageDims = {8, 8}, dataDims = {6, 5};
    GrPixelRect a, b;
    CIGrTexture* first =
        GrTextureSheetAllocWithData(sheet, &dataDims, levels, GR_FORMAT_ARGB_8888, &imageDims, 1, &a);
    CIGrTexture* second =
        GrTextureSheetAllocWithData(sheet, &dataDims, levels, GR_FORMAT_ARGB_8888, &imageDims, 1, &b);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(Overlap(a, b));
    // Both regions lie in one texture, so the id taken from the first also reads the second. Its
    // first and last texels are checked, the last at x1 - 1 and y1 - 1 because the ends are
    // excluded.
    const uint32_t id = first->m_data->m_id;
    EXPECT_EQ(GrNullTextureIdTexel(id, (unsigned)b.x0, (unsigned)b.y0), 0xFFABCDEFu);
    EXPECT_EQ(GrNullTextureIdTexel(id, (unsigned)b.x1 - 1, (unsigned)b.y1 - 1), 0xFFABCDEFu);
    // Each region is given back with DecRef. With the sheet destroyed as well, no texture object
    // may be left.
    first->DecRef();
    second->DecRef();
    GrTextureSheetDestroy(sheet);
    EXPECT_EQ(IGrTexture2dCount(), 0u);
}
