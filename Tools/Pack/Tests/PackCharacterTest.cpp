// PackCharacterTest.cpp: the character fixture as ThPack stores it: the model loads from the streams stored
// beside it with the sequences and action points a character view asks for, the textures hold their
// colours where the views read them, the id of one of those textures is refused with nothing written, and
// the item and gadget art a file server delivers is what ThPack stores as delivered, and a dyeable item model
// has the armour texture a dye colours.
#include "Tools/Pack/PackCharacter.h"

#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Tests/GrTestSupport.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Tools/Pack/PackItemArt.h"

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t CHARACTER_ID = 0x4C00;
constexpr uint32_t TEXTURE_IDS[] = {MDL_CHAR_TEXTURE_FILE_ID, PACK_HEALTH_BAR_TEXTURE_ID,
                                    PACK_POINTER_TEXTURE_ID};

class PackCharacterTest : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(m_scratch.OpenAsDefault("PackCharacterTest"));
    }
    void TearDown() override {
        ModelShutdown();
        m_scratch.Close();
        GrDeviceFixture::TearDown();
    }

    CExeScratchArchive m_scratch;
};

} // namespace

TEST_F(PackCharacterTest, TheCharacterLoadsWithItsSequencesAndPoints) {
    std::string error;
    ASSERT_TRUE(PackCharacter(CHARACTER_ID, &error)) << error;
    EXPECT_TRUE(FileExists(nullptr, CHARACTER_ID, 0)); // as delivered
    // No expansion is registered: the model loads from the streams stored beside stream 0.
    const MathVec3 origin = {0, 0, 0};
    HModel model = ModelCreate(ExeTestIdPath(CHARACTER_ID).c_str(), &origin, 0, nullptr);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    const struct {
        uint32_t id;
        unsigned count;
    } cases[] = {
        {MDL_CHAR_ANIM_ALERT_U, MDL_CHAR_ALERT_U_SEQUENCES}, // the variants of one id
        {MDL_CHAR_ANIM_CALM_U, 1},
        {MDL_CHAR_ANIM_DEATH_S, 1},    // the first id
        {MDL_CHAR_ANIM_CALM_U + 1, 0}, // kind w: none
    };
    for (const auto& c : cases) {
        unsigned count = 9, first = 99;
        ModelFindSequences(model, c.id, &count, &first);
        EXPECT_EQ(count, c.count) << std::hex << c.id;
        ModelSequenceInfo info;
        for (unsigned i = 0; i < count; ++i) {
            ModelGetSequenceInfo(model, first + i, &info);
            EXPECT_EQ(info.id, c.id);
        }
    }
    TArray<uint32_t> points;
    ModelEnumActionPoints(model, &points);
    EXPECT_EQ(std::vector<uint32_t>(points.Ptr(), points.Ptr() + points.Count()),
              (std::vector<uint32_t>{MDL_CHAR_POINT_FOOT_0, MDL_CHAR_POINT_FOOT_1, MDL_CHAR_POINT_HAND_0,
                                     MDL_CHAR_POINT_HAND_1}));
    HandleClose(model);
}

