// CpsCacheTest.cpp: the texture cache under components on the recording back end, with the fixture's
// textures written into a scratch archive step by step: shared entries and the flush, the half-size key
// that modes 1 and 3 share, and interim textures grown from reduced copies until the full files arrive.
#include "Vq/Composite/Tests/CpsDataTestSupport.h"

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Engine/Gr/DdiServiceLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Tests/GrTestSupport.h"
#include "Vq/Composite/CpsComponent.h"

namespace {

struct CpsCacheTestDims {
    uint32_t width, height, levels;
};

class CpsCacheTest : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(m_scratch.OpenAsDefault("CpsCacheTest"));
        ASSERT_NO_FATAL_FAILURE(CpsTestLoad(PackCpsFixtureDesc()));
    }
    void TearDown() override {
        CpsCacheFlush();
        CpsDataClear();
        m_scratch.Close();
        GrDeviceFixture::TearDown();
    }
    // Writes the fixture texture fileId (reduced: its copy at fileId + 1).
    static void Arrive(uint32_t fileId, bool reduced) {
        const uint32_t id = fileId + (reduced ? 1 : 0);
        const bool skin = fileId == PACK_CPS_TEX_FACE_SKIN || fileId == PACK_CPS_TEX_BODY_SKIN;
        const unsigned width = 128 >> (reduced ? 1 : 0), height = (skin ? 64 : 128) >> (reduced ? 1 : 0);
        const std::vector<uint8_t> bytes =
            PackCpsTexture(skin ? GR_FORMAT_DXT1 : GR_FORMAT_DXT5, width, height, PackCpsTextureColor(id));
        ASSERT_FALSE(bytes.empty());
        PackWriteArchiveFile(nullptr, id, bytes);
    }
    static CpsCacheTestDims Dims(HGrTexture texture) {
        GrTextureComplete(texture);
        GrImageDims dims = {};
        uint32_t levels = 0;
        DdiTextureGetDesc(GrTextureGetDdiId(texture), &dims, &levels, nullptr);
        return {dims.width, dims.height, levels};
    }

    CExeScratchArchive m_scratch;
};

bool operator==(const CpsCacheTestDims& a, const CpsCacheTestDims& b) {
    return a.width == b.width && a.height == b.height && a.levels == b.levels;
}
std::ostream& operator<<(std::ostream& out, const CpsCacheTestDims& d) {
    return out << d.width << " x " << d.height << " (" << d.levels << " levels)";
}

} // namespace

TEST_F(CpsCacheTest, ComponentsShareOneEntryPerFileUntilAFlush) {
    ASSERT_NO_FATAL_FAILURE(Arrive(PACK_CPS_TEX_BODY_ARMOR, false));
    ASSERT_NO_FATAL_FAILURE(Arrive(PACK_CPS_TEX_BODY_SKIN, false));
    CompositeComponent a, b;
    uint32_t pending = 9;
    a.Set(PACK_CPS_ID_BODY_3, 0, 0, &pending);
    EXPECT_EQ(pending, 0u);
    b.Set(PACK_CPS_ID_BODY_4, 1, 0, &pending);
    EXPECT_EQ(pending, 0u);
    EXPECT_EQ(CpsCacheGetCount(), 2u);
    EXPECT_EQ(GrTextureGetDdiId(a.m_texture[0]), GrTextureGetDdiId(b.m_texture[0]));
    EXPECT_EQ(GrTextureGetDdiId(a.m_texture[2]), GrTextureGetDdiId(b.m_texture[2]));
    // A base part: both masks, its sex's files.
    EXPECT_EQ(a.m_flags, COMPOSITE_COMPONENT_MASK0 | COMPOSITE_COMPONENT_MASK2);
    uint32_t overlay = 9;
    EXPECT_EQ(a.Geometry(&overlay), PACK_CPS_FILE_BODY_3[0]);
    EXPECT_EQ(overlay, 0u);
    EXPECT_EQ(b.m_fileBase, 5u);
    EXPECT_EQ(b.Geometry(&overlay), PACK_CPS_FILE_BODY_4[1]);
    EXPECT_EQ(GrNullTextureTexel(a.m_texture[0], 5, 5), PackCpsTextureColor(PACK_CPS_TEX_BODY_ARMOR));

    a.Clear();
    b.Clear();
    EXPECT_EQ(CpsCacheGetCount(), 2u); // the cache keeps its entries
    CpsCacheFlush();
    EXPECT_EQ(CpsCacheGetCount(), 0u);
    a.Set(PACK_CPS_ID_BODY_3, 0, 0, &pending);
    EXPECT_EQ(CpsCacheGetCount(), 2u); // made again
}

