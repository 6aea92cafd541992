// ImgFixtureTest.cpp: files made by another program (Tests/Data, made by make-fixtures.sh) decode as the
// reference decoder decodes them; where it has no decoder for a form, as the same picture in another file.
#include "Engine/Gr/Img/Tests/ImgFileTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace imgtest;

namespace {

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
    };
    for (const Case& c : cases) {
        const Bytes file = Fixture(c.file);
        ASSERT_FALSE(file.empty()) << c.file;
        const Decoded d = Decode(c.probe, c.read, file);
        ASSERT_TRUE(d.ok) << c.file;
        EXPECT_EQ(d.format, c.format) << c.file;
        Coord2u dims = {};
        const Pixels reference = ReferenceDecode(Fixture(c.reference), &dims);
        ASSERT_FALSE(reference.empty()) << c.reference;
        EXPECT_EQ(d.dims.x, dims.x) << c.file;
        EXPECT_EQ(d.dims.y, dims.y) << c.file;
        EXPECT_EQ(d.argb, reference) << c.file;
    }
}
