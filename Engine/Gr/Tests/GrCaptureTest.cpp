// GrCaptureTest.cpp: capture through the read-back: it ends an open sub-frame, zero-fills by the format's
// own pixel size when the back end has no image, and converts the common rectangle otherwise.
#include "Engine/Gr/Tests/GrTestSupport.h"

#include "Engine/Gr/GrDeviceLocal.h"

#include <cstring>

using GrCapture = GrDeviceFixture;

TEST_F(GrCapture, EndsTheSubFrameFirst) {
    const uint32_t colour = 0;
    GrDeviceClear(m_device, 2, &colour);
    DdiRecordClearCalls();
    uint32_t pixels[4];
    const GrImageDims dims = {2, 2};
    GrDeviceCapture(m_device, GR_FORMAT_ARGB8888, &dims, pixels);
    EXPECT_FALSE(GrDeviceResolve(m_device)->InSubFrame());
    EXPECT_EQ(RecordedText(),
              "--\nCLEAR 0x00000002 0x00000000\n--\nREAD_BACK_BUFFER addr 0x00000000 0x00000002 "
              "0x00000002 addr\n");
}

TEST_F(GrCapture, ZeroFillsByThePixelSizeWithoutASource) {
    struct Case {
        unsigned format;
        unsigned pixelBytes;
    };
    const Case cases[] = {{GR_FORMAT_RGB888, 3}, {GR_FORMAT_ARGB8888, 4}, {GR_FORMAT_ABGR8888, 4}};
    DdiRecordSetBackBuffer(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const GrImageDims dims = {5, 3};
        std::vector<uint8_t> bits(5 * 3 * c.pixelBytes + 8, 0xAB);
        GrDeviceCapture(m_device, c.format, &dims, bits.data());
        for (size_t i = 0; i < bits.size(); ++i)
            ASSERT_EQ(bits[i], i < 5 * 3 * c.pixelBytes ? 0 : 0xAB) << i; // nothing written past the image
    }
}

TEST_F(GrCapture, ConvertsTheCommonRectangle) {
    // 80 x 40 from a 64 x 48 back buffer: 64 x 40 converted, the rest untouched.
    const GrImageDims dims = {80, 40};
    std::vector<uint32_t> argb(80 * 40, 0x12345678);
    GrDeviceCapture(m_device, GR_FORMAT_ARGB8888, &dims, argb.data());
    EXPECT_EQ(argb[0], 0xFF000080u);
    EXPECT_EQ(argb[39 * 80 + 63], 0xFF3F2780u); // red x = 63, green y = 39, blue 0x80
    EXPECT_EQ(argb[39 * 80 + 64], 0x12345678u);

    std::vector<uint8_t> rgb(80 * 40 * 3, 0xAB);
    GrDeviceCapture(m_device, GR_FORMAT_RGB888, &dims, rgb.data());
    const uint8_t* pixel = &rgb[(2 * 80 + 5) * 3];
    EXPECT_EQ(pixel[0], 0x80); // blue
    EXPECT_EQ(pixel[1], 2);    // green
    EXPECT_EQ(pixel[2], 5);    // red
    EXPECT_EQ(rgb[(2 * 80 + 64) * 3], 0xAB);

    // The back buffer's own format: its bytes as they stand, R, G, B, A, within the rectangle only.
    std::vector<uint8_t> abgr(80 * 40 * 4, 0xAB);
    GrDeviceCapture(m_device, GR_FORMAT_ABGR8888, &dims, abgr.data());
    const uint8_t* corner = &abgr[(39 * 80 + 63) * 4];
    EXPECT_EQ(corner[0], 63);   // red
    EXPECT_EQ(corner[1], 39);   // green
    EXPECT_EQ(corner[2], 0x80); // blue
    EXPECT_EQ(corner[3], 0xFF);
    EXPECT_EQ(abgr[(39 * 80 + 64) * 4], 0xAB);
    EXPECT_EQ(abgr[(39 * 80 + 64) * 4 + 3], 0xAB);
}
