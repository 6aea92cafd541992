// CpsUiTextureTest.cpp: the user interface's pictures on the recording back end: a model's picture streams
// in the archive, the fixed pictures and the white texture in place of missing ones, the dyed picture, and
// chunk 4003 of a model file on disk with its image offset.
#include "Vq/Composite/Tests/CpsDataTestSupport.h"

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Services/Riff.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTextureLocal.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Tests/GrTestSupport.h"
#include "Vq/Composite/CpsUiTexture.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItemCli.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

constexpr uint32_t CPS_UI_TEST_MODEL = 0x5F101; // a file with picture streams 1 and 12
constexpr uint32_t CPS_UI_TEST_BARE = 0x5F102;  // a file with neither, and no model to make them from
constexpr uint32_t CPS_UI_TEST_PICTURE = 0xFF00FF00, CPS_UI_TEST_MASK = 0x80FFFFFF, CPS_UI_TEST_MISSING = 0xFFFF0000;

struct CpsUiTestDims {
    uint32_t width, height, format;
};

class CpsUiTextureTest : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(m_scratch.OpenAsDefault("CpsUiTextureTest"));
        GrTextureSetModifyLimit(0);
        PackCpsDesc desc = PackCpsFixtureDesc();
        desc.records.push_back({PackCpsType(14, 1), {}}); // an item without any geometry
        m_bareItem = (uint32_t)desc.records.size() - 1;
        ASSERT_NO_FATAL_FAILURE(CpsTestLoad(desc));
        PackWriteArchiveStream(nullptr, CPS_UI_TEST_MODEL, 1, PackCpsTexture(GR_FORMAT_DXT5, 32, 32, CPS_UI_TEST_PICTURE));
        PackWriteArchiveStream(nullptr, CPS_UI_TEST_MODEL, 12, PackCpsTexture(GR_FORMAT_DXT5, 32, 32, CPS_UI_TEST_MASK));
        PackWriteArchiveFile(nullptr, CPS_UI_TEST_BARE, {1, 2, 3, 4});
        PackWriteArchiveFile(nullptr, CPS_UI_MISSING_TEXTURE_ID, PackCpsTexture(GR_FORMAT_DXT5, 16, 16, CPS_UI_TEST_MISSING));
        PackWriteArchiveFile(nullptr, CPS_UI_MISSING_MASK_ID, PackCpsTexture(GR_FORMAT_DXT5, 16, 16, CPS_UI_TEST_MASK));
    }
    void TearDown() override {
        CpsCacheFlush();
        CpsDataClear();
        m_scratch.Close();
        GrDeviceFixture::TearDown();
    }
    static CpsUiTestDims Dims(HGrTexture texture) {
        GrTextureComplete(texture);
        GrTexture2dState state = {};
        IGrTexture2dGetState(texture, &state);
        return {state.dims.width, state.dims.height, state.format};
    }
    static uint32_t Texel(HGrTexture texture) {
        GrTextureComplete(texture);
        return GrNullTextureTexel(texture, 1, 1);
    }
    // A model file (container type) on disk whose chunk 4003 holds a header with offset, pad bytes up to the
    // offset, then image; its path.
    std::u16string DiskModel(unsigned type, uint32_t offset, const std::vector<uint8_t>& image) {
        std::vector<uint8_t> chunk(16, 0);
        const uint32_t header[4] = {1, 0, 1, offset};
        memcpy(chunk.data(), header, sizeof(header));
        if (offset > 16 && offset <= 64) chunk.resize(offset, 0xEE); // pad bytes the reader skips
        chunk.insert(chunk.end(), image.begin(), image.end());
        HRiff riff = RiffCreate(type);
        TArray<uint8_t>* data = RiffChunkWriteLock(riff, 4003);
        data->SetCount((unsigned)chunk.size());
        memcpy(data->Ptr(), chunk.data(), chunk.size());
        RiffChunkWriteUnlock(riff, 4003);
        TArray<uint8_t> bytes;
        RiffWrite(riff, &bytes);
        HandleClose(riff);
        const std::string path = "/tmp/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                 std::to_string(m_disk++) + ".mdl";
        std::ofstream(path, std::ios::binary | std::ios::trunc).write((const char*)bytes.Ptr(), bytes.Count());
        m_paths.push_back(path);
        return std::u16string(path.begin(), path.end());
    }
    ~CpsUiTextureTest() override {
        for (const std::string& path : m_paths) std::remove(path.c_str());
    }

    CExeScratchArchive m_scratch;
    uint32_t m_bareItem = 0;
    unsigned m_disk = 0;
    std::vector<std::string> m_paths;
};

} // namespace