TEST_F(PackCharacterTest, TheTexturesHoldTheirColoursWhereTheViewsReadThem) {
    std::string error;
    ASSERT_TRUE(PackCharacter(CHARACTER_ID, &error)) << error;
    // The health bar's row r spans v from (32 r + 2) / 128 over 28 / 128: texel rows 8 r to 8 r + 7.
    const struct {
        uint32_t fileId;
        unsigned x, y;
        uint32_t argb;
    } cases[] = {
        {MDL_CHAR_TEXTURE_FILE_ID, 8, 1, PACK_CHAR_BODY_ARGB},
        {MDL_CHAR_TEXTURE_FILE_ID, 8, 14, PACK_CHAR_LIMB_ARGB},
        {PACK_HEALTH_BAR_TEXTURE_ID, 1, 1, PACK_BAR_PLAIN_ARGB},
        {PACK_HEALTH_BAR_TEXTURE_ID, 62, 14, PACK_BAR_HIGHLIGHT_ARGB},
        {PACK_HEALTH_BAR_TEXTURE_ID, 1, 17, PACK_BAR_FILL_ARGB},
        {PACK_HEALTH_BAR_TEXTURE_ID, 62, 22, PACK_BAR_FILL_ARGB},
        {PACK_HEALTH_BAR_TEXTURE_ID, 30, 25, PACK_BAR_EMPTY_ARGB},
        {PACK_HEALTH_BAR_TEXTURE_ID, 30, 30, PACK_BAR_EMPTY_ARGB},
        {PACK_POINTER_TEXTURE_ID, 8, 8, PACK_POINTER_ARGB},
    };
    for (const auto& c : cases) {
        HGrTexture texture = GrTextureCreateFromFile(ExeTestIdPath(c.fileId).c_str(), 0);
        GrTextureComplete(texture);
        EXPECT_EQ(GrNullTextureTexel(texture, c.x, c.y), c.argb) << c.fileId << " at " << c.x << "," << c.y;
        HandleClose(texture);
    }
}

TEST_F(PackCharacterTest, TheIdOfOneOfItsTexturesIsRefusedWithNothingWritten) {
    for (uint32_t fileId : TEXTURE_IDS) {
        std::string error;
        EXPECT_FALSE(PackCharacter(fileId, &error)) << fileId;
        EXPECT_FALSE(error.empty()) << fileId;
        for (uint32_t written : TEXTURE_IDS) EXPECT_FALSE(FileExists(nullptr, written, 0)) << fileId;
    }
}

// A file server delivers the item and gadget art, with the character's texture, byte for byte as stored.
TEST_F(PackCharacterTest, TheServedItemArtIsWhatIsStoredAsDelivered) {
    std::string error;
    ASSERT_TRUE(PackCharacter(CHARACTER_ID, &error)) << error;
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> served = PackItemArtServedFiles();
    std::vector<uint32_t> ids;
    for (const auto& [fileId, bytes] : served) {
        ids.push_back(fileId);
        HFile file = FileOpenId(fileId, FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(file) << fileId;
        unsigned size = 0;
        const uint8_t* data = (const uint8_t*)FileLock(file, &size);
        EXPECT_EQ(std::vector<uint8_t>(data, data + size), bytes) << fileId;
        FileUnlock(file, data);
        HandleClose(file);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{PACK_ITEM_GLOW_ID, PACK_ITEM_REVEAL_ID, PACK_ITEM_GROUND_MODEL_ID,
                                          PACK_GADGET_MODEL_ID, MDL_CHAR_TEXTURE_FILE_ID}));
}

// A dye of an item hanging on a figure colours the link model's armour texture (blit texture 1): a dyeable
// item model has one, a plain one none.
TEST_F(PackCharacterTest, ADyeableItemModelHasAnArmourTexture) {
    std::string error;
    ASSERT_TRUE(PackCharacter(CHARACTER_ID, &error)) << error;
    constexpr uint32_t PLAIN_ID = 0x4D00, DYEABLE_ID = 0x4D01;
    ASSERT_TRUE(PackModelFile(PLAIN_ID, PackItemPictureModel(PackItemPicture::Shield)));
    ASSERT_TRUE(PackModelFile(DYEABLE_ID, PackItemPictureModel(PackItemPicture::Shield, true)));
    const MathVec3 origin = {0, 0, 0};
    for (const auto& [fileId, dyeable] : {std::pair{PLAIN_ID, false}, std::pair{DYEABLE_ID, true}}) {
        SCOPED_TRACE(fileId);
        HModel model = ModelCreate(ExeTestIdPath(fileId).c_str(), &origin, 0, nullptr);
        ASSERT_EQ(ModelIsLoaded(model), 1u);
        HGrTexture armour = nullptr;
        ModelGetTexture(model, 1, &armour, nullptr);
        EXPECT_EQ(armour != nullptr, dyeable);
        HandleCloseIfValid(armour);
        HandleClose(model);
    }
}
