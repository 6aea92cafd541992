// MdlTextureTest.cpp: texture names resolve against a disk model's folder only, the mip view colours the
// levels it may and shows white for what it cannot, the texture mode and the module's textures.
#include "Engine/Model/MdlTexture.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrTextureLocal.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Model/MdlMaterialSet.h"
#include "Engine/Model/Tests/MdlModelFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The cases built on this fixture need its temporary folder, its model creation or the null
// graphics device; cases that only touch plain memory or a counter use TEST instead.
class MdlTextureTest : public MdlModelFixture {};

TEST_F(MdlTextureTest, ResolvePath) {
    const std::u16string archive = IdPath(500);
    const std::u16string disk = Wide(m_folder + "/models/Tree.mdl");
    std::u16string expected = Wide(m_folder + "/models/bark/a.dds");
    // The expected path is changed as a whole, folder included, because the resolver is expected
    // to return the full path with backslashes and in lower case. The name's capitals in
    // Bark\A.DDS must therefore not survive.
    for (char16_t& c : expected) c = c == u'/' ? u'\\' : (char16_t)std::tolower(c);
    const struct {
        const std::u16string* model;
        const char16_t* texture;
        std::u16string result;
    } cases[] = {
        {&archive, u"Bark\\A.dds", u"Bark\\A.dds"}, // archive model: unchanged
        {&archive, u"\\x\\A.dds", u"\\x\\A.dds"},
        {&disk, u"\\abs\\A.DDS", u"\\abs\\A.DDS"}, // absolute: unchanged
        {&disk, u"Bark\\A.DDS", expected},         // relative: the folder's, full and lower-cased
    };
    for (const auto& c : cases) {
        // Narrowing each char16_t to char loses nothing here, since the texture names in the table
        // are plain ASCII.
        SCOPED_TRACE(std::string(c.texture, c.texture + std::char_traits<char16_t>::length(c.texture)));
        EXPECT_EQ(ModelTexResolvePath(c.model->c_str(), c.texture), c.result);
    }
}

// DXT blocks whose colour pairs say which level they lie on.
struct DxtImage {
    unsigned format, width, height, levels;
    std::vector<std::vector<uint8_t>> bits;
    // Pointers into the buffers of bits, in level order, as the mip colouring takes them. A copied
    // DxtImage would still point at the source's buffers, so pass it by reference.
    std::vector<void*> table;
    DxtImage(unsigned f, unsigned w, unsigned h, unsigned n, uint16_t c0, uint16_t c1)
        : format(f), width(w), height(h), levels(n) {
        // A DXT1 block is 8 bytes of colour data. DXT3 and DXT5 blocks are 16, with 8 bytes of
        // alpha ahead of the colour half.
        const unsigned block = f == GR_FORMAT_DXT1 ? 8 : 16;
        for (unsigned l = 0; l < n; ++l) {
            // Levels smaller than a block still occupy one: at 2 x 2, 2 / 4 gives 0 and is raised
            // to 1.
            const unsigned bw = std::max(1u, (w >> l) / 4), bh = std::max(1u, (h >> l) / 4);
            // The 0x55 filler covers alpha and index bytes, so a write outside the two colour
            // words can be noticed.
            std::vector<uint8_t> level(bw * bh * block, 0x55);
            for (size_t at = 0; at < level.size(); at += block) {
                uint8_t* colors = level.data() + at + (block == 16 ? 8 : 0);
                memcpy(colors, &c0, 2);
                memcpy(colors + 2, &c1, 2);
            }
            bits.push_back(level);
        }
        // Filled only once bits is complete, so the pointers refer to the stored levels and not to
        // the local copy in the loop above.
        for (auto& level : bits) table.push_back(level.data());
    }
    // Reads the first block of the level only; a change missing from later blocks would not show
    // here.
    std::pair<uint16_t, uint16_t> Colors(unsigned level) const {
        uint16_t c0, c1;
        const uint8_t* at = bits[level].data() + (format == GR_FORMAT_DXT1 ? 0 : 8);
        memcpy(&c0, at, 2);
        memcpy(&c1, at + 2, 2);
        return {c0, c1};
    }
};

