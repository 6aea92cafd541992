// CpsUiTexture.cpp: the user interface's pictures of composite items and models: a model's picture streams
// in the archive or chunk 4003 of a model file on disk, the fixed pictures when there is none, and the dye.
#include "Vq/Composite/CpsUiTexture.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Riff.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Model/MdlChunkExpand.h"
#include "Engine/Model/ModelApi.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItemCli.h"

#include <vector>

namespace {

constexpr uint32_t CPS_UI_CHUNK_PICTURE = 4003;
// Size of the picture chunk's header, used twice: a shorter chunk is not read for an offset, and
// an image offset below 16 is refused because it would point into the header.
constexpr unsigned CPS_UI_CHUNK_HEADER = 16;
constexpr unsigned CPS_UI_STREAM_PICTURE = 1, CPS_UI_STREAM_MASK = 12;
constexpr uint32_t CPS_UI_MASK_FLAGS = 2;
constexpr uint32_t CPS_UI_DEFAULT_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
constexpr unsigned CPS_UI_DYED_SIDE = 64;
// Copy modes of the dye in LoadUiTexture, which applies them in the order alpha, plain, blend.
constexpr uint32_t CPS_UI_COPY_PLAIN = 0, CPS_UI_COPY_BLEND = 3, CPS_UI_COPY_ALPHA = 4;
constexpr uint32_t CPS_UI_WHITE = 0xFFFFFFFF;

// Assembles the value byte by byte, so the address needs no alignment; the bytes 01 02 00 00 give
// 0x201 = 513. Each byte is widened before its shift, so a high top byte cannot run into a sign
// bit.
uint32_t CpsUiReadU32(const uint8_t* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

// A texture of an image decoded from bytes (its levels laid one after the other), or null.
HGrTexture CpsUiTextureFromImage(unsigned bytes, const void* data, uint32_t flags) {
    void** bits = nullptr;
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {0, 0};
    if (!GrImageLoadFromMemory(bytes, data, &bits, nullptr, &format, &dims, &levels) || !bits || !levels) {
        // A decode can also count as failed with bits set but no levels, so the image is released
        // on this path too.
        GrImageFree(bits);
        return nullptr;
    }
    // The decoder gives one pointer per level while GrTextureCreate gets a single block, so the
    // levels are appended in index order. The size call takes the full dimensions and the level's
    // index; dims must not be halved in the loop.
    std::vector<uint8_t> packed;
    for (unsigned level = 0; level < levels; ++level) {
        const uint8_t* at = (const uint8_t*)bits[level];
        packed.insert(packed.end(), at, at + ImgCalcFormatLevelSize(format, dims, level));
    }
    // The packed copy is complete by now, and freeing here covers both the refusal below and the
    // normal return.
    GrImageFree(bits);
    const GrImageDims texDims = {dims.x, dims.y};
    if (!GrTextureCanCreate(format, &texDims)) {
        LogMsg(LOG_ERROR, u"UiImageLoad: a picture of %u x %u in format %u, which no texture takes", dims.x, dims.y,
               format);
        return nullptr;
    }
    return GrTextureCreate(packed.data(), format, &texDims, levels, flags | GR_TEXTURE_FORCE_MIP_LEVELS);
}

// The picture of a model file on disk: chunk 4003's image. Null when the file is no model file or has no
// picture chunk; the default texture when the image cannot be decoded.
HGrTexture CpsUiLoadDiskPicture(const wchar* path, uint32_t flags) {
    unsigned error = 0;
    HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file) return nullptr;
    unsigned bytes = 0;
    const void* data = FileLock(file, &bytes);
    HGrTexture texture = nullptr;
    // An empty file gets type 0 without its bytes being looked at, and so falls through to the
    // clean-up with a null texture.
    const unsigned type = bytes ? RiffGetType(bytes, data) : 0;
    if (type == 2 || type == 5) {
        HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
        unsigned chunkBytes = 0;
        if (const uint8_t* chunk = (const uint8_t*)RiffChunkLock(riff, CPS_UI_CHUNK_PICTURE, &chunkBytes)) {
            // The image offset is the header's last word, bytes 12 to 15. A chunk too short for a
            // header yields 0, which the range check below refuses. With a chunk of 100 bytes and
            // offset 16, the decoder gets 84 bytes.
            const uint32_t offset = chunkBytes >= CPS_UI_CHUNK_HEADER ? CpsUiReadU32(chunk + 12) : 0;
            // Why: the image runs from its offset to the chunk's end, so an offset outside the chunk (or
            // inside the header) names no image; reading past the chunk would read past the file.
            if (offset < CPS_UI_CHUNK_HEADER || offset > chunkBytes) {
                LogMsg(LOG_ERROR, u"UiImageLoad: picture chunk of %s has image offset %u in a chunk of %u bytes",
                       path, offset, chunkBytes);
            } else {
                texture = CpsUiTextureFromImage(chunkBytes - offset, chunk + offset, flags);
                // A failed decode therefore returns a texture made with the default flags, not the
                // caller's, whereas a bad offset leaves null.
                if (!texture) texture = ModelGetDefaultTexture(CPS_UI_DEFAULT_FLAGS);
            }
            RiffChunkUnlock(riff, CPS_UI_CHUNK_PICTURE);
        }
        HandleClose(riff);
    }
    // Release runs inside out: the chunk and the riff lie over the locked bytes, so both are let
    // go before the lock and the file.
    FileUnlock(file, data);
    HandleClose(file);
    return texture;
}

} // namespace