TEST_F(CpsCacheTest, ModesOneAndThreeShareTheHalfSizeEntry) {
    ASSERT_NO_FATAL_FAILURE(Arrive(PACK_CPS_TEX_COSTUME, false));
    ASSERT_NO_FATAL_FAILURE(Arrive(PACK_CPS_TEX_COSTUME, true));
    const CpsCacheTestDims half = {64, 64, 7}, full = {128, 128, 8};
    for (unsigned first : {CPS_CACHE_REDUCED, CPS_CACHE_HALF}) {
        SCOPED_TRACE(first);
        const unsigned second = first == CPS_CACHE_REDUCED ? CPS_CACHE_HALF : CPS_CACHE_REDUCED;
        uint32_t interim = 9;
        HGrTexture a = CpsCacheGetTexture(PACK_CPS_TEX_COSTUME, first, &interim);
        EXPECT_EQ(interim, 0u);
        HGrTexture b = CpsCacheGetTexture(PACK_CPS_TEX_COSTUME, second, &interim);
        EXPECT_EQ(CpsCacheGetCount(), 1u);
        EXPECT_EQ(GrTextureGetDdiId(a), GrTextureGetDdiId(b));
        EXPECT_EQ(Dims(b), half);
        HGrTexture c = CpsCacheGetTexture(PACK_CPS_TEX_COSTUME, CPS_CACHE_FULL, &interim);
        EXPECT_EQ(CpsCacheGetCount(), 2u); // the full texture has its own key
        EXPECT_EQ(Dims(c), full);
        HandleClose(a);
        HandleClose(b);
        HandleClose(c);
        CpsCacheFlush();
    }
}

