// DnPicture.cpp: PNG and JPEG pictures of the dialog kit, decoded once with stb_image and drawn with
// bilinear sampling: covering their rectangle, or stretched over it up to a percentage.
#include "Vq/Download/DnDialog.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <climits>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>

namespace {

// The picture's pixel at (u, v) in picture units (16.16 fixed point), bilinear, as ARGB.
uint32_t SamplePicture(const DnPictureData& picture, int64_t u, int64_t v) {
    const int64_t maxU = ((int64_t)picture.width - 1) << 16, maxV = ((int64_t)picture.height - 1) << 16;
    u = std::clamp<int64_t>(u, 0, maxU);
    v = std::clamp<int64_t>(v, 0, maxV);
    const unsigned x0 = (unsigned)(u >> 16), y0 = (unsigned)(v >> 16);
    const unsigned x1 = std::min(x0 + 1, picture.width - 1), y1 = std::min(y0 + 1, picture.height - 1);
    const unsigned fx = (unsigned)(u & 0xFFFF) >> 8, fy = (unsigned)(v & 0xFFFF) >> 8; // 0 to 255
    const uint8_t* p00 = &picture.rgba[((size_t)y0 * picture.width + x0) * 4];
    const uint8_t* p10 = &picture.rgba[((size_t)y0 * picture.width + x1) * 4];
    const uint8_t* p01 = &picture.rgba[((size_t)y1 * picture.width + x0) * 4];
    const uint8_t* p11 = &picture.rgba[((size_t)y1 * picture.width + x1) * 4];
    uint32_t c[4];
    for (unsigned i = 0; i < 4; ++i) {
        const unsigned top = p00[i] * (256 - fx) + p10[i] * fx, bottom = p01[i] * (256 - fx) + p11[i] * fx;
        c[i] = (top * (256 - fy) + bottom * fy + (1 << 15)) >> 16;
    }
    return c[3] << 24 | c[0] << 16 | c[1] << 8 | c[2];
}

} // namespace

bool DnPictureDecode(const void* bytes, unsigned count, DnPictureData* picture) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = count <= INT_MAX ? stbi_load_from_memory((const stbi_uc*)bytes, (int)count, &width,
                                                               &height, &channels, 4)
                                       : nullptr;
    if (!pixels) {
        LogMsg(LOG_ERROR, "DnPictureDecode: a picture of %u bytes does not decode; it is not drawn", count);
        return false;
    }
    picture->width = (unsigned)width;
    picture->height = (unsigned)height;
    picture->rgba.assign(pixels, pixels + (size_t)width * (size_t)height * 4);
    stbi_image_free(pixels);
    return true;
}

DnPicture::DnPicture(uint32_t id, const DnRect& rect, const void* bytes, unsigned count)
    : DnControl(id, rect, 0) {
    DnPictureDecode(bytes, count, &picture);
}

void DnPicture::Draw(DnCanvas& canvas) {
    if (picture.rgba.empty()) return;
    int l, t, r, b;
    canvas.ToPixels(rect, &l, &t, &r, &b);
    if (r <= l || b <= t) return;
    // Covers the rectangle: the larger scale, cropped equally on both sides (16.16 picture units per pixel).
    const double scale = std::max((double)(r - l) / picture.width, (double)(b - t) / picture.height);
    const int64_t step = (int64_t)(65536.0 / scale);
    const int64_t u0 = (((int64_t)picture.width << 16) - step * (r - l)) / 2;
    const int64_t v0 = (((int64_t)picture.height << 16) - step * (b - t)) / 2;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x)
            canvas.BlendPixel(x, y, SamplePicture(picture, u0 + step * (x - l), v0 + step * (y - t)));
}

DnFillImage::DnFillImage(uint32_t id, const DnRect& rect, uint32_t backColour, const void* bytes,
                         unsigned count)
    : DnControl(id, rect, 0), backColour(backColour) {
    DnPictureDecode(bytes, count, &picture);
}

void DnFillImage::Draw(DnCanvas& canvas) {
    int l, t, r, b;
    canvas.ToPixels(rect, &l, &t, &r, &b);
    if (r <= l || b <= t) return;
    const int percent = (int)std::min(Value(), 100u);
    const int filled = picture.rgba.empty() ? 0 : ((r - l) * percent + 50) / 100;
    const int64_t stepU = picture.rgba.empty() ? 0 : ((int64_t)picture.width << 16) / (r - l);
    const int64_t stepV = picture.rgba.empty() ? 0 : ((int64_t)picture.height << 16) / (b - t);
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x)
            canvas.BlendPixel(
                x, y, x - l < filled ? SamplePicture(picture, stepU * (x - l), stepV * (y - t)) : backColour);
}