void UiImageLoad(const wchar* path, HGrTexture* texture, uint32_t textureFlags, HGrTexture* mask,
                 uint32_t maskFlags) {
    if (!path) ASSERT_TEXT("path");
    if (!texture) ASSERT_TEXT("texture");
    *texture = nullptr;
    // Clearing both outputs first lets each early return below leave them null.
    if (mask) *mask = nullptr;
    unsigned stream = 0;
    // Id 0 marks a path outside the archive. The stream number found in the path is not used: the
    // picture and mask streams are fixed.
    const uint32_t fileId = ExtractArchiveFileId(path, &stream);
    if (!fileId) {
        *texture = CpsUiLoadDiskPicture(path, textureFlags);
        return;
    }
    if (!FileExists(nullptr, fileId, CPS_UI_STREAM_PICTURE) && !IMdlDecompUnpackUiImpostor(fileId)) return;
    wchar streamPath[FILE_ID_PATH_CHARS];
    // Asked again because the unpacking above may only now have made the stream; if it is still
    // absent, the texture stays null.
    if (FileExists(nullptr, fileId, CPS_UI_STREAM_PICTURE)) {
        FileIdToPath(fileId, CPS_UI_STREAM_PICTURE, streamPath);
        *texture = GrTextureCreateFromFile(streamPath, textureFlags);
    }
    if (mask && FileExists(nullptr, fileId, CPS_UI_STREAM_MASK)) {
        FileIdToPath(fileId, CPS_UI_STREAM_MASK, streamPath);
        *mask = GrTextureCreateFromFile(streamPath, maskFlags);
    }
}

HGrTexture LoadUiTexture(uint32_t id, uint32_t itemFlags, uint32_t dyeColor, uint32_t dyeByte) {
    // Without the composite flag, id already is the file id.
    const uint32_t fileId = (itemFlags & ITEM_FLAG_COMPOSITE) ? CpsGetCompositeGeometry(id) : id;
    if (!fileId) {
        LogMsg(LOG_ERROR, "LoadUiTexture(): Composite %u does not have geometry.", id);
        return GrTextureCreateColor(&CPS_UI_WHITE);
    }
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    HGrTexture texture = nullptr, mask = nullptr;
    UiImageLoad(path, &texture, CPS_UI_TEXTURE_FLAGS, &mask, CPS_UI_MASK_FLAGS);
    if (!texture && mask) ASSERT_TEXT("texture || !maskTexture");
    // The fixed picture comes with its own mask, so it passes through the same dye steps below.
    if (!texture) {
        FileIdToPath(CPS_UI_MISSING_TEXTURE_ID, path);
        texture = GrTextureCreateFromFile(path, CPS_UI_TEXTURE_FLAGS);
        FileIdToPath(CPS_UI_MISSING_MASK_ID, path);
        mask = GrTextureCreateFromFile(path, CPS_UI_TEXTURE_FLAGS);
        LogMsg(LOG_ERROR, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", fileId);
    }
    // The mask limits where the dye shows; without one the picture is returned undyed, whatever
    // the dye.
    if (!mask) return texture;
    if (ConstItemColorIsDefault(dyeColor, itemFlags)) {
        HandleClose(mask);
        return texture;
    }
    float values[5];
    ConstItemColorDecode(dyeColor, itemFlags, dyeByte, values);
    // The colour change is made on a clone because the untouched picture is still needed as the
    // bottom layer.
    HGrTexture clone = GrTextureClone(texture);
    GrTextureAdjustColor(clone, values[0], values[1], values[2], values[3], values[4]);
    // This must come before the blend below, which lays the clone over the picture by this mask.
    GrTextureCopy(clone, nullptr, mask, CPS_UI_COPY_ALPHA);
    // A dyed picture is 64 x 64 whatever the size of its source; the undyed returns above keep the
    // loaded size.
    const GrImageDims dims = {CPS_UI_DYED_SIDE, CPS_UI_DYED_SIDE};
    HGrTexture dyed = GrTextureCreateEmpty(GR_FORMAT_DXT3, &dims, 0, CPS_UI_TEXTURE_FLAGS);
    // The plain copy fills the new texture first; done after the blend, it would overwrite the
    // dye.
    GrTextureCopy(dyed, nullptr, texture, CPS_UI_COPY_PLAIN);
    GrTextureCopy(dyed, nullptr, clone, CPS_UI_COPY_BLEND);
    HandleClose(texture);
    HandleClose(clone);
    HandleClose(mask);
    return dyed;
}
