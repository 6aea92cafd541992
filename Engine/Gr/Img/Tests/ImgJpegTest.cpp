// ImgJpegTest.cpp: the JPEG writer: what it refuses, and files the system's decoder reads back close to the
// pixels given.
#include "Engine/Gr/Img/Tests/ImgFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

using namespace imgtest;

namespace {

// Decodes with the system library into BGRX; empty when it fails.
Bytes DecodeJpeg(const Bytes& file, Coord2u* dims) {
    jpeg_decompress_struct info = {};
    jpeg_error_mgr errors;
    // The error handlers must be in place before the decompressor is created, because creation
    // itself can report an error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), (unsigned long)file.size());
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return {};
    // Reading the header sets a default output colour space, so this must come after it and before
    // decompression starts. BGRX matches the memory order of XRGB 8888, so both pictures can be
    // compared byte by byte.
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    // The output sides are valid only once decompression has started.
    Bytes out((size_t)info.output_width * info.output_height * 4);
    while (info.output_scanline < info.output_height) {
        // The library advances output_scanline as it delivers rows, so the row address is worked
        // out again for each call.
        JSAMPROW row = out.data() + (size_t)info.output_scanline * info.output_width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    *dims = {info.output_width, info.output_height};
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

} // namespace

TEST(ImgJpeg, WritesFilesTheDecoderReads) {
    struct Case {
        Coord2u dims;
    };
    // 17 and 9 are each one more than a multiple of 8, so the last JPEG blocks are only partly
    // covered by the picture.
    const Case cases[] = {{{1, 1}}, {{17, 9}}, {{300, 200}}};
    for (const Case& c : cases) {
        Image image(GR_FORMAT_XRGB_8888, c.dims);
        // A smooth picture, which JPEG keeps close at quality 95.
        for (uint32_t y = 0; y < c.dims.y; ++y)
            for (uint32_t x = 0; x < c.dims.x; ++x) {
                uint8_t* p = image.Level(0) + 4 * ((size_t)y * c.dims.x + x);
                // Both ramps stay within a byte: at width 300 the last column is 299 * 255 / 300 =
                // 254.
                p[0] = (uint8_t)(x * 255 / c.dims.x);
                p[1] = (uint8_t)(y * 255 / c.dims.y);
                p[2] = 128;
                p[3] = 0x5A; // not colour
            }
        ImgFileData data;
        data.Add(0x42); // the file is appended
        ASSERT_TRUE(ImgJpegWrite(image.bits, nullptr, image.format, image.dims, 1, &data));
        // Skips the byte that was in the buffer before the writer ran.
        const Bytes file(data.Ptr() + 1, data.Ptr() + data.Count());
        // Guards the four marker bytes read next. A JPEG file starts with FF D8 and ends with FF
        // D9.
        ASSERT_GT(file.size(), 4u);
        EXPECT_EQ(file[0], 0xFF);
        EXPECT_EQ(file[1], 0xD8);
        EXPECT_EQ(file[file.size() - 2], 0xFF);
        EXPECT_EQ(file[file.size() - 1], 0xD9);
        // If the header cannot be read, the sides stay 0 and the assertions below stop the test
        // before the pixels are compared.
        Coord2u dims = {};
        const Bytes decoded = DecodeJpeg(file, &dims);
        ASSERT_EQ(dims.x, c.dims.x);
        ASSERT_EQ(dims.y, c.dims.y);
        double squares = 0;
        for (size_t i = 0; i < decoded.size(); ++i)
            if (i % 4 != 3) squares += (decoded[i] - image.Level(0)[i]) * (decoded[i] - image.Level(0)[i]);
        const double mse = squares / (3.0 * c.dims.x * c.dims.y);
        // A signal-to-noise ratio of 35 dB allows a mean squared error of about 20.6. An error of
        // 0 is tested first, as it would divide by zero.
        EXPECT_TRUE(mse == 0 || 10 * std::log10(255.0 * 255.0 / mse) >= 35)
            << c.dims.x << " x " << c.dims.y << " mse " << mse;
    }
}

TEST(ImgJpeg, Refusals) {
    struct Case {
        unsigned format;
        Coord2u dims;
        unsigned levels;
    };
    const Case cases[] = {
        {GR_FORMAT_ARGB_8888, {4, 4}, 1}, {GR_FORMAT_RGB_888, {4, 4}, 1},   {GR_FORMAT_XRGB_8888, {4, 4}, 2},
        {GR_FORMAT_XRGB_8888, {0, 4}, 1}, {GR_FORMAT_XRGB_8888, {4, 0}, 1},
    };
    for (const Case& c : cases) {
        // The image itself gets sides of at least 1. Only the writer sees the zero side, so the
        // refusal is its own.
        Image image(c.format, {c.dims.x ? c.dims.x : 1, c.dims.y ? c.dims.y : 1}, 2);
        ImgFileData data;
        EXPECT_FALSE(ImgJpegWrite(image.bits, nullptr, c.format, c.dims, c.levels, &data)) << c.format;
        EXPECT_EQ(data.Count(), 0u);
    }
    // Sides the JPEG layout cannot hold: the library's error is caught, logged, and nothing is left.
    Image wide(GR_FORMAT_XRGB_8888, {70000, 1});
    ImgFileData data;
    // With one byte already present, a final count of 1 shows that a failed write leaves the
    // earlier content and adds nothing.
    data.Add(7);
    EXPECT_FALSE(ImgJpegWrite(wide.bits, nullptr, wide.format, wide.dims, 1, &data));
    EXPECT_EQ(data.Count(), 1u);
}