TEST_F(CpsCacheTest, InterimTexturesFromReducedCopiesGiveWayToTheFullFiles) {
    ASSERT_NO_FATAL_FAILURE(Arrive(PACK_CPS_TEX_ITEM_ARMOR, true));
    ASSERT_NO_FATAL_FAILURE(Arrive(PACK_CPS_TEX_ITEM_MASK, true));
    CompositeComponent item;
    uint32_t pending = 0;
    item.Set(PACK_CPS_ID_ITEM_MASKED, 0, 0, &pending);
    EXPECT_EQ(pending, 1u);
    const uint32_t bothInterim = 3u << COMPOSITE_COMPONENT_INTERIM_SHIFT;
    EXPECT_EQ(item.m_flags, COMPOSITE_COMPONENT_MASK0 | bothInterim); // an item with a mask, no texture 3
    // Twice the reduced copy (64 x 64, 7 levels), one more level, in the copy's colour.
    EXPECT_EQ(Dims(item.m_texture[0]), (CpsCacheTestDims{128, 128, 8}));
    EXPECT_EQ(GrNullTextureTexel(item.m_texture[0], 100, 100), PackCpsTextureColor(PACK_CPS_TEX_ITEM_ARMOR + 1));
    const uint32_t interimId = GrTextureGetDdiId(item.m_texture[0]);

    // Nothing arrived: the same interim textures stay, and a second user shares them.
    item.Refresh(&pending);
    EXPECT_EQ(pending, 1u);
    EXPECT_EQ(GrTextureGetDdiId(item.m_texture[0]), interimId);
    uint32_t interim = 0;
    HGrTexture shared = CpsCacheGetTexture(PACK_CPS_TEX_ITEM_ARMOR, CPS_CACHE_INTERIM, &interim);
    EXPECT_EQ(interim, 1u);
    EXPECT_EQ(GrTextureGetDdiId(shared), interimId);
    EXPECT_EQ(CpsCacheGetCount(), 2u);

    // The armour arrives: its texture is swapped, the mask stays interim.
    ASSERT_NO_FATAL_FAILURE(Arrive(PACK_CPS_TEX_ITEM_ARMOR, false));
    item.Refresh(&pending);
    EXPECT_EQ(pending, 1u);
    EXPECT_EQ(item.m_flags & COMPOSITE_COMPONENT_INTERIM_MASK, 2u << COMPOSITE_COMPONENT_INTERIM_SHIFT);
    EXPECT_NE(GrTextureGetDdiId(item.m_texture[0]), interimId);
    EXPECT_EQ(Dims(item.m_texture[0]), (CpsCacheTestDims{128, 128, 8}));
    EXPECT_EQ(GrNullTextureTexel(item.m_texture[0], 100, 100), PackCpsTextureColor(PACK_CPS_TEX_ITEM_ARMOR));
    EXPECT_EQ(GrNullTextureTexel(shared, 100, 100), PackCpsTextureColor(PACK_CPS_TEX_ITEM_ARMOR + 1)); // kept by its user
    EXPECT_EQ(CpsCacheGetCount(), 2u);

    ASSERT_NO_FATAL_FAILURE(Arrive(PACK_CPS_TEX_ITEM_MASK, false));
    item.Refresh(&pending);
    EXPECT_EQ(pending, 0u);
    EXPECT_EQ(item.m_flags & COMPOSITE_COMPONENT_INTERIM_MASK, 0u);
    item.Refresh(&pending); // nothing interim: nothing asked
    EXPECT_EQ(pending, 0u);
    HandleClose(shared);
}

TEST_F(CpsCacheTest, PreviewsTakeTheReducedCopiesAndAMissingCopyLoadsTheFullFile) {
    ASSERT_NO_FATAL_FAILURE(Arrive(PACK_CPS_TEX_COSTUME, true));
    CompositeComponent preview;
    uint32_t pending = 9;
    preview.Set(PACK_CPS_ID_COSTUME, 1, CPS_CACHE_REDUCED, &pending);
    EXPECT_EQ(pending, 0u);
    EXPECT_EQ(preview.m_flags, COMPOSITE_COMPONENT_MASK0 * 0 | COMPOSITE_COMPONENT_REDUCED);
    EXPECT_EQ(Dims(preview.m_texture[0]), (CpsCacheTestDims{64, 64, 7}));

    // Neither copy of the hair texture is there: the full file is waited for, not an interim one.
    uint32_t interim = 9;
    HGrTexture hair = CpsCacheGetTexture(PACK_CPS_TEX_HAIR, CPS_CACHE_INTERIM, &interim);
    EXPECT_EQ(interim, 0u);
    EXPECT_FALSE(GrTextureIsReady(hair));
    HandleClose(hair);
}

TEST_F(CpsCacheTest, TheSkinCacheKeepsOneTexturePerClassAndFlushesWithTheOther) {
    const uint32_t white = 0xFFFFFFFF, black = 0xFF000000;
    HGrTexture a = GrTextureCreateColor(&white), b = GrTextureCreateColor(&black);
    EXPECT_EQ(CpsCacheFindSkin(7), nullptr);
    CpsCacheAddSkin(7, a);
    CpsCacheAddSkin(7, b); // the class keeps its first texture
    CpsCacheAddSkin(8, b);
    EXPECT_EQ(CpsCacheGetSkinCount(), 2u);
    HGrTexture found = CpsCacheFindSkin(7);
    EXPECT_EQ(GrTextureGetDdiId(found), GrTextureGetDdiId(a));
    HandleClose(found);
    HandleClose(a);
    HandleClose(b);
    CpsCacheFlush();
    EXPECT_EQ(CpsCacheGetSkinCount(), 0u);
    EXPECT_EQ(CpsCacheFindSkin(7), nullptr);
}
