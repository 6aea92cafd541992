// GmCtlTextureCacheTest.cpp: the icon texture cache over the test texture files: loads once per file id,
// trims by last use and never a referenced texture, preloads without disturbing counts or order, converts
// every icon when asked, and the shared instance lives from the first reference to the last.
#include "Vq/Ui/Game/Controls/GmCtlTextureCache.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Gr/GrTextureLocal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each test but the last works on a cache of its own, so counts and order start empty. The last
// one uses the shared instance and has to give back every reference it takes.
class GmCtlTextureCacheTest : public FrameTest {
protected:
    // Lists the file ids from least to most recently used. An empty cache has no oldest record and
    // gives an empty list.
    static std::vector<uint32_t> Order(const GmCtlTextureCache& cache) {
        std::vector<uint32_t> ids;
        for (const GmCtlTextureRecord* r = cache.Oldest(); r; r = cache.Newer(r)) ids.push_back(r->fileId);
        return ids;
    }
    // Leaves the cache reference in place and closes only the texture handle. The two are
    // separate, so each call needs a matching Release before a trim can evict the record.
    static void AddAndClose(GmCtlTextureCache& cache, uint32_t id) {
        HGrTexture texture = nullptr;
        cache.AddReference(id, &texture);
        ASSERT_TRUE(texture);
        HandleClose(texture);
    }
};

TEST_F(GmCtlTextureCacheTest, AReleasedTextureStaysCachedAndIsNotLoadedAgain) {
    InContext([&] {
        GmCtlTextureCache cache;
        AddAndClose(cache, 700);
        cache.Release(700);
        EXPECT_EQ(cache.Count(), 1u) << "a release keeps the texture";
        EXPECT_EQ(cache.ReferenceCount(700), 0u);
        AddAndClose(cache, 700);
        // A null texture pointer asks for the count alone. The count goes 1, 0, 1, 2 over the test
        // while the file is loaded once.
        cache.AddReference(700, nullptr);
        EXPECT_EQ(cache.LoadCount(), 1u) << "the second and third adds find the record";
        EXPECT_EQ(cache.ReferenceCount(700), 2u);
        HGrTexture texture = nullptr;
        cache.GetTexture(700, &texture);
        EXPECT_TRUE(texture);
        HandleClose(texture);
        cache.Release(700);
        cache.Release(700);
    });
}

TEST_F(GmCtlTextureCacheTest, TrimEvictsTheLeastRecentlyUsedAndSkipsReferencedOnes) {
    InContext([&] {
        GmCtlTextureCache cache;
        for (uint32_t id = 1; id <= 150; ++id) AddAndClose(cache, id);
        // Ids 1 to 10 used again: they become the newest, so 11 to 60 are the oldest fifty.
        for (uint32_t id = 1; id <= 10; ++id) {
            HGrTexture texture = nullptr;
            // Fetching a texture counts as a use and moves the record to the newest end, but takes
            // no cache reference. Otherwise the single release per id below would not let Trim(0)
            // empty the cache.
            cache.GetTexture(id, &texture);
            HandleClose(texture);
        }
        cache.Trim(100);
        EXPECT_EQ(cache.Count(), 150u) << "every record is referenced: nothing goes";

        for (uint32_t id = 1; id <= 150; ++id) cache.Release(id);
        cache.AddReference(12, nullptr); // held without a use: it stays where it is and is skipped
        // The order is now 11 to 150, then 1 to 10, and fifty of 150 must go. With 12 skipped
        // these are 11 and 13 to 61, leaving 12, the 89 ids from 62 to 150, and 1 to 10: 100 in
        // all.
        cache.Trim(100);
        EXPECT_EQ(cache.Count(), 100u);
        std::vector<uint32_t> expected = {12};
        for (uint32_t id = 62; id <= 150; ++id) expected.push_back(id);
        for (uint32_t id = 1; id <= 10; ++id) expected.push_back(id);
        EXPECT_EQ(Order(cache), expected) << "11 and 13 to 61 went: fifty, the referenced 12 skipped";
        EXPECT_EQ(cache.LoadCount(), 150u);
        // Gives back the last reference. While 12 was held, Trim(0) below would have left one
        // record.
        cache.Release(12);

        cache.Trim(200);
        EXPECT_EQ(cache.Count(), 100u) << "below the maximum nothing is evicted";
        cache.Trim(0);
        EXPECT_EQ(cache.Count(), 0u);
    });
}