TEST_F(CpsUiTextureTest, APictureComesFromItsStreamsAndADyeColoursItThroughTheMask) {
    CCpsErrorLog log;
    HGrTexture plain = LoadUiTexture(CPS_UI_TEST_MODEL, ITEM_COLOR_FLAG_MIXED, 0, 0); // the undyed word
    EXPECT_EQ(Texel(plain), CPS_UI_TEST_PICTURE);
    EXPECT_EQ(Dims(plain).width, 32u);
    HGrTexture dyed = LoadUiTexture(CPS_UI_TEST_MODEL, 0, 0, 0); // packed dye 0: every value at its minimum
    const CpsUiTestDims dims = Dims(dyed);
    EXPECT_EQ(dims.width, 64u);
    EXPECT_EQ(dims.height, 64u);
    EXPECT_EQ(dims.format, (uint32_t)GR_FORMAT_DXT3);
    EXPECT_NE(Texel(dyed), CPS_UI_TEST_PICTURE);
    EXPECT_TRUE(log.Lines().empty()) << testing::PrintToString(log.Lines());
    HandleClose(plain);
    HandleClose(dyed);
}

TEST_F(CpsUiTextureTest, MissingPicturesAndGeometryAreReplacedWithAnErrorLine) {
    CCpsErrorLog log;
    // A file without a picture: the fixed pictures.
    HGrTexture missing = LoadUiTexture(CPS_UI_TEST_BARE, ITEM_COLOR_FLAG_MIXED, 0, 0);
    EXPECT_EQ(Texel(missing), CPS_UI_TEST_MISSING);
    EXPECT_EQ(log.Count("LoadUiTexture(): Model (fileId = 0x5f102) missing ui texture."), 1u);
    HandleClose(missing);
    // A composite item without a geometry file: the white 4 x 4 texture.
    HGrTexture white = LoadUiTexture(m_bareItem, ITEM_FLAG_COMPOSITE, 0, 0);
    EXPECT_EQ(Dims(white).width, 4u);
    EXPECT_EQ(Texel(white), 0xFFFFFFFFu);
    EXPECT_EQ(log.Count("LoadUiTexture(): Composite 2802 does not have geometry."), 1u);
    HandleClose(white);
    // A composite item's picture geometry (file slot 10) names the file: here one without a picture.
    HGrTexture item = LoadUiTexture(PACK_CPS_ID_ITEM_MASKED, ITEM_FLAG_COMPOSITE | ITEM_COLOR_FLAG_MIXED, 0, 0);
    char line[64];
    snprintf(line, sizeof(line), "Model (fileId = 0x%x) missing ui texture.", PACK_CPS_FILE_ITEM_MASKED_UI);
    EXPECT_EQ(log.Count(line), 1u);
    HandleClose(item);
}

TEST_F(CpsUiTextureTest, ADiskModelsPictureRunsFromItsOffsetToTheChunksEnd) {
    const std::vector<uint8_t> image = PackCpsTexture(GR_FORMAT_DXT1, 8, 8, CPS_UI_TEST_PICTURE);
    struct DiskCase {
        const char* what;
        unsigned type;
        uint32_t offset;
        bool picture;
        const char* error;
    };
    const DiskCase cases[] = {
        {"offset 16", 2, 16, true, nullptr},
        {"offset 24 past pad bytes", 5, 24, true, nullptr},
        {"offset inside the header", 2, 8, false, "image offset 8"},
        {"offset past the chunk", 2, 4096, false, "image offset 4096"},
        {"not a model file", 3, 16, false, nullptr},
    };
    for (const DiskCase& c : cases) {
        SCOPED_TRACE(c.what);
        CCpsErrorLog log;
        const std::u16string path = DiskModel(c.type, c.offset, c.offset == 4096 ? std::vector<uint8_t>() : image);
        HGrTexture texture = nullptr, mask = (HGrTexture)1;
        UiImageLoad(path.c_str(), &texture, CPS_UI_TEXTURE_FLAGS, &mask, 2);
        EXPECT_EQ(mask, nullptr); // a disk path has no mask
        EXPECT_EQ(texture != nullptr, c.picture);
        if (texture) {
            EXPECT_EQ(Texel(texture), CPS_UI_TEST_PICTURE);
        }
        EXPECT_EQ(log.Count(c.error ? c.error : "UiImageLoad"), c.error ? 1u : 0u);
        HandleCloseIfValid(texture);
    }
    // An image no reader takes: the model engine's default texture (4 x 4, white).
    CCpsErrorLog log;
    const std::u16string path = DiskModel(2, 16, {1, 2, 3, 4, 5, 6, 7, 8});
    HGrTexture texture = nullptr;
    UiImageLoad(path.c_str(), &texture, CPS_UI_TEXTURE_FLAGS, nullptr, 0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(Dims(texture).width, 4u);
    EXPECT_EQ(Texel(texture), 0xFFFFFFFFu);
    HandleClose(texture);
}
