// ImgFixtureTest.cpp: files made by another program (Tests/Data, made by make-fixtures.sh) decode as the
// reference decoder decodes them; where it has no decoder for a form, as the same picture in another file.
#include "Engine/Gr/Img/Tests/ImgFileTestSupport.h"

#include "Base/Rtl/Mem.h"

#include <gtest/gtest.h>

#include <string>

using namespace imgtest;

namespace {

// Checks the readers against stored picture files. Most cases go through a table that pairs each
// file with its probe, its reader and a file the reference decoder can read, and compare whole
// ARGB pictures. The greyscale and cube map files are checked against known content instead. A
// file that cannot be read comes back empty, which the table test reports before decoding.
Bytes Fixture(const char* name) {
    return ReadFile((std::string(IMG_TEST_DATA) + "/" + name).c_str());
}

} // namespace

TEST(ImgFixture, DecodeAsTheReference) {
    struct Case {
        const char* file;
        FProbe probe;
        FRead read;
        unsigned format;
        const char* reference; // the file the reference decoder reads for the same picture
    };
    // The reference column names another file where the picture has to come from a different
    // encoding: the run-length P_8 bitmap, for one, is compared with the plain bitmap.
    const Case cases[] = {
        {"bmp-rgb24.bmp", ImgBmpProbe, ImgBmpRead, GR_FORMAT_RGB_888, "bmp-rgb24.bmp"},
        {"bmp-p8.bmp", ImgBmpProbe, ImgBmpRead, GR_FORMAT_P_8, "bmp-p8.bmp"},
        {"bmp-p8-rle.bmp", ImgBmpProbe, ImgBmpRead, GR_FORMAT_P_8, "bmp-p8.bmp"},
        {"bmp-rgb565.bmp", ImgBmpProbe, ImgBmpRead, GR_FORMAT_RGB_565, "bmp-rgb565.bmp"},
        {"bmp-argb32.bmp", ImgBmpProbe, ImgBmpRead, GR_FORMAT_ARGB_8888, "bmp-argb32.bmp"},
        {"tga-rgb24.tga", ImgTgaProbe, ImgTgaRead, GR_FORMAT_RGB_888, "tga-rgb24.tga"},
        {"tga-argb32.tga", ImgTgaProbe, ImgTgaRead, GR_FORMAT_ARGB_8888, "tga-argb32.tga"},
        {"tga-rgb24-rle.tga", ImgTgaProbe, ImgTgaRead, GR_FORMAT_RGB_888, "tga-rgb24-rle.tga"},
        {"tga-p8.tga", ImgTgaProbe, ImgTgaRead, GR_FORMAT_P_8, "tga-p8.tga"},
        {"tga-l8-rle.tga", ImgTgaProbe, ImgTgaRead, GR_FORMAT_L_8, "tga-l8-rle.tga"},
        {"dds-rgb.dds", DdsProbe, ImgDdsRead, GR_FORMAT_RGB_888, "bmp-rgb24.bmp"},
        {"dds-argb.dds", DdsProbe, ImgDdsRead, GR_FORMAT_ARGB_8888, "bmp-argb32.bmp"},
        {"pcx-rgb24.pcx", ImgPcxProbe, ImgPcxRead, GR_FORMAT_RGB_888, "bmp-rgb24.bmp"},
        {"pcx-p8.pcx", ImgPcxProbe, ImgPcxRead, GR_FORMAT_P_8, "bmp-p8.bmp"},
        {"psd-rgb.psd", ImgPsdProbe, ImgPsdRead, GR_FORMAT_RGB_888, "psd-rgb.psd"},
        {"psd-argb-rle.psd", ImgPsdProbe, ImgPsdRead, GR_FORMAT_ARGB_8888, "bmp-argb32.bmp"},
    };
    for (const Case& c : cases) {
        const Bytes file = Fixture(c.file);
        // Fails here with the file's name, so that a missing file is not mistaken for a rejection
        // by the probe.
        ASSERT_FALSE(file.empty()) << c.file;
        const Decoded d = Decode(c.probe, c.read, file);
        ASSERT_TRUE(d.ok) << c.file;
        EXPECT_EQ(d.format, c.format) << c.file;
        Coord2u dims = {};
        const Pixels reference = ReferenceDecode(Fixture(c.reference), &dims);
        ASSERT_FALSE(reference.empty()) << c.reference;
        // The pixel vectors carry no shape, so a 2 by 8 picture could equal an 8 by 2 one; the
        // sizes are compared separately.
        EXPECT_EQ(d.dims.x, dims.x) << c.file;
        EXPECT_EQ(d.dims.y, dims.y) << c.file;
        EXPECT_EQ(d.argb, reference) << c.file;
    }
}

