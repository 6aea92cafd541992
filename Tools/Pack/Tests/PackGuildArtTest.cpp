// PackGuildArtTest.cpp: the guild pages' and the battle guide's art as a file server serves it: each file
// loads at the size its window's image list cuts, and every image cut from it shows one cell's colour; the
// fixture's guild emblems name art that shows at the tabard element's size.
#include "Tools/Pack/PackGuildArt.h"

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Tests/GrTestSupport.h"
#include "Tools/Pack/PackUi.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstLoad.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class PackGuildArtTest : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(m_scratch.OpenAsDefault("PackGuildArtTest"));
    }
    void TearDown() override {
        m_scratch.Close();
        GrDeviceFixture::TearDown();
    }

    CExeScratchArchive m_scratch;
};

} // namespace

TEST_F(PackGuildArtTest, EachFileLoadsAtTheSizeItsWindowCutsWithACellColourPerImage) {
    // As the windows' image lists read them: the art's size, the images' size and count.
    struct Cut {
        uint32_t fileId;
        unsigned width, height, imageWidth, imageHeight, images;
    };
    const Cut cuts[] = {
        {61201, 256, 64, 64, 64, 4},    // the tabard's emblem element
        {111776, 128, 64, 21, 21, 18},  // the tabard's arrow buttons
        {175137, 256, 256, 64, 64, 16}, // the guild services' icons
        {283989, 128, 128, 64, 64, 4},  // the battle guide's entry icons
    };
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> served = PackGuildServedFiles();
    for (size_t i = 1; i < served.size(); ++i) EXPECT_LT(served[i - 1].first, served[i].first);
    for (const Cut& cut : cuts)
        EXPECT_TRUE(std::any_of(served.begin(), served.end(), [&](const auto& f) {
            return f.first == cut.fileId;
        })) << cut.fileId;
    // A client stores what it downloads under the file id, as here.
    for (const auto& [fileId, bytes] : served) PackWriteArchiveFile(nullptr, fileId, bytes);
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.fileId);
        HGrTexture texture = GrTextureCreateFromFile(ExeTestIdPath(cut.fileId).c_str(), 0);
        ASSERT_NE(texture, nullptr);
        GrTextureComplete(texture);
        EXPECT_NE(GrNullTextureTexel(texture, cut.width - 1, cut.height - 1), 0u);
        EXPECT_EQ(GrNullTextureTexel(texture, cut.width, cut.height - 1), 0u) << "nothing past the side";
        const unsigned columns = cut.width / cut.imageWidth;
        std::vector<uint32_t> colours;
        for (unsigned image = 0; image < cut.images; ++image) {
            const unsigned column = image % columns, row = image / columns;
            const unsigned x0 = column * cut.imageWidth, y0 = row * cut.imageHeight;
            const uint32_t colour = GrNullTextureTexel(texture, x0, y0);
            // One colour over the whole image.
            EXPECT_EQ(GrNullTextureTexel(texture, x0 + cut.imageWidth - 1, y0 + cut.imageHeight - 1), colour)
                << "image " << image;
            colours.push_back(colour);
        }
        // Images side by side differ (the arrows' columns; every cell elsewhere).
        for (unsigned image = 1; image < cut.images; ++image)
            if (image % columns) EXPECT_NE(colours[image], colours[image - 1]) << "image " << image;
        HandleClose(texture);
    }
}

// The fixture's table image names art for emblems 1 to PACK_GUILD_EMBLEMS_WITH_ART, none for the blank emblem
// 0 and the rest; each named file is served and, loaded as the tabard's element loads it (texture flags 80,
// top level dropped), shows 64 x 64 of its colour.
TEST_F(PackGuildArtTest, TheEmblemRowsNameServedArtThatShowsAtTheElementsSize) {
    TArray<uint8_t> image, placeholder;
    PackUiConstImage(&image);
    ConstImageWritePlaceholder(&placeholder);
    struct Placeholders { // the tables as every other test finds them, however this one ends
        TArray<uint8_t>& bytes;
        ~Placeholders() { EXPECT_TRUE(ConstLoadTables(bytes.Count(), bytes.Ptr())); }
    } restore{placeholder};
    ASSERT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));

    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> served = PackGuildServedFiles();
    for (const auto& [fileId, bytes] : served) PackWriteArchiveFile(nullptr, fileId, bytes);
    unsigned named = 0;
    for (unsigned emblem = 0; emblem < ConstGuildGetEmblemCount(); ++emblem) {
        SCOPED_TRACE(emblem);
        const uint32_t file = *ConstGuildGetEmblemFileId(emblem);
        EXPECT_EQ(file != 0, emblem >= 1 && emblem <= PACK_GUILD_EMBLEMS_WITH_ART);
        if (!file) continue;
        ++named;
        ASSERT_TRUE(
            std::any_of(served.begin(), served.end(), [&](const auto& f) { return f.first == file; }));
        HGrTexture art = GrTextureCreateFromFile(ExeTestIdPath(file).c_str(), 80);
        ASSERT_NE(art, nullptr);
        GrTextureRemoveLevel(art, 0);
        GrTextureComplete(art);
        // The level below is made from the art's one level, so its colour is the art's as that filter gives
        // it.
        const uint32_t colour = GrNullTextureTexel(art, 0, 0);
        EXPECT_EQ(colour >> 24, 0xffu);
        EXPECT_EQ(GrNullTextureTexel(art, 63, 63), colour);
        EXPECT_EQ(GrNullTextureTexel(art, 64, 63), 0u) << "64 x 64 after the top level goes";
        HandleClose(art);
    }
    EXPECT_EQ(named, PACK_GUILD_EMBLEMS_WITH_ART);
}
