// GrNullCapture.cpp: the image the headless device's back buffer shows when it is captured: a pattern of
// the pixel's place and the frames ended, so tests can tell captures and pixels apart.
#include "Engine/Gr/GrNull.h"

#include "Base/Rtl/Assert.h"

#include <cstring>

void GrNullCapturePattern(unsigned format, const GrImageDims& dims, unsigned frames, void* bits) {
    ASSERT(bits);
    uint8_t* out = (uint8_t*)bits;
    for (uint32_t y = 0; y < dims.height; ++y) {
        for (uint32_t x = 0; x < dims.width; ++x) {
            const uint32_t pixel = 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | (frames & 0xFF);
            switch (format) {
            case GR_FORMAT_ARGB8888:
                for (unsigned b = 0; b < 4; ++b) *out++ = (uint8_t)(pixel >> (8 * b));
                break;
            case GR_FORMAT_RGB888:
                for (unsigned b = 0; b < 3; ++b) *out++ = (uint8_t)(pixel >> (8 * b));
                break;
            default:
                ASSERT_NO_CASE(format);
            }
        }
    }
}
