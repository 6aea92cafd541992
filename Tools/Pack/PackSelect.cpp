// PackSelect.cpp: the ring pictures and the ground target cursor of the selection.
#include "Tools/Pack/PackSelect.h"

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackCharacter.h"

#include <cmath>
#include <vector>

namespace {

constexpr unsigned PACK_SELECT_SIDE = 64;
// Clear texels stay white with zero alpha, so that blending an opaque texel with a clear neighbour
// changes only the alpha and leaves no dark fringe.
constexpr uint32_t PACK_SELECT_OPAQUE = 0xFFFFFFFF, PACK_SELECT_CLEAR = 0x00FFFFFF;

} // namespace

std::vector<uint8_t> PackSelectRing(bool dashed) {
    std::vector<uint32_t> texels(PACK_SELECT_SIDE * PACK_SELECT_SIDE);
    const float half = PACK_SELECT_SIDE / 2.0f;
    for (unsigned y = 0; y < PACK_SELECT_SIDE; ++y)
        for (unsigned x = 0; x < PACK_SELECT_SIDE; ++x) {
            // Sampling at texel centres, in units of the half width, keeps the ring symmetric. On
            // row 32, x = 55 gives dx 0.734 and stays clear, x = 56 gives 0.766 and is opaque, and
            // x = 63 gives 0.984 but falls to the border.
            const float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
            const float r = sqrtf(dx * dx + dy * dy);
            // Why: the ground an overlay is cut from reaches past its circle, where the picture's edge
            // texels repeat; a clear border keeps the ring from streaking across it.
            const bool border = !x || !y || x + 1 == PACK_SELECT_SIDE || y + 1 == PACK_SELECT_SIDE;
            bool on = !border && r >= PACK_SELECT_RING_INNER && r <= PACK_SELECT_RING_OUTER;
            if (dashed) {
                const float turn = (atan2f(dy, dx) + 3.14159265f) / 6.2831853f; // 0..1 around
                // The circle is cut into 24 equal sectors of 15 degrees and the even ones are
                // kept: a turn of 0.03 gives 0.72, sector 0, a dash; 0.05 gives 1.2, sector 1, a
                // gap.
                on = on && ((unsigned)(turn * 2 * PACK_SELECT_RING_DASHES) % 2 == 0);
            }
            texels[y * PACK_SELECT_SIDE + x] = on ? PACK_SELECT_OPAQUE : PACK_SELECT_CLEAR;
        }
    const void* level0 = texels.data();
    ImgFileData file;
    if (!GrImageEncode(&file, u"tga", &level0, nullptr, GR_FORMAT_ARGB_8888,
                       {PACK_SELECT_SIDE, PACK_SELECT_SIDE}, 1))
        return {};
    return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

bool PackSelectArt(std::string* error) {
    const std::vector<uint8_t> rings[2] = {PackSelectRing(false), PackSelectRing(true)};
    // Both pictures are checked before the first write, so an encoding failure stores nothing; a
    // cursor failure comes later, with both rings already written.
    if (rings[0].empty() || rings[1].empty()) {
        *error = "a ring texture could not be encoded";
        return false;
    }
    PackWriteArchiveFile(nullptr, PACK_SELECT_RING_ID, rings[0]);
    PackWriteArchiveFile(nullptr, PACK_SELECT_RING_DASHED_ID, rings[1]);
    if (PackModelFile(PACK_TARGET_CURSOR_ID, MdlPackedFixtureModel())) return true;
    *error = "the target cursor model did not expand";
    return false;
}
