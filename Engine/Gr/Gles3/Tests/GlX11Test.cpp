// GlX11Test.cpp: the back end on a real X11 window, run under a virtual X server (xvfb-run): a device on
// interface 2 is cleared and presented, and a screenshot of the root window (xwd) holds the clear colour
// inside the window.
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"

#include <cstdio>
#include <vector>

namespace {

uint32_t BigEndian(const uint8_t* at) {
    return (uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | at[3];
}

// The root window's pixel (x, y) as 0xRRGGBB from an xwd dump (a ZPixmap of 24 or 32 bits a pixel, least
// significant byte first); ~0u when unreadable.
uint32_t ScreenPixel(int x, int y) {
    FILE* pipe = popen("xwd -root -silent", "r");
    if (!pipe) return ~0u;
    std::vector<uint8_t> dump;
    uint8_t chunk[65536];
    for (size_t got; (got = fread(chunk, 1, sizeof(chunk), pipe)) > 0;)
        dump.insert(dump.end(), chunk, chunk + got);
    pclose(pipe);
    if (dump.size() < 100) return ~0u;
    const uint32_t headerBytes = BigEndian(&dump[0]), pixelBytes = BigEndian(&dump[44]) / 8;
    const uint32_t bytesPerLine = BigEndian(&dump[48]), colours = BigEndian(&dump[76]);
    const size_t at = headerBytes + (size_t)colours * 12 + (size_t)y * bytesPerLine + (size_t)x * pixelBytes;
    if (pixelBytes < 3 || at + pixelBytes > dump.size()) return ~0u;
    return (uint32_t)dump[at] | (uint32_t)dump[at + 1] << 8 | (uint32_t)dump[at + 2] << 16;
}

} // namespace

TEST(GlX11Window, ClearedAndPresentedOnScreen) {
    ASSERT_TRUE(PlatWindowIsX11()) << "run under xvfb-run with SDL_VIDEODRIVER=x11";
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, nullptr);
    ASSERT_TRUE(device);
    EXPECT_TRUE(GlBindIsNative());
    GrDeviceSetMode(device, 2);
    GrDeviceSetMetric(device, 2, 6, 0);
    GrDeviceSetMetric(device, 2, 7, 0);
    GrDeviceSetMetric(device, 2, 10, 320);
    GrDeviceSetMetric(device, 2, 11, 200);
    ASSERT_EQ(GrDeviceValidate(device), 1u);
    const uint32_t colour = 0xFF336699;
    GrDeviceClear(device, 1, &colour);
    GrDeviceEndFrame(device);
    // The capture reads the back buffer back through GL as well.
    const GrImageDims dims = {320, 200};
    std::vector<uint8_t> pixels(320 * 200 * 4, 0);
    GrDeviceCapture(device, GR_FORMAT_ABGR8888, &dims, pixels.data());
    EXPECT_EQ(ScreenPixel(160, 100), 0x336699u);
    HandleClose(device);
}