TEST_F(GmCtlTextureCacheTest, PreloadKeepsCountsAndOrder) {
    InContext([&] {
        GmCtlTextureCache cache;
        AddAndClose(cache, 5);
        AddAndClose(cache, 6);
        cache.Preload(5);
        EXPECT_EQ(Order(cache), (std::vector<uint32_t>{5, 6})) << "a preload of a cached id does not move it";
        EXPECT_EQ(cache.ReferenceCount(5), 1u);
        cache.Preload(7);
        EXPECT_EQ(Order(cache), (std::vector<uint32_t>{5, 6, 7}));
        EXPECT_EQ(cache.ReferenceCount(7), 0u) << "a preload takes no reference";
        EXPECT_EQ(cache.LoadCount(), 3u);
        // One of three has to go. 7 is the newest, but 5 and 6 are still referenced, so age does
        // not save it.
        cache.Trim(2);
        EXPECT_EQ(Order(cache), (std::vector<uint32_t>{5, 6})) << "a preloaded, unreferenced icon can go";
        cache.Release(5);
        cache.Release(6);
    });
}

TEST_F(GmCtlTextureCacheTest, WithAConversionEveryIconIs64By64Dxt1) {
    // The file must be in place before the first reference loads it. At 128 x 32 it differs from
    // the target in both dimensions and in shape.
    m_files.Put(CGrTestFiles::IdPath(801), CGrTestFiles::Image(128, 32, 0xFF20A040));
    InContext([&] {
        GmCtlTextureCache cache;
        const GmCtlTextureConversion conversion = {GR_FORMAT_DXT1, 64, 64};
        cache.SetConversion(&conversion);
        for (uint32_t id : {801u, 802u}) { // a fixture image, and the default 32 x 32 one
            SCOPED_TRACE(id);
            HGrTexture texture = nullptr;
            cache.AddReference(id, &texture);
            // The data is read through the open handle, so the checks stand before HandleClose.
            const CIGrTextureData* data = IGrTextureFromHandle(texture)->m_data;
            EXPECT_EQ(data->m_format, (unsigned)GR_FORMAT_DXT1);
            EXPECT_EQ(data->m_dims.x, 64u);
            EXPECT_EQ(data->m_dims.y, 64u);
            HandleClose(texture);
            cache.Release(id);
        }
        cache.SetConversion(nullptr);
        HGrTexture plain = nullptr;
        // A new id is needed here. 801 and 802 are still cached in converted form, and another
        // reference would find those records without loading.
        cache.AddReference(803, &plain);
        EXPECT_NE(IGrTextureFromHandle(plain)->m_data->m_format, (unsigned)GR_FORMAT_DXT1)
            << "without the conversion the file's own texture is kept";
        HandleClose(plain);
        cache.Release(803);
    });
}

TEST_F(GmCtlTextureCacheTest, TheSharedCacheLivesFromTheFirstReferenceToTheLast) {
    namespace Si = Controls::SkillImage;
    InContext([&] {
        // The instance is global, so a reference left over from another test would upset the
        // checks on creation and removal.
        ASSERT_EQ(Si::s_iconTextureCache, nullptr);
        Si::AddCacheReference();
        GmCtlTextureCache* first = Si::s_iconTextureCache;
        ASSERT_NE(first, nullptr);
        Si::AddCacheReference();
        EXPECT_EQ(Si::s_iconTextureCache, first);
        std::vector<uint32_t> ids;
        for (uint32_t id = 1000; id < 1130; ++id) ids.push_back(id);
        Si::PreloadIcons((unsigned)ids.size(), ids.data());
        // A count of 0 with a null list is allowed and adds nothing, as the 130 below shows.
        Si::PreloadIcons(0, nullptr);
        EXPECT_EQ(first->Count(), 130u);
        // The shared trim keeps 100. Preloaded icons hold no reference, so the thirty oldest, 1000
        // to 1029, go and 1030 becomes the oldest.
        Si::TrimCache();
        EXPECT_EQ(first->Count(), 100u);
        EXPECT_EQ(first->Oldest()->fileId, 1030u);
        Si::ReleaseCacheReference();
        EXPECT_EQ(Si::s_iconTextureCache, first);
        // The second release ends the instance. From here on first points to nothing usable, so
        // only the globals are looked at.
        Si::ReleaseCacheReference();
        EXPECT_EQ(Si::s_iconTextureCache, nullptr);
        EXPECT_EQ(Si::s_iconTextureCacheReferenceCount, 0u);
    });
}

} // namespace