TEST(MdlTexMipView, ColorsTheLevelsItMay) {
    using P = std::pair<uint16_t, uint16_t>;
    // In DXT1 a first colour above the second selects four-colour mode, otherwise three-colour
    // mode. 0x1234 > 0x0001 is the former, so the tint must keep its larger word first.
    DxtImage eight(GR_FORMAT_DXT1, 8, 8, 4, 0x1234, 0x0001);
    EXPECT_EQ(ModelTexColorMipLevels(eight.table.data(), eight.format, 8, 8, 4), 4u);
    EXPECT_EQ(eight.Colors(0), P(0x1234, 0x0001));
    EXPECT_EQ(eight.Colors(1), P(0xF800, 0xF000)); // red, four-colour mode kept
    EXPECT_EQ(eight.Colors(2), P(0x1234, 0x0001)); // 2 x 2: fewer than 16 texels
    EXPECT_EQ(eight.Colors(3), P(0x1234, 0x0001));

    // Levels 1 to 6 measure 128 x 32, 64 x 16, 32 x 8, 16 x 4, 8 x 2 and 4 x 1. They run red,
    // green, then blue for the rest, until 4 x 1 falls below 16 texels. The smaller word stays
    // first to keep the mode.
    DxtImage wide(GR_FORMAT_DXT1, 256, 64, 7, 0x0001, 0x1234); // three-colour mode
    EXPECT_EQ(ModelTexColorMipLevels(wide.table.data(), wide.format, 256, 64, 7), 7u);
    EXPECT_EQ(wide.Colors(1), P(0xF000, 0xF800));
    EXPECT_EQ(wide.Colors(2), P(0x07D0, 0x07E0));
    EXPECT_EQ(wide.Colors(3), P(0x001E, 0x001F));
    EXPECT_EQ(wide.Colors(4), P(0x001E, 0x001F)); // 16 x 4
    EXPECT_EQ(wide.Colors(5), P(0x001E, 0x001F)); // 8 x 2 holds 16 texels
    EXPECT_EQ(wide.Colors(6), P(0x0001, 0x1234)); // 4 x 1

    // The pair starts with the smaller word, unlike the expected result: the order selects no mode
    // in DXT5, so it is not preserved.
    DxtImage dxt5(GR_FORMAT_DXT5, 16, 16, 5, 0x0001, 0x1234);
    EXPECT_EQ(ModelTexColorMipLevels(dxt5.table.data(), dxt5.format, 16, 16, 5), 5u);
    EXPECT_EQ(dxt5.Colors(1), P(0xF800, 0xF000)); // always the larger first
    EXPECT_EQ(dxt5.bits[1][0], 0x55);             // the alpha half untouched

    // The table has just two entries where 64 x 64 could have seven levels, so the colouring must
    // stop at the count it is given.
    DxtImage short_(GR_FORMAT_DXT3, 64, 64, 2, 0x1234, 0x0001); // fewer levels than its size allows
    EXPECT_EQ(ModelTexColorMipLevels(short_.table.data(), short_.format, 64, 64, 2), 2u);
    EXPECT_EQ(short_.Colors(1), P(0xF800, 0xF000));
}

TEST_F(MdlTextureTest, MipViewShowsWhiteForWhatItCannotColour) {
    const struct {
        const char* name;
        unsigned format, width, height;
        const char* message;
    } cases[] = {
        {"odd.tga", GR_FORMAT_ARGB8888, 300, 256, "MdlTex: Invalid texture dimensions for"},
        {"plain.tga", GR_FORMAT_ARGB8888, 64, 64, nullptr},
        {"missing.dds", 0, 0, 0, "MdlTex: can't load texture"},
    };
    // Start-up comes first because the white texture's id is read from the shared objects it
    // makes.
    ModelTexStartup();
    const uint32_t white = GrTextureGetDdiId(ModelTexColor(MDL_COLOR_WHITE));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string path = Wide(m_folder + "/" + c.name);
        // A width of 0 marks the case whose file is never written, which makes the load itself
        // fail.
        if (c.width) {
            void** bits = GrImageAlloc(c.format, {c.width, c.height}, 1, nullptr);
            ASSERT_TRUE(GrImageSaveFile(path.c_str(), bits, nullptr, c.format, {c.width, c.height}, 1));
            GrImageFree(bits);
        }
        GrLogCapture log;
        HGrTexture texture = ModelTexLoadMipView(u"", path.c_str());
        // Device ids are compared, not handles, because the loader's handle is the caller's own
        // and is closed below.
        EXPECT_EQ(GrTextureGetDdiId(texture), white);
        if (c.message) EXPECT_EQ(log.Count(LOG_ERROR, c.message), 1u);
        HandleClose(texture);
    }
}

