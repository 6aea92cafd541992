// PackCharacter.cpp: model files with their expanded streams, and the character fixture with its textures.
#include "Tools/Pack/PackCharacter.h"

#include "Engine/Model/MdlChunkExpand.h"
#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackItemArt.h"
#include "Tools/Pack/PackFootprint.h"
#include "Tools/Pack/PackSelect.h"
#include "Tools/Pack/PackShadow.h"
#include "Tools/Pack/PackTexture.h"

namespace {

std::vector<uint8_t> PackCharacterBarTexture() {
    return PackBandTexture(64, 32, {PACK_BAR_PLAIN_ARGB, PACK_BAR_HIGHLIGHT_ARGB, PACK_BAR_FILL_ARGB, PACK_BAR_EMPTY_ARGB});
}

} // namespace

std::vector<uint8_t> PackCharacterTexture() {
    return PackBandTexture(16, 16, {PACK_CHAR_BODY_ARGB, PACK_CHAR_LIMB_ARGB});
}

// Builds these pictures in memory only and leaves storing them to the caller; PackCharacter makes
// its own copies of the two textures it shares with this list.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PackAgentViewArt() {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> files = {
        {PACK_HEALTH_BAR_TEXTURE_ID, PackCharacterBarTexture()},
        {PACK_POINTER_TEXTURE_ID, PackPlainTexture(PACK_POINTER_ARGB)},
        {PACK_SELECT_RING_ID, PackSelectRing(false)},
        {PACK_SELECT_RING_DASHED_ID, PackSelectRing(true)},
        {PACK_SHADOW_BLOB_ID, PackShadowBlob()},
        {PACK_FOOTPRINT_PLAIN_ID, PackFootprintAtlas(false)},
        {PACK_FOOTPRINT_LIT_ID, PackFootprintAtlas(true)},
    };
    // One picture that fails to encode discards the whole list, so a caller sees either all the
    // files or none.
    for (const auto& file : files)
        if (file.second.empty()) return {};
    return files;
}

// The delivered bytes are stored before they are expanded, so a false return still leaves packed
// in the archive under fileId.
bool PackModelFile(uint32_t fileId, const std::vector<uint8_t>& packed) {
    PackWriteArchiveFile(nullptr, fileId, packed);
    return MdlBloat(fileId, (unsigned)packed.size(), packed.data(), nullptr) != 0;
}

// Works in two phases: the id checks and the three local textures come first, then the writes. The
// error pointer is written through on failure, so it must not be null.
bool PackCharacter(uint32_t fileId, std::string* error) {
    const struct {
        uint32_t fileId;
        std::vector<uint8_t> bytes;
    } textures[] = {
        {MDL_CHAR_TEXTURE_FILE_ID, PackCharacterTexture()},
        {PACK_HEALTH_BAR_TEXTURE_ID, PackCharacterBarTexture()},
        {PACK_POINTER_TEXTURE_ID, PackPlainTexture(PACK_POINTER_ARGB)},
    };
    // Every texture is checked before the first one is written, so a clash or a failed encoding
    // here leaves the archive untouched.
    for (const auto& texture : textures) {
        if (texture.fileId == fileId) {
            *error = "the character's id is that of one of its textures";
            return false;
        }
        if (texture.bytes.empty()) {
            *error = "a texture could not be encoded";
            return false;
        }
    }
    // These ids belong to the art that goes in beside the character. The model is written last, so
    // sharing an id would put it and the art into the same file.
    if (fileId == PACK_SELECT_RING_ID || fileId == PACK_SELECT_RING_DASHED_ID || fileId == PACK_TARGET_CURSOR_ID ||
        fileId == PACK_ITEM_GLOW_ID || fileId == PACK_ITEM_REVEAL_ID || fileId == PACK_GADGET_MODEL_ID ||
        fileId == PACK_SHADOW_BLOB_ID || fileId == PACK_FOOTPRINT_PLAIN_ID || fileId == PACK_FOOTPRINT_LIT_ID) {
        *error = "the character's id is that of the selection, item or gadget art";
        return false;
    }
    // Writing starts here: a false return from any later step leaves the files stored so far in
    // place.
    for (const auto& texture : textures) PackWriteArchiveFile(nullptr, texture.fileId, texture.bytes);
    // The selection's rings and cursor go with the character views that show them.
    if (!PackSelectArt(error)) return false;
    // The blob shadow under the characters.
    if (!PackShadowArt(error)) return false;
    // The footprints they leave.
    if (!PackFootprintArt(error)) return false;
    // The items on the ground and the gadgets the agent view shows beside them.
    if (!PackItemArt(error)) return false;
    // By the time expansion can fail, the textures, the art and the model's packed stream have
    // already been stored.
    if (PackModelFile(fileId, MdlPackedCharacterModel())) return true;
    *error = "the character model did not expand";
    return false;
}
