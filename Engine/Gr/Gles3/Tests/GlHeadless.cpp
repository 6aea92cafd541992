// GlHeadless.cpp: the headless device, read-back, covered box and PNG writer of the picture tests.
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"

#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrModel.h"

#include <algorithm>

#include <cstdlib>
#include <filesystem>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

// Metrics of mode 2: window position and client size.
constexpr unsigned METRIC_X = 6, METRIC_Y = 7, METRIC_WIDTH = 10, METRIC_HEIGHT = 11,
                   METRIC_SHADER_QUALITY = 9;
constexpr unsigned MODE_WINDOWED = 2;

} // namespace

GlBox GlPicture::Covered(uint32_t backgroundArgb, unsigned tolerance) const {
    // Splits 0xAARRGGBB into the byte order of the picture, so 0xFF102030 gives 16, 32, 48. Alpha
    // is dropped and takes no part in the comparison.
    const int bg[3] = {(int)(backgroundArgb >> 16 & 0xFF), (int)(backgroundArgb >> 8 & 0xFF),
                       (int)(backgroundArgb & 0xFF)};
    GlBox box;
    // The box starts inside out, with x0 and y0 past the last pixel and x1 and y1 at -1, so the
    // first differing pixel sets all four sides.
    box.x0 = (int)width;
    box.y0 = (int)height;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const uint8_t* p = At(x, y);
            bool differs = false;
            // A difference equal to tolerance still counts as background: with tolerance 2, a
            // channel of 18 against 16 matches and 19 does not.
            for (unsigned c = 0; c < 3; ++c) differs |= (unsigned)std::abs(p[c] - bg[c]) > tolerance;
            if (!differs) continue;
            box.x0 = std::min(box.x0, (int)x);
            box.y0 = std::min(box.y0, (int)y);
            box.x1 = std::max(box.x1, (int)x);
            box.y1 = std::max(box.y1, (int)y);
        }
    // With no differing pixel x0 and y0 would still hold the picture's size, so the default empty
    // box is restored.
    if (box.x1 < 0) box = GlBox{};
    return box;
}

std::string GlPictureFolder() {
    std::filesystem::path folder = TH_PICTURE_DIR;
    std::error_code error;
    // The error_code overload reports failure without throwing; a folder that could not be made
    // shows up later as an empty path from SavePng.
    std::filesystem::create_directories(folder, error);
    return folder.string();
}

std::string GlPicture::SavePng(const char* name) const {
    const std::string path = GlPictureFolder() + "/" + name + ".png";
    // Why: the pictures are for a person to look at, not to keep small; one fixed row filter and the writer's
    // shortest match search take a fraction of its default effort, which dominated some picture tests.
    stbi_write_force_png_filter = 1;
    stbi_write_png_compression_level = 5;
    if (!stbi_write_png(path.c_str(), (int)width, (int)height, 4, rgba.data(), (int)width * 4)) return {};
    return path;
}

GlHeadless::~GlHeadless() {
    // Also covers an Open that made the device but failed to validate it.
    if (m_device) HandleClose(m_device);
}

bool GlHeadless::Open(unsigned width, unsigned height) {
    m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, nullptr);
    if (!m_device) return false;
    m_width = width;
    m_height = height;
    GrDeviceSetCurrent(m_device);
    GrDeviceSetMode(m_device, MODE_WINDOWED);
    GrDeviceSetMetric(m_device, MODE_WINDOWED, METRIC_X, 0);
    GrDeviceSetMetric(m_device, MODE_WINDOWED, METRIC_Y, 0);
    GrDeviceSetMetric(m_device, MODE_WINDOWED, METRIC_WIDTH, width);
    GrDeviceSetMetric(m_device, MODE_WINDOWED, METRIC_HEIGHT, height);
    // Validation comes last, once the mode and its size are set.
    return GrDeviceValidate(m_device) == 1;
}

void GlHeadless::Clear(uint32_t argb) {
    GrDeviceClear(m_device, 3, &argb);
}

void GlHeadless::Draw(unsigned count, const HGrModel* models) {
    // An empty list returns early, so models may then be null.
    if (!count) return;
    GrModelsSetCamera(count, models);
    GrDeviceDrawModels(m_device, count, models, 0);
}

GlPicture GlHeadless::Capture() {
    GrDeviceEndFrame(m_device);
    GlPicture picture;
    picture.width = m_width;
    picture.height = m_height;
    // Sized beforehand because the capture writes through a raw pointer; 96 x 32 pixels take 12288
    // bytes.
    picture.rgba.assign((size_t)m_width * m_height * 4, 0);
    const GrImageDims dims = {m_width, m_height};
    GrDeviceCapture(m_device, GR_FORMAT_ABGR8888, &dims, picture.rgba.data());
    return picture;
}
