// MapTexture.cpp: the terrain textures' local form, made once when they are installed.
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/Terrain/Trn.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgFile.h"

#include <cstring>

// Turns one 256 x 256 DXT3 image into a texture file with a full mip chain, followed by a second
// container and a 12-byte trailer, all appended to the caller's array. The image is expanded to
// ARGB, its mips are built there and the chain is compressed again; the same ARGB top level also
// feeds the container. A refused image or a failed encode returns 0 and leaves the array at its
// earlier length.
static constexpr unsigned TERRAIN_TEXTURE_SIDE = 256;
static constexpr uint32_t TERRAIN_TEXTURE_TRAILER = 0x41545458; // the bytes "XTTA"
static constexpr unsigned TERRAIN_TEXTURE_CONTAINER = 7;

unsigned MapBloatTerrainTexture(unsigned bytes, const void* data, TArray<uint8_t>* out) {
    ASSERT(out);
    void** bits = nullptr;
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {0, 0};
    if (!data || !bytes || !GrImageLoadFromMemory(bytes, data, &bits, nullptr, &format, &dims, &levels)) {
        LogMsg(LOG_ERROR, "MapBloatTerrainTexture: not an image (%u bytes)", bytes);
        return 0;
    }
    if (format != GR_FORMAT_DXT3 || dims.x != TERRAIN_TEXTURE_SIDE || dims.y != TERRAIN_TEXTURE_SIDE) {
        LogMsg(LOG_ERROR, "MapBloatTerrainTexture: a %u x %u %S image, not 256 x 256 DXT3", dims.x, dims.y,
               ImgFmtGetName(format));
        // The loaded image belongs to this function, so each exit after the load has to free it.
        GrImageFree(bits);
        return 0;
    }
    // The whole mip chain, built from the top level's pixels and compressed again.
    const unsigned chain = ImgCalcLevelCount(dims);
    void** pixels = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, chain, nullptr);
    ImgBltConvert(pixels, nullptr, GR_FORMAT_ARGB_8888, nullptr, bits, nullptr, GR_FORMAT_DXT3, nullptr, dims,
                  1, 0, nullptr);
    ImgMipBuild(pixels, GR_FORMAT_ARGB_8888, dims, nullptr, 1, chain);
    void** blocks = ImgMemAlloc(GR_FORMAT_DXT3, dims, chain, nullptr);
    ImgBltConvert(blocks, nullptr, GR_FORMAT_DXT3, nullptr, pixels, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                  dims, chain, 0, nullptr);
    const unsigned kept = out->Count();
    const unsigned written = ImgAtexWriteAttx(blocks, nullptr, GR_FORMAT_DXT3, dims, chain, out);
    if (written) {
        // Counted from the start of the array, so bytes the caller already had are included: 100
        // kept and 5000 written give 5100.
        const uint32_t textureEnd = out->Count();
        HRiff riff = RiffCreate(TERRAIN_TEXTURE_CONTAINER);
        TrnTexFileFill(riff, (const uint32_t*)pixels[0]);
        RiffWrite(riff, out);
        HandleClose(riff);
        const uint32_t trailer[3] = {textureEnd, 0, TERRAIN_TEXTURE_TRAILER};
        out->Add((const uint8_t*)trailer, sizeof(trailer));
    } else {
        // Cuts off whatever the failed write appended.
        out->Trim(kept);
        LogMsg(LOG_ERROR, "MapBloatTerrainTexture: the texture could not be encoded");
    }
    MemFree(blocks);
    MemFree(pixels);
    GrImageFree(bits);
    return written ? 1 : 0;
}
