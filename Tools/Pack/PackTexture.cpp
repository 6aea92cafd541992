// PackTexture.cpp: texture files of plain colours or given texels, and terrain tile textures.
#include "Tools/Pack/PackTexture.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"

#include <cstring>

// Builds texture files in memory from 32-bit ARGB texels: TGA for plain images, DDS for cube maps
// and a DXT3 "attx" file for terrain tiles. PackPlainTexture goes through PackBandTexture and that
// through PackImageTexture, so the three share one encoding path. Wrong texel counts are asserted,
// while a failed encode returns an empty vector that the caller has to check for.
std::vector<uint8_t> PackImageTexture(unsigned width, unsigned height, const std::vector<uint32_t>& texels) {
    ASSERT(texels.size() == (size_t)width * height);
    const void* level0 = texels.data();
    ImgFileData file;
    if (!GrImageEncode(&file, u"tga", &level0, nullptr, GR_FORMAT_ARGB_8888, {width, height}, 1)) return {};
    return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

std::vector<uint8_t> PackBandTexture(unsigned width, unsigned height, const std::vector<uint32_t>& bands) {
    ASSERT(!bands.empty() && height % bands.size() == 0);
    // A height of 64 with 4 bands gives 16 rows each; the assertion rules out a remainder, which
    // would leave too few texels.
    const unsigned rows = height / (unsigned)bands.size();
    std::vector<uint32_t> texels;
    for (uint32_t argb : bands) texels.insert(texels.end(), (size_t)width * rows, argb);
    return PackImageTexture(width, height, texels);
}

std::vector<uint8_t> PackCubeTexture(unsigned side, const std::vector<std::vector<uint32_t>>& faces) {
    ASSERT(faces.size() == 6);
    // A DDS file starts with a 4-byte magic and a 124-byte header, and the second caps field lies
    // at byte 112. With side 4 a face has 64 texel bytes, so the result is 128 + 6 x 64 = 512
    // bytes.
    constexpr size_t DDS_HEADER_BYTES = 128, DDS_CAPS2_OFFSET = 112;
    constexpr uint32_t DDS_CAPS2_CUBE_ALL_FACES = 0x200 | 0xFC00;
    std::vector<uint8_t> out;
    for (const std::vector<uint32_t>& face : faces) {
        ASSERT(face.size() == (size_t)side * side);
        const void* level0 = face.data();
        ImgFileData file;
        if (!GrImageEncode(&file, u"dds", &level0, nullptr, GR_FORMAT_ARGB_8888, {side, side}, 1)) return {};
        // Why: a cube file is one header (the first face's, marked as a cube) and the faces' texels in turn.
        out.insert(out.end(), file.Ptr() + (out.empty() ? 0 : DDS_HEADER_BYTES), file.Ptr() + file.Count());
    }
    // Patches the one header that was kept, the first face's, with the cube flag and the six face
    // bits.
    memcpy(out.data() + DDS_CAPS2_OFFSET, &DDS_CAPS2_CUBE_ALL_FACES, sizeof DDS_CAPS2_CUBE_ALL_FACES);
    return out;
}

std::vector<uint8_t> PackPlainTexture(uint32_t argb) {
    return PackBandTexture(16, 16, {argb});
}

std::vector<uint8_t> PackTileTexture(const std::vector<uint32_t>& texels) {
    ASSERT(texels.size() == (size_t)PACK_TILE_SIDE * PACK_TILE_SIDE);
    const Coord2u dims = {PACK_TILE_SIDE, PACK_TILE_SIDE};
    const void* source[1] = {texels.data()};
    void** blocks = ImgMemAlloc(GR_FORMAT_DXT3, dims, 1, nullptr);
    ImgBltConvert(blocks, nullptr, GR_FORMAT_DXT3, nullptr, source, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                  dims, 1, 0, nullptr);
    ImgFileData file;
    // The result is held in a variable so that the blocks are freed on failure as well as on
    // success.
    const bool encoded = GrImageEncode(&file, u"attx", blocks, nullptr, GR_FORMAT_DXT3, dims, 1) != 0;
    MemFree(blocks);
    if (!encoded) return {};
    return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}
