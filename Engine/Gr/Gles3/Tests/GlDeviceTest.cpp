// GlDeviceTest.cpp: the graphics device on interface 2, the back end reached through its registered entry:
// a device is created, sized, cleared, presented and captured headless.
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"

#include <vector>

// Drives the back end only through the public device functions, from creation to closing. The mode
// and its metrics, with 320 and 200 as width and height, must be set before GrDeviceValidate,
// which also brings back the values the back end reports. One clear and one frame end precede the
// capture, whose pixels must all match.
TEST(GlGraphicsDevice, ClearsAndCapturesThroughInterface2) {
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, nullptr);
    ASSERT_TRUE(device);
    GrDeviceSetMode(device, 2);
    GrDeviceSetMetric(device, 2, 6, 0);
    GrDeviceSetMetric(device, 2, 7, 0);
    GrDeviceSetMetric(device, 2, 10, 320);
    GrDeviceSetMetric(device, 2, 11, 200);
    EXPECT_EQ(GrDeviceValidate(device), 1u);
    EXPECT_EQ(GrDeviceGetModeMetric(device, 2, 19), IGles3::CAPS);
    EXPECT_EQ(GrDeviceGetModeMetric(device, 0, 25), 64u << 20);

    const uint32_t colour = 0xFF336699;
    GrDeviceClear(device, 1, &colour);
    GrDeviceEndFrame(device);
    const GrImageDims dims = {320, 200};
    std::vector<uint8_t> pixels(320 * 200 * 4, 0);
    GrDeviceCapture(device, GR_FORMAT_ABGR8888, &dims, pixels.data());
    unsigned matching = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        matching +=
            pixels[i] == 0x33 && pixels[i + 1] == 0x66 && pixels[i + 2] == 0x99 && pixels[i + 3] == 0xFF;
    EXPECT_EQ(matching, 320u * 200u);
    HandleClose(device);
    // The device held context index 1, and closing its handle must destroy that context.
    EXPECT_FALSE(IGles3::IGlDdiGetContext(1));
}