TEST_F(MdlTextureTest, StartupMakesTheSharedObjectsOnce) {
    EXPECT_FALSE(ModelTexIsStarted());
    ModelTexStartup();
    EXPECT_TRUE(ModelTexIsStarted());
    GrNullMaterialInfo info;
    GrNullMaterialGetInfo(ModelTexFallback(MDL_MTL_FALLBACK), &info);
    EXPECT_EQ(info.layers, 1u);
    EXPECT_EQ(info.textureIds[0], GrTextureGetDdiId(ModelTexColor(MDL_COLOR_WHITE)));
    EXPECT_NE(ModelTexGlowProgram(), nullptr);
    ModelTexShutdown();
    EXPECT_FALSE(ModelTexIsStarted());
    // The fallback material was live a moment ago, so a count of 0 shows that shut-down released
    // it.
    EXPECT_EQ(GrNullLiveCount(GR_NULL_MATERIALS), 0u);
    ModelTexShutdown(); // a second shut-down finds nothing to close
}

TEST_F(MdlTextureTest, TheDefaultTextureIsANewWhiteTextureOfThreeLevelsForEachCaller) {
    // A baseline rather than 0, so textures already alive do not disturb the final comparison.
    const unsigned before = GrNullLiveCount(GR_NULL_TEXTURES);
    HGrTexture first = ModelGetDefaultTexture(GR_TEXTURE_ENABLE_MODIFICATION);
    HGrTexture second = ModelGetDefaultTexture(GR_TEXTURE_ENABLE_MODIFICATION);
    // Each caller may change its own: no two share a texture object or image.
    EXPECT_NE(IGrTextureFromHandle(first), IGrTextureFromHandle(second));
    EXPECT_NE(IGrTextureFromHandle(first)->m_data, IGrTextureFromHandle(second)->m_data);
    const CIGrTextureData* data = IGrTextureFromHandle(first)->m_data;
    EXPECT_EQ(data->m_format, (unsigned)GR_FORMAT_DXT1);
    // A 4 x 4 image halves to 2 x 2 and 1 x 1, which makes three levels the full chain.
    EXPECT_EQ(data->m_levels, 3u);
    EXPECT_EQ(data->m_dims.x, 4u);
    EXPECT_EQ(data->m_dims.y, 4u);
    EXPECT_TRUE(data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION);
    EXPECT_EQ(GrNullTextureTexel(first, 1, 1), 0xFFFFFFFFu);
    HandleClose(first);
    HandleClose(second);
    EXPECT_EQ(GrNullLiveCount(GR_NULL_TEXTURES), before); // the engine keeps none
}

TEST_F(MdlTextureTest, TexModeFreesUnusedSetsOnlyOnChange) {
    MdlDesc desc;
    desc.layered = {{0, 0, 0, {MdlDescStage{}}}};
    HModel model = Create(600, desc);
    HandleClose(model);
    m_models.clear();
    // From here closed models leave their material sets on the free list, which gives the mode
    // change something to free.
    ModelSetKeepUnusedFiles(1);
    HModel again = Create(601, desc);
    HandleClose(again);
    m_models.clear();
    // Without a free set the checks below would prove nothing, so the test stops here.
    ASSERT_GT(ModelMtlSetFreeCount(), 0u);
    ModelSetTexMode(ModelGetTexMode()); // the same mode
    EXPECT_GT(ModelMtlSetFreeCount(), 0u);
    // This counts as a change only if the mode was 0 until now; had it been 1, the free sets would
    // stay.
    ModelSetTexMode(7); // any non-zero value is 1
    EXPECT_EQ(ModelGetTexMode(), 1u);
    EXPECT_EQ(ModelMtlSetFreeCount(), 0u);
    // Both settings outlive the test, so they are put back for the tests that follow.
    ModelSetTexMode(0);
    ModelSetKeepUnusedFiles(0);
}

TEST(MdlTexHold, CountsNestedHolds) {
    // The count is global and checked as an absolute 2, so it must start at 0; the two releases
    // leave it there again.
    ModelHoldTextures(1);
    ModelHoldTextures(1);
    EXPECT_EQ(ModelTexHoldCount(), 2);
    ModelHoldTextures(0);
    ModelHoldTextures(0);
    EXPECT_EQ(ModelTexHoldCount(), 0);
}

} // namespace
