// PackShadow.cpp: the blob shadow picture.
#include "Tools/Pack/PackShadow.h"

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"
#include "Tools/Pack/Pack.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr unsigned PACK_SHADOW_SIDE = 64;
constexpr float PACK_SHADOW_PEAK = 160; // the centre's alpha: a soft shadow, not a hole

} // namespace

std::vector<uint8_t> PackShadowBlob() {
    std::vector<uint32_t> texels(PACK_SHADOW_SIDE * PACK_SHADOW_SIDE);
    const float half = PACK_SHADOW_SIDE / 2.0f;
    for (unsigned y = 0; y < PACK_SHADOW_SIDE; ++y)
        for (unsigned x = 0; x < PACK_SHADOW_SIDE; ++x) {
            const float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
            const float r = sqrtf(dx * dx + dy * dy);
            // Why clear before the rim: the ground an overlay is cut from reaches past its circle, where the
            // edge texels repeat.
            const float density = std::clamp((0.95f - r) / 0.45f, 0.0f, 1.0f);
            const uint32_t level = (uint32_t)lroundf(density * PACK_SHADOW_PEAK);
            texels[y * PACK_SHADOW_SIDE + x] = level << 24;
        }
    const void* level0 = texels.data();
    ImgFileData file;
    if (!GrImageEncode(&file, u"tga", &level0, nullptr, GR_FORMAT_ARGB_8888,
                       {PACK_SHADOW_SIDE, PACK_SHADOW_SIDE}, 1))
        return {};
    return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

bool PackShadowArt(std::string* error) {
    const std::vector<uint8_t> blob = PackShadowBlob();
    if (blob.empty()) {
        *error = "the blob shadow could not be encoded";
        return false;
    }
    PackWriteArchiveFile(nullptr, PACK_SHADOW_BLOB_ID, blob);
    return true;
}
