// PackComposite.cpp: the composite fixture's textures with their reduced copies, and the fixture written
// into an archive.
#include "Tools/Pack/PackComposite.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"
#include "Tools/Pack/Pack.h"

#include <algorithm>

namespace {

// A fixture texture: its file, format and full size.
struct PackCpsTextureDesc {
    // The full texture's id, which must be even with the next id free: the reduced copy takes id +
    // 1, and PackCpsTextureColor reads bit 0 as the mark of a copy.
    uint32_t fileId;
    unsigned format;
    // Halved by a shift for the reduced copy, so 128 x 64 becomes 64 x 32.
    unsigned width, height;
};

const PackCpsTextureDesc s_packCpsTextures[] = {
    {PACK_CPS_TEX_FACE_SKIN, GR_FORMAT_DXT1, 128, 64},
    {PACK_CPS_TEX_HAIR, GR_FORMAT_DXT5, 64, 64},
    {PACK_CPS_TEX_BODY_ARMOR, GR_FORMAT_DXT5, 128, 128},
    {PACK_CPS_TEX_BODY_SKIN, GR_FORMAT_DXT1, 128, 64},
    {PACK_CPS_TEX_ITEM_ARMOR, GR_FORMAT_DXT5, 128, 128},
    {PACK_CPS_TEX_ITEM_MASK, GR_FORMAT_DXT5, 128, 128},
    {PACK_CPS_TEX_COSTUME, GR_FORMAT_DXT5, 128, 128},
    {PACK_CPS_TEX_EMBLEM_PART, GR_FORMAT_DXT5, 64, 64},
    {PACK_CPS_TEX_SHAPE_BASE[0], GR_FORMAT_DXT5, 256, 128},
    {PACK_CPS_TEX_SHAPE_PATTERN[0], GR_FORMAT_DXT5, 256, 128},
    {PACK_CPS_TEX_SHAPE_BASE[1], GR_FORMAT_DXT5, 256, 128},
    {PACK_CPS_TEX_SHAPE_PATTERN[1], GR_FORMAT_DXT5, 256, 128},
    {PACK_CPS_TEX_TRIM, GR_FORMAT_DXT5, 256, 128},
    {PACK_CPS_TEX_GUILD_EMBLEM, GR_FORMAT_DXT5, 64, 64},
};

} // namespace

uint32_t PackCpsTextureColor(uint32_t fileId) {
    // Why primaries: every block encoder keeps channels of 0 and 255 exact, so tests compare texels as they
    // are; a reduced copy takes another colour than its full file, which tells an interim texture apart.
    static const uint32_t primaries[7] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF00FFFF,
                                          0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF};
    // Neighbouring even ids move one colour on and a reduced copy moves three, which modulo 7 can
    // never land on its full file's colour. For 360100, 180050 % 7 is 3 (0xFF00FFFF); for its copy
    // 360101, 180053 % 7 is 6 (0xFFFFFFFF).
    const uint32_t argb = primaries[(fileId / 2 + (fileId & 1) * 3) % 7];
    // Clearing bit 0 makes the mask's reduced copy match too, so both get alpha 0x80: 360110 gives
    // 0x8000FF00.
    const bool mask = (fileId & ~1u) == PACK_CPS_TEX_ITEM_MASK;
    return mask ? (argb & 0xFFFFFF) | 0x80000000u : argb;
}

// Fills an uncompressed ARGB chain, converts it to format, then encodes that as DDS.
std::vector<uint8_t> PackCpsTexture(unsigned format, unsigned width, unsigned height, uint32_t argb) {
    const Coord2u dims = {width, height};
    const unsigned levels = GrImageCalcLevelCount(dims);
    void** source = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, levels, nullptr);
    for (unsigned level = 0; level < levels; ++level) {
        uint32_t* texels = (uint32_t*)source[level];
        // A texel of this format takes 4 bytes, so the level's byte size divided by 4 is its texel
        // count.
        const size_t count = (size_t)ImgCalcFormatLevelSize(GR_FORMAT_ARGB_8888, dims, level) / 4;
        for (size_t i = 0; i < count; ++i) texels[i] = argb;
    }
    void** bits = GrImageAlloc(format, dims, levels, nullptr);
    GrImageBlt(bits, nullptr, format, source, nullptr, GR_FORMAT_ARGB_8888, dims, levels, 0);
    GrImageFree(source);
    ImgFileData file;
    const unsigned encoded = GrImageEncode(&file, u"dds", bits, nullptr, format, dims, levels);
    // Released before the result is tested, so a failed encoding does not leak the converted
    // levels.
    GrImageFree(bits);
    if (!encoded) return {};
    return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

// On failure files keeps the textures made before the failing one, so use the list only after a
// true return.
bool PackCpsTextureFiles(std::vector<PackCpsFile>* files, std::string* error) {
    files->clear();
    for (const PackCpsTextureDesc& texture : s_packCpsTextures) {
        for (unsigned reduced = 0; reduced < 2; ++reduced) {
            const uint32_t fileId = texture.fileId + reduced;
            std::vector<uint8_t> bytes = PackCpsTexture(texture.format, texture.width >> reduced,
                                                        texture.height >> reduced, PackCpsTextureColor(fileId));
            if (bytes.empty()) {
                *error = "composite texture " + std::to_string(fileId) + " cannot be encoded";
                return false;
            }
            files->push_back({fileId, std::move(bytes)});
        }
    }
    // Keeps the promised id order independent of the order of the table's rows.
    std::sort(files->begin(), files->end(),
              [](const PackCpsFile& a, const PackCpsFile& b) { return a.fileId < b.fileId; });
    return true;
}

// The data file is stored before the textures are made, so a texture that cannot be encoded leaves
// it in the archive without any of them.
bool PackCpsFixture(HArchive archive, std::string* error) {
    PackWriteArchiveFile(archive, PACK_CPS_DATA_FILE_ID, PackCpsFixtureDataFile());
    std::vector<PackCpsFile> textures;
    if (!PackCpsTextureFiles(&textures, error)) return false;
    for (const PackCpsFile& texture : textures) PackWriteArchiveFile(archive, texture.fileId, texture.bytes);
    return true;
}
