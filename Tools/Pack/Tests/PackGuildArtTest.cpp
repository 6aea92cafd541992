// PackGuildArtTest.cpp: the guild pages' and the battle guide's art as a file server serves it: each file
// loads at the size its window's image list cuts, and every image cut from it shows one cell's colour.
#include "Tools/Pack/PackGuildArt.h"

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Tests/GrTestSupport.h"

#include <gtest/gtest.h>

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
    ASSERT_EQ(served.size(), std::size(cuts));
    for (size_t i = 1; i < served.size(); ++i) EXPECT_LT(served[i - 1].first, served[i].first);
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
