// PackFootprint.cpp: the footprint atlases.
#include "Tools/Pack/PackFootprint.h"

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"
#include "Tools/Pack/Pack.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Draws the footprint atlases texel by texel and stores them as archive files. PackFootprintArt
// asks PackFootprintAtlas for the plain and the lit picture, which differ only in colour;
// FootprintPackSole gives the coverage of each texel inside a cell's border, and the row's depth
// scales it into alpha.
constexpr unsigned FP_PACK_COLUMNS = 4, FP_PACK_ROWS = 2;
constexpr unsigned FP_PACK_WIDTH = FP_PACK_COLUMNS * PACK_FOOTPRINT_CELL;
constexpr unsigned FP_PACK_HEIGHT = FP_PACK_ROWS * PACK_FOOTPRINT_CELL;
constexpr float FP_PACK_DEPTH[FP_PACK_ROWS] = {150, 220}; // the sole's alpha by row
constexpr unsigned FP_PACK_BORDER = 2;                    // clear texels round a cell: no bleeding

// How much of the sole covers (a, b): a across the strip, b along the print from its heel, both 0..1.
float FootprintPackSole(float a, float b, unsigned column) {
    // Odd columns get the wider ball, 0.39 against 0.36.
    const float ballWidth = 0.36f + 0.03f * (float)(column & 1); // the pair's two variants
    const float ball =
        ((a - 0.5f) / ballWidth) * ((a - 0.5f) / ballWidth) + ((b - 0.64f) / 0.28f) * ((b - 0.64f) / 0.28f);
    const float heel =
        ((a - 0.5f) / 0.26f) * ((a - 0.5f) / 0.26f) + ((b - 0.22f) / 0.16f) * ((b - 0.22f) / 0.16f);
    // The smaller value wins, so the print is the union of the two ellipses, which overlap around
    // b = 0.37 and leave no gap between heel and ball.
    const float inside = std::min(ball, heel);
    // Full cover up to 0.9, none from 1.1; at 1.0, the ellipse's own outline, it is 0.5, which row
    // 0 stores as alpha 75.
    return std::clamp((1.1f - inside) / 0.2f, 0.0f, 1.0f); // soft edge
}

} // namespace

std::vector<uint8_t> PackFootprintAtlas(bool lit) {
    const uint32_t colour = lit ? 0x4A3826 : 0x3A2A1C;
    std::vector<uint32_t> texels(FP_PACK_WIDTH * FP_PACK_HEIGHT, 0);
    const unsigned inner = PACK_FOOTPRINT_CELL - 2 * FP_PACK_BORDER;
    for (unsigned row = 0; row < FP_PACK_ROWS; ++row)
        for (unsigned column = 0; column < FP_PACK_COLUMNS; ++column)
            for (unsigned y = 0; y < inner; ++y)
                for (unsigned x = 0; x < inner; ++x) {
                    // Samples at texel centres: inner is 28, so x = 0 gives about 0.018 and x = 27
                    // about 0.982.
                    const float a = ((float)x + 0.5f) / (float)inner, b = ((float)y + 0.5f) / (float)inner;
                    const uint32_t alpha =
                        (uint32_t)lroundf(FootprintPackSole(a, b, column) * FP_PACK_DEPTH[row]);
                    const unsigned tx = column * PACK_FOOTPRINT_CELL + FP_PACK_BORDER + x;
                    const unsigned ty = row * PACK_FOOTPRINT_CELL + FP_PACK_BORDER + y;
                    texels[ty * FP_PACK_WIDTH + tx] = (alpha << 24) | (colour & 0xFFFFFF);
                }
    const void* level0 = texels.data();
    ImgFileData file;
    if (!GrImageEncode(&file, u"tga", &level0, nullptr, GR_FORMAT_ARGB_8888, {FP_PACK_WIDTH, FP_PACK_HEIGHT},
                       1))
        return {};
    return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

bool PackFootprintArt(std::string* error) {
    // Both are encoded before either is stored, so a failed encoding leaves the archive untouched.
    const std::vector<uint8_t> plain = PackFootprintAtlas(false);
    const std::vector<uint8_t> lit = PackFootprintAtlas(true);
    if (plain.empty() || lit.empty()) {
        *error = "a footprint atlas could not be encoded";
        return false;
    }
    PackWriteArchiveFile(nullptr, PACK_FOOTPRINT_PLAIN_ID, plain);
    PackWriteArchiveFile(nullptr, PACK_FOOTPRINT_LIT_ID, lit);
    return true;
}