TEST(ImgFixture, GreyDocument) {
    // Rows of one colour each, but for one point: the reference decoder has no greyscale documents.
    const Decoded d = Decode(ImgPsdProbe, ImgPsdRead, Fixture("psd-grey-rle.psd"));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.format, GR_FORMAT_L_8);
    // The loops below index with a fixed 40 by 24, so a wrong size has to end the test here.
    ASSERT_EQ(d.dims.x, 40u);
    ASSERT_EQ(d.dims.y, 24u);
    unsigned differing = 0;
    // Each pixel is compared with the first of its row. One odd point past column 0 counts once,
    // while one in column 0 would make the other 39 differ.
    for (uint32_t y = 0; y < 24; ++y)
        for (uint32_t x = 1; x < 40; ++x) differing += d.argb[40 * y + x] != d.argb[40 * y];
    EXPECT_EQ(differing, 1u); // the point at (1, 1)
    // The row check alone would also pass if all rows had the same grey, so the first and last
    // rows must differ.
    EXPECT_NE(d.argb[0], d.argb[40 * 23]);
}

TEST(ImgFixture, CubeMap) {
    const Bytes file = Fixture("dds-cube-xrgb.dds");
    unsigned format, levels, kind;
    Coord2u dims;
    // Calls the full probe because the kind is needed here. The output variables are uninitialised
    // until it succeeds, hence the assert.
    ASSERT_TRUE(ImgDdsProbe(file.data(), (uint32_t)file.size(), &format, &dims, &levels, &kind));
    EXPECT_EQ(kind, (unsigned)IMG_DDS_KIND_CUBE);
    EXPECT_EQ(format, GR_FORMAT_XRGB_8888);
    ASSERT_EQ(dims.x, 8u);
    ASSERT_EQ(levels, 1u);
    void*** faces = ImgMemAllocCube(format, dims, levels);
    ImgDdsReadLevel(file.data(), (uint32_t)file.size(), format, dims, levels, faces);
    for (unsigned f = 0; f < 6; ++f) {
        // Face f: one colour and one white pixel.
        const Pixels argb = ToArgb(faces[f], nullptr, format, dims);
        // The colour depends on the face, so faces read in the wrong order fail: face 2 has red
        // 80, green 175, blue 128, which is 0xFF50AF80.
        const uint32_t colour = 0xFF000000u | (f * 40) << 16 | (255 - f * 40) << 8 | 128;
        unsigned same = 0, white = 0;
        for (uint32_t p : argb) same += p == colour, white += p == 0xFFFFFFFF;
        // 63 and 1 account for the 64 pixels of an 8 by 8 face; the position of the white one is
        // not checked.
        EXPECT_EQ(same, 63u) << "face " << f;
        EXPECT_EQ(white, 1u) << "face " << f;
    }
    MemFree(faces);
    // Without its last face's last byte the cube is rejected.
    const Bytes cut(file.begin(), file.end() - 1);
    // This probe reuses the output variables, so it comes after their last use.
    EXPECT_FALSE(ImgDdsProbe(cut.data(), (uint32_t)cut.size(), &format, &dims, &levels, &kind));
}
